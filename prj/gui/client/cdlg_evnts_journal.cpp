// The events journal and its CSV export (see cdlg_evnts_journal.h).
#include "prj/gui/client/cdlg_evnts_journal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <string_view>
#include <utility>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/base/msprintf.h"
#include "prj/data/funct_dlg.h"
#include "prj/funct/dbg_assert.h"
#include "prj/funct/log.h"
#include "prj/gui/client/csv_write.h"
#include "prj/gui/client/cdlg_evnts_rt.h"
#include "prj/gui/client/evnt_rows.h"
#include "prj/gui/client/page_util.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/gui/cntrls/progresscntrl.h"
#include "prj/server/evnt_tables.h"

namespace {

constexpr DWORD kBttn = BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kText = SS_LEFT | WS_VISIBLE;
const DLGTEMPLATE_T kJournalDlg{
    IDD_DLG_EVNTS_JOURNAL, 0, 0, 480, 250, WS_POPUP | DS_SETFONT, 0, "Inter-Regular", 11, nullptr,
    {{"ComboBox", IDC_JOURNAL_SELECTOR, "", 4, 4, 110, 80, CBS_DROPDOWN | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL, 0},
     {"Static", 0, "SN", 122, 6, 12, 10, kText, 0},
     {"Edit", IDC_JOURNAL_SN, "", 136, 4, 60, 12, ES_NUMBER | ES_AUTOHSCROLL | WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0},
     {"Static", 0, "дата выборки: (d.m) ", 204, 6, 78, 10, kText, 0},
     {"Edit", IDC_JOURNAL_DAY, "", 284, 4, 50, 12, ES_AUTOHSCROLL | WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0},
     {"Button", IDC_JOURNAL_PREV, "<", 338, 4, 14, 12, kBttn, 0},
     {"Button", IDC_JOURNAL_NEXT, ">", 354, 4, 14, 12, kBttn, 0},
     {"Button", IDC_JOURNAL_SHOW, "Показать события", 374, 4, 80, 12, kBttn, 0},
     {"Button", IDC_JOURNAL_SAVE, "", 460, 2, 16, 16, BS_OWNERDRAW | WS_VISIBLE | WS_TABSTOP, 0},
     {"SysListView32", IDC_LIST_EVNTS, "", 0, 22, 480, 228,
      LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL,
      0}}};
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kJournalDlg); }
} kTemplates;

struct COLUMN {
  const WCHAR* title;
  int width;
};
const COLUMN kColumns[] = {{u"Время", 230}, {u"SN", 100}, {u"Точка доступа", 350}, {u"Карта", 100},
                           {u"Id", 100},    {u"Событие", 550}, {u"Подсистема", 400}};
// The widest texts of the number columns as the rows write them (ten digits and their blanks):
// such a column is at least as wide as these in the list's font, and the rows' numbers are not cut.
const WCHAR kWidestSN[] = u"0000000000 ";
const WCHAR kWidestCard[] = u" 0000000000 ";
const WCHAR kWidestId[] = u"0000000000   ";
constexpr int kCellMargins = 2 * 6 + 2;  // the list's cell margins on both sides, and a pixel on each
const WCHAR kFioTitle[] = u"ФИО";
constexpr int kFioWidth = 250;
const WCHAR kDoorState[3][16] = {u"не определено", u"дверь закрыта", u"дверь открыта"};
// The highest valid group per device type 1..6 (QX, QX, PLX, ZRG, MRVT1, MRVT2).
constexpr int kMaxGroup[7] = {0, 17, 17, 11, 8, 8, 7};

cDlg_Evnts_Journal* g_pJournal = nullptr;
bool g_bAssertedQxSysErr = false;  // the controller's system-error check logged this display

