// The generation-0 readers: device lists, the hardware configuration tree and its links,
// pass zones, person groups with their staff counts and blobs.
#include "funct_0.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "conv_log.h"
#include "data_dir.h"
#include "dbg_assert.h"
#include "platform/base/codepage.h"
#include "platform/fs/files.h"
#include "prj/data/funct.h"

DEV_DATA_LIST_0 DevList_COM_0;
DEV_DATA_LIST_0 DevList_ETH_0;
DEV_DATA_LIST_0 DevList_QX_RS485_0;
DEV_DATA_LIST_0 DevList_QX_UDP_0;
DEV_DATA_LIST_0 DevList_PLX_0;
DEV_DATA_LIST_0 DevList_ZRG_0;
C_TREE_LIST_0 Tree_AP_0;
// The zones' and groups' copies own lists of their own, which these callbacks free.
C_LIST_0 List_PZ_0(OnDelPZ_0);
C_TREE_LIST_0 Tree_PG_0(OnDelPG_0);

namespace {

constexpr DWORD kNone = 0xFFFFFFFFu;

// A failed consistency check with the text it is known by; the run goes on behind it.
void CheckFailed(int line, const char* func, const char* text) {
  if (DbgAssertFailed(__FILE__, line, func, text, DBG_MODE_WARN)) DbgBreak();
}
#define CHECK_0(cond, func, text)                        \
  do {                                                   \
    if (!(cond)) CheckFailed(__LINE__, func, text);      \
  } while (0)

struct DevFile {
  DEV_DATA_LIST_0* list;
  DWORD type;
  const char* name;
};
const DevFile DEV_FILES[] = {
    {&DevList_COM_0, DEV_TYPE_COM_PORT, "Data\\HW_COM.dat"},
    {&DevList_ETH_0, DEV_TYPE_ETH_UDP, "Data\\HW_ETH.dat"},
    {&DevList_QX_RS485_0, DEV_TYPE_QX_RS485, "Data\\HW_QX_RS485.dat"},
    {&DevList_QX_UDP_0, DEV_TYPE_QX_UDP, "Data\\HW_QX_UDP.dat"},
    {&DevList_PLX_0, DEV_TYPE_PLX_UDP, "Data\\HW_PLX.dat"},
    {&DevList_ZRG_0, DEV_TYPE_ZRG_UDP, "Data\\HW_ZRG.dat"},
};

// Opens a data file of the work folder for reading and updating, as the generation's
// readers did: a file that cannot be opened for update counts as absent (null, logged under
// `label`, as the calling reader's). A link, a file with a second name or anything but a
// regular file in its place is not followed: logged, and false.
bool OpenData(const char* name, const char* label, const char* func, int line, std::FILE** pF) {
  *pF = nullptr;
  if (!SetWorkDirName(name)) {
    LOG_MSSG("%s: the path is longer than %i characters", name, WORK_DIR_SIZE - 1);
    return true;
  }
  WorkDir[WorkDir_len] = 0;
  conv::Fd data = conv::OpenDataDir(WorkDir);
  conv::Fd fd;
  const conv::DATA_OPEN got =
      data ? conv::OpenDataFileAt(data.get(), name + 5, O_RDWR, &fd) : conv::DATA_OPEN::ABSENT;
  if (got == conv::DATA_OPEN::REFUSED) {
    conv::LogRefused(name, errno);
    return false;
  }
  if (got == conv::DATA_OPEN::OPENED) *pF = ::fdopen(fd.get(), "rb+");
  if (*pF) {
    fd.release();
  } else {
    LogErrno(__FILE__, line, func, "%s", label);
  }
  return true;
}
#define OPEN_DATA(name, label, pF) OpenData(name, label, __func__, __LINE__, pF)

bool ReadWord(std::FILE* pF, DWORD* v) {
  BYTE b[4];
  if (std::fread(b, 1, 4, pF) != 4) return false;
  *v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<DWORD>(b[3]) << 24);
  return true;
}

