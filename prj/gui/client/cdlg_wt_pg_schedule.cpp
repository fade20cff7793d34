// The schedule editor (see cdlg_wt_pg_schedule.h).
#include "prj/gui/client/cdlg_wt_pg_schedule.h"

#include <climits>
#include <cstring>
#include <string>
#include <tuple>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/base/msprintf.h"
#include "prj/data/pg_tree.h"
#include "prj/funct/dbg_assert.h"
#include "prj/funct/log.h"
#include "prj/gui/client/cdlg_holidays.h"
#include "prj/gui/client/cdlg_wt_pg_schedule_tree.h"
#include "prj/gui/client/wt_schedlist.h"
#include "prj/gui/client/page_util.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/gui/cntrls/progresscntrl.h"
#include "schema/wt/wt_curr_user.h"

// One row per day, Monday first: the ids of the start, end, break start and break end fields, then
// of the day-off box, then State, which is 1 while the day is marked off. The code goes by State
// and does not read the box's own mark back, so the two have to change together. The table is
// global and outlasts the window, which is why OnInitDialog clears every State.
WT_WEEK_ROW WT_Week[WT_DAYS] = {{1158, 1159, 1195, 1217, 1157, 0}, {1161, 1162, 1198, 1218, 1160, 0},
                                {1164, 1165, 1201, 1219, 1163, 0}, {1167, 1168, 1204, 1220, 1166, 0},
                                {1170, 1171, 1213, 1221, 1169, 0}, {1173, 1174, 1207, 1222, 1172, 0},
                                {1176, 1177, 1210, 1223, 1175, 0}};
WT_HD_ROW WT_HdRows[WT_HOLIDAYS];

cDlg_WT_PG_Schedule* pDlg_WT_PG_Schedule = nullptr;
cDlg_WT_PG_Schedule Dlg_WT_PG_Schedule;

namespace {

const char* const kDayNames[WT_DAYS] = {"Понедельник ", "Вторник ", "Среда ",      "Четверг ",
                                        "Пятница ",     "Суббота ", "Воскресенье "};
const WCHAR kNewCaption[] = u"Новый рабочий график";
const WCHAR kBlank[] = u" ";

constexpr DWORD kText = SS_LEFT | WS_VISIBLE;
constexpr DWORD kHead = SS_CENTER | WS_VISIBLE;
constexpr int kHeadOverlap = 5;  // pixels of a heading under its neighbours' (2 dialog units)
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_VISIBLE | WS_TABSTOP | WS_BORDER;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kFrame = SS_OWNERDRAW | WS_VISIBLE;
constexpr DWORD kImg = BS_OWNERDRAW | WS_VISIBLE | WS_TABSTOP;

// The week table's headings, each centred over its column (dialog units), at y 14.
const struct WEEK_HEAD {
  const char* text;
  int x, cx;
} kWeekHeads[] = {{"Выходной", 176, 34}, {"Начало", 208, 30}, {"Окончание", 239, 34}, {"Перерыв", 274, 50}};

// Three framed panels: the name, the buttons and the schedules on the left; the week with
// the tolerances and, under it, the holiday rows in two columns.
DLGTEMPLATE_T EditorTemplate() {
  DLGTEMPLATE_T t{IDD_DLG_WT_PG_SCHEDULE, 0, 0, 336, 326, WS_POPUP | DS_SETFONT, 0, "Inter-Regular", 11, nullptr, {}};
  auto add = [&t](const char* cls, UINT id, const char* text, int x, int y, int cx, int cy, DWORD style) {
    t.items.push_back({cls, id, text, static_cast<short>(x), static_cast<short>(y), static_cast<short>(cx),
                       static_cast<short>(cy), style, 0});
  };
  add("Static", IDC_WT_FRAME_LIST, "", 6, 6, 110, 314, kFrame);
  add("Static", IDC_WT_FRAME_WEEK, "", 122, 6, 208, 192, kFrame);
  add("Static", IDC_WT_FRAME_HD, "", 122, 204, 208, 116, kFrame);

  add("Static", 0, "Название графика ", 12, 12, 98, 10, kText);
  add("Edit", IDC_WT_NAME, "", 12, 24, 98, 13, kEdit);
  add("Button", IDC_WT_BTTN_DEL, "", 30, 42, 24, 16, kImg);
  add("Button", IDC_WT_BTTN_NEW, "", 58, 42, 24, 16, kImg);
  add("Button", IDC_WT_BTTN_SAVE, "", 86, 42, 24, 16, kImg);
  add("Static", IDC_WT_NEW_CAPTION, "", 12, 64, 98, 10, kText);
  add("Static", 0, "Список рабочих графиков", 12, 78, 98, 10, kText);
  add("SysListView32", IDC_WT_LIST, "", 12, 90, 98, 224,
      LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL |
          WS_BORDER);

  // The headings have id 0 and cannot be fetched by id; FitWeekHeadings finds them by these same
  // texts.
  for (const WEEK_HEAD& h : kWeekHeads) add("Static", 0, h.text, h.x, 14, h.cx, 10, kHead);
  for (int d = 0; d < WT_DAYS; ++d) {
    const WT_WEEK_ROW& r = WT_Week[d];
    const int y = 28 + d * 17;
    add("Static", 0, kDayNames[d], 128, y + 2, 48, 10, kText);
    add("Button", r.DayOff, "", 188, y + 1, 12, 10, kCheck);
    add("Edit", r.Start, "", 212, y, 26, 12, kEdit);
    add("Edit", r.End, "", 242, y, 26, 12, kEdit);
    add("Edit", r.BrkStart, "", 274, y, 24, 12, kEdit);
    add("Edit", r.BrkEnd, "", 300, y, 24, 12, kEdit);
  }
  add("Button", IDC_WT_CHECK_LATE, " Учитывать опоздания более   ", 128, 150, 120, 10, kCheck);
  add("Edit", IDC_WT_LATE_MIN, "", 250, 149, 24, 12, kEdit | ES_NUMBER);
  add("Static", 0, "мин ", 278, 151, 20, 10, kText);
  add("Button", IDC_WT_CHECK_EARLY, " Учитывать уход ранее   ", 128, 166, 120, 10, kCheck);
  add("Edit", IDC_WT_EARLY_MIN, "", 250, 165, 24, 12, kEdit | ES_NUMBER);
  add("Static", 0, "мин ", 278, 167, 20, 10, kText);
  add("Button", IDC_WT_CHECK_HOLIDAYS, " Учитывать праздничные дни", 128, 182, 170, 10, kCheck);
  // The flexible schedule is not offered: its controls stay hidden (over the tolerances).
  add("Button", IDC_WT_CHECK_FLEX, " Гибкий рабочий график", 128, 150, 170, 10,
      BS_AUTOCHECKBOX | WS_TABSTOP | WS_DISABLED);
  add("Static", IDC_WT_FLEX_START_TXT, " Начало рабочего дня не позднее ", 128, 166, 120, 10, SS_LEFT);
  add("Edit", IDC_WT_FLEX_START, "", 250, 165, 30, 12, ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER);
  add("Static", IDC_WT_FLEX_SUM_TXT, " Суммарное рабочее время в день:  ", 128, 182, 120, 10, SS_LEFT);
  add("Edit", IDC_WT_FLEX_SUM, "", 250, 181, 30, 12, ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER);
  add("Static", 0, "час ", 284, 183, 20, 10, SS_LEFT);

  for (int i = 0; i < WT_HOLIDAYS; ++i) {
    // Nine rows to a column: index 0 lands at (128, 210), index 8 at (128, 306), and index 9
    // starts the second column at (228, 210).
    const int x = 128 + (i / 9) * 100, y = 210 + (i % 9) * 12;
    add("Button", static_cast<UINT>(IDC_WT_HD_CHECK + i), "", x, y + 1, 10, 10, kCheck);
    add("SysDateTimePick32", static_cast<UINT>(IDC_WT_HD_PICKER + i), "", x + 12, y, 80, 11,
        WS_VISIBLE | WS_TABSTOP | DTS_APPCANPARSE);
  }
  return t;
}
// RegisterDialogTemplate is handed the address of this object, so it has to be static. It stands
// before kTemplates because objects of one source file are initialised in order, and the template
// must be built before it is registered.
const DLGTEMPLATE_T kEditorDlg = EditorTemplate();
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kEditorDlg); }
} kTemplates;

