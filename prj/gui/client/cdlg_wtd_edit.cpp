// The deviation editor (see cdlg_wtd_edit.h).
#include "prj/gui/client/cdlg_wtd_edit.h"

#include "platform/base/codepage.h"
#include "prj/gui/client/cdlg_wtd_hist.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "schema/wt/wt_dates.h"
#include "schema/wt/wt_settings_store.h"
#include "schema/wt/wtd_store.h"
#include "schema/wt/wtd_type.h"

namespace {

constexpr DWORD kText = SS_LEFT | WS_VISIBLE;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_VISIBLE | WS_TABSTOP | WS_BORDER;
constexpr DWORD kBttn = BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP;
const DLGTEMPLATE_T kEditDlg{
    IDD_DLG_WTD_EDIT,
    0,
    0,
    420,
    308,
    WS_POPUP | DS_SETFONT | DS_MODALFRAME,
    0,
    "Inter-Regular",
    12,
    nullptr,
    {{"Static", IDC_WTDE_TITLE, "Отклонение", 14, 12, 200, 10, kText, 0},
     {"Static", 0, "Сотрудник", 14, 32, 70, 8, kText, 0},
     {"Edit", IDC_WTDE_PERSON, "", 90, 30, 316, 12, kEdit | ES_READONLY, 0},
     {"Static", 0, "Вид отклонения", 14, 52, 70, 8, kText, 0},
     {"ComboBox", IDC_WTDE_TYPE, "", 90, 50, 316, 150, CBS_DROPDOWN | WS_VSCROLL | WS_VISIBLE | WS_TABSTOP, 0},
     {"Static", IDC_WTDE_HINT, "", 90, 66, 316, 16, kText, 0},
     {"Static", 0, "Период", 14, 92, 60, 8, kText, 0},
     {"Static", 0, "с", 90, 92, 8, 8, kText, 0},
     {"Edit", IDC_WTDE_D0, "", 100, 90, 52, 12, kEdit, 0},
     {"Static", 0, "по", 158, 92, 12, 8, kText, 0},
     {"Edit", IDC_WTDE_D1, "", 172, 90, 52, 12, kEdit, 0},
     {"Static", IDC_WTDE_INFO, "", 232, 92, 174, 8, kText, 0},
     {"Button", IDC_WTDE_PART, " Часть дня:", 90, 110, 56, 10, BS_AUTOCHECKBOX | WS_VISIBLE | WS_TABSTOP, 0},
     {"Static", 0, "с", 150, 111, 8, 8, kText, 0},
     {"Edit", IDC_WTDE_T0, "", 160, 109, 34, 12, kEdit, 0},
     {"Static", 0, "по", 200, 111, 12, 8, kText, 0},
     {"Edit", IDC_WTDE_T1, "", 214, 109, 34, 12, kEdit, 0},
     {"Static", 0, "Документ", 14, 132, 70, 8, kText, 0},
     {"Static", 0, "№", 90, 132, 8, 8, kText, 0},
     {"Edit", IDC_WTDE_DOCNUM, "", 100, 130, 80, 12, kEdit, 0},
     {"Static", 0, "от", 186, 132, 12, 8, kText, 0},
     {"Edit", IDC_WTDE_DOCDATE, "", 200, 130, 52, 12, kEdit, 0},
     {"Static", 0, "Комментарий", 14, 152, 70, 8, kText, 0},
     {"Edit", IDC_WTDE_NOTE, "", 90, 150, 316, 12, kEdit, 0},
     {"Button", IDC_WTDE_SAVE, "Сохранить", 270, 172, 64, 16, kBttn, 0},
     {"Button", IDC_WTDE_CANCEL, "Отмена", 342, 172, 64, 16, kBttn, 0},
     {"Static", 0, "", 14, 196, 392, 1, SS_ETCHEDHORZ | WS_VISIBLE, 0},
     {"Static", IDC_WTDE_HIST_CAPTION, "История изменений", 14, 204, 200, 10, kText, 0},
     {"SysListView32", IDC_WTDE_HIST, "", 14, 218, 392, 78,
      LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SINGLESEL | LVS_NOSORTHEADER | WS_VISIBLE | WS_TABSTOP | WS_BORDER |
          WS_VSCROLL,
      0},
     {"Button", IDC_WTDE_X, "×", 394, 10, 12, 12, BS_PUSHBUTTON | WS_VISIBLE, 0}}};
// The constructor of this static object registers the template during start-up, before any dialog
// can be created. kEditDlg stands above it in the same source file, so it is initialised first;
// keep that order.
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kEditDlg); }
} kTemplates;