std::u16string U16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }
std::u16string Txt(const T_DB_TBL_FIELD& f) {
  if (f.Type != DB_TBL_FIELD_TYPE_TEXT) return {};
  std::u16string s = Utf16FromCp1251(f.Bytes.Txt);
  if (s.size() > 255) s.resize(255);
  return s;
}
bool Has(const T_DB_TBL_FIELD& f) { return f.Type != DB_TBL_FIELD_TYPE_UNDEFINED; }

T_DB_TBL_FIELD Num64(std::int64_t v) {
  T_DB_TBL_FIELD f{};
  f.SetVal_64(static_cast<std::uint64_t>(v));
  return f;
}

// The group and event texts of a row: the family's table within its bounds; with the PLX
// door sensor's state in place of the group text.
void GroupTexts(int type, DWORD group, DWORD evType, DWORD state, std::u16string* grp, std::u16string* ev,
                bool* hasEv) {
  *hasEv = false;
  if (type < 1 || type > 6 || group < 1 || group > static_cast<DWORD>(kMaxGroup[type])) return;
  const T_EVNT_GROUP* g = GetEvntGroup(static_cast<DWORD>(type), group);
  if (!g) return;
  *grp = g->Name;
  if (g->pTypes) {
    if (const T_EVNT_TYPE* t = GetEvntType(static_cast<DWORD>(type), group, evType)) {
      *ev = t->Txt;
      *hasEv = true;
    }
  }
  if (type == 3 && group == 8 && evType == 1 && state < 3) *grp = kDoorState[state];
}

bool IsCardReaderGroup(int type, DWORD group) {
  return ((type == 1 || type == 2) && group == 10) || (type == 3 && group == 6) || (type == 4 && group == 7) ||
         (type == 6 && group == 6) || (type == 5 && group == 8);
}

bool CsvRow(const std::u16string& time, const std::u16string& sn, const std::u16string& ap, const std::u16string& card,
            const std::u16string* name, const std::u16string& id, const std::u16string& ev, const std::u16string& grp) {
  FILE* f = JournalCsvFile;
  bool ok = CSV_WriteField(f, time.c_str(), u";") && CSV_WriteField(f, sn.c_str(), u";") &&
            CSV_WriteField(f, ap.c_str(), u";") && CSV_WriteField(f, card.c_str(), u";");
  if (ok && name) ok = CSV_WriteField(f, name->c_str(), u";");
  return ok && CSV_WriteField(f, id.c_str(), u";") && CSV_WriteField(f, ev.c_str(), u";") &&
         CSV_WriteField(f, grp.c_str(), u";\r\n");
}

void NoteWrite(bool ok) {
  if (!ok && g_pJournal) g_pJournal->m_bWriteFailed = true;
}

// A new row of the display with the time text and its colour; the list gets the rows in one
// batch when the fetch has ended (a row at a time, the list lays itself out for every row).
LVROW& AppendRow(std::vector<LVROW>& rows, int columns, std::u16string time, DWORD_PTR data) {
  LVROW& r = rows.emplace_back();
  r.texts.resize(static_cast<std::size_t>(columns));
  r.texts[0] = std::move(time);
  r.lParam = static_cast<LPARAM>(data);
  return r;
}

// The access point's names of a row's device: every DEV_INFO row of its (ID_DEV, SN), or one
// empty name when there is none, as a left join of DEV_INFO would give them.
template <class F>
void ForEachDevName(const T_DB_TBL_FIELD& idDev, const T_DB_TBL_FIELD& sn, F row) {
  static const std::u16string none;
  if (Has(idDev) && Has(sn)) {
    const auto range = JournalDevNames.equal_range({idDev.ToU32(), sn.ToU32()});
    if (range.first != range.second) {
      for (auto it = range.first; it != range.second; ++it) row(it->second);
      return;
    }
  }
  row(none);
}

void GetRowData_DevInfo(T_DB_TBL_FIELD* f, void*) {
  if (Has(f[0]) && Has(f[1])) JournalDevNames.emplace(std::make_pair(f[0].ToU32(), f[1].ToU32()), Txt(f[2]));
}