struct HdRowsInit {
  HdRowsInit() {
    for (int i = 0; i < WT_HOLIDAYS; ++i)
      WT_HdRows[i] = {static_cast<UINT>(IDC_WT_HD_PICKER + i), static_cast<UINT>(IDC_WT_HD_CHECK + i), 0};
  }
} kHdRowsInit;

void UserError(const WCHAR* text, const WCHAR* hint = nullptr) { MsgBox(INFO_KIND_ERR, TXT_USER_ERR, text, hint); }
void DbError() { MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_DB_ERR, TXT_CALL_ADMIN); }

// Field texts are read to 29 characters, as the fields have always been read.
std::u16string FieldText(CDialog* dlg, UINT id) {
  WCHAR buf[WT_FIELD_TEXT_MAX + 1] = {};
  dlg->GetDlgItemTextW(static_cast<int>(id), buf, WT_FIELD_TEXT_MAX + 1);
  return buf;
}

// A signed whole number of a text (as the dialog's integer reader: optional blanks and sign,
// then digits; nothing else); false when the text holds none or it leaves 32 bits.
bool ParseInt(const std::u16string& s, std::int64_t* v) {
  // "  -15" gives -15, while "+", "15 " and "1.5" are refused: blanks are skipped at the front
  // only, and a sign must be followed by digits.
  size_t i = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) neg = s[i++] == u'-';
  if (i == s.size()) return false;
  std::int64_t r = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < u'0' || s[i] > u'9') return false;
    r = r * 10 + (s[i] - u'0');
    // Tested after every digit, so r is at most INT_MAX before the next multiplication and the
    // 64-bit value cannot overflow, however long the text is.
    if (r > INT_MAX) return false;
  }
  *v = neg ? -r : r;
  return true;
}

// The item data of a row is the address of its WT_SchedList element, so a row has to leave the
// list control before its element is deleted. Row -1, meaning no row, gives null.
T_ELEM_WT* ElemOfRow(CListCtrl& list, int row) {
  return row < 0 ? nullptr : reinterpret_cast<T_ELEM_WT*>(list.GetItemData(row));
}

}  // namespace

// The day-off and holiday check boxes are not listed here: OnCommand recognises them by id, as
// OnNotify does the date pickers. Of the time fields just Monday's four are mapped, the ones
// CopyMonday takes its text from.
BEGIN_MESSAGE_MAP(cDlg_WT_PG_Schedule, cDlg_Form)
ON_BN_CLICKED(IDC_WT_BTTN_NEW, OnBnClickedButtonNew)
ON_BN_CLICKED(IDC_WT_BTTN_SAVE, OnBnClickedButtonSave)
ON_BN_CLICKED(IDC_WT_BTTN_DEL, OnBnClickedButtonDel)
ON_NOTIFY(NM_CLICK, IDC_WT_LIST, OnNMClickList)
ON_BN_CLICKED(IDC_WT_CHECK_HOLIDAYS, OnBnClickedCheckHolidays)
ON_BN_CLICKED(IDC_WT_CHECK_FLEX, OnBnClickedCheckFlex)
ON_BN_CLICKED(IDC_WT_CHECK_LATE, OnBnClickedCheckLate)
ON_BN_CLICKED(IDC_WT_CHECK_EARLY, OnBnClickedCheckEarly)
ON_EN_CHANGE(1158, OnEnChangeMonStart)
ON_EN_CHANGE(1159, OnEnChangeMonEnd)
ON_EN_CHANGE(1195, OnEnChangeMonBrkStart)
ON_EN_CHANGE(1217, OnEnChangeMonBrkEnd)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

