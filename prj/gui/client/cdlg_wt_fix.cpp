// The arrival and departure correction editor (see cdlg_wt_fix.h).
#include "prj/gui/client/cdlg_wt_fix.h"

#include <ctime>

#include "platform/base/codepage.h"
#include "prj/gui/client/cdlg_wtd_edit.h"
#include "prj/gui/client/cdlg_wtd_hist.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "schema/wt/wt_dates.h"
#include "schema/wt/wt_fix_store.h"
#include "schema/wt/wt_settings_store.h"

namespace {

constexpr DWORD kText = SS_LEFT | WS_VISIBLE;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_VISIBLE | WS_TABSTOP | WS_BORDER;
constexpr DWORD kBttn = BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_VISIBLE | WS_TABSTOP;
// Labels with id 0 are never addressed by the code. The combo is CBS_DROPDOWN, so it has an edit
// field, which OnInitDialog sets to read-only.
const DLGTEMPLATE_T kFixDlg{
    IDD_DLG_WT_FIX,
    0,
    0,
    420,
    270,
    WS_POPUP | DS_SETFONT | DS_MODALFRAME,
    0,
    "Inter-Regular",
    12,
    nullptr,
    {{"Static", IDC_WTF_TITLE, "Правка прихода и ухода", 14, 12, 200, 10, kText, 0},
     {"Static", 0, "Сотрудник", 14, 32, 70, 8, kText, 0},
     {"Edit", IDC_WTF_PERSON, "", 90, 30, 316, 12, kEdit | ES_READONLY, 0},
     {"Static", 0, "Дата", 14, 52, 70, 8, kText, 0},
     {"Edit", IDC_WTF_DATE, "", 90, 50, 120, 12, kEdit | ES_READONLY, 0},
     {"Static", 0, "С устройства", 14, 72, 70, 8, kText, 0},
     {"Static", IDC_WTF_DEVICE, "", 90, 72, 316, 8, kText, 0},
     {"Button", IDC_WTF_IN_ON, " Приход", 90, 91, 40, 10, kCheck, 0},
     {"Edit", IDC_WTF_IN, "", 134, 90, 34, 12, kEdit, 0},
     {"Button", IDC_WTF_OUT_ON, " Уход", 190, 91, 34, 10, kCheck, 0},
     {"Edit", IDC_WTF_OUT, "", 228, 90, 34, 12, kEdit, 0},
     {"Static", 0, "Причина", 14, 112, 70, 8, kText, 0},
     {"ComboBox", IDC_WTF_REASON, "", 90, 110, 160, 100, CBS_DROPDOWN | WS_VSCROLL | WS_VISIBLE | WS_TABSTOP, 0},
     {"Static", 0, "Комментарий", 14, 132, 70, 8, kText, 0},
     {"Edit", IDC_WTF_NOTE, "", 90, 130, 316, 12, kEdit, 0},
     {"Button", IDC_WTF_SAVE, "Сохранить", 190, 152, 64, 16, kBttn, 0},
     {"Button", IDC_WTF_DELETE, "Удалить правку", 262, 152, 72, 16, kBttn, 0},
     {"Button", IDC_WTF_CANCEL, "Отмена", 342, 152, 64, 16, kBttn, 0},
     {"Static", 0, "", 14, 176, 392, 1, SS_ETCHEDHORZ | WS_VISIBLE, 0},
     {"Static", IDC_WTF_HIST_CAPTION, "История изменений", 14, 184, 200, 10, kText, 0},
     {"SysListView32", IDC_WTF_HIST, "", 14, 198, 392, 62,
      LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SINGLESEL | LVS_NOSORTHEADER | WS_VISIBLE | WS_TABSTOP | WS_BORDER |
          WS_VSCROLL,
      0},
     {"Button", IDC_WTF_X, "×", 394, 10, 12, 12, BS_PUSHBUTTON | WS_VISIBLE, 0}}};
// Must stay below kFixDlg, whose address it registers during static initialisation.
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kFixDlg); }
} kTemplates;

void UserError(const WCHAR* text, const WCHAR* hint = nullptr) { MsgBox(INFO_KIND_ERR, TXT_USER_ERR, text, hint); }
void DbError() { MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_DB_ERR, TXT_CALL_ADMIN); }

// Takes seconds since midnight: 33305 gives 09:15:05. The value -1 stands for a missing time and
// has to be sorted out by the caller, as OnInitDialog does.
std::u16string HMS(std::int32_t s) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02i:%02i:%02i", s / 3600, s / 60 % 60, s % 60);
  return Utf16FromUtf8(buf);
}

}  // namespace