void UserError(const WCHAR* text, const WCHAR* hint = nullptr) { MsgBox(INFO_KIND_ERR, TXT_USER_ERR, text, hint); }
void DbError() { MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_DB_ERR, TXT_CALL_ADMIN); }

// An ID that WTD_FindType does not know gives "?", so message texts can be built without a null
// check.
std::u16string TypeName(std::int32_t id) {
  const T_WTD_TYPE* t = WTD_FindType(id);
  return t ? t->NAME : u"?";
}

// Zero-pads both parts: 9 and 5 give "09:05".
std::u16string HM(int h, int m) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02i:%02i", h, m);
  return Utf16FromUtf8(buf);
}

// Turns a stored deviation into the form the day rules work on. An unsaved deviation has ID 0 and
// is passed as -1. Times become seconds from midnight, so 09:30 gives 9 * 3600 + 30 * 60 = 34200;
// with T0 at 0 Start and End are not set here. Type can come out negative, which the caller has to
// test before asking the rules.
WTD_DAY_DOC DayDoc(const T_WTD_DOC& d) {
  WTD_DAY_DOC r;
  r.ID = d.ID == 0 ? -1 : d.ID;
  r.Type = WTD_TypeIndex(d.ID_TYPE);
  r.Days = WTD_DaysCnt(d);
  r.Timed = d.T0 != 0;
  if (r.Timed) {
    int h0 = 0, m0 = 0, h1 = 0, m1 = 0;
    WTD_UnpackTime(d.T0, &h0, &m0, &h1, &m1);
    r.Start = h0 * 3600 + m0 * 60;
    r.End = h1 * 3600 + m1 * 60;
  }
  return r;
}

bool EndsSentence(const std::u16string& s) {
  const char16_t c = s.empty() ? 0 : s.back();
  return c == u'.' || c == u'!' || c == u'?';
}

}  // namespace

// Strips spaces and tabs only, not line breaks. The tail goes first, so a string of nothing but
// blanks is already empty when the leading blanks are counted, and the result is an empty string.
std::u16string WT_TrimBlanks(std::u16string s) {
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  size_t i = 0;
  while (i < s.size() && blank(s[i])) ++i;
  return s.substr(i);
}

// Reads one time field into h and m. On a parse failure it tells the user with the caller's error
// text, puts the focus back on the field and returns false, so the caller only has to stop.
bool WT_ReadTimeField(cDlg_Modal& dlg, cExEdit& edit, const WCHAR* error, int& h, int& m) {
  WCHAR t[16] = {};
  dlg.GetDlgItemTextW(edit.GetDlgCtrlID(), t, 16);
  if (WT_ParseTime(t, h, m)) return true;
  UserError(error, u"Введите время в формате ч:мм");
  dlg.GotoDlgCtrl(&edit);
  return false;
}

// Gate for changes in closed months. The callback gets the first editable date and returns the
// reason for a refusal, or an empty string to allow the change. If the date cannot be read the
// answer is false, so a database failure blocks the edit instead of letting it through.
bool WT_EditAllowed(const std::function<std::u16string(std::int64_t first)>& check) {
  std::int64_t first = 0;
  if (!WT_FirstEditableDate(first)) {
    DbError();
    return false;
  }
  const std::u16string refusal = check(first);
  if (refusal.empty()) return true;
  UserError(u"Месяц закрыт для правки.", refusal.c_str());
  return false;
}