cDlg_WT_PG_Schedule::cDlg_WT_PG_Schedule() : cDlg_Form(IDD_DLG_WT_PG_SCHEDULE, nullptr) {}
cDlg_WT_PG_Schedule::~cDlg_WT_PG_Schedule() {
  if (pDlg_WT_PG_Schedule == this) pDlg_WT_PG_Schedule = nullptr;
}

void cDlg_WT_PG_Schedule::DoDataExchange(CDataExchange* pDX) {
  cDlg_Form::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_WT_NAME, m_EditName);
  DDX_Control(pDX, IDC_WT_LIST, m_List);
  DDX_Control(pDX, IDC_WT_BTTN_DEL, m_BttnDel);
  DDX_Control(pDX, IDC_WT_BTTN_NEW, m_BttnNew);
  DDX_Control(pDX, IDC_WT_BTTN_SAVE, m_BttnSave);
  DDX_Control(pDX, IDC_WT_FRAME_LIST, m_FrameList);
  DDX_Control(pDX, IDC_WT_FRAME_WEEK, m_FrameWeek);
  DDX_Control(pDX, IDC_WT_FRAME_HD, m_FrameHD);
  for (int i = 0; i < WT_HOLIDAYS; ++i) DDX_Control(pDX, WT_HdRows[i].Picker, m_Picker[i]);
}

// BM_SETCHECK changes the mark without sending BN_CLICKED, so no click handler runs: the caller
// has to set the matching flag (State, Flag, m_bLate, m_bEarly or m_bHolidays) itself. A control
// that does not exist is passed over.
void cDlg_WT_PG_Schedule::SetCheck(UINT id, bool on) {
  if (CWnd* w = GetDlgItem(static_cast<int>(id))) w->SendMessage(BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED);
}
void cDlg_WT_PG_Schedule::Enable(UINT id, bool on) {
  if (CWnd* w = GetDlgItem(static_cast<int>(id))) w->EnableWindow(on ? TRUE : FALSE);
}
void cDlg_WT_PG_Schedule::Focus(UINT id) { GotoDlgCtrl(GetDlgItem(static_cast<int>(id))); }