// A file of the current form (one size word before every record) stores the current
// record size, 16 bytes more than the generation's: the data were converted already.
bool IsCurrentForm(std::FILE* pF, DWORD type, const char* name) {
  DWORD words[3] = {0, 0, 0};
  const long at = std::ftell(pF);
  const bool got = ReadWord(pF, &words[0]) && ReadWord(pF, &words[1]) && ReadWord(pF, &words[2]);
  std::fseek(pF, at, SEEK_SET);
  if (!got || words[0] == 0 || words[2] != DevRecSize(type)) return false;
  LOG_MSSG("%s: records of %u bytes, the current form: the data are converted already", name, words[2]);
  return true;
}

template <class T>
T* NextOf(const LIST_ELEM* pE) {
  return static_cast<T*>(pE->pNE.get());
}

void BindEthSlots() {
  for (auto* pETH = static_cast<T_DEV_DATA_ETH_0*>(DevList_ETH_0.GetFirst()); pETH;
       pETH = NextOf<T_DEV_DATA_ETH_0>(pETH)) {
    if (pETH->EDT != DEV_TYPE_ETH_UDP) pETH->EDT = DEV_TYPE_ETH_UDP;
    if (pETH->Data.Type != DEV_TYPE_ETH_UDP) pETH->Data.Type = DEV_TYPE_ETH_UDP;
    for (auto& ch : pETH->DevData.ChData) {
      if (ch.NumOfQX_Devs == 0) continue;
      for (auto& slot : ch.QX_DevData) {
        if (slot.iDev == kNone || slot.iDev == 0 || slot.SN == kNone || slot.SN == 0) {
          SetEthSlotDev(slot, nullptr);
          continue;
        }
        auto* pDev = static_cast<T_DEV_DATA_QX_UDP_0*>(DevList_QX_UDP_0.FindBySN(slot.SN));
        SetEthSlotDev(slot, pDev);
        CHECK_0(pDev && slot.iDev == pDev->DevData.Vals_QX_ETH_CONN.I_DEV.Val, "LoadHW_Cnfg_0",
                "(pETH->DevData.ChData[i].QX_DevData[j].pDevData != 0) && "
                "(pETH->DevData.ChData[i].QX_DevData[j].iDev == "
                "pETH->DevData.ChData[i].QX_DevData[j].pDevData->DevData.Vals_QX_ETH_CONN.I_DEV.Val)");
        if (!pDev) slot.SN = slot.iDev = kNone;
      }
    }
  }
}

// Every access point to its device by iDev, where its stored link says it had one; a
// location's stored zone link is cleared (LoadPZ_0 sets the ones that hold).
void BindAccessPoints() {
  for (auto* P = static_cast<T_ELEM_AP_0*>(Tree_AP_0.GetFirst()); P; P = NextOf<T_ELEM_AP_0>(P)) {
    if (P->EDT == HW_CNFG_IT_LOCATION_0) {
      P->uData.PZ.pPZ = nullptr;
      continue;
    }
    const DWORD stored = P->uData.Dev.pDev.h;
    P->uData.Dev.pDev = nullptr;
    if (stored == 0 || stored == kNone) continue;
    DEV_DATA_LIST_0* list = DevList0OfType(P->EDT);
    if (!list) {
      P->uData.Dev.iDev = 0;
      continue;
    }
    auto* pDev = static_cast<T_DEV_DATA_0*>(list->Find(static_cast<DWORD>(P->uData.Dev.iDev)));
    P->uData.Dev.pDev = pDev;
    if (pDev) pDev->RunTime[0] = pDev->RunTime[1] = 0;
  }
}

}  // namespace

// ---- device lists -----------------------------------------------------------------------

DEV_DATA_LIST_0* DevList0OfType(DWORD type) {
  switch (type) {
    case DEV_TYPE_QX_RS485: return &DevList_QX_RS485_0;
    case DEV_TYPE_QX_UDP: return &DevList_QX_UDP_0;
    case DEV_TYPE_PLX_UDP: return &DevList_PLX_0;
    case DEV_TYPE_ZRG_UDP: return &DevList_ZRG_0;
    default: return nullptr;
  }
}

