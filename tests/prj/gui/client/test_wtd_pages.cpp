// The deviations section offscreen against the real engine: the pane's scope and period, the
// list page's rows, summary and export, and the calendar of March 2024: rows in tree order,
// columns, cell colours sampled from the drawn grid (type colour, the tint of a timed day,
// code text by luma, the triangle of a day with two deviations), the weekend header and the
// closed-month hatch, a drag selection that keeps its row, the legend, the hover text and
// the calendar export, byte for byte.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fb_test_engine.h"
#include "tests/prj/gui/client/client_db_test.h"
#include "platform/base/codepage.h"
#include "prj/data/upload/pg_data.h"
#include "prj/funct/u_db.h"
#include "prj/gui/client/cdlg_wtd_calendar.h"
#include "prj/gui/client/cdlg_wtd_edit.h"
#include "prj/gui/client/cdlg_wtd_hist.h"
#include "prj/gui/client/cdlg_wtd_list.h"
#include "prj/gui/client/cdlg_wtd_pg_p.h"
#include "prj/gui/cntrls/layout.h"
#include "schema/wt/wt_curr_user.h"
#include "schema/wt/wt_dates.h"
#include "schema/wt/wt_settings_store.h"
#include "schema/wt/wtd_day.h"
#include "schema/wt/wtd_store.h"
#include "schema/wt/wtd_type_store.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"
#include "tests/support/ui/window_tree.h"

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class WtdPages : public cltest::DbTest {
 protected:
  void SetUp() override {
    cltest::DbTest::SetUp();
    if (HasFatalFailure()) return;
    for (const char* sql : {"INSERT INTO PG (ID, ID_PARENT, NAME, TYPE, CNT_PZ) VALUES (10, 0, 'Dept; A', 0, 0)",
                            "INSERT INTO PG (ID, ID_PARENT, NAME, TYPE, CNT_PZ) VALUES (11, 10, 'Store', 0, 0)",
                            "INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC, ACTIVE) "
                            "VALUES (1, 10, 'Orlova', 'Anna', 'Petrovna', 1)",
                            "INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, ACTIVE) VALUES (2, 11, 'Belov', 'Ivan', 1)",
                            "INSERT INTO STAFF (ID, ID_GROUP, SURNAME, ACTIVE) VALUES (3, 10, 'Zorina', 1)"})
      ASSERT_TRUE(DB_Exe(sql)) << sql;
    ASSERT_TRUE(WTD_Types_Load());
    // Orlova: whole days 4-6, a timed 12th, two whole-day deviations on the 20th; Belov the
    // 1st and 2nd with a note.
    Add(1, 4, 6, 0, 0, u"");
    Add(1, 12, 12, 1, WTD_PackTime(9, 0, 11, 0), u"");
    Add(1, 20, 20, 0, 0, u"");
    Add(1, 20, 20, 3, 0, u"");
    Add(2, 1, 2, 0, 0, u"note \"q\"; ✓");
    std::memset(CurrUser.Access, 0, sizeof CurrUser.Access);
    CurrUser.Access[ACCESS_ADMIN] = 1;
    ASSERT_TRUE(parent.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 1280, 720}, nullptr, 0));
    ASSERT_TRUE(Dlg_WTD_PG_P.Create(3, 0, 0, 1280, 720, IDD_DLG_WTD_PG_P, &parent));
    Dlg_WTD_PG_P.ShowWindow(SW_SHOWNORMAL);
    // Everyone, March 2024.
    ::CheckDlgButton(Dlg_WTD_PG_P.m_hWnd, IDC_WTDP_SCOPE_PERSONS, BST_UNCHECKED);
    ::CheckDlgButton(Dlg_WTD_PG_P.m_hWnd, IDC_WTDP_SCOPE_ALL, BST_CHECKED);
    Dlg_WTD_PG_P.SetDlgItemTextW(IDC_WTDP_FROM, u"1.3.2024");
    Dlg_WTD_PG_P.SetDlgItemTextW(IDC_WTDP_TO, u"31.3.2024");
    ASSERT_TRUE(Dlg_WTD_PG_P.ReadPeriod(false));
    Dlg_WTD_PG_P.ShowList();
    ASSERT_TRUE(Dlg_WTD_List.IsWindow());
  }
  void TearDown() override {
    if (Dlg_WTD_PG_P.IsWindow()) Dlg_WTD_PG_P.DestroyWindow();
    if (Dlg_WTD_List.IsWindow()) Dlg_WTD_List.DestroyWindow();
    if (Dlg_WTD_Calendar.IsWindow()) Dlg_WTD_Calendar.DestroyWindow();
    Dlg_WTD_PG_P.Page = nullptr;
    Dlg_WTD_Calendar.MonthStart = 0;
    parent.DestroyWindow();
    std::memset(CurrUser.Access, 0, sizeof CurrUser.Access);
    DB_Disconnect();
  }
  static void Add(std::int32_t p, int d0, int d1, size_t type, DWORD t0, const std::u16string& note) {
    T_WTD_DOC d;
    d.ID_P = p;
    d.D0 = WT_MakeDate(d0, 3, 2024);
    d.D1 = WT_MakeDate(d1, 3, 2024);
    d.T0 = t0;
    d.ID_TYPE = WTD_GetTypes()[type].ID;
    d.NOTE = note;
    ASSERT_TRUE(WTD_Save(d));
  }
  static COLORREF Clr(size_t type) { return WTD_GetTypes()[type].CLR; }
  // The colour at a point of the grid's client area, as drawn.
  COLORREF GridPixel(const QImage& img, int x, int y) {
    POINT pt{x, y};
    ::ClientToScreen(Dlg_WTD_Calendar.m_Grid.m_hWnd, &pt);
    ::ScreenToClient(parent.m_hWnd, &pt);
    const QRgb c = img.pixel(pt.x, pt.y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
  }
  RECT Cell(int row, int day) {
    RECT r{};
    Dlg_WTD_Calendar.m_Grid.GetSubItemRect(row, day, LVIR_BOUNDS, &r);
    return r;
  }
  int RowOfPerson(std::int32_t id) {
    cDlg_WTD_Calendar& c = Dlg_WTD_Calendar;
    for (size_t i = 0; i < c.Rows.size(); ++i)
      if (c.Rows[i].Kind == 1 && c.Persons[static_cast<size_t>(c.Rows[i].PersonIdx)].ID_P == id)
        return static_cast<int>(i);
    return -1;
  }
  CWnd parent;
};