void HW_Row(T_DB_TBL_FIELD* f, const std::u16string& name) {
  const int type = static_cast<int>(f[13].ToU32());
  const std::int64_t t = Has(f[2]) ? static_cast<std::int64_t>(f[2].ToU32()) : -1;
  bool before2000 = false;
  std::u16string time = t >= 0 ? EvntTimeTxt(t, &before2000) : std::u16string();
  const DWORD idEvnt = f[0].ToU32(), sn = f[3].ToU32(), card = f[4].ToU32();
  const DWORD group = f[5].ToU32(), evType = f[6].ToU32(), state = f[7].ToU32();
  const bool hwState = f[9].ToU32() == 1, naPass = f[10].ToU32() == 1, fp = f[12].ToU32() != 0;
  if ((type == 1 || type == 2) && group == 11 && !g_bAssertedQxSysErr) {
    g_bAssertedQxSysErr = true;
    DbgAssertFailed(__FILE__, __LINE__, __func__, "iGROUP != 0x0B", DBG_MODE_LOG);
  }
  std::u16string grp, ev;
  bool hasEv = false;
  GroupTexts(type, group, evType, state, &grp, &ev, &hasEv);
  if (JournalCsvFile) {
    const std::u16string cardTxt = card == 0 ? u"" : fp ? U16(ms_format("o %05u", card)) : U16(std::to_string(card));
    NoteWrite(CsvRow(time, U16(std::to_string(sn)), name, cardTxt, nullptr, U16(std::to_string(idEvnt)), ev, grp));
    return;
  }
  if (!g_pJournal || t < 0) return;
  DWORD_PTR clr = 0;
  if (before2000) clr = Layout.clr_HW_Err1_bck;
  else {
    if (hwState) clr = Layout.clr_HW_Err_bck;
    if (naPass) clr = Layout.clr_NA_Pass_bck;
  }
  LVROW& r = AppendRow(g_pJournal->m_Rows, 7, std::move(time), clr);
  AppendDec(r.texts[4], idEvnt, 10);  // "%010u   "
  r.texts[4] += u"   ";
  AppendDec(r.texts[1], sn, 10);  // "%010u "
  r.texts[1] += u' ';
  r.texts[2] = name;
  if (card) {  // "o %05u " for a fingerprint's record, " %010u " for a card
    r.texts[3] = fp ? u"o " : u" ";
    AppendDec(r.texts[3], card, fp ? 5 : 10);
    r.texts[3] += u' ';
  }
  if (hasEv) r.texts[5] = std::move(ev);
  r.texts[6] = std::move(grp);
}

void GetRowData_HW(T_DB_TBL_FIELD* f, void*) {
  ForEachDevName(f[1], f[3], [f](const std::u16string& name) { HW_Row(f, name); });
}