DWORD DevRecSize_0(DWORD type) {
  switch (type) {
    case DEV_TYPE_QX_RS485: return sizeof(T_DEV_DATA_QX_RS485_0);
    case DEV_TYPE_QX_UDP: return sizeof(T_DEV_DATA_QX_UDP_0);
    case DEV_TYPE_PLX_UDP: return sizeof(T_DEV_DATA_PLX_0);
    case DEV_TYPE_ZRG_UDP: return sizeof(T_DEV_DATA_ZRG_0);
    case DEV_TYPE_ETH_UDP: return sizeof(T_DEV_DATA_ETH_0);
    case DEV_TYPE_COM_PORT: return sizeof(T_ELEM_COM_0);
    default: return 0;
  }
}

T_DEV_DATA_0* DEV_DATA_LIST_0::FindBySN(DWORD SN, LIST_ELEM* pStart) const {
  for (LIST_ELEM* pE = pStart; pE; pE = pE->pNE) {
    DWORD at = 0;
    switch (pE->EDT) {
      case DEV_TYPE_QX_UDP: at = SN_AT_QX_UDP_0; break;
      case DEV_TYPE_PLX_UDP: at = SN_AT_PLX_0; break;
      case DEV_TYPE_ZRG_UDP: at = SN_AT_ZRG_0; break;
      case DEV_TYPE_MRVT1_UDP:
      case DEV_TYPE_MRVT2_UDP: at = SN_AT_MRVT_0; break;
      case DEV_TYPE_ETH_UDP: at = SN_AT_ETH_0; break;
      default: continue;
    }
    if (at + 4 > ListElemSize(pE)) continue;
    DWORD v;
    std::memcpy(&v, reinterpret_cast<const BYTE*>(pE) + at, 4);
    if (v == SN) return static_cast<T_DEV_DATA_0*>(pE);
  }
  return nullptr;
}

namespace {

// The list file with a fresh record of the type as the buffer each record is read into.
template <class T_REC>
bool LoadAs(DEV_DATA_LIST_0& list, std::FILE* pF) {
  T_REC rec;
  return list.LoadFromFile(pF, &rec, sizeof rec);
}

}  // namespace

bool DEV_DATA_LIST_0::LoadDat(std::FILE* pF, DWORD type) {
  if (!pF) return true;
  switch (type) {
    case DEV_TYPE_QX_RS485: return LoadAs<T_DEV_DATA_QX_RS485_0>(*this, pF);
    case DEV_TYPE_QX_UDP: return LoadAs<T_DEV_DATA_QX_UDP_0>(*this, pF);
    case DEV_TYPE_PLX_UDP: return LoadAs<T_DEV_DATA_PLX_0>(*this, pF);
    case DEV_TYPE_ZRG_UDP: return LoadAs<T_DEV_DATA_ZRG_0>(*this, pF);
    case DEV_TYPE_COM_PORT: return LoadAs<T_ELEM_COM_0>(*this, pF);
    case DEV_TYPE_ETH_UDP: {
      const bool ok = LoadAs<T_DEV_DATA_ETH_0>(*this, pF);
      // The slots name controllers of the writer's process; LoadHW_Cnfg_0 binds them anew.
      for (auto* p = static_cast<T_DEV_DATA_ETH_0*>(GetFirst()); p; p = NextOf<T_DEV_DATA_ETH_0>(p))
        for (auto& ch : p->DevData.ChData)
          for (auto& slot : ch.QX_DevData) SetEthSlotDev(slot, nullptr);
      return ok;
    }
    default:
      CheckFailed(__LINE__, "LoadDat", "type of a generation-0 device list");
      std::fclose(pF);
      return false;
  }
}

bool LoadHW_list_0() {
  for (const DevFile& f : DEV_FILES) f.list->Clear();
  for (const DevFile& f : DEV_FILES) {
    std::FILE* pF = nullptr;
    if (!OPEN_DATA(f.name, f.name, &pF)) return false;
    if (pF && IsCurrentForm(pF, f.type, f.name)) {
      std::fclose(pF);
      return false;
    }
    if (!f.list->LoadDat(pF, f.type)) return false;  // LoadDat closed the file
    if (pF) std::fclose(pF);
  }
  LOG_MSSG("Loaded:");
  LOG_MSSG("ETH: %u", DevList_ETH_0.GetCnt());
  LOG_MSSG("QX_UDP: %u", DevList_QX_UDP_0.GetCnt());
  LOG_MSSG("PLX_UDP: %u", DevList_PLX_0.GetCnt());
  LOG_MSSG("ZRG_UDP: %u", DevList_ZRG_0.GetCnt());
  return true;
}