// The list: every deviation of March in the stores' order, the summary with the overlap of
// Orlova's two deviations on the 20th and the hours of the timed one; the export has 16
// fields a line, quotes the note with its quote and semicolon, and "?" for the check mark.
TEST_F(WtdPages, ListRowsSummaryAndExport) {
  cDlg_WTD_List& l = Dlg_WTD_List;
  ASSERT_EQ(l.Rows.size(), 5u);
  EXPECT_EQ(l.Rows[0].SURNAME, u"Belov");
  EXPECT_EQ(l.m_List.GetItemCount(), 5);
  EXPECT_EQ(l.m_List.GetItemText(0, 3), u"2 / –");
  EXPECT_EQ(l.m_List.GetItemText(2, 3), u"2:00 ч");
  EXPECT_EQ(l.GetDlgItem(IDC_WTDL_SUMMARY)->GetWindowTextW(),
            u"Записей: 5  ·  дней: 7, из них рабочих 0  ·  по часам: 2:00  ·  без учёта пересечений");
  const std::string path = (std::filesystem::temp_directory_path() / ("wtd_list_" + std::to_string(getpid()) + ".csv")).string();
  ASSERT_TRUE(l.WriteCsv(Utf16FromUtf8(path)));
  const std::string bytes = ReadFile(path);
  std::filesystem::remove(path);
  const std::u16string head =
      u"Сотрудник;Подразделение;Код;Вид отклонения;С;По;Часть дня;Дней;Рабочих;Часов;Документ;Дата документа;"
      u"Комментарий;Внёс;Когда внесено;Состояние\r\n";
  const T_WTD_TYPE& t0 = WTD_GetTypes()[0];
  const std::u16string belov = u"Belov Ivan;Store;" + t0.CODE + u";" + t0.NAME +
                               u";01.03.2024;02.03.2024;;2;;;;;\"note \"\"q\"\"; ✓\";;" + WT_HistWhen(l.Rows[0].CREATED_T) +
                               u";\r\n";
  const std::string expected = Cp1251FromUtf16(head + belov);
  ASSERT_GE(bytes.size(), expected.size());
  EXPECT_EQ(bytes.substr(0, expected.size()), expected);
  EXPECT_NE(bytes.find("\"note \"\"q\"\"; ?\""), std::string::npos);
  size_t lines = 0, seps = 0;
  for (char c : bytes) lines += c == '\n', seps += c == ';';
  EXPECT_EQ(lines, 6u);
  EXPECT_EQ(seps, 6u * 15u + 1u + 4u) << "15 separators a line, the note's and those of Orlova's department";
  // The export's name rules.
  const struct {
    const char16_t* in;
    const char16_t* out;
  } names[] = {{u"a", u"a.csv"},         {u"a.txt", u"a.csv"},     {u"a.", u"a.csv"},  {u"a.CsV", u"a.CsV"},
               {u"b.xlsx", u"b.xlsx.csv"}, {u".csv", u".csv"},     {u"c.d", u"c.d.csv"}};
  for (const auto& n : names) EXPECT_EQ(WTD_CsvName(n.in), n.out) << Utf8FromUtf16(n.in);
  // A file that cannot be made is told with its path.
  ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
  EXPECT_FALSE(l.WriteCsv(u"/nonexistent-dir/x.csv"));
  ASSERT_EQ(rec.Records().size(), 1u);
  EXPECT_EQ(rec.Records()[0].text, u"Не удалось создать файл.");
  EXPECT_EQ(rec.Records()[0].hint, u"/nonexistent-dir/x.csv");
}