// The week table's headings keep their places; "Окончание" is wider than its column in the
// template's font here, so all four take a smaller size of it where one would be cut. Each
// heading's neighbours overlap its ends by a few pixels: its text keeps clear of them.
void cDlg_WT_PG_Schedule::FitWeekHeadings() {
  std::vector<CWnd*> heads;
  for (HWND h = ::GetWindow(m_hWnd, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
    CWnd* c = CWnd::FromHandle(h);
    const std::string t = c ? Utf8FromUtf16(c->GetWindowTextW()) : std::string();
    for (const WEEK_HEAD& head : kWeekHeads)
      if (t == head.text) heads.push_back(c);
  }
  FitTexts(this, heads, [](CWnd& c) {
    RECT rc{};
    c.GetClientRect(&rc);
    return rc.right - rc.left - 2 * kHeadOverlap;
  });
}

BOOL cDlg_WT_PG_Schedule::OnInitDialog() {
  // The theme's colours (the constructor ran before the theme was set up).
  m_clr_Bk = Layout.clr_Dlg_Detail_bck;
  m_phBr_Bk = &Layout.hBr_Detail;
  cDlg_Form::OnInitDialog();
  CalcSize(0, 0);
  if (pPrgCurrent) pPrgCurrent->StopAnnimation();
  cProgressCntrl bar;
  if (bar.CreateCentered(this)) bar.StartAnnimation();
  struct Release {
    cProgressCntrl& b;
    ~Release() {
      b.StopAnnimation();
      if (b.IsWindow()) b.DestroyWindow();
    }
  } release{bar};
  pDlg_WT_PG_Schedule = this;
  m_FrameList.Init();
  m_FrameWeek.Init();
  m_FrameHD.Init();
  m_EditName.Init();
  m_BttnDel.SetTipText(u"Удалить расписание");
  m_BttnDel.SetImgRes(IDB_WT_DEL);
  m_BttnNew.SetTipText(u"Новое расписание");
  m_BttnNew.SetImgRes(IDB_WT_NEW);
  m_BttnSave.SetTipText(u"Запомнить расписание");
  m_BttnSave.SetImgRes(IDB_WT_SAVE);
  LayoutButtons();
  FitWeekHeadings();
  RECT lc;
  m_List.GetClientRect(&lc);
  m_List.InsertColumn(0, u" ", LVCFMT_LEFT, lc.right - 32);
  // With m_pWT null, ShowWeek and EnableFlexCtrls below take their no-schedule branch, so these
  // resets have to come first. The dialog object is global and may still hold flags from an
  // earlier window.
  m_pE_WT = nullptr;
  m_pWT = nullptr;
  m_bLate = m_bEarly = 0;
  for (WT_WEEK_ROW& r : WT_Week) r.State = 0;
  ResetHolidayRows();
  SetCheck(IDC_WT_CHECK_HOLIDAYS, false);
  m_bHolidays = 0;
  ShowWeek();
  EnableFlexCtrls();
  m_List.DeleteAllItems();
  int row = 0;
  for (LIST_ELEM* p = WT_SchedList.GetFirst(); p; p = p->pNE, ++row) {
    auto* pE = static_cast<T_ELEM_WT*>(p);
    m_List.InsertItem(row, pE->NAME);
    m_List.SetItemData(row, reinterpret_cast<DWORD_PTR>(pE));
  }
  m_iSel = -1;
  return TRUE;
}

// Right-aligned under the name field, from right to left: save, new, delete.
void cDlg_WT_PG_Schedule::LayoutButtons() {
  RECT name;
  m_EditName.GetWindowRect(&name);
  ScreenToClient(&name);
  int right = name.right;
  for (cImgBttn* b : {&m_BttnSave, &m_BttnNew, &m_BttnDel}) {
    RECT r;
    b->GetWindowRect(&r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    b->SetWindowPos(nullptr, right - w, name.bottom + 4, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    right -= w + 4;
  }
}

BOOL cDlg_WT_PG_Schedule::DestroyWindow() {
  // The dialog object outlives its window, so its pointers into the schedule list are dropped
  // here: by the next opening those elements may have been deleted. The child form is closed
  // first, while its parent window still exists.
  if (m_pChild) CloseForm(m_pChild);
  m_pChild = nullptr;
  m_pE_WT = nullptr;
  m_iSel = -1;
  m_pWT = nullptr;
  if (pDlg_WT_PG_Schedule == this) pDlg_WT_PG_Schedule = nullptr;
  return cDlg_Form::DestroyWindow();
}

HBRUSH cDlg_WT_PG_Schedule::OnCtlColor(HDC dc, CWnd* wnd, UINT kind) {
  if (kind == CTLCOLOR_STATIC && wnd && wnd->GetDlgCtrlID() == static_cast<int>(IDC_WT_NEW_CAPTION)) {
    dc->SetBkMode(TRANSPARENT);
    dc->SetBkColor(m_clr_Bk);
    dc->SetTextColor(Layout.clr_Warning);
    return *m_phBr_Bk;
  }
  return cDlg_Form::OnCtlColor(dc, wnd, kind);
}

// Hours 8 and minutes 5 give "08:05". With emptyWhenZero, 00:00 leaves the field blank, which is
// how ShowWeek asks for a missing break to be shown; the start and end of a day appear as "00:00".
void cDlg_WT_PG_Schedule::SetTimeField(UINT id, int h, int m, bool emptyWhenZero) {
  if (emptyWhenZero && h == 0 && m == 0) {
    SetDlgItemTextW(static_cast<int>(id), u"");
    return;
  }
  SetDlgItemTextW(static_cast<int>(id), Utf16FromUtf8(ms_format("%02i:%02i", h, m)).c_str());
}

// Brings the week table and the tolerances in line with m_pWT, or blanks them when it is null, so
// callers set m_pWT first. The holiday rows are refreshed just for an existing schedule; without
// one, OnInitDialog and OnBnClickedButtonNew call ResetHolidayRows themselves.
void cDlg_WT_PG_Schedule::ShowWeek() {
  // Monday goes first: filling its fields raises EN_CHANGE, and whatever that carries over to the
  // other days is then overwritten by their own times.
  for (int d = 0; d < WT_DAYS; ++d) {
    WT_WEEK_ROW& r = WT_Week[d];
    if (m_pWT) {
      W_SCHHEDULE_DAY& day = m_pWT->Day[d];
      SetTimeField(r.Start, day.StartH, day.StartM, false);
      SetTimeField(r.End, day.EndH, day.EndM, false);
      // "No break" is shown as empty fields; saved empty it is stored as no break again.
      if (day.BrkStartH == -1 && day.BrkStartM == -1) day.BrkStartH = day.BrkStartM = 0;
      if (day.BrkEndH == -1 && day.BrkEndM == -1) day.BrkEndH = day.BrkEndM = 0;
      SetTimeField(r.BrkStart, day.BrkStartH, day.BrkStartM, true);
      SetTimeField(r.BrkEnd, day.BrkEndH, day.BrkEndM, true);
      const bool off = day.DayOff != 0;
      // DayOffClicked toggles, so it may be called only when the stored mark and State differ.
      // With both at 1 the row is already disabled, and a call would enable it.
      if (off != (r.State != 0)) {
        DayOffClicked(d);
        SetCheck(r.DayOff, off);
      }
    } else {
      for (UINT id : {r.Start, r.End, r.BrkStart, r.BrkEnd}) {
        SetDlgItemTextW(static_cast<int>(id), u"");
        Enable(id, true);
      }
      SetCheck(r.DayOff, false);
      r.State = 0;
    }
  }
  if (m_pWT) {
    ShowHolidays();
    // Tolerances are kept in seconds and edited in minutes: 900 is shown as 15. Zero means that
    // the tolerance is not used, and its field is then blank and disabled.
    m_bLate = m_pWT->LateTol >= 1 ? 1 : 0;
    SetDlgItemTextW(IDC_WT_LATE_MIN, m_bLate ? Utf16FromUtf8(ms_format("%i", m_pWT->LateTol / 60)).c_str() : u"");
    m_bEarly = m_pWT->EarlyTol >= 1 ? 1 : 0;
    SetDlgItemTextW(IDC_WT_EARLY_MIN, m_bEarly ? Utf16FromUtf8(ms_format("%i", m_pWT->EarlyTol / 60)).c_str() : u"");
  } else {
    m_bLate = m_bEarly = 0;
    SetDlgItemTextW(IDC_WT_LATE_MIN, u"");
    SetDlgItemTextW(IDC_WT_EARLY_MIN, u"");
  }
  SetCheck(IDC_WT_CHECK_LATE, m_bLate != 0);
  SetCheck(IDC_WT_CHECK_EARLY, m_bEarly != 0);
  Enable(IDC_WT_LATE_MIN, m_bLate != 0);
  Enable(IDC_WT_EARLY_MIN, m_bEarly != 0);
}

void cDlg_WT_PG_Schedule::ShowHolidays() {
  if (!m_pWT) return;
  m_bHolidays = m_pWT->UseHolidays ? 1 : 0;
  SetCheck(IDC_WT_CHECK_HOLIDAYS, m_bHolidays != 0);
  for (int i = 0; i < WT_HOLIDAYS; ++i) {
    WT_HD_ROW& row = WT_HdRows[i];
    const std::int64_t day = m_pWT->Holidays[i];
    WT_ShowPickerDate(m_Picker[i], day);
    // A stored day of 0 stands for an unused row, so the flag follows from the date.
    row.Flag = day != 0 ? 1 : 0;
    m_Picker[i].EnableWindow(row.Flag && m_bHolidays ? TRUE : FALSE);
    SetCheck(row.Check, row.Flag != 0);
    Enable(row.Check, m_bHolidays != 0);
  }
}

void cDlg_WT_PG_Schedule::ResetHolidayRows() {
  for (int i = 0; i < WT_HOLIDAYS; ++i) {
    WT_HD_ROW& row = WT_HdRows[i];
    // The pickers are preset from HolidaysList, but with Flag at 0 none of these dates counts yet.
    // Ticking a row takes the proposed date without typing.
    WT_ShowPickerDate(m_Picker[i], HolidaysList[i]);
    m_Picker[i].EnableWindow(FALSE);
    SetCheck(row.Check, false);
    Enable(row.Check, false);
    row.Flag = 0;
  }
}

void cDlg_WT_PG_Schedule::EnableFlexCtrls() {
  const bool on = m_pWT && m_pWT->Flexible;
  for (UINT id : {IDC_WT_FLEX_START_TXT, IDC_WT_FLEX_START, IDC_WT_FLEX_SUM_TXT, IDC_WT_FLEX_SUM}) Enable(id, on);
}

void cDlg_WT_PG_Schedule::ForgetDepartment() {
  if (pDlg_WT_PG_Schedule_Tree) pDlg_WT_PG_Schedule_Tree->ForgetDepartment();
}

// Puts the editor into composing mode: m_iSel at -1 and a null m_pE_WT are what
// OnBnClickedButtonSave takes as a new schedule. The pointers are cleared before ShowWeek and
// EnableFlexCtrls, which read m_pWT. Nothing reaches the database until the save.
void cDlg_WT_PG_Schedule::OnBnClickedButtonNew() {
  for (int row; (row = m_List.GetNextItem(-1, LVNI_SELECTED)) >= 0;)
    m_List.SetItemState(row, 0, LVIS_SELECTED | LVIS_FOCUSED);
  m_iSel = -1;
  m_pE_WT = nullptr;
  m_pWT = nullptr;
  SetDlgItemTextW(IDC_WT_NEW_CAPTION, kNewCaption);
  Enable(IDC_WT_BTTN_NEW, false);
  SetDlgItemTextW(IDC_WT_NAME, u"");
  SetCheck(IDC_WT_CHECK_FLEX, false);
  ShowWeek();
  EnableFlexCtrls();
  ResetHolidayRows();
  m_bHolidays = 0;
  SetCheck(IDC_WT_CHECK_HOLIDAYS, false);
  ForgetDepartment();
}

void cDlg_WT_PG_Schedule::OnNMClickList(NMHDR* nm, LRESULT* result) {
  *result = 0;
  const int row = reinterpret_cast<NMITEMACTIVATE*>(nm)->iItem;
  // A click beside the rows reports item -1 and starts a new schedule.
  if (row < 0) {
    OnBnClickedButtonNew();
    return;
  }
  T_ELEM_WT* pE = ElemOfRow(m_List, row);
  if (!pE) return;
  EditSchedule(pE, row);
  ForgetDepartment();
}

void cDlg_WT_PG_Schedule::EditSchedule(T_ELEM_WT* pE, int row) {
  if (!pE || row < 0) return;
  m_pE_WT = pE;
  // This leaves composing mode: the caption goes and the New button, disabled there, is given
  // back.
  if (m_iSel == -1) {
    SetDlgItemTextW(IDC_WT_NEW_CAPTION, u"");
    Enable(IDC_WT_BTTN_NEW, true);
  }
  m_iSel = row;
  m_List.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  // Points into the list element and not to a copy: what ReadWeek and the holiday and flexible
  // check box handlers write through m_pWT changes the schedule in the list before anything
  // reaches the database.
  m_pWT = &pE->DATA;
  ShowWeek();
  EnableFlexCtrls();
  SetDlgItemTextW(IDC_WT_NAME, pE->NAME);
}

void cDlg_WT_PG_Schedule::AddRow(T_ELEM_WT* pE) {
  const int row = m_List.GetItemCount();
  m_List.InsertItem(row, pE->NAME);
  m_List.SetItemData(row, reinterpret_cast<DWORD_PTR>(pE));
  m_pE_WT = pE;
  m_iSel = row;
}

// Compares addresses, while FindRowOfId below goes by database id. Both return -1 when no row
// matches.
int cDlg_WT_PG_Schedule::FindRow(const T_ELEM_WT* pE) {
  for (int i = 0, n = m_List.GetItemCount(); i < n; ++i)
    if (ElemOfRow(m_List, i) == pE) return i;
  return -1;
}

int cDlg_WT_PG_Schedule::FindRowOfId(std::int32_t id) {
  for (int i = 0, n = m_List.GetItemCount(); i < n; ++i)
    if (T_ELEM_WT* pE = ElemOfRow(m_List, i); pE && pE->ID == id) return i;
  return -1;
}

// The argument must be 0 to 3, for start, end, break start and break end. With 2, for example, the
// text of id 1195 goes to 1198, 1201 and so on down to Sunday's 1210. It is copied as typed,
// unchecked, and also into rows marked as off; ReadDay does the checking at save.
void cDlg_WT_PG_Schedule::CopyMonday(int field) {
  const UINT WT_WEEK_ROW::*const kField[4] = {&WT_WEEK_ROW::Start, &WT_WEEK_ROW::End, &WT_WEEK_ROW::BrkStart,
                                              &WT_WEEK_ROW::BrkEnd};
  const std::u16string text = FieldText(this, WT_Week[0].*kField[field]);
  for (int d = 1; d < WT_DAYS; ++d) SetDlgItemTextW(static_cast<int>(WT_Week[d].*kField[field]), text.c_str());
}

// Flips State instead of asking the check box, which changes its own mark on a click; ShowWeek
// calls this too and sets the mark itself afterwards. The texts stay in the disabled fields and
// can be used again after the next click.
void cDlg_WT_PG_Schedule::DayOffClicked(int d) {
  WT_WEEK_ROW& r = WT_Week[d];
  r.State = r.State ? 0 : 1;
  for (UINT id : {r.Start, r.End, r.BrkStart, r.BrkEnd}) Enable(id, r.State == 0);
}

void cDlg_WT_PG_Schedule::HolidayClicked(int i) {
  WT_HD_ROW& row = WT_HdRows[i];
  row.Flag = row.Flag ? 0 : 1;
  m_Picker[i].EnableWindow(row.Flag ? TRUE : FALSE);
}

BOOL cDlg_WT_PG_Schedule::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED) {
    const UINT id = LOWORD(wParam);
    for (int d = 0; d < WT_DAYS; ++d)
      if (WT_Week[d].DayOff == id) {
        DayOffClicked(d);
        return TRUE;
      }
    if (id >= IDC_WT_HD_CHECK && id < IDC_WT_HD_CHECK + WT_HOLIDAYS) {
      HolidayClicked(static_cast<int>(id - IDC_WT_HD_CHECK));
      return TRUE;
    }
  }
  return cDlg_Form::OnCommand(wParam, lParam);
}

BOOL cDlg_WT_PG_Schedule::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
  // Both ids are made signed first, so an id below the picker range gives a negative index and
  // fails the next test instead of wrapping to a large number.
  const int i = nm ? static_cast<int>(nm->idFrom) - static_cast<int>(IDC_WT_HD_PICKER) : -1;
  if (i >= 0 && i < WT_HOLIDAYS) {
    // A chosen date is shown; a typed text leaves the row empty.
    if (nm->code == DTN_DATETIMECHANGE) {
      m_Picker[i].SetFormat(nullptr);
      return TRUE;
    }
    if (nm->code == DTN_USERSTRINGW) {
      // The control then displays a single blank, and ReadWeek recognises the empty row by
      // comparing the window text with kBlank.
      m_Picker[i].SetFormat(kBlank);
      return TRUE;
    }
  }
  return cDlg_Form::OnNotify(wParam, lParam, pResult);
}