// ---- hardware configuration -----------------------------------------------------------

bool LoadHW_Cnfg_0() {
  Tree_AP_0.Clear();
  if (!LoadHW_list_0()) return false;
  BindEthSlots();
  std::FILE* pF = nullptr;
  if (!OPEN_DATA("Data\\HW_AP.dat", "Data\\HW_AP.dat", &pF)) return false;
  T_ELEM_AP_0 buf;
  if (!Tree_AP_0.LoadFromFile(pF, &buf, sizeof buf)) return false;
  LOG_MSSG("AP: %i", static_cast<int>(Tree_AP_0.GetCnt()));
  if (!pF) return true;
  std::fclose(pF);
  BindAccessPoints();
  return true;
}

// ---- pass zones -------------------------------------------------------------------------

namespace {

bool AddDefaultZone(const char16_t* name, LONG type) {
  T_ELEM_PZ_0 z;
  wcsncpy16(z.Txt, TREE_TXT_LEN, name);
  z.EDT = static_cast<DWORD>(type);
  z.Data.Type = type;
  if (List_PZ_0.Add(&z, sizeof z)) return true;
  LOG_MSSG("LoadPZ_0: no memory for a zone");
  return false;
}

// The location of a zone of type 1008 gets the zone (a later zone of the same location wins).
void BindLocation(T_ELEM_PZ_0* pPZ) {
  if (pPZ->Data.iAO == 0) {
    CheckFailed(__LINE__, "LoadPZ_0", "pPZ->Data.iAO != 0");
    return;
  }
  for (auto* P = static_cast<T_ELEM_AP_0*>(Tree_AP_0.GetFirst()); P; P = NextOf<T_ELEM_AP_0>(P)) {
    if (P->iE != static_cast<DWORD>(pPZ->Data.iAO)) continue;
    if (P->EDT == HW_CNFG_IT_LOCATION_0) {
      P->uData.PZ.iPZ = static_cast<LONG>(pPZ->iE);
      P->uData.PZ.pPZ = pPZ;
    }
    return;
  }
}

// The device part of one zone: its count, checked against the stored one, and its entries.
bool ReadZoneDevices(std::FILE* pF, T_ELEM_PZ_0* pPZ, DWORD storedCnt) {
  DWORD Cnt = 0;
  if (!ReadWord(pF, &Cnt)) {
    LOG_ERRNO("fread");
    return false;
  }
  if (Cnt != storedCnt) {
    CheckFailed(__LINE__, "LoadPZ_0", "Cnt == pPZ->Data.DevList.m_Cnt");
    return false;
  }
  for (DWORD k = 0; k < Cnt; k++) {
    T_PZ_DEV_0 PZ_Dev;
    if (std::fread(&PZ_Dev, 1, sizeof PZ_Dev, pF) != sizeof PZ_Dev) {
      LOG_ERRNO("fread");
      return false;
    }
    PZ_Dev.pNE = nullptr;
    DEV_DATA_LIST_0* list = DevList0OfType(PZ_Dev.EDT);
    PZ_Dev.pDev = list ? static_cast<T_DEV_DATA_0*>(list->Find(PZ_Dev.iE)) : nullptr;
    if (!PZ_Dev.pDev) {
      CheckFailed(__LINE__, "LoadPZ_0", "PZ_Dev.pDev != 0");
      continue;
    }
    if (!pPZ->Data.DevList.Add(&PZ_Dev, sizeof PZ_Dev, true)) {
      LOG_MSSG("LoadPZ_0: no memory for a zone device");
      return false;
    }
  }
  CHECK_0(pPZ->EDT == static_cast<DWORD>(pPZ->Data.Type), "LoadPZ_0", "pPZ->EDT == pPZ->Data.Type");
  if (pPZ->EDT == static_cast<DWORD>(PZ_TYPE_LOCATION)) BindLocation(pPZ);
  return true;
}

}  // namespace