// Save is routed to OnOK, so the button and the dialog's default IDOK command take the same
// checks. Cancel and × share one handler too.
BEGIN_MESSAGE_MAP(cDlg_WT_Fix, cDlg_Modal)
ON_BN_CLICKED(IDC_WTF_SAVE, OnOK)
ON_BN_CLICKED(IDC_WTF_DELETE, OnBnClickedDelete)
ON_BN_CLICKED(IDC_WTF_CANCEL, OnBnClickedCancel)
ON_BN_CLICKED(IDC_WTF_X, OnBnClickedCancel)
ON_BN_CLICKED(IDC_WTF_IN_ON, OnBnClickedCheck)
ON_BN_CLICKED(IDC_WTF_OUT_ON, OnBnClickedCheck)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

cDlg_WT_Fix::cDlg_WT_Fix(CWnd* parent) : cDlg_Modal(IDD_DLG_WT_FIX, parent) {}
cDlg_WT_Fix::~cDlg_WT_Fix() = default;

// Runs from the base OnInitDialog; only after that do the control members have windows behind
// them.
void cDlg_WT_Fix::DoDataExchange(CDataExchange* pDX) {
  cDlg_Modal::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_WTF_PERSON, m_EditPerson);
  DDX_Control(pDX, IDC_WTF_DATE, m_EditDate);
  DDX_Control(pDX, IDC_WTF_IN, m_EditIn);
  DDX_Control(pDX, IDC_WTF_OUT, m_EditOut);
  DDX_Control(pDX, IDC_WTF_NOTE, m_EditNote);
  DDX_Control(pDX, IDC_WTF_REASON, m_CbReason);
  DDX_Control(pDX, IDC_WTF_SAVE, m_BttnSave);
  DDX_Control(pDX, IDC_WTF_DELETE, m_BttnDelete);
  DDX_Control(pDX, IDC_WTF_CANCEL, m_BttnCancel);
  DDX_Control(pDX, IDC_WTF_X, m_BttnX);
  DDX_Control(pDX, IDC_WTF_HIST, m_List);
}