void cDlg_WT_PG_Schedule::OnBnClickedCheckLate() {
  m_bLate = m_bLate ? 0 : 1;
  Enable(IDC_WT_LATE_MIN, m_bLate != 0);
}

void cDlg_WT_PG_Schedule::OnBnClickedCheckEarly() {
  m_bEarly = m_bEarly ? 0 : 1;
  Enable(IDC_WT_EARLY_MIN, m_bEarly != 0);
}

void cDlg_WT_PG_Schedule::OnBnClickedCheckHolidays() {
  m_bHolidays = m_bHolidays ? 0 : 1;
  if (m_pWT) m_pWT->UseHolidays = static_cast<std::uint8_t>(m_bHolidays);
  for (int i = 0; i < WT_HOLIDAYS; ++i) {
    Enable(WT_HdRows[i].Check, m_bHolidays != 0);
    // The rows keep their flags while the common box is off, so ticking it again brings back the
    // same pickers.
    m_Picker[i].EnableWindow(m_bHolidays && WT_HdRows[i].Flag ? TRUE : FALSE);
  }
}

void cDlg_WT_PG_Schedule::OnBnClickedCheckFlex() {
  if (!m_pWT) return;
  m_pWT->Flexible = m_pWT->Flexible ? 0 : 1;
  EnableFlexCtrls();
}