// Builds the hint for the overlap question: one line per overlapping deviation, then the warnings
// of the rule pairs involved. Only the first three overlaps are spelled out and can add warnings;
// with five of them the list ends with a line counting the other 2.
std::u16string WTD_OverlapText(const T_WTD_DOC& d, const std::vector<T_WTD_DOC>& overlaps) {
  WTD_Rules_Load();
  const T_WTD_RULES& R = WTD_Rules_Get();
  std::u16string list, warnings;
  for (size_t i = 0; i < overlaps.size() && i < 3; ++i) {
    const T_WTD_DOC& o = overlaps[i];
    std::u16string line = TypeName(o.ID_TYPE) + u", " + WTD_PeriodText(o);
    // Position 0 is the deviation being edited and position 1 the existing one; w and 1 - w below
    // index this pair as winner and loser.
    const std::vector<WTD_DAY_DOC> docs{DayDoc(d), DayDoc(o)};
    // The rules are asked only when both types have an index. Otherwise the line keeps just the
    // type name and the period, as it does when the rules return neither 0 nor 1.
    if (docs[0].Type >= 0 && docs[1].Type >= 0) {
      const int w = WTD_Rules_Winner(R, docs, {0, 1});
      if (w == 0 || w == 1) {
        const T_WTD_DOC& win = w == 0 ? d : o;
        line += u": на пересечении будет действовать «" + TypeName(win.ID_TYPE) + u"»";
        // The pair is looked up in the order loser, winner; swapping the arguments would ask for a
        // different pair.
        if (const WTD_RULES_PAIR* p = WTD_Rules_GetPair(R, docs[1 - w].Type, docs[w].Type)) {
          std::u16string warn = Utf16FromUtf8(p->warn);
          if (!warn.empty() && !EndsSentence(warn)) warn += u".";
          // Several overlaps can lead to the same warning, so a text already contained in the
          // collected ones is not added again.
          if (!warn.empty() && warnings.find(warn) == std::u16string::npos) warnings += warn + u"\r\n";
        }
      }
    }
    list += line + u".\r\n";
  }
  if (overlaps.size() > 3)
    list += u"И ещё " + Utf16FromUtf8(std::to_string(overlaps.size() - 3)) + u".\r\n";
  return list + warnings;
}

BEGIN_MESSAGE_MAP(cDlg_WTD_Edit, cDlg_Modal)
ON_BN_CLICKED(IDC_WTDE_SAVE, OnBnClickedSave)
ON_BN_CLICKED(IDC_WTDE_CANCEL, OnBnClickedCancel)
ON_BN_CLICKED(IDC_WTDE_X, OnBnClickedCancel)
ON_BN_CLICKED(IDC_WTDE_PART, OnBnClickedPart)
ON_CBN_SELCHANGE(IDC_WTDE_TYPE, OnCbnSelchangeType)
ON_EN_CHANGE(IDC_WTDE_D0, OnEnChangePeriod)
ON_EN_CHANGE(IDC_WTDE_D1, OnEnChangePeriod)
ON_EN_CHANGE(IDC_WTDE_T0, OnEnChangePeriod)
ON_EN_CHANGE(IDC_WTDE_T1, OnEnChangePeriod)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

cDlg_WTD_Edit::cDlg_WTD_Edit(CWnd* parent) : cDlg_Modal(IDD_DLG_WTD_EDIT, parent) {}
cDlg_WTD_Edit::~cDlg_WTD_Edit() = default;

void cDlg_WTD_Edit::DoDataExchange(CDataExchange* pDX) {
  cDlg_Modal::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_WTDE_PERSON, m_EditPerson);
  DDX_Control(pDX, IDC_WTDE_TYPE, m_CbType);
  DDX_Control(pDX, IDC_WTDE_D0, m_EditD0);
  DDX_Control(pDX, IDC_WTDE_D1, m_EditD1);
  DDX_Control(pDX, IDC_WTDE_T0, m_EditT0);
  DDX_Control(pDX, IDC_WTDE_T1, m_EditT1);
  DDX_Control(pDX, IDC_WTDE_DOCNUM, m_EditDocNum);
  DDX_Control(pDX, IDC_WTDE_DOCDATE, m_EditDocDate);
  DDX_Control(pDX, IDC_WTDE_NOTE, m_EditNote);
  DDX_Control(pDX, IDC_WTDE_SAVE, m_BttnSave);
  DDX_Control(pDX, IDC_WTDE_CANCEL, m_BttnCancel);
  DDX_Control(pDX, IDC_WTDE_X, m_BttnX);
  DDX_Control(pDX, IDC_WTDE_HIST, m_List);
}

