// Tree filling (see f_extree.h). The elements stand after their parents in the lists, so
// a parent's item exists before its children are inserted under it (through the children's
// hParent, which the parent's insertion writes).
#include "prj/gui/cntrls/f_extree.h"

#include "platform/base/codepage.h"
#include "platform/base/msprintf.h"
#include "prj/data/upload/pg_data.h"
#include "prj/dataexch/hw_ao.h"
#include "prj/funct/dbg_assert.h"
#include "prj/funct/log.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/hw/inc/dev_data.h"
#include "schema/wt/w_schhedule.h"

int ImgIdx_Blank = -1;
int ImgIdx_GreyCircle = -1;
int ImgIdx_RedCircle = -1;
int ImgIdx_YellowCircle = -1;
int ImgIdx_GreenCircle = -1;
int ImgIdx_Door = -1;
int ImgIdx_Turnstile = -1;
int ImgIdx_Clock = -1;
int ImgIdx_Exclamation = -1;
int ImgIdx_Group = -1;

namespace {

constexpr LONG PG_UNDEFINED = 0;        // the lowest valid group type
constexpr LONG PG_TYPE_HIDDEN = 1000;   // groups of this type and above stay out of the plain tree

// The cast holds because the lists walked here consist of T_TREE_ELEM records; the last element's
// null link ends each walk.
T_TREE_ELEM* Next(T_TREE_ELEM* e) { return static_cast<T_TREE_ELEM*>(e->pNE.get()); }

// Handles of an earlier fill (perhaps of another tree) must not place this fill's items.
void ForgetItems(C_TREE_LIST* list) {
  // Zeroing hParent matters as much as dropping the old item: ParentLeftOut reads a 0 there as
  // "the parent is not shown in this fill". It has to run over the whole list before the first
  // insertion.
  for (T_TREE_ELEM* e = list->GetFirst(); e; e = Next(e)) {
    e->TreeItemData.hItem = 0;
    e->TreeItemData.hParent = 0;
  }
}

// The element's children go under its new item.
void GiveChildrenParent(T_TREE_ELEM* e, HTREEITEM item) {
  // Siblings stand side by side in the list, so the walk starts at the first child and stops at
  // the first element with another parent. With children B and C of A followed by D of another
  // parent, B and C get A's item and D ends the loop.
  for (T_TREE_ELEM* c = e->pFChild; c && c->pPE.get() == e; c = Next(c)) c->TreeItemData.hParent = item;
}

// An element whose parent was left out is left out with it (its hParent stayed 0).
bool ParentLeftOut(T_TREE_ELEM* e) { return e->pPE.get() && e->TreeItemData.hParent == 0; }

// Callers test ParentLeftOut first, so a 0 here can only mean a root element.
HTREEITEM ParentItem(T_TREE_ELEM* e) { return e->TreeItemData.hParent ? e->TreeItemData.hParent : TVI_ROOT; }

int AccessPointPicture(DWORD devType) {
  switch (devType) {
    case DEV_TYPE_QX_RS485:
    case DEV_TYPE_QX_UDP:
    case DEV_TYPE_PLX_UDP: return ImgIdx_Door;
    case DEV_TYPE_ZRG_UDP: return ImgIdx_Turnstile;
    case DEV_TYPE_MRVT1_UDP:
    case DEV_TYPE_MRVT2_UDP: return ImgIdx_Clock;
    default: return ImgIdx_Blank;
  }
}

// The device's IPv4 address (network order) and whether it is attached; false for a record
// that holds no address.
bool DeviceAddress(T_DEV_DATA* d, DWORD* addr, bool* attached) {
  // EDT decides which record type the pointer is cast to, so a case must name the type that really
  // goes with its constant. For an unlisted type neither output is written.
  switch (d->EDT) {
    case DEV_TYPE_PLX_UDP: *addr = static_cast<T_DEV_DATA_PLX*>(d)->DevData.Vals_PLX_CONN.IP_ADDR.Val; break;
    case DEV_TYPE_ZRG_UDP: *addr = static_cast<T_DEV_DATA_ZRG*>(d)->DevData.Vals_ZRG_CONN.IP_ADDR.Val; break;
    case DEV_TYPE_MRVT1_UDP:
    case DEV_TYPE_MRVT2_UDP: *addr = static_cast<T_DEV_DATA_MRVT*>(d)->DevData.Vals_MRVT_CONN.IP_ADDR.Val; break;
    case DEV_TYPE_ETH_UDP: {
      auto* eth = static_cast<T_DEV_DATA_ETH*>(d);
      *addr = eth->DevData.Vals.IP_ADDR.Val;
      *attached = false;
      // An ETH record counts as attached when at least one of its channels has devices; it returns
      // at once because the iAP test below is for the other types.
      for (const T_ETH_CH_DATA& ch : eth->DevData.ChData) *attached = *attached || ch.NumOfQX_Devs > 0;
      return true;
    }
    default: return false;
  }
  *attached = d->Data.iAP != 0;
  return true;
}

}  // namespace