void Pass_Row(T_DB_TBL_FIELD* f, const std::u16string& name) {
  const int type = Has(f[0]) ? static_cast<int>(f[0].ToU32()) : 0;
  const std::int64_t t = Has(f[1]) ? static_cast<std::int64_t>(f[1].ToU32()) : -1;
  std::u16string time = t >= 0 ? EvntTimeTxt(t) : std::u16string();
  const DWORD idEvnt = f[2].ToU32(), sn = f[3].ToU32(), card = f[4].ToU32();
  const DWORD group = f[5].ToU32(), evType = f[6].ToU32(), state = f[7].ToU32();
  const bool naPass = f[9].ToU32() == 1;
  DWORD pass = f[10].ToU32();
  if (pass > 5) pass -= 5;
  std::u16string grp, ev;
  bool hasEv = false;
  GroupTexts(type, group, evType, state, &grp, &ev, &hasEv);
  if (!grp.empty() && IsCardReaderGroup(type, group)) {
    ev = PassRqstTxt[pass < 3 ? pass : 0];
    hasEv = true;
  }
  const std::u16string* owner = card ? FindCardOwner(card, t >= 0 ? static_cast<std::uint64_t>(t) : 0) : nullptr;
  if (JournalCsvFile) {
    const std::u16string none;
    NoteWrite(CsvRow(time, U16(std::to_string(sn)), name, card ? U16(std::to_string(card)) : u"", owner ? owner : &none,
                     U16(std::to_string(idEvnt)), ev, grp));
    NoteWrite(std::fflush(JournalCsvFile) == 0);
    return;
  }
  if (!g_pJournal || t < 0) return;
  LVROW& r = AppendRow(g_pJournal->m_Rows, 8, std::move(time), naPass ? Layout.clr_NA_Pass_bck : 0);
  AppendDec(r.texts[1], sn, 10);  // "%010u "
  r.texts[1] += u' ';
  r.texts[2] = name;
  if (card) {
    AppendDec(r.texts[3], card, 10, u' ');  // "%10u "
    r.texts[3] += u' ';
    if (owner) r.texts[4] = *owner;
  }
  AppendDec(r.texts[5], idEvnt, 10);  // "%010u   "
  r.texts[5] += u"   ";
  if (hasEv) r.texts[6] = std::move(ev);
  r.texts[7] = std::move(grp);
}

void GetRowData_Pass(T_DB_TBL_FIELD* f, void*) {
  ForEachDevName(f[12], f[3], [f](const std::u16string& name) { Pass_Row(f, name); });
}

void GetRowData_Cards(T_DB_TBL_FIELD* f, void*) {
  _T_CARD_OWNER o;
  o.ID_CARD = f[0].ToU32();
  o.CREATED_T = Has(f[1]) ? f[1].Bytes.Val_64 : 0;
  o.DEL_T = Has(f[2]) ? f[2].Bytes.Val_64 : 0;
  o.Name = Txt(f[3]);
  if (o.Name.size() > 131) o.Name.resize(131);
  CardOwners.push_back(std::move(o));
}

// Right-click copies the number of a serial-number or card cell only.
void CanCopyCell(int, int col, int, bool* result) { *result = col == 1 || col == 3; }

std::string Conditions(JOURNAL_VIEW view) {
  std::string c = "WHERE (T >= ?) and (T < ?)";
  if (view == JOURNAL_STATE) c += " and (IS_PASS = 0) AND (IS_NA_PASS = 0)";
  else if (view == JOURNAL_PASS) c += " and (IS_PASS != 0) ";
  return c;
}

}  // namespace

std::vector<_T_CARD_OWNER> CardOwners;
std::multimap<std::pair<std::uint32_t, std::uint32_t>, std::u16string> JournalDevNames;
std::int64_t JournalDay = 0;
FILE* JournalCsvFile = nullptr;
cDlg_Evnts_Journal EvntsJournalPage;

std::string HW_EvntsSubSelect(int devType) { return ms_format("(SELECT * FROM HW_EVNTS WHERE D_TYPE = %i)", devType); }

