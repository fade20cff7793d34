// The conversion stages (see convert.h).
#include "convert.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "appl_new/appl/funct/funct.h"
#include "dbg_assert.h"
#include "prj/data/pg_tree.h"
#include "prj/funct/log.h"

// Rebuilds the old device, tree and group lists as current ones, passing each element through a
// local record that is handed to its target list. Later steps look up what earlier ones made: ETH
// slots search QX_UDP by serial number, access points search the device lists by id, and
// permissions search Tree_AO by id, so the order devices, tree, groups is fixed. Failed checks and
// failed insertions are reported and the run goes on; no stage returns a result to its caller.
std::vector<std::unique_ptr<T_ELEM_PG>> ConvGroups;

namespace {

constexpr DWORD kNone = DEV_VAL_NONE;
constexpr DWORD PG_AO_FLAGS_EDITOR = 1;  // what the permission editor gives a new permission

void CheckFailed(int line, const char* func, const char* text) {
  if (DbgAssertFailed(__FILE__, line, func, text, DBG_MODE_WARN)) DbgBreak();
}
// The do/while makes the check a single statement, so it can stand unbraced behind an if, and
// __LINE__ names the place of the check itself.
#define CHECK_C(cond, text)                              \
  do {                                                   \
    if (!(cond)) CheckFailed(__LINE__, "Convert", text); \
  } while (0)

// The cast is unchecked: T must be the record type the list really holds.
template <class T>
T* NextOf(const LIST_ELEM* pE) {
  return static_cast<T*>(pE->pNE.get());
}

// The next id of a target list: never below what its insertions left, so a device added
// later cannot take an id in use.
void TakeNextId(C_LIST& target, const C_LIST& source) {
  // With 8 in the target and 12 in the source the next id becomes 12; with 15 and 12 it stays 15.
  target.SetNextId(std::max(target.GetNextId(), source.GetNextId()));
}

// A record whose Data.Type and EDT differ: a zero one takes the other's value.
void RepairType(T_DEV_DATA_0* p, const char* text) {
  // This edits the generation-0 record itself, so the later tree stage sees the repaired type too.
  // Type 0 with EDT 5 becomes 5 and 5; two different values that are both nonzero are reported and
  // kept.
  if (p->Data.Type == p->EDT) return;
  CheckFailed(__LINE__, "Convert", text);
  if (p->Data.Type == 0)
    p->Data.Type = p->EDT;
  else if (p->EDT == 0)
    p->EDT = p->Data.Type;
}

template <class T_DST>
void CopyCommon(T_DST& w, const T_DEV_DATA_0& s) {
  // The unchanged id is what lets ConvertAccessPoint find the converted device later.
  w.iE = s.iE;
  w.EDT = s.EDT;
  w.Data = s.Data;
}

// An unset serial number: the constructor's -1, or 0.
bool SnUnset(DWORD sn) { return sn == kNone || sn == 0; }

void ConvertQxUdp() {
  T_DEV_DATA_QX_UDP w;
  for (auto* s = static_cast<T_DEV_DATA_QX_UDP_0*>(DevList_QX_UDP_0.GetFirst()); s;
       s = NextOf<T_DEV_DATA_QX_UDP_0>(s)) {
    RepairType(s, "pDevData_QX_UDP_0->Data.Type == (DEV_TYPE)pDevData_QX_UDP_0->EDT");
    CopyCommon(w, *s);
    // The record w serves all devices of the loop, so the whole block is assigned on each pass; a
    // serial number filled in below for one device cannot remain for the next.
    w.DevData.Vals_QX_ETH_CONN = s->DevData.Vals_QX_ETH_CONN;
    // The generation found a converter's controllers by Vals.SN, which is not carried over:
    // the connection block keeps the number, so the slot still finds its controller.
    if (SnUnset(w.DevData.Vals_QX_ETH_CONN.SN.Val) && !SnUnset(s->DevData.Vals.SN.Val))
      w.DevData.Vals_QX_ETH_CONN.SN.Val = s->DevData.Vals.SN.Val;
    // The copy runs over 130 bytes from TT on, so both record types must agree in layout over that
    // span.
    std::memcpy(static_cast<void*>(&w.DevData.TT), &s->DevData.TT, 130);
    w.DevData.DoorSensorUsed = s->DevData.DoorSensorUsed;
    // The loop goes on without the device; its access point then finds no record and is left out
    // as well.
    if (!DevList_QX_UDP.Add(&w, sizeof w, true)) LOG_MSSG("Convert: no memory for QX_UDP %u", s->iE);
    CHECK_C(w.Data.Type == s->EDT, "eDevData_QX_UDP.Data.Type == pDevData_QX_UDP_0->EDT");
    CHECK_C(w.Data.Type == DEV_TYPE_QX_UDP, "eDevData_QX_UDP.Data.Type == DEV_TYPE_QX_UDP");
  }
  TakeNextId(DevList_QX_UDP, DevList_QX_UDP_0);
}

// Needs DevList_QX_UDP filled already. The slot keeps its SN and iDev even when no controller is
// bound, and pDevData is then null.
void ConvertEthSlot(const T_QX_DEV_REF<T_DEV_DATA_QX_UDP>& src, T_QX_DEV_REF<T_DEV_DATA_QX_UDP>& dst) {
  dst.SN = src.SN;
  dst.iDev = src.iDev;
  dst.pDevData = nullptr;
  // The signed cast catches the unset value too: 0xFFFFFFFF becomes -1 and counts as no device,
  // like 0.
  if (static_cast<LONG>(dst.iDev) <= 0 || dst.SN == kNone) return;
  auto* pQX = static_cast<T_DEV_DATA_QX_UDP*>(DevList_QX_UDP.FindBySN(dst.SN));
  if (!pQX) return;
  // A differing device number is reported, but the serial number decides and the slot is bound all
  // the same.
  CHECK_C(pQX->DevData.Vals_QX_ETH_CONN.I_DEV.Val == dst.iDev,
          "pDevData_QX_UDP->DevData.Vals_QX_ETH_CONN.I_DEV.Val == "
          "pDevData_ETH_0->DevData.ChData[i].QX_DevData[j].iDev");
  dst.pDevData = pQX;
}

void ConvertEth() {
  T_DEV_DATA_ETH w;
  const T_ETH_CH_DATA empty;
  for (auto* s = static_cast<T_DEV_DATA_ETH_0*>(DevList_ETH_0.GetFirst()); s; s = NextOf<T_DEV_DATA_ETH_0>(s)) {
    RepairType(s, "pDevData_ETH_0->Data.Type == pDevData_ETH_0->EDT");
    CopyCommon(w, *s);
    std::memcpy(w.DevData.arr_IP_DST_ADDR, s->DevData.arr_IP_DST_ADDR, sizeof w.DevData.arr_IP_DST_ADDR);
    w.DevData.Vals = s->DevData.Vals;
    for (int i = 0; i < NUM_OF_ETH_CH; i++) {
      const T_ETH_CH_DATA& sc = s->DevData.ChData[i];
      T_ETH_CH_DATA& dc = w.DevData.ChData[i];
      dc.NumOfQX_Devs = sc.NumOfQX_Devs;
      for (int j = 0; j < MAX_QX_DEVS_ON_LINE; j++) {
        // For a channel without devices the stored slots are ignored and take the constructor's
        // values, which also wipes what the previous ETH record left in w.
        if (sc.NumOfQX_Devs != 0) {
          ConvertEthSlot(sc.QX_DevData[j], dc.QX_DevData[j]);
        } else {
          dc.QX_DevData[j].SN = empty.QX_DevData[j].SN;
          dc.QX_DevData[j].iDev = empty.QX_DevData[j].iDev;
          dc.QX_DevData[j].pDevData = nullptr;
        }
      }
    }
    if (!DevList_ETH.Add(&w, sizeof w, true)) LOG_MSSG("Convert: no memory for ETH %u", s->iE);
  }
  TakeNextId(DevList_QX_RS485, DevList_QX_RS485_0);
}

// Besides the common part, the connection block is what these families carry over; the other
// fields of w keep the values they were constructed with.
template <class T_DST, class T_SRC, class CONN>
void ConvertUdpFamily(DEV_LIST& target, DEV_DATA_LIST_0& source, DWORD type, CONN conn, const char* repair,
                      const char* sameEdt, const char* sameType) {
  T_DST w;
  for (auto* s = static_cast<T_SRC*>(source.GetFirst()); s; s = NextOf<T_SRC>(s)) {
    RepairType(s, repair);
    CopyCommon(w, *s);
    // conn must return a reference for both generations: on the left side it is the block inside w
    // that gets written, not a temporary.
    conn(w) = conn(*s);
    if (!target.Add(&w, sizeof w, true)) LOG_MSSG("Convert: no memory for device %u", s->iE);
    CHECK_C(w.Data.Type == s->EDT, sameEdt);
    CHECK_C(w.Data.Type == type, sameType);
  }
  TakeNextId(target, source);
}

// ---- access objects ------------------------------------------------------------------------

void CopyTxt(WCHAR* dst, const WCHAR* src) {
  // Both buffers must hold TREE_TXT_LEN characters. The last one is overwritten with zero, so a
  // text that fills the buffer loses its final character.
  std::memcpy(dst, src, TREE_TXT_LEN * sizeof(WCHAR));
  dst[TREE_TXT_LEN - 1] = 0;
}

// A device access point E under the object pParent.
void ConvertAccessPoint(T_ELEM_AP_0* E, T_ELEM_AO* pParent) {
  T_DEV_DATA_0* D = E->uData.Dev.pDev;
  CHECK_C(E->iE == D->Data.iAP, "pE_AP_0->iE == pE_AP_0->uData.Dev.pDev->Data.iAP");
  CHECK_C(E->EDT == D->Data.Type, "pE_AP_0->EDT == pE_AP_0->uData.Dev.pDev->Data.Type");
  CHECK_C(D->EDT == D->Data.Type, "pE_AP_0->uData.Dev.pDev->EDT == pE_AP_0->uData.Dev.pDev->Data.Type");
  if (static_cast<DWORD>(E->uData.Dev.iDev) != D->iE) {
    CheckFailed(__LINE__, "Convert", "pE_AP_0->uData.Dev.iDev == pE_AP_0->uData.Dev.pDev->iE");
    return;
  }
  // Types outside this range get no list, so the numeric order of the DEV_TYPE values matters
  // here. A QX_RS485 device passes the range but is not found, because its records are not
  // converted.
  DEV_LIST* list =
      D->Data.Type >= DEV_TYPE_QX_RS485 && D->Data.Type <= DEV_TYPE_MRVT2_UDP ? DevListOfType(D->Data.Type) : nullptr;
  auto* pDev = list ? static_cast<T_DEV_DATA*>(list->Find(D->iE)) : nullptr;
  if (!pDev) return;
  CHECK_C(pDev->iE == static_cast<DWORD>(E->uData.Dev.iDev), "pDevData->iE == pE_AP_0->uData.Dev.iDev");
  CHECK_C(pDev->Data.SN == D->Data.SN, "pDevData->Data.SN == pE_AP_0->uData.Dev.pDev->Data.SN");
  T_ELEM_AP_DEV ap;
  ap.iE = E->iE;
  ap.EDT = D->Data.Type;
  CopyTxt(ap.Txt, E->Txt);
  ap.Data.cnt_PG_AO = 0;
  ap.Data.iDev = static_cast<DWORD>(E->uData.Dev.iDev);
  ap.Data.pDev = pDev;
  ap.Data.iAO = pParent->iE;
  ap.Data.pAO = pParent;
  pDev->Data.iAO = pParent->iE;
  auto* pAP = static_cast<T_ELEM_AP_DEV*>(pParent->list_AP.Add(&ap, sizeof ap, true));
  if (!pAP) {
    LOG_MSSG("Convert: no memory for access point %u", E->iE);
    return;
  }
  CHECK_C(pAP->iE == E->iE, "pAP->iE == pE_AP_0->iE");
  // The device is bound to the element that Add returned, not to the local ap, which ends with
  // this call.
  pDev->pE_AP = pAP;
  pDev->Data.iAP = E->iE;
  pDev->Data.iAO = pParent->iE;
}

// The parent is looked up in Tree_AO by its id, so parents must come before their children in the
// walk. An element whose parent is not there is not added.
void ConvertTreeElem(T_ELEM_AP_0* E, T_ELEM_AO& w) {
  w.iE = E->iE;
  w.EDT = E->EDT;
  CopyTxt(w.Txt, E->Txt);
  T_ELEM_AO* pAO = nullptr;
  const bool location = E->EDT == HW_CNFG_IT_LOCATION_0;
  T_TREE_ELEM_0* P = E->pPE;
  if (!P) {
    CHECK_C(location, "pE_AP_0->EDT == HW_CNFG_IT_LOCATION");
    pAO = static_cast<T_ELEM_AO*>(Tree_AO.AddRoot(&w, sizeof w, true));
  } else if (auto* pParent = static_cast<T_ELEM_AO*>(Tree_AO.Find(P->iE))) {
    CHECK_C(pParent->Level == P->Level, "pAO_Parent->Level == pE_AP_Parent_0->Level");
    CHECK_C(pParent->iParent == P->iParent, "pAO_Parent->iParent == pE_AP_Parent_0->iParent");
    if (location)
      pAO = static_cast<T_ELEM_AO*>(Tree_AO.AddChild(&w, sizeof w, pParent, true));
    else if (E->uData.Dev.pDev)
      ConvertAccessPoint(E, pParent);
    else
      CheckFailed(__LINE__, "Convert", "pE_AP_0->uData.Dev.pDev != 0");
  }
  // This also reports a location that was not added at all, be it for a missing parent or a failed
  // insertion.
  if (location) CHECK_C(pAO && pAO->Level == E->Level, "(pAO != 0) && (pAO->Level == pE_AP_0->Level)");
}

// ---- groups ---------------------------------------------------------------------------------

// The ids of a generation-0 working-time text ("3,17").
std::set<DWORD> MrvIds(const T_PG_DATA_0& d) {
  std::set<DWORD> ids;
  DWORD v = 0;
  bool any = false;
  // The loop runs one step past the array and reads a zero there, so a last number that ends at
  // the array's edge is still stored. For "3,17" the comma stores 3 and the end stores 17.
  for (int i = 0; i <= PG_MRV_OBJS_SIZE_0; i++) {
    const char c = i < PG_MRV_OBJS_SIZE_0 ? d.MRV_Objs[i] : 0;
    if (c >= '0' && c <= '9') {
      v = v * 10 + static_cast<DWORD>(c - '0');
      any = true;
      continue;
    }
    // The flag tells a real 0 from no digits at all, so ",," adds nothing.
    if (any) ids.insert(v);
    v = 0;
    any = false;
    if (c == 0) break;
  }
  return ids;
}

void AddPermission(T_ELEM_PG& g, T_ELEM_AO* pAO, const std::set<DWORD>& mrv) {
  T_ELEM_PG_AO e;
  e.iE = pAO->iE;
  e.EDT = PG_AO_EDT;
  e.pAO = pAO;
  CopyTxt(e.Txt, pAO->Txt);
  // With the ids 3 and 17 in the group's text, object 17 gets the mark and object 5 gets 0.
  e.MRV_Mark = mrv.count(pAO->iE) ? PG_AO_MRV_MARK : 0;
  e.Flags = PG_AO_FLAGS_EDITOR;
  if (!g.Data.list_AO.Add(&e, sizeof e, true)) {
    LOG_MSSG("Convert: no memory for a permission of group %u", g.Data.Id);
    return;
  }
  // Counted after the insertion has succeeded, so that cnt_PG matches the entries that exist.
  pAO->cnt_PG++;
}

// A permission covers a whole access object; the zone's own device list is not consulted.
void ConvertZone(T_ELEM_PG& g, const T_ELEM_PG_PZ_0* Z, const std::set<DWORD>& mrv) {
  T_ELEM_PZ_0* pData = Z->pData;
  if (!pData) return;
  auto* pZone = static_cast<T_ELEM_PZ_0*>(List_PZ_0.Find(pData->iE));
  if (!pZone) return;
  CHECK_C(pZone == pData, "pE_PZ_0 == pPG_PZ_0->pData");
  // An object that is found decides alone; the zone's type matters when there is none.
  if (auto* pAO = static_cast<T_ELEM_AO*>(Tree_AO.Find(static_cast<DWORD>(pData->Data.iAO)))) {
    AddPermission(g, pAO, mrv);
    return;
  }
  // The zones of the whole installation name no object: allowed everywhere stays so.
  if (pData->Data.Type == PZ_TYPE_WHOLE_OBJECT || pData->Data.Type == PZ_TYPE_ALLOWED_ALL) {
    LOG_MSSG("Group %u: zone %u of type %i becomes every access object (%u)", g.Data.Id, pData->iE,
             static_cast<int>(pData->Data.Type), Tree_AO.GetCnt());
    // The walk takes the objects present now, so one added after the conversion is not covered by
    // this zone.
    for (auto* pAO = static_cast<T_ELEM_AO*>(Tree_AO.GetFirst()); pAO; pAO = NextOf<T_ELEM_AO>(pAO))
      AddPermission(g, pAO, mrv);
    return;
  }
  LOG_MSSG("Group %u: zone %u names no access object (%i), left out", g.Data.Id, pData->iE,
           static_cast<int>(pData->Data.iAO));
}

}  // namespace