// Fills the controls from Doc, then locks what may not be changed, then works out the derived
// texts. Doc and ReadOnly must be set before the dialog is shown.
BOOL cDlg_WTD_Edit::OnInitDialog() {
  cDlg_Modal::OnInitDialog();
  m_pSched = WT_GetSchedule(Doc.ID_WT_SCHEDULE);
  m_Look.Create(*this, IDC_WTDE_TITLE, IDC_WTDE_HIST_CAPTION, m_BttnX);
  SetDlgItemTextW(IDC_WTDE_TITLE, Doc.ID == 0 ? u"Новое отклонение" : Doc.ACTIVE ? u"Отклонение" : u"Отклонение (удалено)");
  SetDlgItemTextW(IDC_WTDE_PERSON, WTD_PersonFullName(Doc).c_str());
  for (const T_WTD_TYPE& t : WTD_GetTypes()) {
    // Inactive types are not offered, except the one this deviation already has; without that
    // exception an old deviation would open with no type selected and could not be saved.
    if (!t.ACTIVE && t.ID != Doc.ID_TYPE) continue;
    const int i = m_CbType.AddString((t.CODE + u"   " + t.NAME).c_str());
    // The type ID travels with the item, so the readers of the list do not depend on its position.
    // The combo box has no CBS_SORT, so later strings go to the end and the index selected below
    // stays right.
    m_CbType.SetItemData(i, static_cast<DWORD_PTR>(t.ID));
    if (t.ID == Doc.ID_TYPE) m_CbType.SetCurSel(i);
  }
  // CBS_DROPDOWN has an edit part. Making it read-only keeps the user from typing text that
  // matches no list item; the choice comes from the list alone.
  if (m_CbType.m_hEdit) ::SendMessage(m_CbType.m_hEdit, EM_SETREADONLY, TRUE, 0);
  SetDlgItemTextW(IDC_WTDE_D0, WT_DateText(Doc.D0).c_str());
  SetDlgItemTextW(IDC_WTDE_D1, WT_DateText(Doc.D1).c_str());
  if (Doc.T0 != 0) {
    int h0 = 0, m0 = 0, h1 = 0, m1 = 0;
    WTD_UnpackTime(Doc.T0, &h0, &m0, &h1, &m1);
    ::CheckDlgButton(m_hWnd, IDC_WTDE_PART, BST_CHECKED);
    SetDlgItemTextW(IDC_WTDE_T0, HM(h0, m0).c_str());
    SetDlgItemTextW(IDC_WTDE_T1, HM(h1, m1).c_str());
  }
  // Typing is limited to the length that ReadDoc's buffer can take; the same holds for the note
  // below.
  m_EditDocNum.SetLimitText(WTD_DOC_NUM_LEN);
  SetDlgItemTextW(IDC_WTDE_DOCNUM, Doc.DOC_NUM.c_str());
  SetDlgItemTextW(IDC_WTDE_DOCDATE, WT_DateText(Doc.DOC_T).c_str());
  m_EditNote.SetLimitText(WTD_NOTE_LEN);
  SetDlgItemTextW(IDC_WTDE_NOTE, Doc.NOTE.c_str());
  for (cExEdit* e : {&m_EditPerson, &m_EditD0, &m_EditD1, &m_EditT0, &m_EditT1, &m_EditDocNum, &m_EditDocDate, &m_EditNote})
    e->Init();
  for (cExBttn* b : {&m_BttnSave, &m_BttnCancel}) b->SetFaceColor(Layout.clr_Dlg_Info_bck);
  WT_HistSetup(m_List, GetFont());
  WTD_HistFill(m_List, Doc.ID);
  if (ReadOnly) {
    for (cExEdit* e : {&m_EditD0, &m_EditD1, &m_EditT0, &m_EditT1, &m_EditDocNum, &m_EditDocDate, &m_EditNote})
      e->SetReadOnly(TRUE);
    m_CbType.EnableWindow(FALSE);
    GetDlgItem(IDC_WTDE_PART)->EnableWindow(FALSE);
    m_BttnSave.ShowWindow(SW_HIDE);
    SetDlgItemTextW(IDC_WTDE_CANCEL, u"Закрыть");
  } else if (Doc.ID != 0 && WT_FirstEditableDate(m_FirstEdit)) {
    // State 0 leaves everything editable. State 1, a start in a closed month, locks the type, the
    // part-day box and the start date but leaves the end date open. State 2 locks the end date as
    // well. The document fields and the note stay enabled in both. This only shapes the form:
    // saving asks for the first editable date again.
    m_Closed = WTD_ClosedState(Doc, m_FirstEdit);
    if (m_Closed != 0) {
      m_CbType.EnableWindow(FALSE);
      GetDlgItem(IDC_WTDE_PART)->EnableWindow(FALSE);
      m_EditD0.EnableWindow(FALSE);
      if (m_Closed == 2) m_EditD1.EnableWindow(FALSE);
      SetDlgItemTextW(IDC_WTDE_TITLE, m_Closed == 1 ? u"Отклонение — начинается в закрытом месяце"
                                                    : u"Отклонение — месяц закрыт для правки");
    }
  }
  // These calls read the controls and m_Closed, not just Doc, so they must come after the filling
  // and locking above.
  ShowTypeHint();
  ShowPeriodInfo();
  EnableTimes();
  // The focus goes to the first control that is of use in the given state. FALSE tells the dialog
  // manager to leave that focus alone; TRUE lets it choose its default control.
  if (ReadOnly) GotoDlgCtrl(&m_BttnCancel);
  else if (m_Closed == 2) GotoDlgCtrl(&m_EditDocNum);
  else if (m_Closed == 1) GotoDlgCtrl(&m_EditD1);
  else return TRUE;
  return FALSE;
}