// The calendar of March 2024: rows under the headings in tree order, 31 day columns of at
// least 22 pixels, the cells' colours as drawn, the weekend header and the closed hatch.
TEST_F(WtdPages, CalendarCellsAsDrawn) {
  ASSERT_TRUE(WT_EditMonths_Save(0));  // every month before this one closed
  Dlg_WTD_List.OnBnClickedCalendar();
  cDlg_WTD_Calendar& c = Dlg_WTD_Calendar;
  ASSERT_TRUE(c.IsWindow());
  EXPECT_FALSE(Dlg_WTD_PG_P.IsWindowVisible());
  EXPECT_EQ(c.GetDlgItem(IDC_CAL_MONTH)->GetWindowTextW(), u"Март 2024");
  EXPECT_EQ(c.DaysInMonth, 31);
  EXPECT_EQ(c.Cells.size(), c.Persons.size() * 31);
  ASSERT_EQ(c.Rows.size(), 5u);
  EXPECT_EQ(c.Rows[0].Kind, 0);
  EXPECT_EQ(c.m_Grid.GetItemText(1, 0), u"Orlova Anna P.");
  EXPECT_EQ(c.m_Grid.GetItemText(2, 0), u"Zorina");
  EXPECT_EQ(c.Rows[3].Kind, 0);
  EXPECT_EQ(c.m_Grid.GetItemText(4, 0), u"Belov Ivan");
  EXPECT_GE(c.m_Grid.GetColumnWidth(1), 22);
  EXPECT_TRUE(c.m_pHdr->HdrClosed);
  EXPECT_TRUE(c.m_pHdr->HdrDayOff[2] && c.m_pHdr->HdrDayOff[3] && !c.m_pHdr->HdrDayOff[4]) << "2 and 3 March: weekend";
  ui_test::Pump();
  const QImage img = ui_test::Grab(parent.m_hWnd);
  ui_test::SavePng(img, "wtd_calendar_march_2024");
  const int orlova = RowOfPerson(1);
  const auto centre = [&](int row, int day) {
    const RECT r = Cell(row, day);
    return GridPixel(img, (r.left + r.right) / 2, r.top + 4);
  };
  EXPECT_EQ(centre(orlova, 5), Clr(0)) << "a whole day on its type's colour";
  EXPECT_EQ(centre(orlova, 12), CalTintColor(Clr(1))) << "a timed day on the 35 % tint";
  EXPECT_EQ(centre(orlova, 7), RGB(255, 255, 255)) << "no schedule: no day off";
  const RECT r20 = Cell(orlova, 20);
  EXPECT_EQ(GridPixel(img, r20.right - 3, r20.top + 1), RGB(0, 0, 0)) << "two deviations: the triangle";
  EXPECT_NE(GridPixel(img, r20.left + 1, r20.bottom - 2), RGB(0, 0, 0));
  // Some pixel of the code text on day 5 is in the luma colour of the type.
  bool text = false;
  const RECT r5 = Cell(orlova, 5);
  for (int x = r5.left + 3; x < r5.right - 3 && !text; ++x)
    for (int y = r5.top + 4; y < r5.bottom - 4 && !text; ++y) text = GridPixel(img, x, y) == CalTextColor(Clr(0));
  EXPECT_TRUE(text);
  // The header: Saturday the 2nd darker (92 %) than Monday the 4th, both hatched.
  RECT h2{}, h4{};
  c.m_pHdr->GetItemRect(2, &h2);
  c.m_pHdr->GetItemRect(4, &h4);
  const auto hdrPixels = [&](const RECT& r) {
    std::map<COLORREF, int> n;
    for (int x = r.left + 1; x < r.right - 1; ++x) {
      POINT pt{x, r.bottom - 3};
      ::ClientToScreen(c.m_pHdr->m_hWnd, &pt);
      ::ScreenToClient(parent.m_hWnd, &pt);
      const QRgb q = img.pixel(pt.x, pt.y);
      ++n[RGB(qRed(q), qGreen(q), qBlue(q))];
    }
    return n;
  };
  const COLORREF hb = Layout.clr_List_hdr_bck;
  const COLORREF dark = RGB(GetRValue(hb) * 92 / 100, GetGValue(hb) * 92 / 100, GetBValue(hb) * 92 / 100);
  const auto sat = hdrPixels(h2), mon = hdrPixels(h4);
  EXPECT_GT(sat.count(dark) ? sat.at(dark) : 0, 0);
  EXPECT_GT(mon.count(hb) ? mon.at(hb) : 0, 0);
  EXPECT_GT(mon.count(Layout.clr_Report_Closed) ? mon.at(Layout.clr_Report_Closed) : 0, 0) << "the hatch";
  // The legend lists the three types used, the tip of a day without notes is empty.
  EXPECT_EQ(c.UsedTypes.size(), 3u);
  EXPECT_EQ(c.CellTipText(c.Rows[static_cast<size_t>(orlova)].PersonIdx, 5), u"");
  // Entering a deviation in the closed month is refused before the editor opens.
  ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
  c.NewDeviation(c.Rows[static_cast<size_t>(orlova)].PersonIdx, WT_MakeDate(7, 3, 2024), WT_MakeDate(7, 3, 2024));
  ASSERT_EQ(rec.Records().size(), 1u);
  EXPECT_EQ(rec.Records()[0].text, u"Месяц закрыт для правки.");
  EXPECT_EQ(ui_test::ModalsSeen(), 1) << "the message box only: no editor";
}

