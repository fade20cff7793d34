// The log export page offscreen: the archive's name, the period over listed creation times
// (days other than today; TZ is pinned, MSK-3), and real files of today packed into a ZIP
// whose entries, read back with libzip, are the folder "_Vestral_" with the day's logs; the
// private temporary folder is gone afterwards; the refusals (no file in the period, a wrong
// date, no log folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "platform/base/codepage.h"
#include "prj/gui/client/cdlg_admin_feedback.h"
#include "tests/prj/gui/client/admin_page_test.h"
#include "tests/prj/gui/client/zip_read.h"

namespace fs = std::filesystem;

using admintest::ZipEntries;
using admintest::ZipRead;

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

// The file time of a local time (MSK-3).
ULONGLONG Ft(int day, int month, int year, int h = 0, int m = 0, int s = 0) {
  std::tm lt{};
  lt.tm_mday = day;
  lt.tm_mon = month - 1;
  lt.tm_year = year - 1900;
  lt.tm_hour = h;
  lt.tm_min = m;
  lt.tm_sec = s;
  lt.tm_isdst = -1;
  return (static_cast<ULONGLONG>(std::mktime(&lt)) + 11644473600ULL) * 10000000ULL;
}
DirEntry Entry(const char* name, ULONGLONG created, bool folder = false) {
  DirEntry e;
  e.name = name;
  e.attributes = folder ? 0x10 : 0x80;
  e.creation.dwLowDateTime = static_cast<DWORD>(created);
  e.creation.dwHighDateTime = static_cast<DWORD>(created >> 32);
  e.lastWrite = FILETIME{};  // the choice is by creation only
  return e;
}

TEST(LogExport, ArchiveNames) {
  const struct {
    const char16_t *in, *out;
  } cases[] = {{u"logs", u"logs.zip"},       {u"logs.zip", u"logs.zip"}, {u"logs.ZIP", u"logs.zip"},
               {u"logs.txt", u"logs.zip"},   {u"logs.", u"logs.zip"},    {u"logs.gz", u"logs.gz.zip"},
               {u"a.b.log", u"a.b.zip"},     {u"zip", u"zip.zip"},       {u".zip", u".zip"}};
  for (const auto& c : cases) EXPECT_EQ(LogZipName(c.in), c.out) << Utf8FromUtf16(c.in);
}

// The period is [start 00:00, end 00:00 + 1 day) of local time, by creation time only;
// folders of the period are skipped and named.
TEST(LogExport, PeriodOverListedTimes) {
  const std::vector<DirEntry> listing = {
      Entry("before", Ft(28, 2, 2026, 23, 59, 59)), Entry("first", Ft(1, 3, 2026)),
      Entry("evening", Ft(1, 3, 2026, 23, 59, 59)), Entry("next", Ft(2, 3, 2026)),
      Entry("third", Ft(3, 3, 2026, 12)),           Entry("later", Ft(4, 3, 2026)),
      Entry("folder", Ft(1, 3, 2026, 10), true),
  };
  const struct {
    int d1, m1, y1, d2, m2, y2;
    std::vector<std::string> names;
    std::vector<std::string> skipped;
  } cases[] = {
      {1, 3, 2026, 0, 0, 0, {"first", "evening"}, {"folder"}},
      {2, 3, 2026, 3, 3, 2026, {"next", "third"}, {}},
      {28, 2, 2026, 4, 3, 2026, {"before", "first", "evening", "next", "third", "later"}, {"folder"}},
      {3, 3, 2026, 1, 3, 2026, {}, {}},  // the end before the start
      {29, 2, 2026, 0, 0, 0, {"first", "evening"}, {"folder"}},  // 29.2.2026 is 1 March
  };
  for (const auto& c : cases) {
    ULONGLONG from = 0, to = 0;
    LogExportPeriod(c.d1, c.m1, c.y1, c.d2, c.m2, c.y2, &from, &to);
    std::vector<std::string> skipped;
    EXPECT_EQ(LogFilesInPeriod(listing, from, to, &skipped), c.names) << c.d1 << "." << c.m1 << "-" << c.d2 << "." << c.m2;
    EXPECT_EQ(skipped, c.skipped) << c.d1 << "." << c.m1;
  }
  ULONGLONG from = 0, to = 0;
  LogExportPeriod(1, 3, 2026, 0, 0, 0, &from, &to);
  EXPECT_EQ(to - from, 86400ULL * 10000000ULL);
  EXPECT_EQ(from, (1772312400ULL + 11644473600ULL) * 10000000ULL);  // 01.03.2026 00:00 MSK
}