// The window goes first and m_Look after it, because OnCtlColor takes its brushes from m_Look for
// as long as the window can still ask for colours.
BOOL cDlg_WTD_Edit::DestroyWindow() {
  const BOOL r = cDlg_Modal::DestroyWindow();
  m_Look.Free();
  return r;
}

HBRUSH cDlg_WTD_Edit::OnCtlColor(HDC dc, CWnd* wnd, UINT kind) {
  const int id = wnd ? wnd->GetDlgCtrlID() : 0;
  // The edits are recognised by ID ranges, from IDC_WTDE_T0 to IDC_WTDE_D1 and from
  // IDC_WTDE_DOCNUM to IDC_WTDE_NOTE. Renumbering these IDs, or placing another control's ID
  // between them, changes which controls get the edit colours.
  const bool isEdit = wnd && (id == static_cast<int>(IDC_WTDE_PERSON) || (id >= static_cast<int>(IDC_WTDE_T0) &&
                                                                          id <= static_cast<int>(IDC_WTDE_D1)) ||
                              (id >= static_cast<int>(IDC_WTDE_DOCNUM) && id <= static_cast<int>(IDC_WTDE_NOTE)));
  HBRUSH brush = nullptr;
  if (m_Look.Color(dc, wnd, kind, isEdit, IDC_WTDE_HINT, Layout.clr_Hint_txt, brush)) return brush;
  return cDlg_Modal::OnCtlColor(dc, wnd, kind);
}

// The time fields are open only while the part-day box is checked and neither ReadOnly nor a
// closed month forbids it. Disabling keeps their text, so clearing and checking the box again
// brings the times back.
void cDlg_WTD_Edit::EnableTimes() {
  const bool on = !ReadOnly && m_Closed == 0 && IsDlgButtonChecked(IDC_WTDE_PART) == BST_CHECKED;
  m_EditT0.EnableWindow(on);
  m_EditT1.EnableWindow(on);
}

void cDlg_WTD_Edit::OnBnClickedPart() {
  EnableTimes();
  ShowPeriodInfo();
}

// Reads the type from the combo box rather than from Doc, so the hint follows the unsaved choice;
// with nothing selected it is cleared.
void cDlg_WTD_Edit::ShowTypeHint() {
  const int sel = m_CbType.GetCurSel();
  const T_WTD_TYPE* t = sel >= 0 ? WTD_FindType(static_cast<std::int32_t>(m_CbType.GetItemData(sel))) : nullptr;
  SetDlgItemTextW(IDC_WTDE_HINT, !t ? u""
                                 : t->IS_EXCUSED ? u"Уважительная причина: не считается нарушением, часы засчитываются"
                                                 : u"Нарушение: день помечается кодом, нарушение остаётся");
}

