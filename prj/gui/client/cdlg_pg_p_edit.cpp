// Department and person maintenance on the departments and persons page (see cdlg_pg_p.h):
// a new subgroup, the in-place rename, the deletion of a department subtree with its
// persons, and the deletion of one person.
#include <cstring>
#include <string>

#include "platform/base/codepage.h"
#include "prj/client/client.h"
#include "prj/funct/log.h"
#include "prj/funct/u_db.h"
#include "prj/gui/cntrls/busy_bar.h"
#include "prj/gui/client/cdlg_persone.h"
#include "prj/gui/client/cdlg_pg_p.h"
#include "prj/gui/client/pg_add.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"

// The one in-place editor of the department tree. OnNMRClickTree1 binds OnDone and creates the
// window; EndEditNamePG unbinds OnDone and destroys the window, so one rename runs at a time.
cEmbeddedEdit EmbEdit_PG;
// Department being renamed, not owned. A right click resets it before the hit test and sets it
// when an item is hit; EndEditNamePG takes it and resets it. Null means there is nothing to save.
T_ELEM_PG* pE_PG_Edit = nullptr;
// Working list of the persons of the department being deleted. DelPG_Branch refills it for the
// department at hand and DelPG empties it after the walk. As it is global, a deletion started
// inside another would clear the list under the outer loop.
C_LIST ListDelCards;

