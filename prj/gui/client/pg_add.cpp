// The permission model of the department tree (see pg_add.h).
#include "prj/gui/client/pg_add.h"

#include <cstring>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "prj/client/client.h"
#include "prj/client/init.h"
#include "prj/data/pg_tree.h"
#include "prj/funct/log.h"
#include "prj/funct/u_db.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "prj/gui/cntrls/f_extree.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "schema/wt/wt_curr_user.h"

// Keeps the department tree, the per-department permission lists and the database in step when
// departments are created or access objects are removed. Creation checks the tree first, stores
// the row to get an ID, then builds the in-memory element and its tree item, and finally copies
// permissions if asked. The pointers and counters below are shared with the permission editor: the
// tick rules read and change the counters before a tick changes, and removing a permission
// corrects them while the editor is open. The activation check only reads the lists and counts, so
// it relies on every other operation here keeping them exact.
cDlg_Form* pDlg_PZ = nullptr;
cExTree* pTreePG_PZ = nullptr;
BYTE* pMode_PZ = nullptr;
int cnt_SelPG = 0;
int cnt_SelPZ = 0;

namespace {

constexpr int PG_NAME_CMP = 130;

// The cast holds only for department items, since zone items carry a T_ELEM_PG_AO in the same item
// data.
T_ELEM_PG* ElemOf(cExTree* tree, HTREEITEM item) {
  return item ? reinterpret_cast<T_ELEM_PG*>(tree->GetItemData(item)) : nullptr;
}

// The one ticked department or zone item of the editor's departments tree (kind 5 or 6).
T_TREE_ELEM* FindTicked(DWORD kind, const LIST_ELEM* except) {
  for (T_TREE_ELEM* e = PG_Tree.GetFirst(); e; e = static_cast<T_TREE_ELEM*>(e->pNE.get())) {
    if (kind == TREE_ITEM_KIND) {
      if (e != except && e->TreeItemData.IsChecked && e->TreeItemData.Kind == kind) return e;
      continue;
    }
    auto* pg = static_cast<T_ELEM_PG*>(e);
    for (LIST_ELEM* p = pg->Data.list_AO.GetFirst(); p; p = p->pNE) {
      auto* z = static_cast<T_ELEM_PG_AO*>(p);
      if (z != except && z->TreeItemData.IsChecked && z->TreeItemData.Kind == kind) return z;
    }
  }
  return nullptr;
}

// Goes through the tree while its window exists, so that the picture changes as well; otherwise
// only the flag is cleared. The selection counters are left to the caller.
void Untick(T_TREE_ELEM* e) {
  if (!e) return;
  if (pTreePG_PZ && pTreePG_PZ->m_hWnd) pTreePG_PZ->UnCheck(&e->TreeItemData);
  else e->TreeItemData.IsChecked = 0;
}

const WCHAR kOneKind[] = u"Выбирайте объекты только одного типа: или подразделения / подгруппы или зоны прохода.";
const WCHAR kOneKindHint[] = u"Отмените выборку зон прохода.";

}  // namespace

// The row is filled by column index, so these indexes must match the order of arr_FieldNames_PG.
// Index 0 keeps its default value, and the new ID comes from DB_Insert.
DWORD DB_AddPG(const WCHAR* name, DWORD idParent, LONG kind, std::int32_t createdBy) {
  T_DB_TBL_FIELD row[NUM_OF_FIELDS_PG];
  for (T_DB_TBL_FIELD& f : row) f = T_DB_TBL_FIELD{};
  // Milliseconds are cut to whole seconds: 5999 is stored as 5.
  row[3].SetVal_64(static_cast<std::uint64_t>(SysClock().NowUtcMs() / 1000));  // CREATED_T
  row[2].SetVal_32(createdBy);                                                // CREATED_BY
  row[1].SetVal_32(static_cast<std::int32_t>(idParent));                      // ID_PARENT
  row[5].SetVal_16(static_cast<std::uint16_t>(kind));                         // TYPE
  row[4].SetWTxt(name);                                                       // NAME
  const std::int32_t id = DB_Insert("PG", arr_FieldNames_PG, NUM_OF_FIELDS_PG, row);
  if (id == 0) {
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_DB_ERR, TXT_CALL_ADMIN);
    return 0;
  }
  if (id == -1) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Группа с таким названием уже существует", nullptr);
    return 0;
  }
  LOG_MSSG("PG: %u", static_cast<unsigned>(id));
  return static_cast<DWORD>(id);
}