// Fix, PersonName, HasPasses, DevIn and DevOut must be filled in before the dialog opens, since
// the fields are set from them here. Fix.ID 0 means a correction that is not stored yet.
BOOL cDlg_WT_Fix::OnInitDialog() {
  cDlg_Modal::OnInitDialog();
  m_Look.Create(*this, IDC_WTF_TITLE, IDC_WTF_HIST_CAPTION, m_BttnX);
  SetDlgItemTextW(IDC_WTF_PERSON, PersonName.c_str());
  static const char16_t* const kDays[] = {u"воскресенье", u"понедельник", u"вторник", u"среда",
                                          u"четверг",     u"пятница",     u"суббота"};
  // Fix.D is read as a time_t in local time. tm_wday counts from Sunday as 0, which is why kDays
  // begins with воскресенье.
  const std::time_t tt = static_cast<std::time_t>(Fix.D);
  std::tm tm{};
  localtime_r(&tt, &tm);
  SetDlgItemTextW(IDC_WTF_DATE, (WT_DateText(Fix.D) + u", " + kDays[tm.tm_wday % 7]).c_str());
  std::u16string dev = u"проходов нет";
  // Either side may be missing on a day with passes; -1 then gives the "нет" wording for that side
  // only.
  if (HasPasses)
    dev = (DevIn == -1 ? std::u16string(u"прихода нет") : u"приход " + HMS(DevIn)) + u" · " +
          (DevOut == -1 ? std::u16string(u"ухода нет") : u"уход " + HMS(DevOut));
  SetDlgItemTextW(IDC_WTF_DEVICE, dev.c_str());
  ::CheckDlgButton(m_hWnd, IDC_WTF_IN_ON, Fix.T_IN != -1 ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(m_hWnd, IDC_WTF_OUT_ON, Fix.T_OUT != -1 ? BST_CHECKED : BST_UNCHECKED);
  // Without a corrected time the field offers the device's one, while its box stays clear. With
  // T_IN -1 and DevIn 32400 the field starts at nine o'clock and counts only once the box is
  // ticked.
  SetDlgItemTextW(IDC_WTF_IN, WT_FmtHM(Fix.T_IN != -1 ? Fix.T_IN : DevIn).c_str());
  SetDlgItemTextW(IDC_WTF_OUT, WT_FmtHM(Fix.T_OUT != -1 ? Fix.T_OUT : DevOut).c_str());
  for (std::int32_t r = 1; r <= 4; ++r) {
    const int i = m_CbReason.AddString(WTFix_ReasonTxt(r).c_str());
    // The reason code travels as item data, so ReadFix does not depend on the position in the
    // list. If Fix.REASON is outside 1 to 4, nothing is selected and the user has to choose.
    m_CbReason.SetItemData(i, static_cast<DWORD_PTR>(r));
    if (r == Fix.REASON) m_CbReason.SetCurSel(i);
  }
  // The reason can then be picked from the list but not typed.
  if (m_CbReason.m_hEdit) ::SendMessage(m_CbReason.m_hEdit, EM_SETREADONLY, TRUE, 0);
  // The same limit sizes the buffer in ReadFix, so a typed comment is not cut there.
  m_EditNote.SetLimitText(WT_FIX_NOTE_LEN);
  SetDlgItemTextW(IDC_WTF_NOTE, Fix.NOTE.c_str());
  for (cExEdit* e : {&m_EditPerson, &m_EditDate, &m_EditIn, &m_EditOut, &m_EditNote}) e->Init();
  for (cExBttn* b : {&m_BttnSave, &m_BttnDelete, &m_BttnCancel}) b->SetFaceColor(Layout.clr_Dlg_Info_bck);
  // A new correction has nothing to delete. Save moves right until its right edge is where
  // Delete's was: in template units Delete ends at 262 + 72 = 334, so Save, 64 wide, starts at
  // 270.
  if (Fix.ID == 0) {
    m_BttnDelete.ShowWindow(SW_HIDE);
    RECT s{}, d{};
    m_BttnSave.GetWindowRect(&s);
    m_BttnDelete.GetWindowRect(&d);
    ScreenToClient(&s);
    ScreenToClient(&d);
    m_BttnSave.SetWindowPos(nullptr, d.right - (s.right - s.left), s.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  WT_HistSetup(m_List, GetFont());
  WTFix_HistFill(m_List, Fix.ID_P, Fix.D);
  // The day is closed when it lies before the first editable date; that date itself is still open.
  // A failed read or a date of 0 locks nothing here, and OnOK and OnBnClickedDelete ask
  // WT_EditAllowed again before they write.
  if (WT_FirstEditableDate(m_FirstEdit) && m_FirstEdit != 0 && Fix.D < m_FirstEdit) {
    m_Closed = true;
    GetDlgItem(IDC_WTF_IN_ON)->EnableWindow(FALSE);
    GetDlgItem(IDC_WTF_OUT_ON)->EnableWindow(FALSE);
    m_BttnDelete.EnableWindow(FALSE);
    // A stored correction in a closed month keeps its reason and comment editable; only its times
    // and deletion are locked. A new one can't be entered at all.
    if (Fix.ID == 0) {
      m_CbReason.EnableWindow(FALSE);
      m_EditNote.EnableWindow(FALSE);
      m_BttnSave.EnableWindow(FALSE);
    }
    SetDlgItemTextW(IDC_WTF_TITLE, u"Правка прихода и ухода — месяц закрыт для правки");
  }
  // Needs both the ticks and m_Closed, so it comes after they are set.
  EnableTimes();
  if (m_Closed && Fix.ID == 0) {
    GotoDlgCtrl(&m_BttnCancel);
    // FALSE tells the dialog manager that the focus has already been placed, here on Cancel
    // because the input controls are disabled.
    return FALSE;
  }
  return TRUE;
}

// The window goes first, so none of its controls can still be painting when m_Look is freed.
BOOL cDlg_WT_Fix::DestroyWindow() {
  const BOOL r = cDlg_Modal::DestroyWindow();
  m_Look.Free();
  return r;
}

// m_Look decides first, with the device line in grey; what it doesn't handle goes to the base
// class.
HBRUSH cDlg_WT_Fix::OnCtlColor(HDC dc, CWnd* wnd, UINT kind) {
  const int id = wnd ? wnd->GetDlgCtrlID() : 0;
  const bool isEdit = id == static_cast<int>(IDC_WTF_PERSON) || id == static_cast<int>(IDC_WTF_DATE) ||
                      id == static_cast<int>(IDC_WTF_IN) || id == static_cast<int>(IDC_WTF_OUT) ||
                      id == static_cast<int>(IDC_WTF_NOTE);
  HBRUSH brush = nullptr;
  if (m_Look.Color(dc, wnd, kind, isEdit, IDC_WTF_DEVICE, RGB(100, 100, 100), brush)) return brush;
  return cDlg_Modal::OnCtlColor(dc, wnd, kind);
}

// A time can be typed only while its box is ticked and the month is open.
void cDlg_WT_Fix::EnableTimes() {
  m_EditIn.EnableWindow(!m_Closed && IsDlgButtonChecked(IDC_WTF_IN_ON) == BST_CHECKED);
  m_EditOut.EnableWindow(!m_Closed && IsDlgButtonChecked(IDC_WTF_OUT_ON) == BST_CHECKED);
}

// Fills f from the controls and stops at the first fault, with a message and the focus on the
// control to correct. On false, f may be half filled, so the caller passes a copy.
bool cDlg_WT_Fix::ReadFix(T_WT_FIX& f) {
  // An unticked side stays -1, whatever time its disabled field shows.
  f.T_IN = -1;
  f.T_OUT = -1;
  const bool in = IsDlgButtonChecked(IDC_WTF_IN_ON) == BST_CHECKED;
  const bool out = IsDlgButtonChecked(IDC_WTF_OUT_ON) == BST_CHECKED;
  int h = 0, m = 0;
  if (in) {
    if (!WT_ReadTimeField(*this, m_EditIn, u"Неправильно введено время прихода", h, m)) return false;
    // Stored as seconds since midnight in whole minutes: 9:30 gives 34200.
    f.T_IN = h * 3600 + m * 60;
  }
  if (out) {
    if (!WT_ReadTimeField(*this, m_EditOut, u"Неправильно введено время ухода", h, m)) return false;
    f.T_OUT = h * 3600 + m * 60;
  }
  if (!in && !out) {
    UserError(u"Отметьте приход или уход", u"Исправить нужно хотя бы одно из двух");
    GotoDlgCtrl(GetDlgItem(IDC_WTF_IN_ON));
    return false;
  }
  // Equal times are refused too: 9:00 and 9:00 give 32400 on both sides.
  if (in && out && f.T_IN >= f.T_OUT) {
    UserError(u"Неправильно введено время", u"Уход должен быть позже прихода");
    GotoDlgCtrl(&m_EditOut);
    return false;
  }
  // On a day without passes there is no device time to complete the pair, so one side alone is
  // refused. The focus goes to the box that is still clear.
  if (!HasPasses && in != out) {
    UserError(u"За этот день проходов нет", u"Укажите и приход, и уход");
    GotoDlgCtrl(GetDlgItem(in ? IDC_WTF_OUT_ON : IDC_WTF_IN_ON));
    return false;
  }
  const int sel = m_CbReason.GetCurSel();
  if (sel < 0) {
    UserError(u"Выберите причину");
    GotoDlgCtrl(&m_CbReason);
    return false;
  }
  f.REASON = static_cast<std::int32_t>(m_CbReason.GetItemData(sel));
  WCHAR note[WT_FIX_NOTE_LEN + 1] = {};
  GetDlgItemTextW(IDC_WTF_NOTE, note, static_cast<int>(WT_FIX_NOTE_LEN + 1));
  // Trimmed before the test below, so a comment of blanks counts as empty.
  f.NOTE = WT_TrimBlanks(note);
  if (f.REASON == 4 && f.NOTE.empty()) {
    UserError(u"Напишите комментарий", u"Для причины «Другое» комментарий обязателен");
    GotoDlgCtrl(&m_EditNote);
    return false;
  }
  return true;
}

// Works on a copy: Fix keeps the stored state for the comparison and the permission check, and
// takes the new values only after the save has succeeded.
void cDlg_WT_Fix::OnOK() {
  T_WT_FIX f = Fix;
  if (!ReadFix(f)) return;
  // Only a stored correction can be unchanged; with ID 0 there is nothing to compare with.
  if (Fix.ID != 0 && f.T_IN == Fix.T_IN && f.T_OUT == Fix.T_OUT && f.REASON == Fix.REASON && f.NOTE == Fix.NOTE) {
    UserError(u"Данные не изменялись");
    return;
  }
  // The pair passed to WTFix_CheckEdit tells the kind of change: no old record for a new
  // correction, both for an alteration, no new record for a deletion.
  if (!WT_EditAllowed([&](std::int64_t first) { return WTFix_CheckEdit(Fix.ID == 0 ? nullptr : &Fix, &f, first); }))
    return;
  // On failure the dialog stays open with the entries as typed, so saving can be tried again.
  if (!WTFix_Save(f)) {
    DbError();
    return;
  }
  Fix = f;
  EndDialog(IDOK);
}

// Permission is checked before the question, so the user isn't asked to confirm a deletion that
// would be refused.
void cDlg_WT_Fix::OnBnClickedDelete() {
  if (Fix.ID == 0) return;
  if (!WT_EditAllowed([&](std::int64_t first) { return WTFix_CheckEdit(&Fix, nullptr, first); })) return;
  // IDOK stands for «Удалить»; any other answer leaves the correction as it is.
  if (MsgBoxYesNo(TXT_ATTENTION, u"Удалить правку?",
                  u"В отчёте вернётся время с устройства, правка останется в истории изменений.", u"Отмена",
                  u"Удалить") != IDOK)
    return;
  if (!WTFix_Delete(Fix)) {
    DbError();
    return;
  }
  // Set only after the deletion succeeded. Fix keeps its ID and times, so after IDOK the caller
  // tells a deletion from a save by ACTIVE.
  Fix.ACTIVE = false;
  EndDialog(IDOK);
}