// Previews the period from what is in the fields now. It runs on unfinished input, so it shows no
// errors: dates that do not parse or are reversed just leave the text empty.
void cDlg_WTD_Edit::ShowPeriodInfo() {
  WCHAR b0[32] = {}, b1[32] = {};
  GetDlgItemTextW(IDC_WTDE_D0, b0, 32);
  GetDlgItemTextW(IDC_WTDE_D1, b1, 32);
  T_WTD_DOC r;
  std::u16string text;
  if (WT_ParseDate(b0, r.D0) && WT_ParseDate(b1, r.D1) && r.D1 >= r.D0) {
    // A negative w means that there is no schedule to count work days by; it is not the same as 0
    // work days.
    const int n = WTD_DaysCnt(r), w = WTD_WorkDaysCnt(r, m_pSched);
    text = Utf16FromUtf8(std::to_string(n)) + u" " + WT_DaysWord(n);
    text += w < 0 ? std::u16string(u"; графика нет — в расчёт не попадёт")
                  : u", из них рабочих " + Utf16FromUtf8(std::to_string(w));
    WCHAR t0[16] = {}, t1[16] = {};
    GetDlgItemTextW(IDC_WTDE_T0, t0, 16);
    GetDlgItemTextW(IDC_WTDE_T1, t1, 16);
    int h0 = 0, m0 = 0, h1 = 0, m1 = 0;
    if (IsDlgButtonChecked(IDC_WTDE_PART) == BST_CHECKED && WT_ParseTime(t0, h0, m0) && WT_ParseTime(t1, h1, m1)) {
      // Minutes per day times the days that count. 09:00 to 13:00 is 240 minutes; over 5 calendar
      // days with 3 work days that makes 720, while without a schedule all 5 days count and it
      // makes 1200.
      const int d = (h1 * 60 + m1) - (h0 * 60 + m0);
      if (d > 0) text += u"; по часам " + WT_HMText(d * (w >= 0 ? w : n));
    }
  }
  SetDlgItemTextW(IDC_WTDE_INFO, text.c_str());
}

// Moves the form into d, checking fields one by one and stopping at the first bad one with a
// message and the focus on it. Fields are written along the way, so after false d is half filled;
// pass a copy. Only the fields on the form are set, so the copy must already carry the rest, such
// as the ID and the person.
bool cDlg_WTD_Edit::ReadDoc(T_WTD_DOC& d) {
  const int sel = m_CbType.GetCurSel();
  if (sel < 0) {
    UserError(u"Выберите вид отклонения");
    GotoDlgCtrl(&m_CbType);
    return false;
  }
  d.ID_TYPE = static_cast<std::int32_t>(m_CbType.GetItemData(sel));
  constexpr const WCHAR* kDateHint = u"Введите дату в формате д.м или д.м.г";
  WCHAR buf[32] = {};
  GetDlgItemTextW(IDC_WTDE_D0, buf, 32);
  if (!WT_ParseDate(buf, d.D0)) {
    UserError(u"Неправильно введена дата «с»", kDateHint);
    GotoDlgCtrl(&m_EditD0);
    return false;
  }
  GetDlgItemTextW(IDC_WTDE_D1, buf, 32);
  if (!WT_ParseDate(buf, d.D1)) {
    UserError(u"Неправильно введена дата «по»", kDateHint);
    GotoDlgCtrl(&m_EditD1);
    return false;
  }
  // Equal dates pass and mean a single day.
  if (d.D1 < d.D0) {
    UserError(u"Неправильно введён период", u"Дата «по» не может быть раньше даты «с»");
    GotoDlgCtrl(&m_EditD1);
    return false;
  }
  // Zero stands for whole days, so clearing the box drops times stored earlier, whatever the
  // disabled fields still show.
  d.T0 = 0;
  if (IsDlgButtonChecked(IDC_WTDE_PART) == BST_CHECKED) {
    int h0 = 0, m0 = 0, h1 = 0, m1 = 0;
    if (!WT_ReadTimeField(*this, m_EditT0, u"Неправильно введено время «с»", h0, m0) ||
        !WT_ReadTimeField(*this, m_EditT1, u"Неправильно введено время «по»", h1, m1))
      return false;
    // The end must be later within the same day. 09:00 to 09:00 is refused, and so is 22:00 to
    // 06:00, since 1320 >= 360; a span over midnight cannot be entered as one deviation.
    if (h0 * 60 + m0 >= h1 * 60 + m1) {
      UserError(u"Неправильно введено время", u"Время «по» должно быть позже времени «с»");
      GotoDlgCtrl(&m_EditT1);
      return false;
    }
    d.T0 = WTD_PackTime(h0, m0, h1, m1);
  }
  WCHAR num[WTD_DOC_NUM_LEN + 1] = {};
  GetDlgItemTextW(IDC_WTDE_DOCNUM, num, static_cast<int>(WTD_DOC_NUM_LEN + 1));
  d.DOC_NUM = WT_TrimBlanks(num);
  GetDlgItemTextW(IDC_WTDE_DOCDATE, buf, 32);
  const std::u16string docDate = WT_TrimBlanks(buf);
  // The document date is optional: a blank field is stored as 0, while text that does not parse is
  // an error.
  d.DOC_T = 0;
  if (!docDate.empty() && !WT_ParseDate(docDate.c_str(), d.DOC_T)) {
    UserError(u"Неправильно введена дата документа", kDateHint);
    GotoDlgCtrl(&m_EditDocDate);
    return false;
  }
  WCHAR note[WTD_NOTE_LEN + 1] = {};
  GetDlgItemTextW(IDC_WTDE_NOTE, note, static_cast<int>(WTD_NOTE_LEN + 1));
  d.NOTE = WT_TrimBlanks(note);
  return true;
}