int AddPG(cExTree* tree, const WCHAR* name, HTREEITEM parent, LONG kind, bool copy, bool notify) {
  T_ELEM_PG* pParent = parent ? ElemOf(tree, parent) : nullptr;
  if (pParent && pParent->EDT == PG_TYPE_VISITORS) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"В группу \"Посетители\" нельзя добавлять подгруппы", nullptr);
    return DATA_EXCH_ERR_USER;
  }
  for (HTREEITEM c = parent ? tree->GetChildItem(parent) : tree->GetRootItem(); c; c = tree->GetNextSiblingItem(c)) {
    const auto* e = reinterpret_cast<const T_ELEM_HEAD*>(tree->GetItemData(c));
    // Zone items (EDT 1008) share this level with subdepartments and are skipped, so a department
    // may bear the name of a zone beside it.
    if (!e || e->EDT >= PG_TYPE_NOT_PG) continue;
    WCHAR text[PG_NAME_CMP + 1] = {};
    tree->GetItemText(c, text, PG_NAME_CMP + 1);
    if (wcscmp16(text, name) == 0) {
      MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Подразделение с таким названием уже есть", nullptr);
      return DATA_EXCH_ALREADY_EXISTS;
    }
  }
  const DWORD idParent = pParent ? pParent->Data.Id : 0;
  // The row comes before any change in memory, because the element needs the ID and a refused
  // insert must leave the tree untouched.
  const DWORD id = DB_AddPG(name, idParent, kind, CurrUserID);
  if (id == 0) return DATA_EXCH_ERR;
  auto* rec = new T_ELEM_PG;
  rec->Data.Id = id;
  rec->Data.Id_Parent = idParent;
  rec->Data.Type = kind;
  rec->EDT = static_cast<DWORD>(kind);
  wcsncpy16(rec->Txt, TREE_TXT_LEN, name);
  // `rec` only carries the values in; from here on the element returned by the global overload is
  // the one in use.
  T_ELEM_PG* pE = ::AddPG(rec, pParent);
  delete rec;
  if (!pE) return DATA_EXCH_ERR;
  const HTREEITEM item = tree->InsertItem(pE->Txt, TREE_ITEM_KIND, parent ? parent : TVI_ROOT, TVI_LAST, -1, nullptr);
  if (!item) return DATA_EXCH_ERR;
  if (parent) tree->Expand(parent, TVE_EXPAND);
  if (hImgList && iImg_261 >= 0) tree->SetItemImage(item, iImg_261, iImg_261);
  // This link is what ElemOf reads back when the item later serves as a parent.
  tree->SetItemData(item, pE, TREE_ITEM_KIND, 0);
  tree->SetItemState(item, TVIS_BOLD, TVIS_BOLD);
  if (pParent && copy) {
    for (LIST_ELEM* p = pParent->Data.list_AO.GetFirst(); p; p = p->pNE) {
      auto* src = static_cast<T_ELEM_PG_AO*>(p);
      // Copied field by field, leaving out TreeItemData, so that the new permission does not take
      // over the source's tree item or tick.
      T_ELEM_PG_AO z;
      z.iE = src->iE;
      z.EDT = src->EDT;
      std::memcpy(z.Txt, src->Txt, sizeof z.Txt);
      z.pAO = src->pAO.get();
      z.MRV_Mark = src->MRV_Mark;
      z.Flags = src->Flags;
      auto* copyZ = static_cast<T_ELEM_PG_AO*>(pE->Data.list_AO.AddKeepId(&z, sizeof z));
      if (!copyZ) break;
      // One more department now names this object, so its count rises with every copied
      // permission.
      if (T_ELEM_AO* ao = copyZ->pAO.get()) ++ao->cnt_PG;
      if (kind == PG_TYPE_PZ) {
        // The zone items: under the new department, each first, in the mark's picture.
        const int pic = copyZ->MRV_Mark >= 2 ? iImg_236 : iImg_133;
        const HTREEITEM zi = tree->InsertItem(copyZ->Txt, TREE_SUBITEM_KIND, item, TVI_FIRST, hImgList ? pic : -1, nullptr);
        // The permission stays in the list even when its item could not be inserted; only the
        // display lacks it.
        if (!zi) continue;
        tree->SetItemData(zi, copyZ, TREE_SUBITEM_KIND, 0);
        tree->SetItemColor(&copyZ->TreeItemData, Layout.clr_ITEM_INACTIVE);
      }
    }
    // Taken from the list itself, so the count is right even if the copying stopped early.
    pE->Data.cnt_AO = static_cast<LONG>(pE->Data.list_AO.GetCnt());
  }
  // Only kind 3 has its permission list stored here; for kind 2 the copies remain in memory when
  // this function returns.
  if (kind == PG_TYPE_PAGE && !SavePG_PZ(pE)) return DATA_EXCH_ERR_DB;
  if (notify) return Send_UPDATE_PG_DATA(id, 1, idParent);
  return DATA_EXCH_OK;
}