class FeedBack : public admintest::AdminPage {
 protected:
  void SetUp() override {
    AdminPage::SetUp();
    if (HasFatalFailure()) return;
    tmpRoot_ = work_ + "tmp";
    fs::create_directories(tmpRoot_);
    if (const char* t = std::getenv("TMPDIR")) oldTmp_ = t;
    ::setenv("TMPDIR", tmpRoot_.c_str(), 1);
  }
  void TearDown() override {
    if (oldTmp_.empty()) ::unsetenv("TMPDIR");
    else ::setenv("TMPDIR", oldTmp_.c_str(), 1);
    AdminPage::TearDown();
  }
  cDlg_Admin_FeedBack& P() { return Dlg_Admin_FeedBack; }
  void OpenPage() { Open(P(), IDD_DLG_ADMIN_FEEDBACK); }
  bool TempEmpty() { return fs::is_empty(tmpRoot_); }
  std::vector<std::u16string> Texts(std::size_t from) {
    std::vector<std::u16string> t;
    for (std::size_t i = from; i < boxes_.Records().size(); ++i) t.push_back(boxes_.Records()[i].text);
    return t;
  }

  std::string tmpRoot_, oldTmp_;
  ui_test::MessageBoxRecorder boxes_{toolkit_test::ReadInfo};
};

TEST_F(FeedBack, ControlTable) {
  OpenPage();
  const std::time_t now = std::time(nullptr);
  std::tm lt{};
  localtime_r(&now, &lt);
  const std::u16string today = Utf16FromUtf8(std::to_string(lt.tm_mday) + "." + std::to_string(lt.tm_mon + 1));
  admintest::ExpectControls(P().m_hWnd, admintest::kFeedBackCtrls);
  admintest::ExpectLabels(P().m_hWnd, admintest::kFeedBackLabels);
  EXPECT_EQ(P().GetDlgItem(IDC_FEEDBACK_FROM)->GetWindowTextW(), today);
}

// Real files of today, the still open log among them: the archive holds "_Vestral_/" with
// each of them (a folder of the log folder is left out), byte for byte; the name typed with
// ".ZIP" gets ".zip"; the temporary folder is gone.
TEST_F(FeedBack, TodaysLogsIntoTheArchive) {
  WriteAll(work_ + "Log/Appl 01.03.2026 10-00-00.log", "appl log\r\n");
  WriteAll(work_ + "Log/Server 01.03.2026 09-59-58.log", "server log\r\n");
  WriteAll(work_ + "Log/notes.txt", "other file of the day\r\n");
  fs::create_directories(work_ + "Log/old");
  std::FILE* open = std::fopen((work_ + "Log/Appl open.log").c_str(), "wb");  // written to while copied
  ASSERT_NE(open, nullptr);
  std::fputs("still open\r\n", open);
  std::fflush(open);
  OpenPage();
  ChooseFile(work_ + "day.ZIP");
  ui_test::Click(P().m_BttnSave.m_hWnd);
  std::fclose(open);
  EXPECT_EQ(g_Rqst.title, u"Введите имя файла для сохранения логов");
  EXPECT_FALSE(g_Rqst.open);
  EXPECT_TRUE(boxes_.Records().empty()) << Utf8FromUtf16(boxes_.Records().empty() ? u"" : boxes_.Records()[0].text);
  const std::string zip = work_ + "day.zip";
  EXPECT_EQ(ZipEntries(zip), (std::vector<std::string>{"_Vestral_/", "_Vestral_/Appl 01.03.2026 10-00-00.log",
                                                        "_Vestral_/Appl open.log",
                                                        "_Vestral_/Server 01.03.2026 09-59-58.log",
                                                        "_Vestral_/notes.txt"}));
  EXPECT_EQ(ZipRead(zip, "_Vestral_/Server 01.03.2026 09-59-58.log"), "server log\r\n");
  EXPECT_EQ(ZipRead(zip, "_Vestral_/Appl open.log"), "still open\r\n");
  EXPECT_FALSE(fs::exists(work_ + "day.ZIP"));
  EXPECT_TRUE(TempEmpty());

  // An existing archive is replaced.
  fs::remove(work_ + "Log/notes.txt");
  ASSERT_TRUE(P().ExportTo(Utf16FromUtf8(zip)));
  EXPECT_EQ(ZipEntries(zip).size(), 4u);
}

