// The working-time schedule pages offscreen against the real engine and a scripted Server on
// 127.0.0.2: the editor's reading of the week (norms, breaks, refusals), its save and delete
// with the stored blob and Server's notification compared byte for byte with hand-built
// images, the assignment page's attach and detach rules, and the holidays page's round trip.
// TZ is pinned (Europe/Moscow): holiday dates are local midnights.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "fb_test_engine.h"
#include "tests/prj/gui/client/client_db_test.h"
#include "platform/base/codepage.h"
#include "prj/client/client.h"
#include "prj/data/pg_tree.h"
#include "prj/gui/client/cdlg_appl.h"
#include "prj/gui/client/cdlg_holidays.h"
#include "prj/gui/client/cdlg_wt_pg_schedule.h"
#include "prj/gui/client/cdlg_wt_pg_schedule_tree.h"
#include "prj/gui/client/wt_schedlist.h"
#include "schema/wt/wt_curr_user.h"
#include "tests/prj/gui/client/client_test.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"

using cltest::FakeServer;

namespace {

using cltest::Sql;
using cltest::Int;

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

using Bytes = std::vector<BYTE>;

// Local midnights (Europe/Moscow) of 07.01.2026 and 08.03.2026.
constexpr std::int64_t k07Jan2026 = 1767733200;
constexpr std::int64_t k08Mar2026 = 1772917200;

void Put32(Bytes& b, size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<BYTE>(v >> (8 * i));
}
void Put64(Bytes& b, size_t at, std::int64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<BYTE>(static_cast<std::uint64_t>(v) >> (8 * i));
}

// MSSG_UPDATE_PG_WT_DATA as Server gets it: header, ID_WT, ID_PG, bNew, the schedule.
Bytes WtMessage(std::uint32_t idWT, std::uint32_t idPG, BYTE bNew, const Bytes& sched) {
  Bytes m = {0x02, 0x01, 0x03, 0x03, 28, 0xFF, 0x0B, 0x01};
  m.resize(267, 0);
  Put32(m, 8, idWT);
  Put32(m, 12, idPG);
  m[16] = bNew;
  if (!sched.empty()) std::memcpy(&m[17], sched.data(), 250);
  return m;
}

// The offsets where two images differ, with both bytes ("" when equal).
std::string Diff(const Bytes& got, const Bytes& want) {
  std::string d;
  if (got.size() != want.size())
    d += "size " + std::to_string(got.size()) + " want " + std::to_string(want.size()) + "; ";
  for (size_t i = 0; i < std::min(got.size(), want.size()); ++i)
    if (got[i] != want[i])
      d += "@" + std::to_string(i) + ": " + std::to_string(got[i]) + " want " + std::to_string(want[i]) + "; ";
  return d;
}

bool ReadAll(isc_blob_handle* blob, void* user, std::int32_t) {
  auto* out = static_cast<Bytes*>(user);
  ISC_STATUS_ARRAY st{};
  char buf[1024];
  for (;;) {
    unsigned short len = 0;
    const ISC_STATUS rc = isc_get_segment(st, blob, &len, sizeof buf, buf);
    if (rc != 0 && st[1] == isc_segstr_eof) return true;
    if (rc != 0 && st[1] != isc_segment) return false;
    out->insert(out->end(), buf, buf + len);
  }
}

Bytes BlobOf(const char* tbl, std::int32_t id) {
  Bytes b;
  EXPECT_TRUE(DB_ReadBlob(tbl, "DATA", id, ReadAll, &b, 0));
  return b;
}

T_ELEM_PG* PG(DWORD id) {
  for (auto* p = static_cast<T_ELEM_PG*>(PG_Tree.GetFirst()); p;
       p = static_cast<T_ELEM_PG*>(static_cast<LIST_ELEM*>(p->pNE)))
    if (p->Data.Id == id) return p;
  return nullptr;
}

class WtPages : public cltest::WorkingTimeDb {
 protected:
  void SetUp() override {
    cltest::WorkingTimeDb::SetUp();
    if (HasFatalFailure()) return;
    std::memset(HolidaysList, 0, sizeof HolidaysList);
    OpenMain();
  }
  void TearDown() override {
    for (cDlg_Form* f : {static_cast<cDlg_Form*>(&Dlg_WT_PG_Schedule_Tree),
                         static_cast<cDlg_Form*>(&Dlg_WT_PG_Schedule), static_cast<cDlg_Form*>(&Dlg_Holidays)})
      if (f->IsWindow()) f->DestroyWindow();
    cltest::WorkingTimeDb::TearDown();
  }
  // The assignment page with the editor beside it, over what the database holds.
  void OpenPages() {
    ASSERT_TRUE(LoadPG());
    LoadList_WT();
    ASSERT_TRUE(Dlg_WT_PG_Schedule_Tree.Create(3, 0, 60, 1400, 860, IDD_DLG_WT_PG_SCHEDULE_TREE, &main_));
    Dlg_WT_PG_Schedule_Tree.ShowWindow(SW_SHOWNORMAL);
    ui_test::Pump();
    ASSERT_TRUE(Dlg_WT_PG_Schedule.IsWindow());
    ASSERT_EQ(pDlg_WT_PG_Schedule, &Dlg_WT_PG_Schedule);
  }
  cDlg_WT_PG_Schedule& Ed() { return Dlg_WT_PG_Schedule; }
  void Text(UINT id, const std::u16string& t) { Ed().SetDlgItemTextW(static_cast<int>(id), t.c_str()); }
  std::u16string TextOf(CWnd& dlg, UINT id) { return dlg.GetDlgItem(static_cast<int>(id))->GetWindowTextW(); }
  void Click(CWnd& dlg, UINT id) {
    ui_test::Click(dlg.GetDlgItem(static_cast<int>(id))->m_hWnd);
    ui_test::Pump(1);
  }
  bool Checked(UINT id) { return Ed().GetDlgItem(static_cast<int>(id))->SendMessage(BM_GETCHECK, 0, 0) == BST_CHECKED; }
  bool Enabled(CWnd& dlg, UINT id) { return dlg.GetDlgItem(static_cast<int>(id))->IsWindowEnabled() != FALSE; }
  void Week(const char16_t* s, const char16_t* e, const char16_t* b0, const char16_t* b1) {
    Text(WT_Week[0].Start, s);
    Text(WT_Week[0].End, e);
    Text(WT_Week[0].BrkStart, b0);
    Text(WT_Week[0].BrkEnd, b1);
  }
  std::vector<Bytes> Messages() {
    std::vector<Bytes> out;
    for (const cltest::GOT& g : srv_->Got())
      if (cltest::TypeOf(g.bytes) == 28) out.emplace_back(g.bytes.begin(), g.bytes.end());
    return out;
  }
  HTREEITEM Item(DWORD idPG) { return PG(idPG)->TreeItemData.hItem; }
  cExTree& Tree() { return Dlg_WT_PG_Schedule_Tree.m_tree; }

};

// The week as the editor reads it: the norm of each accepted day, or the message of a
// refused one. Monday's fields are copied to every day, so every day reads alike.
TEST_F(WtPages, ReadWeekNormsAndRefusals) {
  OpenPages();
  Ed().OnBnClickedButtonNew();
  const struct {
    const char16_t *s, *e, *b0, *b1;
    int norm;
    const char16_t* msg;
  } cases[] = {
      {u"09:00", u"18:00", u"13:00", u"14:00", 28800, nullptr},
      {u"09:00", u"18:00", u"", u"", 32400, nullptr},
      {u"09:00", u"09:00", u"", u"", 0, nullptr},
      {u"08:00", u"24:00", u"", u"", 57600, nullptr},
      {u"06:00", u"24:00", u"", u"", 64800, nullptr},
      {u"8", u"17", u"12", u"13", 28800, nullptr},  // hours alone are whole hours
      {u"09:00", u"18:00", u"13:00", u"", -1, u"Неправильные значения для начала и окончания перерыва"},
      {u"09:00", u"18:00", u"14:00", u"13:00", -1, u"Неправильные значения для начала и окончания перерыва"},
      {u"09:00", u"18:00", u"08:00", u"10:00", -1,
       u"Неправильные значения для начала и окончания рабочего дня и перерыва"},
      {u"18:00", u"09:00", u"", u"", -1, u"Неправильные значения для начала и окончания рабочего дня"},
      // 19 hours do not fit the 16-bit norm (at most 65535 s).
      {u"05:00", u"24:00", u"", u"", -1, u"Неправильные значения для начала и окончания рабочего дня"},
      {u"00:00", u"24:00", u"", u"", -1, u"Неправильные значения для начала и окончания рабочего дня"},
      {u"", u"18:00", u"", u"", -1, u"Не задано время"},
      {u"09:75", u"18:00", u"", u"", -1, u"Не задано время"},
  };
  for (const auto& c : cases) {
    ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
    Week(c.s, c.e, c.b0, c.b1);
    W_SCHHEDULE s{};
    Ed().m_pWT = &s;
    const bool ok = Ed().ReadWeek();
    Ed().m_pWT = nullptr;
    const std::u16string what = std::u16string(c.s) + u"-" + c.e + u" " + c.b0 + u"-" + c.b1;
    if (!c.msg) {
      ASSERT_TRUE(ok) << Utf8FromUtf16(what);
      EXPECT_TRUE(rec.Records().empty()) << Utf8FromUtf16(what);
      for (const W_SCHHEDULE_DAY& d : s.Day) EXPECT_EQ(d.Norm, c.norm) << Utf8FromUtf16(what);
      if (!*c.b0) {
        EXPECT_EQ(s.Day[3].BrkStartH, -1) << "no break: four bytes of -1";
      }
      if (c.s[1] == 0) {
        EXPECT_EQ(s.Day[0].StartM, 0) << "8 is 08:00";
      }
    } else {
      EXPECT_FALSE(ok) << Utf8FromUtf16(what);
      ASSERT_FALSE(rec.Records().empty()) << Utf8FromUtf16(what);
      EXPECT_EQ(rec.Records().back().text, c.msg) << Utf8FromUtf16(what);
      EXPECT_EQ(rec.Records().back().caption, TXT_USER_ERR);
    }
  }
}

// A malformed time names its field in the box's hint: the week table has 28 fields alike and
// one wrong text among them is otherwise hard to find.
TEST_F(WtPages, MalformedTimeNamesItsField) {
  OpenPages();
  Ed().OnBnClickedButtonNew();
  const struct {
    int day;
    UINT WT_WEEK_ROW::*field;
    const char16_t* hint;
  } cases[] = {
      {0, &WT_WEEK_ROW::Start, u"Проверьте поле «Понедельник, начало»."},
      {2, &WT_WEEK_ROW::End, u"Проверьте поле «Среда, окончание»."},
      {4, &WT_WEEK_ROW::BrkStart, u"Проверьте поле «Пятница, начало перерыва»."},
      {6, &WT_WEEK_ROW::BrkEnd, u"Проверьте поле «Воскресенье, окончание перерыва»."},
  };
  for (const auto& c : cases) {
    Week(u"09:00", u"18:00", u"13:00", u"14:00");
    Text(WT_Week[c.day].*c.field, u"1x:00");
    ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
    W_SCHHEDULE s{};
    Ed().m_pWT = &s;
    EXPECT_FALSE(Ed().ReadWeek());
    Ed().m_pWT = nullptr;
    ASSERT_FALSE(rec.Records().empty()) << Utf8FromUtf16(c.hint);
    EXPECT_EQ(rec.Records()[0].text, u"Неправильное значение");
    EXPECT_EQ(rec.Records()[0].hint, c.hint);
  }
  // The flexible schedule's latest start.
  Text(IDC_WT_FLEX_START, u"25:00");
  ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
  W_SCHHEDULE s{};
  Ed().m_pWT = &s;
  EXPECT_FALSE(Ed().ReadFlexStart());
  Ed().m_pWT = nullptr;
  ASSERT_EQ(rec.Records().size(), 1u);
  EXPECT_EQ(rec.Records()[0].text, u"Неправильное значение");
  EXPECT_EQ(rec.Records()[0].hint, u"Проверьте поле «Начало рабочего дня не позднее».");
}

// Typing into Monday's start fills every start; typing into Tuesday's changes only Tuesday.
TEST_F(WtPages, MondayFieldsFillTheWeek) {
  OpenPages();
  CWnd* mon = Ed().GetDlgItem(static_cast<int>(WT_Week[0].Start));
  mon->SetFocus();
  ui_test::Type(mon->m_hWnd, u"08:30");
  for (const WT_WEEK_ROW& r : WT_Week) EXPECT_EQ(TextOf(Ed(), r.Start), u"08:30");
  CWnd* tue = Ed().GetDlgItem(static_cast<int>(WT_Week[1].Start));
  tue->SetFocus();
  ui_test::Type(tue->m_hWnd, u"5");
  EXPECT_EQ(TextOf(Ed(), WT_Week[1].Start), u"08:305");
  EXPECT_EQ(TextOf(Ed(), WT_Week[2].Start), u"08:30");
  EXPECT_EQ(TextOf(Ed(), WT_Week[0].Start), u"08:30");
}

// A new schedule: the row, its 250-byte blob and Server's notice (new), each byte as built
// here by hand; saved again it goes as a changed schedule. Saturday and Sunday are days off
// with zero times; of the two offered holidays only the checked one is taken.
TEST_F(WtPages, NewScheduleStoredAndAnnounced) {
  HolidaysList[0] = k07Jan2026;
  HolidaysList[2] = k08Mar2026;
  OpenPages();
  ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
  Ed().OnBnClickedButtonNew();
  EXPECT_EQ(TextOf(Ed(), IDC_WT_NEW_CAPTION), u"Новый рабочий график");
  EXPECT_FALSE(Enabled(Ed(), IDC_WT_BTTN_NEW));
  EXPECT_EQ(Ed().m_Picker[0].GetWindowTextW(), u"07.01.2026") << "the holidays list is offered";
  EXPECT_FALSE(Enabled(Ed(), IDC_WT_HD_PICKER));
  EXPECT_FALSE(Checked(IDC_WT_HD_CHECK));
  Text(IDC_WT_NAME, u"Пятидневка");
  Week(u"09:00", u"18:00", u"13:00", u"14:00");
  Click(Ed(), WT_Week[5].DayOff);
  Click(Ed(), WT_Week[6].DayOff);
  EXPECT_FALSE(Enabled(Ed(), WT_Week[5].Start));
  Click(Ed(), IDC_WT_CHECK_LATE);
  Text(IDC_WT_LATE_MIN, u"10");
  Click(Ed(), IDC_WT_CHECK_HOLIDAYS);
  EXPECT_TRUE(Enabled(Ed(), IDC_WT_HD_CHECK));
  EXPECT_FALSE(Enabled(Ed(), IDC_WT_HD_PICKER)) << "a picker waits for its box";
  Click(Ed(), IDC_WT_HD_CHECK);
  EXPECT_TRUE(Enabled(Ed(), IDC_WT_HD_PICKER));
  Ed().OnBnClickedButtonSave();
  ASSERT_TRUE(rec.Records().empty()) << Utf8FromUtf16(rec.Records()[0].text);

  const std::int32_t id = Int("SELECT ID FROM WT");
  ASSERT_GT(id, 0);
  EXPECT_EQ(Int("SELECT CREATED_BY FROM WT"), 7);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM WT WHERE NAME='" + Cp1251FromUtf8("Пятидневка") + "'"), 1);
  Bytes want(250, 0);
  for (int d = 0; d < 5; ++d) {
    const BYTE day[12] = {9, 0, 18, 0, 13, 0, 14, 0, 0, 0, 0x80, 0x70};  // norm 28800
    std::memcpy(&want[12 * d], day, 12);
  }
  want[12 * 5 + 8] = want[12 * 6 + 8] = 1;
  Put64(want, 84, k07Jan2026);
  Put32(want, 238, 600);
  want[246] = 1;
  EXPECT_EQ(Diff(BlobOf("WT", id), want), "");
  std::vector<Bytes> got = Messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(Diff(got[0], WtMessage(static_cast<std::uint32_t>(id), 0, 1, want)), "");

  ASSERT_EQ(WT_SchedList.GetCnt(), 1u);
  EXPECT_EQ(Ed().m_List.GetItemCount(), 1);
  EXPECT_EQ(Ed().m_List.GetItemText(0, 0), u"Пятидневка");
  EXPECT_EQ(Ed().m_iSel, 0);
  EXPECT_EQ(Ed().m_pE_WT->ID, id);
  EXPECT_EQ(TextOf(Ed(), IDC_WT_NEW_CAPTION), u"");
  EXPECT_TRUE(Enabled(Ed(), IDC_WT_BTTN_NEW));

  Text(IDC_WT_LATE_MIN, u"5");
  Ed().OnBnClickedButtonSave();
  Put32(want, 238, 300);
  EXPECT_EQ(Diff(BlobOf("WT", id), want), "");
  got = Messages();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(Diff(got[1], WtMessage(static_cast<std::uint32_t>(id), 0, 0, want)), "") << "a changed schedule is not new";
}

// A stored schedule shown and saved again: a stored "no break" stays four bytes of -1, a day
// off keeps its stored times with norm 0, and with holidays off the stored dates stay.
TEST_F(WtPages, StoredScheduleKeepsWhatIsNotShown) {
  W_SCHHEDULE s{};
  for (W_SCHHEDULE_DAY& d : s.Day) d = {8, 0, 17, 0, -1, -1, -1, -1, 0, 32400};
  s.Day[5].DayOff = 1;
  s.Day[5].Norm = 0;
  s.Holidays[4] = k08Mar2026;
  BYTE img[W_SCHHEDULE_SIZE];
  W_SCHHEDULE_ToImage(s, img);
  Sql("INSERT INTO WT (ID, NAME) VALUES (5, 'Сменный')");
  ASSERT_TRUE(DB_WritedBlob("WT", "DATA", 5, Write_WT_Data, &s, 0));
  OpenPages();
  ASSERT_EQ(Ed().m_List.GetItemCount(), 1);
  Ed().EditSchedule(Ed().m_pE_WT ? Ed().m_pE_WT : static_cast<T_ELEM_WT*>(WT_SchedList.GetFirst()), 0);
  EXPECT_EQ(TextOf(Ed(), IDC_WT_NAME), u"Сменный");
  EXPECT_EQ(TextOf(Ed(), WT_Week[0].Start), u"08:00");
  EXPECT_EQ(TextOf(Ed(), WT_Week[0].BrkStart), u"");
  EXPECT_TRUE(Checked(WT_Week[5].DayOff));
  EXPECT_FALSE(Enabled(Ed(), WT_Week[5].Start));
  EXPECT_FALSE(Checked(IDC_WT_CHECK_HOLIDAYS));
  ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
  Ed().OnBnClickedButtonSave();
  ASSERT_TRUE(rec.Records().empty());
  // The day off keeps its times; its empty break, shown as 00:00 to 00:00 when the schedule
  // was shown, is not read back.
  Bytes want(img, img + W_SCHHEDULE_SIZE);
  std::memset(&want[12 * 5 + 4], 0, 4);
  EXPECT_EQ(Diff(BlobOf("WT", 5), want), "");
}

// A name already used: refused by the insert with its message, nothing stored. A stored
// schedule renamed to another's name: the database message, the blob still written.
TEST_F(WtPages, NameClashes) {
  Sql("INSERT INTO WT (ID, NAME) VALUES (5, 'Сменный')");
  OpenPages();
  Ed().OnBnClickedButtonNew();
  Text(IDC_WT_NAME, u"Сменный");
  Week(u"09:00", u"18:00", u"", u"");
  {
    ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
    Ed().OnBnClickedButtonSave();
    ASSERT_EQ(rec.Records().size(), 1u);
    EXPECT_EQ(rec.Records()[0].text, u"График с таким названием уже есть в БД");
  }
  EXPECT_EQ(Int("SELECT COUNT(*) FROM WT"), 1);
  EXPECT_EQ(Ed().m_iSel, -1);
  Text(IDC_WT_NAME, u"Второй");
  Ed().OnBnClickedButtonSave();
  const std::int32_t id = Ed().m_pE_WT->ID;
  Text(IDC_WT_NAME, u"Сменный");
  Text(WT_Week[0].End, u"17:00");
  {
    ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
    Ed().OnBnClickedButtonSave();
    ASSERT_FALSE(rec.Records().empty());
    EXPECT_EQ(rec.Records().back().text, TXT_DB_ERR);
    EXPECT_EQ(rec.Records().back().caption, TXT_SYS_ERR);
  }
  EXPECT_EQ(Ed().m_List.GetItemText(Ed().m_iSel, 0), u"Второй");
  const Bytes b = BlobOf("WT", id);
  ASSERT_EQ(b.size(), 250u);
  EXPECT_EQ(b[2], 17) << "the blob was written after the failed rename";
  EXPECT_EQ(Messages().size(), 2u);
}

// A new schedule whose blob cannot be stored is not kept: the row goes again, the list and
// the editor are back to composing, the database message is shown and Server hears nothing.
TEST_F(WtPages, NewScheduleWithFailedBlobIsDropped) {
  Sql("CREATE EXCEPTION E_NO_DATA 'no data'");
  Sql("CREATE TRIGGER WT_NO_DATA FOR WT BEFORE UPDATE AS BEGIN IF (NEW.DATA IS NOT NULL) THEN EXCEPTION E_NO_DATA; "
      "END");
  OpenPages();
  Ed().OnBnClickedButtonNew();
  Text(IDC_WT_NAME, u"Пятидневка");
  Week(u"09:00", u"18:00", u"", u"");
  ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
  Ed().OnBnClickedButtonSave();
  ASSERT_FALSE(rec.Records().empty());
  EXPECT_EQ(rec.Records().back().text, TXT_DB_ERR);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM WT"), 0);
  EXPECT_EQ(WT_SchedList.GetCnt(), 0u);
  EXPECT_EQ(Ed().m_List.GetItemCount(), 0);
  EXPECT_EQ(Ed().m_iSel, -1);
  EXPECT_EQ(Ed().m_pE_WT, nullptr);
  EXPECT_EQ(TextOf(Ed(), IDC_WT_NEW_CAPTION), u"Новый рабочий график");
  EXPECT_EQ(TextOf(Ed(), IDC_WT_NAME), u"Пятидневка") << "the typed schedule stays for another try";
  EXPECT_TRUE(Messages().empty());
}

// Deleting a schedule detaches it from each of its departments, in the database, the tree
// and at Server (one detach notice per department), then removes it.
TEST_F(WtPages, DeleteDetachesEveryDepartment) {
  Sql("INSERT INTO WT (ID, NAME) VALUES (5, 'Сменный')");
  Sql("INSERT INTO PG (ID, ID_PARENT, NAME, TYPE, ID_WT_SCHEDULE) VALUES (10, 0, 'Офис', 1, 5)");
  Sql("INSERT INTO PG (ID, ID_PARENT, NAME, TYPE, ID_WT_SCHEDULE) VALUES (11, 10, 'Склад', 1, 5)");
  Sql("INSERT INTO PG (ID, ID_PARENT, NAME, TYPE, ID_WT_SCHEDULE) VALUES (12, 0, 'Охрана', 1, 0)");
  OpenPages();
  ASSERT_EQ(Tree().GetItemText(Tree().GetChildItem(Item(10))), u"Сменный");
  ASSERT_EQ(Tree().GetItemText(Tree().GetChildItem(Item(11))), u"Сменный");
  Ed().EditSchedule(static_cast<T_ELEM_WT*>(WT_SchedList.GetFirst()), 0);
  ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
  Ed().OnBnClickedButtonDel();
  ASSERT_EQ(rec.Records().size(), 1u) << "only the question";
  EXPECT_EQ(rec.Records()[0].text, u"Вы действительно хотите удалить расписание?");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM WT"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PG WHERE ID_WT_SCHEDULE<>0"), 0);
  EXPECT_EQ(PG(10)->Data.Id_WT, 0u);
  EXPECT_EQ(PG(11)->Data.pE_WT, nullptr);
  EXPECT_EQ(Tree().GetItemText(Tree().GetChildItem(Item(10))), u"Склад") << "the name item went";
  EXPECT_EQ(Tree().GetChildItem(Item(11)), 0u);
  EXPECT_EQ(Messages(), (std::vector<Bytes>{WtMessage(0, 10, 0, {}), WtMessage(0, 11, 0, {})}));
  EXPECT_EQ(WT_SchedList.GetCnt(), 0u);
  EXPECT_EQ(Ed().m_List.GetItemCount(), 0);
  EXPECT_EQ(TextOf(Ed(), IDC_WT_NEW_CAPTION), u"Новый рабочий график");
}