// A drag from day 12 back to day 3 selects 3-12 and never leaves its row; over the name
// column it runs to day 1. Without the deviation right a press only clears the selection.
TEST_F(WtdPages, DragSelectionKeepsItsRow) {
  Dlg_WTD_PG_P.ShowCalendar();
  cDlg_WTD_Calendar& c = Dlg_WTD_Calendar;
  const int zorina = RowOfPerson(3), belov = RowOfPerson(2);
  const HWND g = c.m_Grid.m_hWnd;
  const auto at = [](const RECT& r) { return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2); };
  ::SendMessage(g, WM_LBUTTONDOWN, MK_LBUTTON, at(Cell(zorina, 12)));
  EXPECT_EQ(c.m_Grid.SelRow, zorina);
  EXPECT_TRUE(c.m_Grid.Dragging);
  EXPECT_EQ(::GetCapture(), g);
  ::SendMessage(g, WM_MOUSEMOVE, MK_LBUTTON, at(Cell(belov, 3)));
  EXPECT_EQ(c.m_Grid.SelRow, zorina) << "the drag keeps its row";
  EXPECT_EQ(c.m_Grid.SelEnd, 3);
  RECT name{};
  c.m_Grid.GetSubItemRect(zorina, 0, LVIR_LABEL, &name);
  ::SendMessage(g, WM_MOUSEMOVE, MK_LBUTTON, at(name));
  EXPECT_EQ(c.m_Grid.SelEnd, 1);
  ::SendMessage(g, WM_MOUSEMOVE, MK_LBUTTON, at(Cell(zorina, 3)));
  ::SendMessage(g, WM_LBUTTONUP, 0, at(Cell(zorina, 3)));
  EXPECT_FALSE(c.m_Grid.Dragging);
  EXPECT_EQ(::GetCapture(), 0u);
  EXPECT_EQ(std::min(c.m_Grid.SelStart, c.m_Grid.SelEnd), 3);
  EXPECT_EQ(std::max(c.m_Grid.SelStart, c.m_Grid.SelEnd), 12);
  // The editor opened by Add proposes days 3-12 of Zorina.
  T_WTD_DOC proposed;
  ui_test::OnNextModal([&](CDialog* d) {
    proposed = static_cast<cDlg_WTD_Edit*>(d)->Doc;
    d->EndDialog(IDCANCEL);
  });
  c.OnBnClickedButtonAdd();
  EXPECT_EQ(proposed.ID_P, 3);
  EXPECT_EQ(proposed.D0, WT_MakeDate(3, 3, 2024));
  EXPECT_EQ(proposed.D1, WT_MakeDate(12, 3, 2024));
  // The capture taken away ends a drag.
  ::SendMessage(g, WM_LBUTTONDOWN, MK_LBUTTON, at(Cell(zorina, 5)));
  ::ReleaseCapture();
  EXPECT_FALSE(c.m_Grid.Dragging);
  CurrUser.Access[ACCESS_ADMIN] = 0;
  ::SendMessage(g, WM_LBUTTONDOWN, MK_LBUTTON, at(Cell(zorina, 5)));
  EXPECT_EQ(c.m_Grid.SelRow, -1);
  EXPECT_FALSE(c.m_Grid.Dragging);
}