JOURNAL_SQL JournalSelectHW(JOURNAL_VIEW view, std::int64_t from, std::int64_t to, std::int32_t sn) {
  JOURNAL_SQL q;
  const char* const cols = "t.ID_EVNT, t.ID_DEV, t.T, t.SN, t.ID_CARD, t.EVNT_GROUP, t.EVNT_TYPE, t.EVNT_STATE, t.I_OBJ, "
                           "t.IS_HW_STATE, t.IS_NA_PASS, t.IS_PASS, t.IS_FP, ";
  if (sn <= 0) {
    // One stream over the six types' index ranges and one sort, as the fetch of one type (a
    // union of the types' sub-selects passes each row through once more: on a full day it
    // cost more than the five statements it saved).
    q.Text = std::string("SELECT ") + cols + "t.D_TYPE FROM HW_EVNTS t " + Conditions(view) +
             " and (t.D_TYPE IN (1, 2, 3, 4, 5, 6)) ORDER BY t.D_TYPE, t.SN, t.T, t.ID_EVNT";
    q.Params = {Num64(from), Num64(to)};
    return q;
  }
  // A union's branches come in their order, each in the database's order, as the statements
  // of the types one after the other gave them.
  T_DB_TBL_FIELD snVal{};
  snVal.SetVal_32(sn);
  for (int type = 1; type <= 6; ++type) {
    if (type > 1) q.Text += " union all ";
    q.Text += ms_format("SELECT %s%i FROM %s t %s AND (t.SN = ?)", cols, type, HW_EvntsSubSelect(type).c_str(),
                        Conditions(view).c_str());
    q.Params.push_back(Num64(from));
    q.Params.push_back(Num64(to));
    q.Params.push_back(snVal);
  }
  return q;
}

JOURNAL_SQL JournalSelectPass(std::int64_t from, std::int64_t to) {
  JOURNAL_SQL q;
  q.Text = "SELECT D_TYPE, T, ID_EVNT, t.SN, CARD, EVNT_GROUP, EVNT_TYPE, EVNT_STATE, IS_HW_STATE, IS_NA_PASS, IS_PASS, "
           "CAST(NULL AS VARCHAR(1)) AS P, ID_DEV FROM ( ";
  for (int type = 1; type <= 6; ++type) {
    if (type > 1) q.Text += "union ";
    q.Text += ms_format("select %i as D_TYPE, T, ID_EVNT, ID_DEV, SN, id_card as CARD, EVNT_GROUP, EVNT_TYPE, "
                        "EVNT_STATE, IS_HW_STATE, IS_NA_PASS, IS_PASS FROM %s t %s ",
                        type, HW_EvntsSubSelect(type).c_str(), Conditions(JOURNAL_PASS).c_str());
    q.Params.push_back(Num64(from));
    q.Params.push_back(Num64(to));
  }
  q.Text += ") t ORDER BY D_TYPE, t.SN, T, ID_EVNT ASCENDING";
  return q;
}

bool LoadJournalDevNames() {
  JournalDevNames.clear();
  return DB_Select("SELECT ID_DEV, SN, NAME FROM DEV_INFO", 3, GetRowData_DevInfo, nullptr);
}

bool JournalFetchHW(JOURNAL_VIEW view, std::int64_t from, std::int64_t to, std::int32_t sn, DB_READ_ROW row,
                    void* user) {
  const bool named = LoadJournalDevNames();
  const JOURNAL_SQL q = JournalSelectHW(view, from, to, sn);
  return DB_Select(q.Text.c_str(), 14, row, user, q.Params.data(), static_cast<int>(q.Params.size())) && named;
}

bool LoadCardOwners() {
  CardOwners.clear();
  if (!DB_Select("SELECT c.ID_CARD, c.CREATED_T, c.DEL_T, s.SURNAME || ' ' || LEFT(s.NAME, 1) || '.' || "
                 "LEFT(s.PATRONYMIC, 1) || '.' FROM CARDS c JOIN STAFF s ON s.ID= c.ID_P",
                 4, GetRowData_Cards, nullptr))
    return false;
  std::stable_sort(CardOwners.begin(), CardOwners.end(), [](const _T_CARD_OWNER& a, const _T_CARD_OWNER& b) {
    return a.ID_CARD != b.ID_CARD ? a.ID_CARD < b.ID_CARD : a.CREATED_T < b.CREATED_T;
  });
  return true;
}

const std::u16string* FindCardOwner(DWORD card, std::uint64_t t) {
  auto it = std::lower_bound(CardOwners.begin(), CardOwners.end(), card,
                             [](const _T_CARD_OWNER& o, DWORD c) { return o.ID_CARD < c; });
  const std::u16string* found = nullptr;
  for (; it != CardOwners.end() && it->ID_CARD == card; ++it)
    if (it->CREATED_T <= t && (it->DEL_T == 0 || t <= it->DEL_T)) found = &it->Name;
  return found;
}