void LoadAO(cExTree* tree, int mode) {
  ForgetItems(&AO_Tree);
  for (T_TREE_ELEM* e = AO_Tree.GetFirst(); e; e = Next(e)) {
    auto* ao = static_cast<T_ELEM_AO*>(e);
    // A skipped object takes its whole branch with it: in mode 3 a location standing under an
    // object of another kind is not shown either.
    if (mode == 3 && ao->EDT != HW_CNFG_IT_LOCATION) continue;
    if (ParentLeftOut(ao)) continue;
    const HTREEITEM item = tree->InsertItem(ao->Txt, TREE_ITEM_KIND, ParentItem(ao), TVI_LAST, -1, nullptr);
    // A failed insertion ends the fill; the items already inserted stay in the tree.
    if (!item) return;
    tree->SetItemData(item, ao, TREE_ITEM_KIND, 0);
    if (mode == 3 && ao->list_AP.m_Cnt == 0) tree->SetItemColor(&ao->TreeItemData, Layout.clr_ITEM_INACTIVE);
    if (mode == 0) {
      // The access points go in before any child object, since the children come later in the
      // list. With TVI_LAST for both, an object's points stand above its child objects.
      for (LIST_ELEM* p = ao->list_AP.m_pF; p; p = p->pNE) {
        auto* ap = static_cast<T_ELEM_AP_DEV*>(p);
        const HTREEITEM child = tree->InsertItem(ap->Txt, TREE_SUBITEM_KIND, item, TVI_LAST, AccessPointPicture(ap->EDT), nullptr);
        tree->SetItemData(child, ap, TREE_SUBITEM_KIND, 0);
      }
    }
    // The same index serves the normal and the selected state, so selecting an item does not
    // change its picture.
    tree->SetItemImage(item, ImgIdx_Blank, ImgIdx_Blank);
    // This must happen before the outer loop reaches the children, which read hParent to find
    // their place.
    GiveChildrenParent(ao, item);
  }
}

void LoadDevList(cExTree* tree, DEV_DATA_LIST* list) {
  if (!list || list->m_Cnt == 0) return;
  for (LIST_ELEM* e = list->m_pF; e; e = e->pNE) {
    auto* dev = static_cast<T_DEV_DATA*>(e);
    DWORD addr = 0;
    bool attached = false;
    if (!DeviceAddress(dev, &addr, &attached)) continue;
    char text[16];
    ms_snprintf(text, sizeof(text), "%u.%u.%u.%u", addr & 0xFFu, (addr >> 8) & 0xFFu, (addr >> 16) & 0xFFu, addr >> 24);
    const std::u16string wide = Utf16FromUtf8(text);
    const HTREEITEM item = tree->InsertItem(wide.c_str(), TREE_ITEM_KIND, TVI_ROOT, TVI_LAST, -1, nullptr);
    // The list is flat and nothing hangs under a device, so a failed insertion costs only that one
    // row.
    if (!item) continue;
    const int picture = attached ? ImgIdx_GreenCircle : ImgIdx_Blank;
    tree->SetItemImage(item, picture, picture);
    tree->SetItemData(item, dev, TREE_ITEM_KIND, 0);
  }
}

void LoadPG(cExTree* tree, C_TREE_LIST* list, int image, int mode) {
  if (!list) return;
  ForgetItems(list);
  for (T_TREE_ELEM* e = list->GetFirst(); e; e = Next(e)) {
    auto* pE_PG = static_cast<T_ELEM_PG*>(e);
    if (mode == 0) {
      DBG_ASSERT((pE_PG->Data.Type >= PG_UNDEFINED));
      // Groups below a hidden one disappear as well, whatever their own type, because their
      // hParent stays 0.
      if (pE_PG->Data.Type >= PG_TYPE_HIDDEN) continue;
    }
    if (ParentLeftOut(pE_PG)) continue;
    const HTREEITEM item = tree->InsertItem(pE_PG->Txt, TREE_ITEM_KIND, ParentItem(pE_PG), TVI_LAST, -1, nullptr);
    if (!item) return;
    if (image != -1 && !tree->SetItemImage(item, image, image)) LOG_ERR("ExTree.SetItemImage(PG)");
    tree->SetItemData(item, pE_PG, TREE_ITEM_KIND, 0);
    // Done before the branches on mode, since each of them may go on to the next group and the
    // child groups need their parent in every mode.
    GiveChildrenParent(pE_PG, item);
    if (mode == 0) continue;
    if (mode == 2) {
      T_ELEM_WT* wt = pE_PG->Data.pE_WT;
      // The schedule line has no element bound to it. It stays on top of the group's children, as
      // the child groups are added later with TVI_LAST.
      if (pE_PG->Data.Id_WT != 0 && wt) tree->InsertItem(wt->NAME, TREE_ITEM_KIND, item, TVI_FIRST, -1, nullptr);
      continue;
    }
    for (LIST_ELEM* p = pE_PG->Data.list_AO.m_pF; p; p = p->pNE) {
      auto* ao = static_cast<T_ELEM_PG_AO*>(p);
      const HTREEITEM child = tree->InsertItem(ao->Txt, TREE_SUBITEM_KIND, item, TVI_LAST, -1, nullptr);
      // Gives up only the remaining objects of this group; the outer loop goes on with the next
      // group.
      if (!child) break;
      if (image != -1) {
        const int picture = ao->MRV_Mark >= 2 ? ImgIdx_Clock : ImgIdx_Blank;
        tree->SetItemImage(child, picture, picture);
      }
      tree->SetItemData(child, ao, TREE_SUBITEM_KIND, 0);
      tree->SetItemColor(&ao->TreeItemData, Layout.clr_ITEM_INACTIVE);
    }
  }
}