// Attach and detach: the refusals, the tree's name item, the PG row and Server's notices.
TEST_F(WtPages, AttachAndDetachRules) {
  Sql("INSERT INTO WT (ID, NAME) VALUES (5, 'Сменный')");
  Sql("INSERT INTO PG (ID, ID_PARENT, NAME, TYPE, ID_WT_SCHEDULE) VALUES (10, 0, 'Офис', 1, 0)");
  Sql("INSERT INTO PG (ID, ID_PARENT, NAME, TYPE, ID_WT_SCHEDULE) VALUES (11, 0, 'Склад', 1, 5)");
  OpenPages();
  cDlg_WT_PG_Schedule_Tree& page = Dlg_WT_PG_Schedule_Tree;
  ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
  auto last = [&] { return rec.Records().empty() ? std::u16string() : rec.Records().back().text; };
  page.OnBnClickedButtonAttach();
  EXPECT_EQ(last(), u"Не выбрано подразделение / группа");
  page.OnBnClickedButtonDetach();
  EXPECT_EQ(last(), u"Не выбрано подразделение / группа");
  Tree().SelectItem(Item(11));
  page.OnBnClickedButtonAttach();
  EXPECT_EQ(last(), u"Для подразделения / группы уже назначено расписание.");
  EXPECT_EQ(rec.Records().back().hint, u"Для смены расписания сначала удалите текущее.");
  // The schedule-name item shows its schedule in the editor.
  Tree().SelectItem(Tree().GetChildItem(Item(11)));
  EXPECT_EQ(page.m_pPG, PG(11));
  ASSERT_NE(Ed().m_pE_WT, nullptr);
  EXPECT_EQ(Ed().m_pE_WT->ID, 5);
  EXPECT_EQ(TextOf(Ed(), IDC_WT_NAME), u"Сменный");
  EXPECT_EQ(Ed().m_List.GetNextItem(-1, LVNI_SELECTED), 0);
  const size_t boxes = rec.Records().size();
  page.OnBnClickedButtonAttach();
  EXPECT_EQ(rec.Records().size(), boxes + 1);
  EXPECT_EQ(last(), u"Для подразделения / группы уже назначено расписание.");
  Ed().OnBnClickedButtonNew();
  EXPECT_EQ(page.m_pPG, nullptr) << "composing forgets the department";
  EXPECT_EQ(Tree().GetSelectedItem(), 0u);
  Tree().SelectItem(Item(10));
  page.OnBnClickedButtonAttach();
  EXPECT_EQ(last(), u"Выберите расписание");
  EXPECT_TRUE(Messages().empty());

  Ed().EditSchedule(static_cast<T_ELEM_WT*>(WT_SchedList.GetFirst()), 0);
  Tree().SelectItem(Item(10));
  const size_t before = rec.Records().size();
  page.OnBnClickedButtonAttach();
  EXPECT_EQ(rec.Records().size(), before);
  EXPECT_EQ(Int("SELECT ID_WT_SCHEDULE FROM PG WHERE ID=10"), 5);
  EXPECT_EQ(PG(10)->Data.pE_WT, WT_SchedList.GetFirst());
  EXPECT_EQ(Tree().GetItemText(Tree().GetChildItem(Item(10))), u"Сменный");
  EXPECT_EQ(Messages(), std::vector<Bytes>{WtMessage(5, 10, 0, {})});

  // Detach with the department item, then with the name item of another.
  Tree().SelectItem(Item(10));
  page.OnBnClickedButtonDetach();
  EXPECT_EQ(rec.Records().size(), before);
  EXPECT_EQ(Int("SELECT ID_WT_SCHEDULE FROM PG WHERE ID=10"), 0);
  EXPECT_EQ(Tree().GetChildItem(Item(10)), 0u);
  page.OnBnClickedButtonDetach();
  EXPECT_EQ(last(), u"Для подразделение / группа не назначено расписание");
  Tree().SelectItem(Tree().GetChildItem(Item(11)));
  page.OnBnClickedButtonDetach();
  EXPECT_EQ(Int("SELECT ID_WT_SCHEDULE FROM PG WHERE ID=11"), 0);
  EXPECT_EQ(Tree().GetChildItem(Item(11)), 0u);
  EXPECT_EQ(Messages(),
            (std::vector<Bytes>{WtMessage(5, 10, 0, {}), WtMessage(0, 10, 0, {}), WtMessage(0, 11, 0, {})}));
}