// The refusals: no file in the period, a wrong date, no log folder; nothing is written and
// the temporary folder does not stay.
TEST_F(FeedBack, RefusedExports) {
  WriteAll(work_ + "Log/Appl today.log", "x");
  OpenPage();
  const std::string zip = work_ + "r.zip";
  const struct {
    const char16_t *from, *to;
    const char16_t* box;
  } cases[] = {
      {u"1.1.2001", u"", u"Файлы за указанный период не найдены."},
      {u"1.1.2001", u"31.12.2001", u"Файлы за указанный период не найдены."},
      {u"1-1", u"", u"Неправильно введена дата."},
      {u"1.1", u"x", u"Неправильно введена дата."},
      // Numbers that name no day of the calendar.
      {u"99.99", u"", u"Неправильно введена дата."},
      {u"0.1.2026", u"", u"Неправильно введена дата."},
      {u"29.2.2025", u"", u"Неправильно введена дата."},
      {u"31.4.2026", u"", u"Неправильно введена дата."},
      {u"1.1.2001", u"32.1.2001", u"Неправильно введена дата."},
      {u"1.1.2001", u"1.13.2001", u"Неправильно введена дата."},
      {u"29.2.2000", u"", u"Файлы за указанный период не найдены."},
  };
  for (const auto& c : cases) {
    P().m_EditFrom.SetWindowText(c.from);
    P().m_EditTo.SetWindowText(c.to);
    const std::size_t before = boxes_.Records().size();
    EXPECT_FALSE(P().ExportTo(Utf16FromUtf8(zip)));
    EXPECT_EQ(Texts(before), std::vector<std::u16string>{c.box}) << Utf8FromUtf16(c.from);
    EXPECT_FALSE(fs::exists(zip));
    EXPECT_TRUE(TempEmpty());
  }
  // An end before the start: an empty period.
  const std::time_t now = std::time(nullptr);
  std::tm lt{};
  localtime_r(&now, &lt);
  P().m_EditFrom.SetWindowText(Utf16FromUtf8(std::to_string(lt.tm_mday) + "." + std::to_string(lt.tm_mon + 1)).c_str());
  P().m_EditTo.SetWindowText(u"1.1.2001");
  std::size_t before = boxes_.Records().size();
  EXPECT_FALSE(P().ExportTo(Utf16FromUtf8(zip)));
  EXPECT_EQ(Texts(before), std::vector<std::u16string>{u"Файлы за указанный период не найдены."});
  // Cancelled file dialog: nothing at all.
  ChooseFile("");
  before = boxes_.Records().size();
  ui_test::Click(P().m_BttnSave.m_hWnd);
  EXPECT_EQ(Texts(before), std::vector<std::u16string>{});
  // No log folder.
  P().m_EditTo.SetWindowText(u"");
  fs::remove_all(work_ + "Log");
  before = boxes_.Records().size();
  EXPECT_FALSE(P().ExportTo(Utf16FromUtf8(zip)));
  EXPECT_EQ(Texts(before), std::vector<std::u16string>{u"Логи не найдены"});
  EXPECT_FALSE(fs::exists(zip));
}

}  // namespace