void DelAOfromPG(T_ELEM_AO* pAO, T_ELEM_PG* pPG) {
  if (!pAO || !pPG) return;
  for (LIST_ELEM* p = pPG->Data.list_AO.GetFirst(); p; p = p->pNE) {
    auto* z = static_cast<T_ELEM_PG_AO*>(p);
    if (z->pAO.get() != pAO) continue;
    // The item handle and the tick are read before Del, because `z` must not be used after it.
    const HTREEITEM item = z->TreeItemData.hItem;
    const bool ticked = z->TreeItemData.IsChecked != 0;
    pPG->Data.list_AO.Del(z);
    --pPG->Data.cnt_AO;
    if (pAO->cnt_PG > 0) --pAO->cnt_PG;
    // The selection counter belongs to the editor's tree, so it changes only when a ticked item is
    // really removed from it.
    if (pDlg_PZ && pTreePG_PZ && pTreePG_PZ->m_hWnd && item) {
      pTreePG_PZ->DeleteItem(item);
      if (ticked && cnt_SelPZ > 0) --cnt_SelPZ;
    }
    // A department permits an object at most once, so the first match ends the search.
    return;
  }
}

void DelAOfromAllPG(T_ELEM_AO* pAO) {
  for (T_TREE_ELEM* e = PG_Tree.GetFirst(); e; e = static_cast<T_TREE_ELEM*>(e->pNE.get()))
    DelAOfromPG(pAO, static_cast<T_ELEM_PG*>(e));
}

void DelAllAOfromPG(T_ELEM_PG* pPG) {
  if (!pPG) return;
  // The objects' counts must be lowered before Clear, while the list can still name them. Tree
  // items and selection counters are not touched here.
  for (LIST_ELEM* p = pPG->Data.list_AO.GetFirst(); p; p = p->pNE) {
    T_ELEM_AO* ao = static_cast<T_ELEM_PG_AO*>(p)->pAO.get();
    if (ao && ao->cnt_PG > 0) --ao->cnt_PG;
  }
  pPG->Data.list_AO.Clear();
  pPG->Data.cnt_AO = 0;
}