bool LoadPZ_0() {
  List_PZ_0.Clear();
  std::FILE* pF = nullptr;
  if (!OPEN_DATA("Data\\PZ.dat", "fopen(PZ)", &pF)) return false;
  bool listRead = true;
  if (pF) {
    T_ELEM_PZ_0 buf;
    listRead = List_PZ_0.LoadFromFile(pF, &buf, sizeof buf);
    buf.Data.DevList.Reinit();  // the last record's stale image
    if (!listRead) pF = nullptr;  // closed by the reader
  }
  // Of a stored zone only its device count is taken; its links are the writer's.
  std::vector<DWORD> storedCnt;
  for (auto* z = static_cast<T_ELEM_PZ_0*>(List_PZ_0.GetFirst()); z; z = NextOf<T_ELEM_PZ_0>(z)) {
    storedCnt.push_back(z->Data.DevList.m_Cnt);
    z->Data.DevList.Reinit();
    z->pPrevE = nullptr;
    z->pPE = nullptr;
    z->pFChild = nullptr;
  }
  LOG_MSSG("PZ: %i", static_cast<int>(List_PZ_0.GetCnt()));
  if (!listRead && List_PZ_0.GetCnt() > 0) return false;
  if (List_PZ_0.GetCnt() == 0) {
    if (pF) std::fclose(pF);
    return AddDefaultZone(u"Весь объект / все точки доступа", PZ_TYPE_WHOLE_OBJECT) &&
           AddDefaultZone(u"Разрешено всем", PZ_TYPE_ALLOWED_ALL);
  }
  std::size_t k = 0;
  for (auto* z = static_cast<T_ELEM_PZ_0*>(List_PZ_0.GetFirst()); z; z = NextOf<T_ELEM_PZ_0>(z), k++) {
    if (!ReadZoneDevices(pF, z, storedCnt[k])) {
      std::fclose(pF);
      return false;
    }
  }
  std::fclose(pF);
  return true;
}

// ---- person groups ----------------------------------------------------------------------

namespace {

// The rows of PG as fetched, linked into Tree_PG_0 once all are in.
std::vector<std::unique_ptr<T_ELEM_PG_0>> PendingRows;

T_ELEM_PG_0* FindGroup(DWORD id) {
  for (auto* p = static_cast<T_ELEM_PG_0*>(Tree_PG_0.GetFirst()); p; p = NextOf<T_ELEM_PG_0>(p))
    if (p->Data.ID == id) return p;
  return nullptr;
}

// Adds the rows parents first, so the engine's row order does not decide the tree: a row
// goes in once its parent is in; rows whose parent never comes (missing, itself, a cycle)
// become roots after the check.
bool LinkPendingGroups() {
  std::vector<std::unique_ptr<T_ELEM_PG_0>> rows = std::move(PendingRows);
  PendingRows.clear();
  bool added = true;
  while (added) {
    added = false;
    for (auto& row : rows) {
      if (!row) continue;
      T_ELEM_PG_0* parent = row->Data.db_parent_id ? FindGroup(row->Data.db_parent_id) : nullptr;
      if (row->Data.db_parent_id && !parent) continue;
      T_TREE_ELEM_0* pNew = parent ? Tree_PG_0.AddChild(row.get(), sizeof *row, parent)
                                   : Tree_PG_0.AddRoot(row.get(), sizeof *row);
      if (!pNew) {
        LOG_MSSG("LoadPG_0: no memory for a group");
        return false;
      }
      row.reset();
      added = true;
    }
  }
  for (auto& row : rows) {
    if (!row) continue;
    CheckFailed(__LINE__, "GetRowData_PG_0", "pE_PG_parent != 0");
    row->Data.db_parent_id = 0;
    if (!Tree_PG_0.AddRoot(row.get(), sizeof *row)) {
      LOG_MSSG("LoadPG_0: no memory for a group");
      return false;
    }
  }
  return true;
}

// The read steps of the blob callbacks. The blob is read as a stream of bytes, whatever
// segments it was written in; one that ends before a value or text is whole fails.
class BlobReader {
 public:
  BlobReader(isc_blob_handle* blob, const char* func) : blob_(blob), func_(func) {}