// QX_UDP must come before ETH, whose slots search the converted controllers.
void ConvertDevices() {
  ConvertQxUdp();
  ConvertEth();
  ConvertUdpFamily<T_DEV_DATA_PLX, T_DEV_DATA_PLX_0>(
      DevList_PLX, DevList_PLX_0, DEV_TYPE_PLX_UDP, [](auto& r) -> auto& { return r.DevData.Vals_PLX_CONN; },
      "pDevData_PLX_0->Data.Type == pDevData_PLX_0->EDT", "eDevData_PLX.Data.Type == pDevData_PLX_0->EDT",
      "eDevData_PLX.Data.Type == DEV_TYPE_PLX_UDP");
  ConvertUdpFamily<T_DEV_DATA_ZRG, T_DEV_DATA_ZRG_0>(
      DevList_ZRG, DevList_ZRG_0, DEV_TYPE_ZRG_UDP, [](auto& r) -> auto& { return r.DevData.Vals_ZRG_CONN; },
      "pDevData_ZRG_0->Data.Type == pDevData_ZRG_0->EDT", "eDevData_ZRG.Data.Type == pDevData_ZRG_0->EDT",
      "eDevData_ZRG.Data.Type == DEV_TYPE_ZRG_UDP");
}

void ConvertTree() {
  T_ELEM_AO w;
  // The shared w passes its own fields from element to element; access points go into the parent's
  // list, so none gather in w.
  for (auto* E = static_cast<T_ELEM_AP_0*>(Tree_AP_0.GetFirst()); E; E = NextOf<T_ELEM_AP_0>(E)) ConvertTreeElem(E, w);
}

