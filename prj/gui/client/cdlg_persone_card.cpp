// The person editor's card removal (a lost card, or the dismissal) and the restore of a
// dismissed person (see cdlg_persone.h).
#include <string>

#include "platform/base/codepage.h"
#include "prj/client/client.h"
#include "prj/funct/log.h"
#include "prj/gui/cntrls/busy_bar.h"
#include "prj/gui/client/cdlg_persone.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "prj/gui/cntrls/msgbox.h"

namespace {

// Reason codes of the combo's entries.
constexpr int kReasons[] = {2, 4};

// Wraps an id as a database field, the form in which DB_Exe takes the values for the statement's
// placeholders.
T_DB_TBL_FIELD Int32(DWORD v) {
  T_DB_TBL_FIELD f{};
  f.SetVal_32(static_cast<std::int32_t>(v));
  return f;
}

bool SetActive(const char* tbl, DWORD idP, int active) {
  char stmt[64];
  // A placeholder cannot stand for a table name, so the table is written into the text, while the
  // id is passed as a value.
  std::snprintf(stmt, sizeof stmt, "UPDATE %s SET ACTIVE=%i where ID=?", tbl, active);
  const T_DB_TBL_FIELD id[] = {Int32(idP)};
  return DB_Exe(stmt, id, 1);
}

}  // namespace

// Removes the card only after the box, the reason and a confirmation agree; for a dismissal it
// then also makes the person inactive.
void cDlg_Persone::OnBnClickedButtonDelCard() {
  T_ELEM_P* pE = Persone();
  if (!pE) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Выберите сотрудника для удаления карты", nullptr);
    return;
  }
  const std::uint32_t card = CardOf(*pE);
  if (card == 0) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"У сотрудника нет привязанной карты", nullptr);
    m_edit_Card.SetFocus();
    return;
  }
  char buf[32] = {};
  m_edit_Card.GetWindowTextA(buf, sizeof buf);
  // The box must still show the stored number. An empty box reads as 0 and cannot match, since
  // card is not 0 here.
  if (std::strtoull(buf, nullptr, 10) != card) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Введен неправильный номер карты", nullptr);
    m_edit_Card.SetFocus();
    return;
  }
  const int entry = m_cb_Reason.GetCurSel();
  // Also keeps the index within kReasons; with nothing selected it is -1.
  if (entry < 0 || entry > 1) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Выберите причину удаления карты", nullptr);
    m_cb_Reason.SetFocus();
    return;
  }
  // Entry 0, the lost card, gives 2 and entry 1, the dismissal, gives 4.
  const int reason = kReasons[entry];
  if (MsgBoxDel(TXT_ATTENTION, u"Вы действительно хотите удалить карту?", nullptr) != 1) return;
  cBusyBar busy(&m_edit_Card, cBusyBar::Over);
  const DWORD idP = U32Of(pE->F(STAFF_ID)), idPG = U32Of(pE->F(STAFF_ID_GROUP));
  LOG_MSSG(" _____ Remove Card: %u    %u   %10u  ", idP, idPG, card);
  const int r = DelPersonCard(idP, idPG, card, U64Of(pE->F(STAFF_CARD_ASSIGN_T)), reason, Tbl());
  m_cb_Reason.SetCurSel(-1);
  m_cb_Reason.SetWindowText(u"");
  if (r != DATA_EXCH_OK) {
    MsgBoxDataExch(TXT_SYS_ERR, r, u"Ошибка удаления карты.");
    // After a database error the code goes on and clears the card in the record; any other failure
    // leaves it in place.
    if (r != DATA_EXCH_ERR_DB) return;
  }
  pE->F(STAFF_ID_CARD) = T_DB_TBL_FIELD{};
  SetDlgItemTextW(IDC_P_CARD, u"");
  // A lost card ends here, with the person still active.
  if (reason != 4) return;
  LOG_MSSG("sql. remove staff card");
  if (!SetActive(Tbl(), idP, 0)) {
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_DB_ERR, TXT_CALL_ADMIN);
    return;
  }
  // Changed only after the database accepted it, so record and row agree.
  pE->F(STAFF_ACTIVE).SetVal_64(0);
  SetDlgItemTextW(IDC_P_STATUS, u"Уволен");
  // Repaints at once, so OnCtlColor gives the edit boxes the grey of an inactive person.
  RedrawWindow(nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void cDlg_Persone::OnStnDblclkStatus() {
  T_ELEM_P* pE = Persone();
  // Only a selected person who is not active can be restored.
  if (!pE || ActiveOf(*pE) == 1) return;
  if (MsgBoxYesNo(TXT_ATTENTION, u"Вы действительно хотите восстановить статус \"работающий\"", nullptr, u"Отмена",
                  u"Восстановить") != 1)
    return;
  LOG_MSSG("restore staff");
  if (!SetActive(Tbl(), U32Of(pE->F(STAFF_ID)), 1)) {
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_DB_ERR, TXT_CALL_ADMIN);
    return;
  }
  pE->F(STAFF_ACTIVE).SetVal_64(1);
  SetDlgItemTextW(IDC_P_STATUS, u"");
  RedrawWindow(nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  for (int id : {IDC_P_SAVE, IDC_P_DEL_CARD, IDC_P_LOAD_PHOTO})
    if (CWnd* c = GetDlgItem(id)) c->EnableWindow(TRUE);
}