  // GET_DATA_T: one 32-bit value.
  bool Value(DWORD* v) {
    BYTE b[4];
    DWORD got = 0;
    if (!Read(b, 4, &got)) {
      Report("blob_seg_len: %u   cnt_Bytes: %u:", segLen_, 4, "GET_DATA_T");
      return false;
    }
    *v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<DWORD>(b[3]) << 24);
    return true;
  }
  // GET_DATA: `len` bytes into `dst`.
  bool Bytes(char* dst, DWORD len) {
    DWORD got = 0;
    if (!Read(dst, len, &got)) {
      Report("data_len: %u   cnt_Bytes: %u:", len, got, "GET_DATA");
      return false;
    }
    return true;
  }

 private:
  bool Read(void* dst, DWORD len, DWORD* got) {
    auto* p = static_cast<char*>(dst);
    while (*got < len) {
      const DWORD ask = std::min<DWORD>(len - *got, 65535);
      unsigned short delivered = 0;
      const ISC_STATUS rc = isc_get_segment(status_, blob_, &delivered, static_cast<unsigned short>(ask), p + *got);
      segLen_ = delivered;
      // isc_segment: the segment goes on behind what was asked for; the next call reads it.
      if (rc != 0 && status_[1] != isc_segment) return false;
      if (delivered > ask) return false;
      *got += delivered;
    }
    return true;
  }
  void Report(const char* fmt, DWORD a, DWORD b, const char* step) {
    char first[64];
    std::snprintf(first, sizeof first, fmt, a, b);
    LogBlobStepReport(first, step, func_, "isc_get_segment", status_);
  }

  isc_blob_handle* blob_;
  const char* func_;
  ISC_STATUS status_[ISC_STATUS_LENGTH] = {};
  DWORD segLen_ = 65535;
};

}  // namespace

void GetRowData_PG_0(XSQLVAR* first) {
  std::memset(static_cast<void*>(arr_Fields_PG), 0, sizeof arr_Fields_PG);
  for (int i = 0; i < NUM_OF_FIELDS_PG; i++) DB_ColumnValue(first[i], arr_Fields_PG[i]);
  auto e = std::make_unique<T_ELEM_PG_0>();
  const T_DB_TBL_FIELD* f = arr_Fields_PG;
  e->Data.ID = f[0].ToU32();
  e->Data.db_parent_id = f[1].ToU32();
  e->EDT = f[5].ToU32() & 0xFFFFu;
  e->Data.Type = static_cast<LONG>(e->EDT);
  e->Data.db_wt_id = static_cast<LONG>(f[6].ToU32());
  e->Data.cnt_PZ = static_cast<LONG>(f[7].ToU32());
  f[4].ToWTxt(e->Txt, TREE_TXT_LEN);
  PendingRows.push_back(std::move(e));
}

void GetRowData_PersoneeCount_0(T_DB_TBL_FIELD* first, void* pE_PG) {
  static_cast<T_ELEM_PG_0*>(pE_PG)->Data.cnt_P = static_cast<LONG>(first[0].ToU32());
}

bool ReadPG_MRV_Data_0(isc_blob_handle* blob, void* pE_PG, std::int32_t) {
  auto* g = static_cast<T_ELEM_PG_0*>(pE_PG);
  BlobReader r(blob, "ReadPG_MRV_Data_0");
  DWORD len = 0;
  if (!r.Value(&len)) return false;
  if (len >= PG_MRV_OBJS_SIZE_0) {
    LOG_MSSG("ReadPG_MRV_Data_0: group %u, %u bytes of working-time objects, more than %i", g->Data.ID, len,
             PG_MRV_OBJS_SIZE_0 - 1);
    return false;
  }
  if (len && !r.Bytes(g->Data.MRV_Objs, len)) return false;
  g->Data.MRV_Objs_len = len;
  g->Data.MRV_Objs[len] = 0;
  return true;
}