// A time field: "hh:mm", or hours alone read as whole hours ("8" is 08:00). `field` names it
// in the box of a malformed text, as the week table has 28 fields alike.
bool cDlg_WT_PG_Schedule::ReadTime(UINT id, int* h, int* m, bool allowEmpty, const std::u16string& field) {
  if (!GetDlgItemTime(static_cast<int>(id), h, m, allowEmpty, field.c_str())) return false;
  // Hours typed alone arrive with negative minutes. An empty field, where the hours are negative
  // too, is left as it is so that ReadDay can recognise it.
  if (*h >= 0 && *m < 0) *m = 0;
  return true;
}

// Reads and checks one working day and computes its norm in seconds. 09:00 to 18:00 with a break
// from 13:00 to 14:00 gives 64800 - 32400 = 32400, less 3600, so 28800. A false return stops the
// save.
bool cDlg_WT_PG_Schedule::ReadDay(int d, W_SCHHEDULE_DAY& day) {
  const WT_WEEK_ROW& r = WT_Week[d];
  std::string dayName = kDayNames[d];
  while (!dayName.empty() && dayName.back() == ' ') dayName.pop_back();
  const std::u16string named = Utf16FromUtf8(dayName) + u", ";
  int sh, sm, eh, em;
  for (auto [id, h, m, what] : {std::tuple{r.Start, &sh, &sm, u"начало"}, std::tuple{r.End, &eh, &em, u"окончание"}}) {
    if (!ReadTime(id, h, m, false, named + what)) {
      UserError(u"Не задано время");
      Focus(id);
      return false;
    }
  }
  // Stored before the checks, because WT_DayNormSecs below computes from day and not from the
  // local values. Eight signed bits are enough for hours, minutes and the -1 of an empty field.
  day.StartH = static_cast<std::int8_t>(sh);
  day.StartM = static_cast<std::int8_t>(sm);
  day.EndH = static_cast<std::int8_t>(eh);
  day.EndM = static_cast<std::int8_t>(em);
  int b0h, b0m, b1h, b1m;
  if (!ReadTime(r.BrkStart, &b0h, &b0m, true, named + u"начало перерыва") ||
      !ReadTime(r.BrkEnd, &b1h, &b1m, true, named + u"окончание перерыва"))
    return false;
  day.BrkStartH = static_cast<std::int8_t>(b0h);
  day.BrkStartM = static_cast<std::int8_t>(b0m);
  day.BrkEndH = static_cast<std::int8_t>(b1h);
  day.BrkEndM = static_cast<std::int8_t>(b1m);
  const int S = sh * 3600 + sm * 60, E = eh * 3600 + em * 60;
  // A shift past midnight, such as 22:00 to 06:00, is refused here; equal times pass.
  if (E < S) {
    UserError(u"Неправильные значения для начала и окончания рабочего дня");
    Focus(r.Start);
    return false;
  }
  int norm = E - S;
  // An empty break has -1 in all four parts, so B0 and B1 are both -3660, the comparison passes
  // and the count is 4. A break with just one end filled gives a count of 2 and is refused.
  const int B0 = b0h * 3600 + b0m * 60, B1 = b1h * 3600 + b1m * 60;
  const int minusOnes = (b0h == -1) + (b0m == -1) + (b1h == -1) + (b1m == -1);
  if (B1 < B0 || (minusOnes != 0 && minusOnes != 4)) {
    UserError(u"Неправильные значения для начала и окончания перерыва");
    Focus(r.BrkStart);
    return false;
  }
  if (minusOnes == 0) {
    if (B0 < S || B0 > E || B1 < S || B1 > E) {
      UserError(u"Неправильные значения для начала и окончания рабочего дня и перерыва");
      Focus(r.BrkStart);
      return false;
    }
    norm -= B1 - B0;
  }
  // The norm is 16 bits wide in the stored schedule and on the wire to Server.
  if (norm > 0xFFFF || WT_DayNormSecs(day) != norm) {
    UserError(u"Неправильные значения для начала и окончания рабочего дня");
    Focus(r.Start);
    return false;
  }
  day.Norm = static_cast<std::uint16_t>(norm);
  return true;
}

