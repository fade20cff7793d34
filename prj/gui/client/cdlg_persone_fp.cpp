// The person editor's fingerprint commands (see cdlg_persone.h): enrolment through the
// capture dialog and deletion through Server.
#include <cstring>

#include "platform/base/codepage.h"
#include "platform/ui/ui_app.h"
#include "prj/client/client.h"
#include "prj/gui/cntrls/busy_bar.h"
#include "prj/gui/client/cdlg_fp.h"
#include "prj/gui/client/cdlg_persone.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "prj/gui/cntrls/msgbox.h"

// Handles capture and removal of a person's fingerprint in the editor, with m_FP_State as the
// shared state: 0 for none, 1 for a template just captured into m_FP_Tmpl, 2 for one already
// registered. Enrolment only fills that state from the capture dialog and makes no server request
// here, while deletion goes to the server at once and touches the person's element only after
// success.
void cDlg_Persone::OnBnClickedButtonAddFP() {
  const T_ELEM_P* pE = Persone();
  if (pE && U32Of(pE->F(STAFF_ID_FP)) != 0) {
    if (MsgBoxYesNo(TXT_ATTENTION, u"Для данного пользователя уже есть отпечаток.",
                    u"Вы действительно хотите изменить отпечаток?", u"Не изменять", u"Изменить") != IDOK)
      return;
  } else if (!pE && m_Mode != 1) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Выберите сотрудника", nullptr);
    return;
  }
  SetDlgItemTextW(IDC_P_FP, u"...");
  cDlg_FP dlg(nullptr);
  dlg.DoModal();
  switch (dlg.m_Rslt) {
    case FP_RSLT_READY:
      SetDlgItemTextW(IDC_P_FP, u"получен");
      std::memcpy(m_FP_Tmpl, dlg.m_Tmpl, FP_TMPL_LEN);
      m_FP_State = 1;
      break;
    case FP_RSLT_BUSY:
      SetDlgItemTextW(IDC_P_FP, u"-----");
      MsgBox(INFO_KIND_WARNING, TXT_ATTENTION, u"Ошибка получения отпечатка пальца.", u"Повторите процесс.");
      break;
    case FP_RSLT_NONE:
      SetDlgItemTextW(IDC_P_FP, u"-----");
      MsgBox(INFO_KIND_WARNING, TXT_ATTENTION, u"Получение отпечатка пальца отменено", nullptr);
      break;
    default: break;
  }
}

void cDlg_Persone::OnBnClickedButtonDelFP() {
  T_ELEM_P* pE = Persone();
  if (!pE) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Выберите сотрудника", nullptr);
    return;
  }
  const DWORD slot = U32Of(pE->F(STAFF_ID_FP));
  // A template captured but not yet registered gives state 1, so it cannot be deleted here; both
  // the slot and the state must show a registered print.
  if (slot == 0 || m_FP_State != 2) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"У пользователя нет зарегистрированного отпечатка пальца", nullptr);
    return;
  }
  if (MsgBoxDel(TXT_ATTENTION,
                u"После удаления отпечатка информация о рабочем времени будет недоступна для этого сотрудника.",
                u"Вы действительно хотите удалить отпечаток?") != IDOK)
    return;
  cBusyBar busy(this, cBusyBar::Centred);
  ui::SleepPumping(3000);
  const int r = DelFP(U32Of(pE->F(STAFF_ID)), U32Of(pE->F(STAFF_ID_GROUP)), slot);
  if (r != DATA_EXCH_OK) {
    MsgBoxDataExch(TXT_SYS_ERR, r, nullptr);
    return;
  }
  // Reached only after DATA_EXCH_OK, so a failed deletion leaves the slot number, the state and
  // the field as they were and the user can retry.
  pE->F(STAFF_ID_FP).SetVal_32(0);
  m_FP_State = 0;
  SetDlgItemTextW(IDC_P_FP, u"");
}