namespace {

const WCHAR kNoPG[] = u"Подразделения не созданы.";

// Binds an unsigned identifier as a signed 32-bit SQL parameter with the same bits: 3000000000
// goes out as -1294967296.
T_DB_TBL_FIELD Int32(DWORD v) {
  T_DB_TBL_FIELD f;
  f.SetVal_32(static_cast<std::int32_t>(v));
  return f;
}

// One person of a department being deleted: every person goes, with or without a card.
void GetRowData_DelPG(T_DB_TBL_FIELD* row, void*) {
  // ID, ID_GROUP, ID_CARD, CARD_ASSIGN_T, ID_FP
  if (!IsSet(row[0]) || !IsSet(row[1])) return;
  T_ELEM_DEL_CARD e;
  e.ID_P = U32Of(row[0]);
  e.ID_PG = U32Of(row[1]);
  // Zero in ID_CARD or ID_FP means there is nothing to withdraw: DelPG_Branch skips the matching
  // device request.
  e.ID_CARD = U32Of(row[2]);
  e.CARD_ASSIGN_T = U64Of(row[3]);
  e.ID_FP = U32Of(row[4]);
  ListDelCards.Add(&e, sizeof e);
}

// GetRowData_DelPG reads the row by position, so a change of order here needs the same change
// there, and the length must agree with the 5 passed to DB_Select and the size of vals.
const T_DB_FIELD_NAME kDelPG_Cols[] = {"ID", "ID_GROUP", "ID_CARD", "CARD_ASSIGN_T", "ID_FP"};

// One department of the branch: its persons leave the devices and the database (their
// fingerprints first, then their cards), then its row goes, and its item leaves the tree
// (user) before the element is freed: the next department's requests wait with the windows
// painting. 0 or the first failure.
int DelPG_Branch(T_TREE_ELEM* pTE, void* user) {
  auto* pE = static_cast<T_ELEM_PG*>(pTE);
  ListDelCards.Clear();
  // Room for the longest case: with the identifier 4294967295 the text takes 26 characters and its
  // terminator.
  char tail[48];
  std::snprintf(tail, sizeof tail, "WHERE ID_GROUP=%u ", pE->Data.Id);
  T_DB_TBL_FIELD vals[5];
  // The persons are collected in full before the first device request, so the select has ended
  // when the loop below starts to update the same table.
  if (!DB_Select("STAFF", kDelPG_Cols, 5, tail, GetRowData_DelPG, nullptr, vals)) return DATA_EXCH_ERR_DB;
  int cards = 0;
  for (LIST_ELEM* p = ListDelCards.GetFirst(); p; p = p->pNE) cards += static_cast<T_ELEM_DEL_CARD*>(p)->ID_CARD != 0;
  LOG_MSSG("Deleting %i cards...", cards);
  for (LIST_ELEM* p = ListDelCards.GetFirst(); p; p = p->pNE) {
    const auto* c = static_cast<const T_ELEM_DEL_CARD*>(p);
    if (c->ID_FP != 0) {
      // A failure ends the work on this department at once. Its STAFF rows and its PG row are
      // still there, so the deletion can be repeated for the persons that remain to be handled.
      const int r = DelFP(c->ID_P, c->ID_PG, c->ID_FP);
      if (r != DATA_EXCH_OK) return r;
    }
    // A card without a binding time (no history row to close) still leaves the devices:
    // its holder is about to go.
    if (c->ID_CARD != 0) {
      const int r = DelPersonCard(c->ID_P, c->ID_PG, c->ID_CARD, c->CARD_ASSIGN_T, 0);
      if (r != DATA_EXCH_OK) return r;
      // The card is on no device any more: it must not stay bound to the person.
      const T_DB_TBL_FIELD byId[] = {Int32(c->ID_P)};
      // Done person by person and not once at the end: if a later person fails, this row survives,
      // and a repeated deletion finds no card on it and sends no second request.
      if (!DB_Exe("UPDATE STAFF SET ID_CARD=null WHERE (ID=?) ", byId, 1)) return DATA_EXCH_ERR_DB;
    }
  }
  // Reached after every request and update above has succeeded. The staff rows go before the
  // department row, so no person is left pointing to a removed department.
  const T_DB_TBL_FIELD byGroup[] = {Int32(pE->Data.Id)};
  if (!DB_Exe("DELETE FROM STAFF WHERE (ID_GROUP=?) ", byGroup, 1)) return DATA_EXCH_ERR_DB;
  if (!DB_Del("PG", static_cast<std::int32_t>(pE->Data.Id))) return DATA_EXCH_ERR_DB;
  DelAllAOfromPG(pE);
  auto* tree = static_cast<cExTree*>(user);
  const auto item = static_cast<HTREEITEM>(pE->TreeItemData.hItem);
  // The tree is optional and may have no window. Comparing the item's data with the element keeps
  // the code from deleting an item that stands for something else.
  if (tree && tree->m_hWnd && item && tree->GetItemData(item) == reinterpret_cast<DWORD_PTR>(pE)) tree->DeleteItem(item);
  return DATA_EXCH_OK;
}

// End of the in-place rename, called through EmbEdit_PG.OnDone. Null text closes the editor
// without saving. The database is written first, then the element and the tree, so a failed UPDATE
// leaves the old name on the screen.
void EndEditNamePG(const WCHAR* text) {
  // Unbound before the window is destroyed, so that its destruction cannot call this function a
  // second time.
  EmbEdit_PG.OnDone = nullptr;
  if (EmbEdit_PG.m_hWnd) EmbEdit_PG.DestroyWindow();
  // Taken into a local and reset before the first return, so that no way out leaves a rename
  // pending.
  T_ELEM_PG* pE = pE_PG_Edit;
  pE_PG_Edit = nullptr;
  if (!text || !pE || !pDlg_PG_P) return;
  cBusyBar busy(pDlg_PG_P, cBusyBar::Centred);
  std::string ansi = Cp1251FromUtf16(text);
  // Windows-1251 has one byte per character, so the cut cannot split one: of a name of 120 letters
  // the first 99 are stored.
  if (ansi.size() > 99) ansi.resize(99);
  T_DB_TBL_FIELD params[2];
  params[0].SetTxt(ansi.c_str());
  params[1] = Int32(pE->Data.Id);
  if (!DB_Exe("UPDATE PG SET NAME=? WHERE (ID=?) ", params, 2)) {
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_DB_ERR, TXT_CALL_ADMIN);
    return;
  }
  // Converted back from the stored bytes, so that the tree shows the name as the database has it,
  // after conversion and cut.
  const std::u16string name = Utf16FromCp1251(ansi);
  wcsncpy16(pE->Txt, TREE_TXT_LEN, name);
  if (pE->TreeItemData.hItem) pDlg_PG_P->m_tree_PG.SetItemText(pE->TreeItemData.hItem, pE->Txt);
}

}  // namespace

// Zero stands for "no card" and "no fingerprint" in the deletion loop, so a fresh element asks for
// no device request.
T_ELEM_DEL_CARD::T_ELEM_DEL_CARD() : ID_P(0), ID_CARD(0), ID_PG(0), CARD_ASSIGN_T(0), ID_FP(0) {}

// Checks that departments exist and that the selected item is one, then hands that item to
// AddGroup as the parent of the new group.
void cDlg_PG_P::OnBnClickedButtonAddPG() {
  if (!PG_Tree.GetFirst()) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, kNoPG, TXT_CALL_ADMIN);
    return;
  }
  const HTREEITEM sel = m_tree_PG.GetSelectedItem();
  const auto* pE = sel ? reinterpret_cast<const T_ELEM_PG*>(m_tree_PG.GetItemData(sel)) : nullptr;
  if (!pE || static_cast<LONG>(pE->EDT) < PG_TYPE_PZ) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Не выбрано подразделение, в которое нужно добавить группу", nullptr);
    return;
  }
  AddGroup(sel);
}