bool cDlg_WT_PG_Schedule::ReadTolerance(bool on, UINT id, std::int32_t* secs, const WCHAR* text) {
  *secs = 0;
  if (!on) return true;
  std::int64_t minutes = 0;
  // 15 becomes 900 seconds. The product is formed in 64 bits and tested before it is narrowed, so
  // the largest accepted entry is 35791394 minutes.
  if (!ParseInt(FieldText(this, id), &minutes) || minutes < 1 || minutes * 60 > INT_MAX) {
    UserError(text, u"или снимите галочку.");
    Focus(id);
    return false;
  }
  *secs = static_cast<std::int32_t>(minutes * 60);
  return true;
}

bool cDlg_WT_PG_Schedule::ReadWeek() {
  for (int d = 0; d < WT_DAYS; ++d) {
    W_SCHHEDULE_DAY& day = m_pWT->Day[d];
    day.DayOff = static_cast<std::uint16_t>(WT_Week[d].State);
    day.Norm = 0;
    // The fields of a day off are not read: the times already in the schedule stay, and its norm
    // remains 0.
    if (WT_Week[d].State == 0 && !ReadDay(d, day)) return false;
  }
  if (!ReadTolerance(m_bLate != 0, IDC_WT_LATE_MIN, &m_pWT->LateTol, u"Введите значение для контроля опозданий. "))
    return false;
  if (!ReadTolerance(m_bEarly != 0, IDC_WT_EARLY_MIN, &m_pWT->EarlyTol,
                     u"Введите значение для контроля раннего ухода с рабочего места. "))
    return false;
  // The box decides for a new schedule too, which had no schedule to mark while composed.
  m_pWT->UseHolidays = static_cast<std::uint8_t>(m_bHolidays ? 1 : 0);
  // With the common box off the stored dates are left as they are, so ShowHolidays can still show
  // them.
  if (!m_bHolidays) return true;
  for (int i = 0; i < WT_HOLIDAYS; ++i) {
    WT_HD_ROW& row = WT_HdRows[i];
    if (!row.Flag) {
      m_pWT->Holidays[i] = 0;
      m_Picker[i].SetFormat(kBlank);
      continue;
    }
    // A row that is ticked but was blanked by typed text counts as unused, and its mark is taken
    // off to show that.
    if (m_Picker[i].GetWindowTextW() == kBlank) {
      m_pWT->Holidays[i] = 0;
      row.Flag = 0;
      SetCheck(row.Check, false);
      continue;
    }
    m_pWT->Holidays[i] = WT_PickerDate(m_Picker[i]);
  }
  return true;
}

bool cDlg_WT_PG_Schedule::ReadFlexStart() {
  // "8:30" gives 8 and 30. An empty field passes as 00:00, which matters because this runs at
  // every complete save although the field is created hidden.
  const std::u16string s = FieldText(this, IDC_WT_FLEX_START);
  int part[2] = {0, 0}, field = 0;
  bool ok = true;
  for (char16_t c : s) {
    if (c == u':') {
      // A second colon ends the loop before part could be indexed with 2.
      if (++field > 1) ok = false;
    } else if (c >= u'0' && c <= u'9') {
      part[field] = part[field] * 10 + (c - u'0');
      if (part[field] > 99) ok = false;
    } else {
      ok = false;
    }
    if (!ok) break;
  }
  if (!ok || part[0] > 24 || part[1] > 59) {
    UserError(u"Неправильное значение", FieldHint(u"Начало рабочего дня не позднее").c_str());
    Focus(IDC_WT_FLEX_START);
    return false;
  }
  m_pWT->FlexStartH = static_cast<std::uint8_t>(part[0]);
  m_pWT->FlexStartM = static_cast<std::uint8_t>(part[1]);
  m_pWT->FlexWeekHours = 0;
  return true;
}

// A new schedule whose blob could not be written is not kept: the row goes again and the
// editor goes back to composing it, so the list never holds a schedule the database lacks.
void cDlg_WT_PG_Schedule::DropNewSchedule() {
  // The element's id and address are needed to the end of the clean-up, and the row goes before
  // the element its item data points to. The texts in the form are left alone, so the user can
  // press save again.
  T_ELEM_WT* pE = m_pE_WT;
  if (!DB_Del("WT", pE->ID)) LOG_MSSG("Write_WT_Data. График %i без данных остался в БД", pE->ID);
  if (m_iSel >= 0) m_List.DeleteItem(m_iSel);
  WT_SchedList.Del(pE);
  m_pE_WT = nullptr;
  m_pWT = nullptr;
  m_iSel = -1;
  SetDlgItemTextW(IDC_WT_NEW_CAPTION, kNewCaption);
  Enable(IDC_WT_BTTN_NEW, false);
}