// Handles the dialog's default OK command, such as Enter. In read-only mode it closes with
// IDCANCEL, so the caller does not take it for a change; otherwise it takes the same path as the
// save button.
void cDlg_WTD_Edit::OnOK() {
  if (ReadOnly) {
    EndDialog(IDCANCEL);
    return;
  }
  OnBnClickedSave();
}

// Saves in steps that each can stop with the dialog left open and the input kept: read the form,
// look for changes, check closed months, ask about overlaps, write.
void cDlg_WTD_Edit::OnBnClickedSave() {
  if (ReadOnly) return;
  // Work goes on in a copy, so Doc keeps the opened state for the comparisons below and stays
  // untouched if the user gives up.
  T_WTD_DOC d = Doc;
  if (!ReadDoc(d)) return;
  // The comparison covers exactly the fields ReadDoc sets. A field added there must be added here
  // too, or a change to it alone would be turned away as no change. A new deviation skips the
  // test, since its preset values may be just what is wanted.
  if (Doc.ID != 0 && d.ID_TYPE == Doc.ID_TYPE && d.D0 == Doc.D0 && d.D1 == Doc.D1 && d.T0 == Doc.T0 &&
      d.DOC_NUM == Doc.DOC_NUM && d.DOC_T == Doc.DOC_T && d.NOTE == Doc.NOTE) {
    UserError(u"Данные не изменялись");
    return;
  }
  // The check gets the version before the edit along with the new one; a new deviation has no
  // earlier version, hence nullptr.
  if (!WT_EditAllowed([&](std::int64_t first) { return WTD_CheckEdit(Doc.ID == 0 ? nullptr : &Doc, &d, first); }))
    return;
  std::vector<T_WTD_DOC> overlaps;
  // False means that the query failed; no overlaps is true with an empty list.
  if (!WTD_LoadOverlaps(d, overlaps)) {
    DbError();
    return;
  }
  // An overlap does not forbid saving, it only needs the user's consent. Any answer but IDOK
  // returns to the form.
  if (!overlaps.empty()) {
    const std::u16string hint = WTD_OverlapText(d, overlaps) + u"Сохранить всё равно?";
    if (MsgBoxYesNo(TXT_ATTENTION, u"У сотрудника уже есть отклонение на эти дни.", hint.c_str(), u"Отмена",
                    u"Сохранить") != IDOK)
      return;
  }
  if (!WTD_Save(d)) {
    DbError();
    return;
  }
  // Doc is replaced only after the write succeeded, so with IDOK the caller finds the saved
  // deviation in it.
  Doc = d;
  EndDialog(IDOK);
}