// The calendar export: n + 3 fields, the department with its semicolon quoted, the day codes
// by the rules, the count of whole-deviation days; a month without person rows is refused.
TEST_F(WtdPages, CalendarExportBytes) {
  Dlg_WTD_PG_P.ShowCalendar();
  cDlg_WTD_Calendar& c = Dlg_WTD_Calendar;
  const std::string path = (std::filesystem::temp_directory_path() / ("wtd_cal_" + std::to_string(getpid()) + ".csv")).string();
  ASSERT_TRUE(c.WriteCsv(Utf16FromUtf8(path)));
  const std::string bytes = ReadFile(path);
  std::filesystem::remove(path);
  std::u16string e = u"Сотрудник;Подразделение;";
  for (int d = 1; d <= 31; ++d) e += WT_DateText(WT_MakeDate(d, 3, 2024)) + u";";
  e += u"Дней с отклонениями на весь день\r\n";
  const auto person = [&](const std::u16string& name, const std::u16string& dept, std::int32_t id, int whole) {
    std::vector<T_WTD_DOC> mine;
    for (const auto& [pid, v] : c.DevByPerson)
      if (static_cast<std::int32_t>(pid) == id) mine = v;
    std::u16string s = name + u";" + dept + u";";
    for (int d = 1; d <= 31; ++d) s += (mine.empty() ? u"" : WTD_DayCodes(mine, id, WT_MakeDate(d, 3, 2024))) + u";";
    return s + Utf16FromUtf8(std::to_string(whole)) + u"\r\n";
  };
  e += person(u"Orlova Anna Petrovna", u"\"Dept; A\"", 1, 4);
  e += person(u"Zorina", u"\"Dept; A\"", 3, 0);
  e += person(u"Belov Ivan", u"Store", 2, 2);
  EXPECT_EQ(bytes, Cp1251FromUtf16(e));
  EXPECT_NE(e.find(u";" + WTD_GetTypes()[0].CODE + u";" + WTD_GetTypes()[0].CODE + u";"), std::u16string::npos);
  // Only persons with deviations; then a selection without persons leaves nothing to export.
  ::CheckDlgButton(c.m_hWnd, IDC_CAL_ONLY_DEV, BST_CHECKED);
  c.OnBnClickedCheckOnlyDev();
  EXPECT_EQ(RowOfPerson(3), -1);
  ::CheckDlgButton(Dlg_WTD_PG_P.m_hWnd, IDC_WTDP_SCOPE_ALL, BST_UNCHECKED);
  ::CheckDlgButton(Dlg_WTD_PG_P.m_hWnd, IDC_WTDP_SCOPE_GROUPS, BST_CHECKED);
  c.LoadData();
  ASSERT_EQ(c.Rows.size(), 1u);
  EXPECT_EQ(c.Rows[0].Kind, 2);
  ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
  c.OnBnClickedButtonExport();
  ASSERT_EQ(rec.Records().size(), 1u);
  EXPECT_EQ(rec.Records()[0].text, u"В календаре нет сотрудников для выгрузки");
}