// Reads and checks the whole form before touching the database, then works in three stages: the
// row (inserted, or renamed if its name changed), the schedule data as a blob, and the notice to
// Server. The blob needs the row's id, so the order cannot be changed.
void cDlg_WT_PG_Schedule::OnBnClickedButtonSave() {
  const std::u16string name = FieldText(this, IDC_WT_NAME);
  if (name.empty()) {
    UserError(u"Введите название рабочего графика");
    Focus(IDC_WT_NAME);
    return;
  }
  // A new schedule is composed in the eWT buffer. Clearing it matters because ReadWeek leaves some
  // parts untouched, such as the times of a day off and the dates when holidays are not used; they
  // would otherwise keep values from an earlier use.
  if (!m_pE_WT) {
    m_pWT = &eWT.DATA;
    std::memset(m_pWT, 0, sizeof *m_pWT);
  }
  if (!ReadWeek() || !ReadFlexStart()) return;
  BYTE bNew = 0;
  if (m_iSel == -1) {
    bNew = 1;
    DBG_ASSERT(m_pE_WT == nullptr);
    T_DB_TBL_FIELD vals[NUM_OF_FIELDS_WT] = {};
    vals[1].SetVal_32(CurrUserID);
    vals[2].SetVal_64(static_cast<std::uint64_t>(Time64()));
    vals[3].SetWTxt(name.c_str());
    // A positive result is the new id, 0 a failed insert and a negative one a name already in use.
    // The id in vals[0] is left empty for the insert and filled in afterwards, so that ReadRow_WT
    // gets a complete row.
    const std::int32_t id = DB_Insert("WT", arr_FieldNames_WT, NUM_OF_FIELDS_WT, vals);
    if (id == 0) {
      DbError();
      return;
    }
    if (id < 0) {
      UserError(u"График с таким названием уже есть в БД");
      return;
    }
    vals[0].SetVal_32(id);
    ReadRow_WT(vals, this);
    // ReadRow_WT is expected to have created the list element and made it current; this test
    // catches the case where it has not, before the pointer is used.
    if (!m_pE_WT || m_pE_WT->ID != id) {
      DbError();
      return;
    }
    SetDlgItemTextW(IDC_WT_NEW_CAPTION, u"");
    m_pWT = &m_pE_WT->DATA;
    m_List.EnsureVisible(m_iSel, FALSE);
    m_List.SetItemState(m_iSel, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  } else if (name != m_pE_WT->NAME) {
    static const T_DB_FIELD_NAME kNameCols[2] = {"ID", "NAME"};
    T_DB_TBL_FIELD vals[2] = {};
    vals[0].SetVal_32(m_pE_WT->ID);
    vals[1].SetWTxt(name.c_str());
    // The name in memory and in the list changes once the database has taken it. A failed rename
    // is reported, but the schedule data is still written below.
    if (DB_Update("WT", kNameCols, 2, vals, m_pE_WT->ID)) {
      std::memset(m_pE_WT->NAME, 0, sizeof m_pE_WT->NAME);
      wcsncpy16(m_pE_WT->NAME, WT_NAME_LEN, name);
      m_List.SetItemText(m_iSel, 0, m_pE_WT->NAME);
    } else {
      DbError();
    }
  }
  // On failure a new schedule is removed again, while an existing one keeps its row. In both cases
  // Server is not told.
  if (!DB_WritedBlob("WT", "DATA", m_pE_WT->ID, Write_WT_Data, m_pWT, 0)) {
    if (bNew) DropNewSchedule();
    DbError();
    return;
  }
  const int rc = WT_SendUpdate(static_cast<DWORD>(m_pE_WT->ID), m_pWT, bNew, 0);
  if (rc != 0) MsgBoxDataExch(TXT_SYS_ERR, rc, nullptr);
  Enable(IDC_WT_BTTN_NEW, true);
}

void cDlg_WT_PG_Schedule::OnBnClickedButtonDel() {
  // Both are tested because a new schedule refused in ReadWeek leaves m_pWT on the eWT buffer
  // while m_pE_WT is still null.
  if (!m_pWT || !m_pE_WT) return;
  if (MsgBoxDel(TXT_ATTENTION, u"Вы действительно хотите удалить расписание?",
                u"При этом расписание будет откреплено от соответствующего подразделения.") != 1)
    return;
  if (pPrgCurrent) pPrgCurrent->StopAnnimation();
  cProgressCntrl bar;
  if (bar.CreateCentered(this)) bar.StartAnnimation();
  struct Release {
    cProgressCntrl& b;
    ~Release() {
      b.StopAnnimation();
      if (b.IsWindow()) b.DestroyWindow();
    }
  } release{bar};
  T_ELEM_WT* pE = m_pE_WT;
  const DWORD id = static_cast<DWORD>(pE->ID);
  int sendRc = 0;
  // Departments using the schedule are detached before it is deleted. One whose detach fails is
  // skipped: neither Server nor the tree page is told of it.
  for (auto* pE_PG = static_cast<T_ELEM_PG*>(PG_Tree.GetFirst()); pE_PG;
       pE_PG = static_cast<T_ELEM_PG*>(static_cast<LIST_ELEM*>(pE_PG->pNE))) {
    if (pE_PG->Data.Id_WT != id || !PG_DetachWT(pE_PG)) continue;
    // Server judges the department's passes by its schedule: it hears of every detach, as
    // from the assignment page (after one failed exchange no more are tried).
    if (sendRc == 0) sendRc = WT_SendUpdate(0, nullptr, 0, pE_PG->Data.Id);
    if (pDlg_WT_PG_Schedule_Tree) pDlg_WT_PG_Schedule_Tree->DropScheduleItem(pE_PG);
  }
  // If this fails, the row, the element and the editor's pointers stay as they were. Otherwise the
  // row goes and the pointers are cleared before the element they refer to is deleted.
  if (DB_Del("WT", pE->ID)) {
    if (m_iSel >= 0) m_List.DeleteItem(m_iSel);
    m_iSel = -1;
    m_pE_WT = nullptr;
    m_pWT = nullptr;
    WT_SchedList.Del(pE);
    OnBnClickedButtonNew();
  }
  if (sendRc != 0) MsgBoxDataExch(TXT_SYS_ERR, sendRc, nullptr);
}