std::u16string JournalCsvName(std::u16string name) { return NameWithExt(std::move(name), u".csv"); }

BEGIN_MESSAGE_MAP(cDlg_Evnts_Journal, cDlg_Form)
ON_BN_CLICKED(IDC_JOURNAL_SHOW, OnBnClickedButtonShow)
ON_BN_CLICKED(IDC_JOURNAL_PREV, OnBnClickedButtonPrev)
ON_BN_CLICKED(IDC_JOURNAL_NEXT, OnBnClickedButtonNext)
ON_BN_CLICKED(IDC_JOURNAL_SAVE, OnBnClickedButtonSaveToFile)
END_MESSAGE_MAP()

cDlg_Evnts_Journal::cDlg_Evnts_Journal() : cDlg_Form(IDD_DLG_EVNTS_JOURNAL, nullptr) {}
cDlg_Evnts_Journal::~cDlg_Evnts_Journal() {
  if (g_pJournal == this) g_pJournal = nullptr;
}

void cDlg_Evnts_Journal::DoDataExchange(CDataExchange* pDX) {
  cDlg_Form::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_LIST_EVNTS, m_List);
  DDX_Control(pDX, IDC_JOURNAL_SELECTOR, m_Selector);
  DDX_Control(pDX, IDC_JOURNAL_SN, m_EditSN);
  DDX_Control(pDX, IDC_JOURNAL_DAY, m_EditDay);
  DDX_Control(pDX, IDC_JOURNAL_SHOW, m_BttnShow);
  DDX_Control(pDX, IDC_JOURNAL_PREV, m_BttnPrev);
  DDX_Control(pDX, IDC_JOURNAL_NEXT, m_BttnNext);
  DDX_Control(pDX, IDC_JOURNAL_SAVE, m_BttnSave);
}

BOOL cDlg_Evnts_Journal::OnInitDialog() {
  cDlg_Form::OnInitDialog();
  CalcSize(0, 0);
  g_pJournal = this;
  RECT cr, lr;
  GetClientRect(&cr);
  m_List.GetWindowRect(&lr);
  ScreenToClient(&lr);
  m_List.SetWindowPos(nullptr, 0, lr.top, cr.right, cr.bottom - lr.top, SWP_NOZORDER);
  m_BttnSave.m_clrBk = Layout.clr_Menu_bck;
  m_BttnSave.SetTipText(u"Сохранить список событий в файл");
  m_BttnSave.SetImgRes(IDB_JOURNAL_SAVE);
  ApplyTableTheme(m_List);
  m_List.m_bRowColors = TRUE;
  m_List.m_pCanCopy = CanCopyCell;
  m_List.m_pCellColors = nullptr;
  m_List.ModifyStyleEx(0, WS_EX_DLGMODALFRAME, 0);
  for (int c = 0; c < 7; ++c) m_List.InsertColumn(c, kColumns[c].title, LVCFMT_LEFT, kColumns[c].width);
  FitNumberColumns();
  KeepTopRowInPage();
  if (!m_pHeader) m_pHeader = std::make_unique<CHeaderCtrlEx>();
  m_pHeader->SubclassWindow(m_List.GetHeaderCtrl()->m_hWnd);
  SetHeaderOwnerDraw(m_pHeader.get());
  for (const WCHAR* item : {u"Все события", u"Состояние оборудования", u"Контроль прохода"}) m_Selector.AddString(item);
  m_Selector.SetCurSel(0);
  m_Selector.m_bKeys = false;  // a view is chosen, never typed
  m_EditSN.Init();
  m_EditDay.Init();
  JournalDay = SysClock().NowUtcMs() / 1000;
  const std::time_t now = static_cast<std::time_t>(JournalDay);
  std::tm lt{};
  localtime_r(&now, &lt);
  m_EditDay.SetWindowText(U16(ms_format("%i.%i", lt.tm_mday, lt.tm_mon + 1)).c_str());
  return TRUE;
}