bool ReadPG_PZ_Data_0(isc_blob_handle* blob, void* pE_PG, std::int32_t) {
  const char* func = "ReadPG_PZ_Data_0";
  auto* g = static_cast<T_ELEM_PG_0*>(pE_PG);
  BlobReader r(blob, func);
  DWORD Cnt = 0;
  if (!r.Value(&Cnt)) return false;
  CHECK_0(Cnt == static_cast<DWORD>(g->Data.cnt_PZ), func, "Cnt == pE_PG->Data.cnt_PZ");
  for (DWORD i = 0; i < Cnt; i++) {
    T_ELEM_PG_PZ_0 PG_PZ;
    DWORD packed = 0;
    if (!r.Value(&PG_PZ.iE) || !r.Value(&PG_PZ.EDT) || !r.Value(&packed)) return false;
    PG_PZ.PrmLo = static_cast<LONG>(packed & 0xFFFFu);
    PG_PZ.PrmHi = static_cast<LONG>(packed >> 16);
    auto* pE_PZ = static_cast<T_ELEM_PZ_0*>(List_PZ_0.Find(PG_PZ.iE));
    if (!pE_PZ) {
      CheckFailed(__LINE__, func, "pE_PZ != 0");
      continue;
    }
    CHECK_0(PG_PZ.EDT == pE_PZ->EDT, func, "PG_PZ.EDT == pE_PZ->EDT");
    CHECK_0(PG_PZ.EDT == static_cast<DWORD>(pE_PZ->Data.Type), func, "PG_PZ.EDT == pE_PZ->Data.Type");
    PG_PZ.pData = pE_PZ;
    auto* pEntry = static_cast<T_ELEM_PG_PZ_0*>(g->Data.list_PZ.Add(&PG_PZ, sizeof PG_PZ, true));
    if (!pEntry) {
      LOG_MSSG("%s: no memory for a zone entry", func);
      return false;
    }
    if (pE_PZ->Data.Type == PZ_TYPE_LOCATION) continue;
    DWORD n = 0;
    if (!r.Value(&n)) return false;
    for (DWORD k = 0; k < n; k++) {
      T_PZ_DEV_0 PZ_Dev;
      if (!r.Value(&PZ_Dev.iE) || !r.Value(&PZ_Dev.EDT) || !r.Value(&PZ_Dev.MRV_type)) return false;
      DEV_DATA_LIST_0* list = DevList0OfType(PZ_Dev.EDT);
      auto* pDev = list ? static_cast<T_DEV_DATA_0*>(list->Find(PZ_Dev.iE)) : nullptr;
      if (!pDev) {
        CheckFailed(__LINE__, func, "PZ_Dev.pDev != 0");
        continue;
      }
      CHECK_0(pDev->Data.Type == PZ_Dev.EDT, func, "PZ_Dev.pDev->Data.Type == PZ_Dev.EDT");
      PZ_Dev.pDev = pDev;
      if (!pEntry->DevList.Add(&PZ_Dev, sizeof PZ_Dev, true)) {
        LOG_MSSG("%s: no memory for a zone device", func);
        return false;
      }
    }
  }
  return true;
}

bool LoadPG_0() {
  Tree_PG_0.Clear();
  PendingRows.clear();
  const bool selected =
      DB_Select("PG", arr_FieldNames_PG, NUM_OF_FIELDS_PG, nullptr, GetRowData_PG_0, nullptr, 0, nullptr);
  // The rows fetched before a failure are kept, as they came.
  if (!LinkPendingGroups() || !selected) return false;
  for (auto* g = static_cast<T_ELEM_PG_0*>(Tree_PG_0.GetFirst()); g; g = NextOf<T_ELEM_PG_0>(g)) {
    char stmt[96];
    std::snprintf(stmt, sizeof stmt, "Select COUNT(*) AS PersoneeCount FROM Staff WHERE ID_GROUP=%u", g->Data.ID);
    if (!DB_Select(stmt, 1, GetRowData_PersoneeCount_0, g)) return false;
    // Row 0 would make the blob reads take every row of the table for this one group.
    if (g->Data.ID == 0) {
      LOG_MSSG("LoadPG_0: group \"%S\" has ID 0, its blobs are not read", g->Txt);
      continue;
    }
    const auto id = static_cast<std::int32_t>(g->Data.ID);
    if (!DB_ReadBlob("PG", "MRV_OBJS", id, ReadPG_MRV_Data_0, g, 0)) return false;
    if (!DB_ReadBlob("PG", "LST_PZ", id, ReadPG_PZ_Data_0, g, 0)) return false;
  }
  return true;
}