bool CanSelect_PG(LIST_ELEM* pE) {
  if (!pE) return false;
  const T_ELEM_HEAD* h = TreeElemHead(pE);
  const bool ticked = h->TreeItemData.IsChecked != 0;
  if (h->TreeItemData.Kind == TREE_ITEM_KIND) {
    // A single ticked zone gives way to the department: it is unticked and the counters go from 0
    // departments and 1 zone to 1 and 0. Two or more zones are not dropped silently; the click is
    // refused.
    if (cnt_SelPZ == 1) {
      Untick(FindTicked(TREE_SUBITEM_KIND, nullptr));
      ++cnt_SelPG;
      cnt_SelPZ = 0;
      return true;
    }
    if (cnt_SelPZ >= 2) {
      MsgBox(INFO_KIND_ERR, TXT_USER_ERR, kOneKind, kOneKindHint);
      return false;
    }
    if (ticked) --cnt_SelPG;
    else if (cnt_SelPG == 1) Untick(FindTicked(TREE_ITEM_KIND, pE));
    else ++cnt_SelPG;
    return true;
  }
  if (h->TreeItemData.Kind == TREE_SUBITEM_KIND) {
    if (cnt_SelPG == 1) {
      Untick(FindTicked(TREE_ITEM_KIND, nullptr));
      cnt_SelPG = 0;
      ++cnt_SelPZ;
      return true;
    }
    if (cnt_SelPG >= 2) {
      MsgBox(INFO_KIND_ERR, TXT_USER_ERR, kOneKind, kOneKindHint);
      return false;
    }
    // Unlike departments, zones may be ticked in any number, so the counter simply follows each
    // click.
    if (ticked) --cnt_SelPZ;
    else ++cnt_SelPZ;
    return true;
  }
  return false;
}

bool CanSelect_AO(LIST_ELEM* pE) {
  if (!pMode_PZ || !pE) return false;
  auto* ao = static_cast<T_ELEM_AO*>(static_cast<T_TREE_ELEM*>(pE));
  // Only locations can be ticked; other elements are refused in both modes, but the explanation
  // appears only in mode 1.
  if (ao->EDT != HW_CNFG_IT_LOCATION) {
    if (*pMode_PZ == 1)
      MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Для добавления отдельных устройств перейдите на форму тонкой настройки.",
             u"или добавьте соответствующие группы устройств в физическое расположение на форме конфигурирования "
             u"точек доступа.");
    return false;
  }
  if (ao->list_AP.GetCnt() == 0) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"У объекта нет точек доступа ", nullptr);
    return false;
  }
  return true;
}

bool PZ_CheckCnfg() {
  if (!PG_Tree.GetFirst()) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Не созданы подразделения", nullptr);
    return false;
  }
  if (!AO_Tree.GetFirst()) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Не созданы объекты доступа", nullptr);
    return false;
  }
  DWORD all = 0, unpermitted = 0, noPoints = 0;
  for (T_TREE_ELEM* e = AO_Tree.GetFirst(); e; e = static_cast<T_TREE_ELEM*>(e->pNE.get())) {
    auto* ao = static_cast<T_ELEM_AO*>(e);
    ++all;
    // An object without access points is counted here alone, so its missing permissions do not
    // block the activation.
    if (ao->list_AP.GetCnt() == 0) ++noPoints;
    else if (ao->cnt_PG == 0) ++unpermitted;
  }
  if (unpermitted) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"В конфигурации есть объекты доступа, для которых не заданы разрешения прохода.",
           u"Разрешите группе лиц проход на объект или удалите объект из конфигурации.");
    return false;
  }
  // Refuses only when no object has a point. With three objects, one of them without points and
  // the others permitted, `noPoints` is 1 against 3 and the check goes on.
  if (noPoints == all) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"В конфигурации есть объекты доступа, для которых не созданы точки доступа.",
           u"Добавьте соответствующее устройство в точку доступа объекта.");
    return false;
  }
  // The departments a person may belong to (not the visitors group, not hidden groups)
  // must permit something.
  for (T_TREE_ELEM* e = PG_Tree.GetFirst(); e; e = static_cast<T_TREE_ELEM*>(e->pNE.get())) {
    auto* pg = static_cast<T_ELEM_PG*>(e);
    if (pg->Data.Type < PG_TYPE_PZ || pg->Data.Type >= PG_TYPE_NOT_PG) continue;
    if (pg->Data.list_AO.GetCnt() != 0) continue;
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"К подразделению не привязаны зоны доступа.", pg->Txt);
    return false;
  }
  return true;
}