// The width a column needs for that text in the list's font, at least its own.
int cDlg_Evnts_Journal::ColumnWidthFor(const WCHAR* widest, int least) {
  HDC dc = ::GetDC(m_List.m_hWnd);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(m_List.SendMessage(WM_GETFONT, 0, 0)));
  SIZE ext{};
  GetTextExtentPoint32W(dc, widest, static_cast<int>(std::u16string_view(widest).size()), &ext);
  SelectObject(dc, old);
  ::ReleaseDC(m_List.m_hWnd, dc);
  return std::max<int>(least, ext.cx + kCellMargins);
}

// The SN, card and id columns as wide as their ten-digit numbers (the table's 100 pixels are
// too narrow for them in this system's fonts); the card column is 3 and the id column 4 or,
// with the names' column in the pass view, 5.
void cDlg_Evnts_Journal::FitNumberColumns() {
  m_cxCardCol = ColumnWidthFor(kWidestCard, kColumns[3].width);
  m_List.SetColumnWidth(1, ColumnWidthFor(kWidestSN, kColumns[1].width));
  m_List.SetColumnWidth(3, m_cxCardCol);
  const bool pass = m_List.GetHeaderCtrl() && m_List.GetHeaderCtrl()->GetItemCount() == 8;
  m_List.SetColumnWidth(pass ? 5 : 4, ColumnWidthFor(kWidestId, kColumns[4].width));
}

// The top row's controls stand where the template puts them while the page holds them there.
// On a page narrower than the template (the page area of a 1280-pixel screen) the export
// button keeps to the page's right edge, and the controls left of it move left only as far as
// they must to stay clear of the one to their right, their sizes and tops kept.
void cDlg_Evnts_Journal::KeepTopRowInPage() {
  RECT cr;
  GetClientRect(&cr);
  constexpr int kMargin = 2, kGap = 4;
  int limit = cr.right - kMargin;
  for (int id : {IDC_JOURNAL_SAVE, IDC_JOURNAL_SHOW, IDC_JOURNAL_NEXT, IDC_JOURNAL_PREV, IDC_JOURNAL_DAY}) {
    CWnd* c = GetDlgItem(id);
    if (!c) continue;
    const RECT r = ChildRect(this, *c);
    if (r.right <= limit) return;
    const int x = std::max<int>(limit - (r.right - r.left), 0);
    c->SetWindowPos(nullptr, x, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    limit = x - kGap;
  }
}

void cDlg_Evnts_Journal::SetColumns(bool pass) {
  const int n = m_pHeader->GetItemCount();
  if (pass && n == 7) {
    m_List.InsertColumn(4, kFioTitle, LVCFMT_LEFT, kFioWidth);
    SetHeaderOwnerDraw(m_pHeader.get());
    FitNumberColumns();
  } else if (!pass && n == 8) {
    m_List.DeleteColumn(4);
    FitNumberColumns();
  }
}

void cDlg_Evnts_Journal::OnBnClickedButtonShow() {
  if (JournalDay == 0) return;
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
  if (!JournalCsvFile) m_List.DeleteAllItems();
  INT day = 0, month = 0, year = 0;
  if (!GetDlgItemDate(IDC_JOURNAL_DAY, &day, &month, &year, false)) return;
  std::int64_t from, to;
  if (day > 0) {
    JournalDay = LocalMidnight(day, month, year);
    from = JournalDay;
    to = LocalMidnightAfter(JournalDay, 1);
  } else {
    from = SysClock().NowUtcMs() / 1000;
    to = from + 86400;
  }
  char snTxt[16] = {};
  GetDlgItemTextA(IDC_JOURNAL_SN, snTxt, sizeof snTxt);
  const std::int32_t sn = static_cast<std::int32_t>(std::strtol(snTxt, nullptr, 10));
  const int sel = m_Selector.GetCurSel();
  const auto view = static_cast<JOURNAL_VIEW>(sel < 0 ? 0 : sel);
  g_pJournal = this;
  g_bAssertedQxSysErr = false;
  m_Rows.clear();
  bool ok;
  if (view != JOURNAL_PASS) {
    m_List.SetColumnWidth(3, m_cxCardCol);
    if (!JournalCsvFile) SetColumns(false);
    ok = JournalFetchHW(view, from, to, sn, GetRowData_HW, nullptr);
  } else {
    if (!JournalCsvFile) SetColumns(true);
    const JOURNAL_SQL q = JournalSelectPass(from, to);
    ok = LoadJournalDevNames();
    ok = LoadCardOwners() && ok &&
         DB_Select(q.Text.c_str(), 13, GetRowData_Pass, nullptr, q.Params.data(), static_cast<int>(q.Params.size()));
  }
  // The rows fetched in one batch (a statement that failed part way keeps those it gave).
  if (!JournalCsvFile) m_List.AppendRows(std::move(m_Rows));
  m_Rows = {};
  if (!ok) MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_DB_ERR, TXT_CALL_ADMIN);
}