// The pane: the group scope takes the selected group and every group below it, none without
// a selection; persons scope takes the chosen persons, else all of the list; an inverted
// period is refused and leaves the stored one; an unchanged period reports no change.
TEST_F(WtdPages, PaneScopeAndPeriod) {
  cDlg_WTD_PG_P& p = Dlg_WTD_PG_P;
  int kind = -1;
  std::vector<DWORD> ids;
  ::CheckDlgButton(p.m_hWnd, IDC_WTDP_SCOPE_ALL, BST_UNCHECKED);
  ::CheckDlgButton(p.m_hWnd, IDC_WTDP_SCOPE_GROUPS, BST_CHECKED);
  p.GetScope(&kind, &ids);
  EXPECT_EQ(kind, WTD_SCOPE_GROUPS);
  EXPECT_TRUE(ids.empty());
  p.m_tree_PG.SelectItem(FindPG(10)->TreeItemData.hItem);
  ui_test::Pump(1);
  ASSERT_EQ(p.m_pPG, FindPG(10));
  p.GetScope(&kind, &ids);
  EXPECT_EQ(ids, (std::vector<DWORD>{10, 11}));
  EXPECT_EQ(Dlg_WTD_List.Rows.size(), 5u) << "the tree selection reloads the list";
  ::CheckDlgButton(p.m_hWnd, IDC_WTDP_SCOPE_GROUPS, BST_UNCHECKED);
  ::CheckDlgButton(p.m_hWnd, IDC_WTDP_SCOPE_PERSONS, BST_CHECKED);
  p.GetScope(&kind, &ids);
  EXPECT_EQ(kind, WTD_SCOPE_PERSONS);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<DWORD>{1, 3})) << "no person chosen: all of the list";
  p.m_lb_Persones.SendMessage(LB_SETSEL, TRUE, 0);
  p.GetScope(&kind, &ids);
  EXPECT_EQ(ids.size(), 1u);
  EXPECT_NE(p.GetSinglePerson(), nullptr);
  ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
  EXPECT_FALSE(p.ReadPeriod(true)) << "unchanged";
  p.SetDlgItemTextW(IDC_WTDP_FROM, u"1.2.2024");
  p.SetDlgItemTextW(IDC_WTDP_TO, u"31.1.2024");
  EXPECT_FALSE(p.ReadPeriod(true));
  ASSERT_EQ(rec.Records().size(), 1u);
  EXPECT_EQ(rec.Records()[0].text, u"Неправильно введён период.");
  EXPECT_EQ(p.PeriodFrom, WT_MakeDate(1, 3, 2024));
  p.SetDlgItemTextW(IDC_WTDP_FROM, u"31.1");
  p.SetDlgItemTextW(IDC_WTDP_TO, u"1.2.2024");
  p.SetDlgItemTextW(IDC_WTDP_FROM, u"31.1.2024");
  EXPECT_TRUE(p.ReadPeriod(true));
  EXPECT_EQ(p.PeriodTo, WT_MakeDate(1, 2, 2024));
  p.SetDlgItemTextW(IDC_WTDP_FROM, u"x");
  EXPECT_FALSE(p.ReadPeriod(true));
  EXPECT_EQ(rec.Records().back().text, u"Неправильно введена дата.");
}