void ConvertGroups() {
  ConvGroups.clear();
  for (auto* G = static_cast<T_ELEM_PG_0*>(Tree_PG_0.GetFirst()); G; G = NextOf<T_ELEM_PG_0>(G)) {
    // A row without ID cannot be addressed alone: its write would reach every row.
    if (G->Data.ID == 0) {
      LOG_MSSG("Group \"%S\" has ID 0, its zones are not converted", G->Txt);
      continue;
    }
    auto g = std::make_unique<T_ELEM_PG>();
    g->iE = G->iE;
    g->Data.Id = G->Data.ID;
    const std::set<DWORD> mrv = MrvIds(G->Data);
    for (auto* Z = static_cast<T_ELEM_PG_PZ_0*>(G->Data.list_PZ.GetFirst()); Z; Z = NextOf<T_ELEM_PG_PZ_0>(Z))
      ConvertZone(*g, Z, mrv);
    // A group whose zones yielded nothing is kept too, with an empty list.
    ConvGroups.push_back(std::move(g));
  }
}

void Convert() {
  ConvertDevices();
  ConvertTree();
  ConvertGroups();
}

// Clears in the reverse of the building order: permissions point to access objects, and access
// points to device records, so what points goes before what it points to.
void ClearConverted() {
  ConvGroups.clear();
  Tree_AO.Clear();
  for (DEV_LIST* l : {&DevList_QX_RS485, &DevList_QX_UDP, &DevList_PLX, &DevList_ZRG, &DevList_MRVT1, &DevList_MRVT2,
                      &DevList_ETH, &DevList_COM_PORT})
    l->Clear();
}