void cDlg_Evnts_Journal::StepDay(int days) {
  if (JournalDay == 0) return;
  JournalDay = LocalMidnightAfter(JournalDay, days);
  const std::time_t t = static_cast<std::time_t>(JournalDay);
  std::tm lt{};
  localtime_r(&t, &lt);
  // With its year, so that a step across New Year shows the day it names.
  m_EditDay.SetWindowText(U16(ms_format("%i.%i.%i", lt.tm_mday, lt.tm_mon + 1, lt.tm_year + 1900)).c_str());
  OnBnClickedButtonShow();
}

void cDlg_Evnts_Journal::OnBnClickedButtonPrev() { StepDay(-1); }
void cDlg_Evnts_Journal::OnBnClickedButtonNext() { StepDay(1); }

void cDlg_Evnts_Journal::OnBnClickedButtonSaveToFile() {
  WCHAR path[FILE_NAME_DLG_PATH] = {};
  GetFileNameDlg(m_hWnd, u"Введите имя файла для записи отчета", u"csv files\0*.csv*;\0", 0, path, false, nullptr);
  if (!path[0]) return;
  ExportTo(JournalCsvName(path));
}

bool cDlg_Evnts_Journal::ExportTo(const std::u16string& path) {
  FILE* f = std::fopen(Utf8FromUtf16(path).c_str(), "wb");
  if (!f) {
    LOG_ERRNO("fopen");
    MsgBoxDataExch(TXT_SYS_ERR, DATA_EXCH_ERR_FS, nullptr);
    return false;
  }
  m_bWriteFailed = false;
  const bool pass = m_Selector.GetCurSel() == JOURNAL_PASS;
  const std::u16string head =
      std::u16string(u"Время;SN;Точка доступа;Карта;") + (pass ? u"ФИО;" : u"") + u"Id;Событие;Подсистема;\r\n";
  NoteWrite(CSV_WriteStr(f, head.c_str(), static_cast<int>(head.size())));
  JournalCsvFile = f;
  OnBnClickedButtonShow();
  JournalCsvFile = nullptr;
  const bool flushed = std::fflush(f) == 0 && !std::ferror(f);
  const bool closed = std::fclose(f) == 0;
  if (m_bWriteFailed || !flushed || !closed) {
    LOG_MSSG("Export. Ошибка записи файла %s", Utf8FromUtf16(path).c_str());
    MsgBoxDataExch(TXT_SYS_ERR, DATA_EXCH_ERR_FS, nullptr);
    return false;
  }
  return true;
}