void cDlg_PG_P::AddGroup(HTREEITEM parent) {
  // Holds 130 characters and the terminator; the same 131 is passed as the limit to GetWindowText.
  WCHAR name[131] = {};
  m_edit_NamePG.GetWindowText(name, 131);
  if (!name[0]) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Введите название подразделения", nullptr);
    m_edit_NamePG.SetFocus();
    return;
  }
  LOG_MSSG(" _____ Add PG");
  // PG_TYPE_PAGE is the lowest type that OnBnClickedButtonDelPG agrees to delete. When the name is
  // already taken, the focus returns to the name box so that it can be changed.
  const int r = AddPG(&m_tree_PG, name, parent, PG_TYPE_PAGE, true, true);
  if (r == DATA_EXCH_ALREADY_EXISTS) m_edit_NamePG.SetFocus();
}

void cDlg_PG_P::OnNMRClickTree1(NMHDR*, LRESULT* result) {
  LOG_MSSG("OnNMRClickTree1");
  // A nonzero result for NM_RCLICK tells the tree control to skip its default handling of the
  // click.
  if (result) *result = 1;
  pE_PG_Edit = nullptr;
  POINT pt;
  GetCursorPos(&pt);
  // GetCursorPos gives screen coordinates, while HitTest expects those of the tree's client area.
  m_tree_PG.ScreenToClient(&pt);
  UINT flags = 0;
  const HTREEITEM item = m_tree_PG.HitTest(pt, &flags);
  if (!item) return;
  auto* pE = reinterpret_cast<T_ELEM_PG*>(m_tree_PG.GetItemData(item));
  if (!pE) return;
  pE_PG_Edit = pE;
  RECT rc{};
  // FALSE asks for the rectangle of the whole line, not of the text alone, so a name longer than
  // the present one has room.
  m_tree_PG.GetItemRect(item, &rc, FALSE);
  EmbEdit_PG.OnDone = EndEditNamePG;
  EmbEdit_PG.CreateEdit(rc, &m_tree_PG);
  if (!EmbEdit_PG.m_hWnd) return;
  EmbEdit_PG.SetFont(PersoneFont ? PersoneFont : Layout.hFont, FALSE);
  EmbEdit_PG.SetWindowText(pE->Txt);
}

void cDlg_PG_P::OnBnClickedButtonDelPG() {
  if (!PG_Tree.GetFirst()) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, kNoPG, TXT_CALL_ADMIN);
    return;
  }
  const HTREEITEM sel = m_tree_PG.GetSelectedItem();
  auto* pE = sel ? reinterpret_cast<T_ELEM_PG*>(m_tree_PG.GetItemData(sel)) : nullptr;
  if (!pE || static_cast<LONG>(pE->EDT) < PG_TYPE_PZ) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Не выбрано подразделение или подгруппа", nullptr);
    return;
  }
  // Types below PG_TYPE_PAGE count as preset groups and are refused on this page.
  if (pE->Data.Type < PG_TYPE_PAGE) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Недостаточно прав для удаления предустановленной подгруппы.", TXT_CALL_ADMIN);
    return;
  }
  if (MsgBoxDel(TXT_ATTENTION, u"Вы действительно хотите удалить подразделение и все подгруппы в нем?",
                u"Все сотрудники подразделения будут также удалены.") != IDOK)
    return;
  LOG_MSSG(" _____ Del PG: %u", m_IdPG);
  // Both identifiers are copied now because DelPG frees the element, and Send_UPDATE_PG_DATA needs
  // them afterwards.
  const DWORD id = pE->Data.Id;
  const DWORD idParent = pE->Data.Id_Parent;
  int r;
  {
    // The inner block ends the busy bar before a box with the result can open.
    cBusyBar busy(this, cBusyBar::Centred);
    r = DelPG(pE, &m_tree_PG);
  }
  if (r != DATA_EXCH_OK) {
    MsgBoxDataExch(TXT_SYS_ERR, r, nullptr);
    return;
  }
  // The department's item went with it; one bound elsewhere goes now.
  if (m_tree_PG.GetItemData(sel) == reinterpret_cast<DWORD_PTR>(pE)) m_tree_PG.DeleteItem(sel);
  Send_UPDATE_PG_DATA(id, 0, idParent);
  // The list box lines hold pointers to the person elements, so the lines go before the two lists
  // that own the elements are cleared.
  m_lb_Persones.ResetContent();
  m_lb_Persones.SetHorizontalExtent(0);
  m_lPersones.Clear();
  m_lPersonesFromFile.Clear();
  m_pPE = nullptr;
  if (m_pDlg_Persone) m_pDlg_Persone->SetMode(-1);
  // With the identifier zero and m_pPG null, OnBnClickedButtonLoad refuses an import until a
  // department is chosen again.
  m_IdPG = 0;
  m_pPG = nullptr;
}