// Every width the section may get, from a small screen to a wide one: no control of the list
// page or of the calendar's buttons' line leaves its page or covers another, and the list
// reaches down to the line under it.
TEST_F(WtdPages, PagesFitTheirWidth) {
  const auto laidOut = [](CWnd& page, const std::vector<int>& only) {
    const auto tree = ui_test::WindowTree(page.m_hWnd);
    RECT pr{};
    page.GetClientRect(&pr);
    std::vector<const ui_test::WindowInfo*> kids;
    for (const auto& w : tree)
      if (w.depth == 1 && w.visible && (only.empty() || std::count(only.begin(), only.end(), w.id)))
        kids.push_back(&w);
    for (size_t i = 0; i < kids.size(); ++i) {
      const RECT& a = kids[i]->rect;
      EXPECT_TRUE(a.left >= 0 && a.top >= 0 && a.right <= pr.right && a.bottom <= pr.bottom)
          << kids[i]->id << "\n" << ui_test::DumpWindowTree(tree);
      for (size_t j = i + 1; j < kids.size(); ++j) {
        const RECT& b = kids[j]->rect;
        EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
            << kids[i]->id << " and " << kids[j]->id << "\n" << ui_test::DumpWindowTree(tree);
      }
    }
    return tree;
  };
  for (int width : {1064, 1280, 1600, 2200}) {
    SCOPED_TRACE(width);
    Dlg_WTD_PG_P.DestroyWindow();
    Dlg_WTD_List.DestroyWindow();
    Dlg_WTD_PG_P.Page = nullptr;
    ASSERT_TRUE(Dlg_WTD_PG_P.Create(3, 0, 0, width, 720, IDD_DLG_WTD_PG_P, &parent));
    Dlg_WTD_PG_P.ShowWindow(SW_SHOWNORMAL);
    Dlg_WTD_PG_P.ShowList();
    ASSERT_TRUE(Dlg_WTD_List.IsWindow());
    const auto tree = laidOut(Dlg_WTD_List, {});
    RECT pr{};
    Dlg_WTD_List.GetClientRect(&pr);
    EXPECT_GT(ui_test::FindId(tree, IDC_WTDL_GRID)->rect.bottom, pr.bottom * 3 / 4) << ui_test::DumpWindowTree(tree);
    Dlg_WTD_PG_P.ShowCalendar();
    ASSERT_TRUE(Dlg_WTD_Calendar.IsWindow());
    laidOut(Dlg_WTD_Calendar, {IDC_CAL_LIST_PAGE, IDC_CAL_CALENDAR, IDC_CAL_PREV, IDC_CAL_MONTH, IDC_CAL_NEXT,
                               IDC_CAL_REFRESH, IDC_CAL_REFRESH_CAP, IDC_CAL_ADD, IDC_CAL_ADD_CAP, IDC_CAL_EXPORT,
                               IDC_CAL_LEGEND, IDC_CAL_ONLY_DEV, IDC_CAL_GRID});
    Dlg_WTD_Calendar.DestroyWindow();
  }
}

// The hover text's lines and the month arithmetic.
TEST(WtdCalendarText, WrapAndMonths) {
  const std::u16string w150(150, u'ж');
  EXPECT_EQ(CalWrapText(w150), w150.substr(0, 70) + u"\n" + w150.substr(70, 70) + u"\n" + w150.substr(140));
  EXPECT_EQ(CalWrapText(u"  \r\n\t "), u"");
  EXPECT_EQ(CalWrapText(u"a\tb\r\nc"), u"a b c");
  const std::u16string w69(69, u'x');
  EXPECT_EQ(CalWrapText(w69 + u" yy"), w69 + u"\nyy");
  EXPECT_EQ(CalAddMonths(WT_MakeDate(15, 1, 2024), -1), WT_MakeDate(1, 12, 2023));
  EXPECT_EQ(CalAddMonths(WT_MakeDate(31, 12, 2024), 1), WT_MakeDate(1, 1, 2025));
  EXPECT_EQ(CalTextColor(RGB(255, 230, 0)), RGB(40, 40, 40));
  EXPECT_EQ(CalTextColor(RGB(0, 0, 139)), RGB(255, 255, 255));
  EXPECT_EQ(CalTintColor(RGB(0, 100, 255)), RGB(165, 200, 255));
}

}  // namespace