// The holidays page: a date chosen, a slot left blank between two dates, a typed text (saved
// as empty); the 144-byte blob as built by hand; read back; shown again; offered to a new
// schedule. Without the HD row the save says so.
TEST_F(WtPages, HolidaysRoundTrip) {
  ASSERT_TRUE(Dlg_Holidays.Create(5, 0, 60, 1400, 860, IDD_DLG_HOLIDAYS, &main_));
  Dlg_Holidays.ShowWindow(SW_SHOWNORMAL);
  for (int i = 0; i < WT_HOLIDAYS; ++i) EXPECT_EQ(Dlg_Holidays.m_Picker[i].GetWindowTextW(), u" ");
  auto choose = [](CDateTimeCtrl& p, WORD day, WORD month) {
    SYSTEMTIME st{2026, month, 0, day, 0, 0, 0, 0};
    p.SetTime(&st);  // behind the blank; the user's step shows it
    p.SetFocus();
    ui_test::Key(p.m_hWnd, Qt::Key_Up);
  };
  choose(Dlg_Holidays.m_Picker[0], 6, 1);
  choose(Dlg_Holidays.m_Picker[2], 7, 3);
  EXPECT_EQ(Dlg_Holidays.m_Picker[0].GetWindowTextW(), u"07.01.2026");
  choose(Dlg_Holidays.m_Picker[3], 9, 5);
  ui_test::Key(Dlg_Holidays.m_Picker[3].m_hWnd, Qt::Key_F2);
  ui_test::Type(Dlg_Holidays.m_Picker[3].m_hWnd, u"праздник");
  Dlg_Holidays.m_BttnSave.SetFocus();  // leaving the picker ends the typed text
  EXPECT_EQ(Dlg_Holidays.m_Picker[3].GetWindowTextW(), u" ") << "a typed text empties the slot";
  {
    ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
    Click(Dlg_Holidays, IDC_BTTN_HD_SAVE);
    EXPECT_TRUE(rec.Records().empty());
  }
  Bytes want(144, 0);
  Put64(want, 0, k07Jan2026);
  Put64(want, 16, k08Mar2026);
  EXPECT_EQ(Diff(BlobOf("HD", 1), want), "");
  std::memset(HolidaysList, 0, sizeof HolidaysList);
  ASSERT_TRUE(ReadHD());
  EXPECT_EQ(HolidaysList[0], k07Jan2026);
  EXPECT_EQ(HolidaysList[1], 0);
  EXPECT_EQ(HolidaysList[2], k08Mar2026);
  Dlg_Holidays.DestroyWindow();
  ASSERT_TRUE(Dlg_Holidays.Create(5, 0, 60, 1400, 860, IDD_DLG_HOLIDAYS, &main_));
  EXPECT_EQ(Dlg_Holidays.m_Picker[2].GetWindowTextW(), u"08.03.2026");
  EXPECT_EQ(Dlg_Holidays.m_Picker[1].GetWindowTextW(), u" ");
  Dlg_Holidays.DestroyWindow();

  OpenPages();
  Ed().OnBnClickedButtonNew();
  EXPECT_EQ(Ed().m_Picker[2].GetWindowTextW(), u"08.03.2026");
  EXPECT_EQ(Ed().m_Picker[1].GetWindowTextW(), u" ");

  Sql("DELETE FROM HD");
  ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
  ASSERT_TRUE(Dlg_Holidays.Create(5, 0, 60, 1400, 860, IDD_DLG_HOLIDAYS, &main_));
  Dlg_Holidays.OnBnClickedButtonSave();
  ASSERT_EQ(rec.Records().size(), 1u);
  EXPECT_EQ(rec.Records()[0].text, TXT_DB_ERR);
}

}  // namespace