// Deletes a department and its branch for both this page and the permission editor. DelBranch
// passes the tree on to DelPG_Branch, which removes the items. The list is cleared here because
// the last department leaves its persons in it, after a failure too.
int DelPG(T_ELEM_PG* pE, cExTree* tree) {
  const int result = PG_Tree.DelBranch(pE, DelPG_Branch, tree, true);
  ListDelCards.Clear();
  return result;
}

// Deletes the selected person in a fixed order: card, fingerprint, database row, list box line,
// element. The row goes after the device requests, since they need its card and fingerprint
// numbers.
void cDlg_PG_P::DelPersone() {
  if (MsgBoxDel(TXT_ATTENTION, u"Вы действительно хотите удалить сотрудника?",
                u"При этом будет удалена вся информация о сотруднике, включая учет рабочего времени и историю "
                u"проходов на объекты.") != IDOK)
    return;
  cBusyBar busy(this, cBusyBar::Centred);
  const int sel = m_lb_Persones.GetCurSel();
  // Read anew from the list box, so the deletion works on the line selected now and not on an
  // earlier m_pPE.
  m_pPE = sel >= 0 ? static_cast<T_ELEM_P*>(m_lb_Persones.GetItemDataPtr(sel)) : nullptr;
  if (!m_pPE) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Выберите сотрудника", nullptr);
    return;
  }
  T_ELEM_P* pE = m_pPE;
  const DWORD idP = U32Of(pE->F(STAFF_ID)), idPG = U32Of(pE->F(STAFF_ID_GROUP));
  const std::uint32_t card = CardOf(*pE);
  LOG_MSSG(" _____ Del persone: %u   %u   %10u  ", idP, idPG, card);
  bool cardGone = false;
  if (card != 0) {
    const int r = DelPersonCard(idP, idPG, card, U64Of(pE->F(STAFF_CARD_ASSIGN_T)), 1);
    if (r != DATA_EXCH_OK) {
      LOG_MSSG("%s", DataExchRsltTextA(r).c_str());
      MsgBoxDataExch(TXT_SYS_ERR, r, u"Ошибка удаления карты.");
      // After a database failure the deletion goes on, and the card counts as gone from the
      // devices; another failure stops here with the person kept.
      if (r != DATA_EXCH_ERR_DB) return;
    }
    cardGone = true;
  }
  const DWORD fp = U32Of(pE->F(STAFF_ID_FP));
  if (fp != 0) {
    const int r = DelFP(idP, idPG, fp);
    if (r != DATA_EXCH_OK) {
      MsgBoxDataExch(TXT_SYS_ERR, r, u"Ошибка удаления отпечатка.");
      if (cardGone) {
        // The person stays, but the card is on no device any more: unbind it.
        const T_DB_TBL_FIELD byId[] = {Int32(idP)};
        if (DB_Exe("UPDATE STAFF SET ID_CARD=null WHERE (ID=?) ", byId, 1)) {
          // The element is changed after the UPDATE has succeeded, so that memory and database
          // agree about the card.
          pE->F(STAFF_ID_CARD) = T_DB_TBL_FIELD{};
          AddPersoneToList(pE, false);
        }
      }
      return;
    }
  }
  if (!DB_Del(TblNames_P[PersoneKind()], static_cast<std::int32_t>(idP))) {
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_DB_ERR, TXT_CALL_ADMIN);
    return;
  }
  // The line is looked up by the element, so this must come before the element is freed below.
  const int line = FindPersoneLine(pE);
  if (line >= 0) m_lb_Persones.DeleteString(static_cast<UINT>(line));
  bool imported = false;
  // A person belongs either to the department's list or to the list read from a file. The search
  // by address finds the owner, because Del has to be called on the list that holds the element.
  for (LIST_ELEM* p = m_lPersonesFromFile.GetFirst(); p && !imported; p = p->pNE) imported = p == pE;
  if (imported) m_lPersonesFromFile.Del(pE);
  else m_lPersones.Del(pE);
  m_pPE = nullptr;
  if (m_pDlg_Persone) m_pDlg_Persone->SetMode(1);
}
