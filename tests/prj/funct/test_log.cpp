// The diagnostics log: file names, rotation, merging, the exact bytes of each entry form,
// line ends, code page, threads and the state kept for the caller.
#include <atomic>
#include <cerrno>
#include <thread>

#include "log_test_support.h"
#include "platform/base/lasterror.h"
#include "platform/base/msprintf.h"

using namespace logtest;
using namespace std::string_literals;

namespace {

const std::string APPL_OPEN = "Appl.log 28.10.2026 15-40-50.log";
const std::string STAMP_OPEN = " 28.10.2026 15:40:50   ";

class LogTest : public LogFixture {};

// ---- names, header, rotation ----------------------------------------------------------

// A named open builds "<LogDir><name> <date time>.log" and starts the file with the header;
// entries follow with the stamp of their own time.
TEST_F(LogTest, NamedOpenWritesHeaderThenEntries) {
  LogOpen(u"Appl.log", true);
  At(2026, 10, 28, 15, 41, 2);
  LOG_MSSG("Start %i %s", 7, "ok");
  LogClose();

  ASSERT_EQ(Files(), std::vector<std::string>{APPL_OPEN});
  EXPECT_EQ(AfterHeader(Read(APPL_OPEN), "28.10.2026 15:40:50"),
            " 28.10.2026 15:41:02   Start 7 ok\r\n");
}

// Without the date the suffix is ".log"; a program that never names its log gets a file
// beside the program file, named after it less its extension (none on Linux, or ".exe").
TEST_F(LogTest, FileNamesOfEveryOpenKind) {
  struct Case {
    const char* program;
    bool named;
    bool withDate;
    const char* expected;
  } cases[] = {
      {"Install", false, true, "Install 28.10.2026 15-40-50.log"},
      {"UnInstall.exe", false, true, "UnInstall 28.10.2026 15-40-50.log"},
      {"UnInstall", false, false, "UnInstall.log"},
      {"Install", true, true, "Server.log 28.10.2026 15-40-50.log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    LogResetState();
    SetLogDir(dir_ + "/");
    OverrideModuleFilePath(dir_ + "/" + c.program);
    LogOpen(c.named ? u"Server.log" : nullptr, c.withDate);
    LogClose();
    std::vector<std::string> files = Files();
    EXPECT_NE(std::find(files.begin(), files.end(), c.expected), files.end());
    std::error_code ec;
    fs::remove(dir_ + "/" + c.expected, ec);
  }
}

// The first stamped entry after midnight starts a new file (suffix of that entry's time,
// header first); LOG_MARK makes no midnight check and stays in the old file.
TEST_F(LogTest, MidnightRotationStartsNewFileAtFirstCheckedEntry) {
  LogOpen(u"Appl.log", true);
  At(2026, 10, 28, 23, 59, 59);
  LOG_MSSG("last of the day");
  At(2026, 10, 29, 0, 0, 1);
  LOG_MARK("mark %i", 1);
  LOG_TXTW(u"wide");
  LOG_MSSG("first of the day");
  At(2026, 10, 29, 12, 0, 0);
  LOG_MSSG("noon");
  LogClose();

  const std::string next = "Appl.log 29.10.2026 00-00-01.log";
  ASSERT_EQ(Files(), (std::vector<std::string>{APPL_OPEN, next}));
  EXPECT_EQ(AfterHeader(Read(APPL_OPEN), "28.10.2026 15:40:50"),
            " 28.10.2026 23:59:59   last of the day\r\n"
            " 29.10.2026 00:00:01    _____ mark 1\r\n"
            "wide\r\n");
  EXPECT_EQ(AfterHeader(Read(next), "29.10.2026 00:00:01"),
            " 29.10.2026 00:00:01   first of the day\r\n"
            " 29.10.2026 12:00:00   noon\r\n");
}

// A program that logs before naming its log: the first checked entry opens the unnamed
// file (earlier unchecked entries are dropped); the named open copies that file's entries
// without its header and deletes it when it was read whole, keeps it when it was longer.
TEST_F(LogTest, NamedOpenMergesTheEarlierUnnamedLog) {
  struct Case {
    int entries;
    bool earlierKept;
  } cases[] = {{10, false}, {400, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries);
    LogResetState();
    fs::create_directories(dir_ + "/Log");
    SetLogDir(dir_ + "/Log/");
    LOG_MARK("dropped: no file yet");
    std::string entries;
    for (int i = 0; i < c.entries; ++i) {
      LOG_MSSG("early entry %03i of the unnamed log ........", i);
      entries += STAMP_OPEN + ms_format("early entry %03i of the unnamed log ........", i) + "\r\n";
    }
    std::string earlier = "Install 28.10.2026 15-40-50.log";
    std::string earlierText = Read(earlier);
    ASSERT_EQ(AfterHeader(earlierText, "28.10.2026 15:40:50"), entries);

    LogOpen(u"Appl.log", true);
    LOG_MSSG("after");
    LogClose();

    std::string merged = AfterHeader(Read("Log/" + APPL_OPEN), "28.10.2026 15:40:50");
    if (c.earlierKept) {
      ASSERT_GT(earlierText.size(), static_cast<std::size_t>(LOG_MERGE_SIZE));
      std::string head = earlierText.substr(0, LOG_MERGE_SIZE);
      head = head.substr(head.find('\n') + 1);
      EXPECT_EQ(merged, head + STAMP_OPEN + "after\r\n");
      EXPECT_TRUE(fs::exists(dir_ + "/" + earlier));
    } else {
      EXPECT_EQ(merged, entries + STAMP_OPEN + "after\r\n");
      EXPECT_FALSE(fs::exists(dir_ + "/" + earlier));
    }
    std::error_code ec;
    fs::remove(dir_ + "/" + earlier, ec);
    fs::remove_all(dir_ + "/Log", ec);
  }
}

// A later open with another name only rotates: the first name stays, with a new suffix.
TEST_F(LogTest, SecondNamedOpenOnlyRotates) {
  LogOpen(u"Appl.log", true);
  At(2026, 10, 28, 16, 0, 0);
  LogOpen(u"Other.log", true);
  LogClose();
  EXPECT_EQ(Files(), (std::vector<std::string>{APPL_OPEN, "Appl.log 28.10.2026 16-00-00.log"}));
}

// ---- entry forms ----------------------------------------------------------------------

// LOG_ERR: six lines, with the caller's last error even when its entry rotates the file,
// and errno and the last error left as the caller had them.
TEST_F(LogTest, LogErrHasSixLinesAndKeepsTheErrorAcrossRotation) {
  LogOpen(u"Appl.log", true);
  At(2026, 10, 29, 0, 0, 3);
  SetLastError(ERROR_ACCESS_DENIED);
  errno = ENOENT;
  int line = __LINE__ + 1;
  LOG_ERR("CreateFile %s", "Data");
  EXPECT_EQ(GetLastError(), DWORD{ERROR_ACCESS_DENIED});
  EXPECT_EQ(errno, ENOENT);
  LogClose();

  std::string text = AfterHeader(Read("Appl.log 29.10.2026 00-00-03.log"), "29.10.2026 00:00:03");
  std::string sys = SysErrText(ERROR_ACCESS_DENIED);
  ASSERT_FALSE(sys.empty());
  EXPECT_EQ(text, " 29.10.2026 00:00:03   CreateFile Data\r\n"
                  "test_log.cpp: " + std::to_string(line) + " TestBody \r\n"
                  " \r\n"
                  "\t Err. #5(0x00000005)  \r\n"
                  "\t " + sys + "\r\n");
}

TEST_F(LogTest, LogErrnoNamesErrnoAndItsText) {
  LogOpen(u"Appl.log", true);
  errno = ENOENT;
  int line = __LINE__ + 1;
  LOG_ERRNO("fopen");
  EXPECT_EQ(errno, ENOENT);
  LogClose();
  EXPECT_EQ(AfterHeader(Read(APPL_OPEN), "28.10.2026 15:40:50"),
            STAMP_OPEN + "fopen\r\n"
            "test_log.cpp: " + std::to_string(line) + " TestBody \r\n"
            " \r\n"
            "\t Err. #2(0x00000002)   \r\n"
            "\t" + ErrnoText(ENOENT) + "\r\n");
}

// The location line keeps only the base name of either separator.
TEST_F(LogTest, LocationLineCutsThePathAtEitherSeparator) {
  LogOpen(u"Appl.log", true);
  SetLastError(0);
  LogErr("C:\\src\\prj\\gui\\cdlg_form.cpp", 12, "CalcSize", "SetWindowPos");
  LogErr("/src/prj/funct/udp_socket.cpp", 300, "Init", "bind");
  LogClose();
  std::string text = Read(APPL_OPEN);
  EXPECT_NE(text.find("\r\ncdlg_form.cpp: 12 CalcSize \r\n \r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nudp_socket.cpp: 300 Init \r\n \r\n"), std::string::npos);
}

// Lone LFs become CR LF, CR LF pairs stay, a lone CR stays.
TEST_F(LogTest, LoneLineFeedsBecomeCrLf) {
  struct Case {
    const char* text;
    const char* written;
  } cases[] = {
      {"a\nb", "a\r\nb\r\n"},
      {"a\r\nb", "a\r\nb\r\n"},
      {"\n\n", "\r\n\r\n\r\n"},
      {"a\rb", "a\rb\r\n"},
      {"end\n", "end\r\n\r\n"},
  };
  LogOpen(u"Appl.log", true);
  std::string expected;
  for (const auto& c : cases) {
    LOG_MSSG("%s", c.text);
    expected += STAMP_OPEN + c.written;
  }
  LogClose();
  EXPECT_EQ(AfterHeader(Read(APPL_OPEN), "28.10.2026 15:40:50"), expected);
}

// The file holds Windows-1251: UTF-8 texts of the sources and wide texts are converted,
// 8-bit texts that are 1251 already are kept.
TEST_F(LogTest, TextsReachTheFileAsWindows1251) {
  LogOpen(u"Appl.log", true);
  LOG_MSSG("Ошибка: %s", "Сотрудник");
  std::string cp1251 = A("Группа №1");
  LOG_MSSG("Имя %s.", cp1251.c_str());
  LOG_TXTW(u"Путь: Ёж", "Err. Load Img: ");
  LOG_TXTW(u"中 € Ё");
  LogClose();
  EXPECT_EQ(AfterHeader(Read(APPL_OPEN), "28.10.2026 15:40:50"),
            STAMP_OPEN + A("Ошибка: Сотрудник") + "\r\n" +
            STAMP_OPEN + A("Имя Группа №1.") + "\r\n" +
            A("Err. Load Img: Путь: Ёж") + "\r\n" +
            "? \x88 \xA8\r\n");
}

// Texts beyond a buffer are cut, never written beyond it: a wide text converts to at most
// 259 bytes, an entry to at most the line buffer.
TEST_F(LogTest, OverlongTextsAreCut) {
  LogOpen(u"Appl.log", true);
  std::u16string wide(300, u'Ж');
  LOG_TXTW(wide.c_str());
  std::string huge(LOG_LINE_SIZE + 500, 'x');
  LOG_MSSG("%s", huge.c_str());
  LogClose();
  std::string text = AfterHeader(Read(APPL_OPEN), "28.10.2026 15:40:50");
  std::string first = text.substr(0, text.find("\r\n"));
  EXPECT_EQ(first, std::string(259, '\xC6'));
  std::string second = text.substr(first.size() + 2);
  EXPECT_LT(second.size(), static_cast<std::size_t>(LOG_LINE_SIZE));
  EXPECT_EQ(second.substr(second.size() - 3), "x\r\n");
  EXPECT_EQ(second.substr(0, STAMP_OPEN.size() + 3), STAMP_OPEN + "xxx");
}

// The hex dump: "Data len", then 88-byte rows; bytes up to 0x19 show as '`' in the
// character column, the rest as themselves; a short last row keeps blanks.
TEST_F(LogTest, HexDumpBytesAreExact) {
  unsigned char block[20];
  for (int i = 0; i < 16; ++i) block[i] = static_cast<unsigned char>(i);
  block[16] = 0x19;
  block[17] = 0x1A;
  block[18] = 'A';
  block[19] = 0xFF;
  LogOpen(u"Appl.log", true);
  LOG_HEX(block, 20);
  LOG_HEX(block, 0);
  LOG_HEX(nullptr, 5);
  LogClose();
  std::string row0 =
      "0000    00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F    ````````````````"
      "           \r\n";
  std::string row1 = "0010    19 1A 41 FF " + std::string(36, ' ') + "   `\x1A" "A\xFF" +
                     std::string(12 + 11, ' ') + "\r\n";
  ASSERT_EQ(row0.size(), 88u);
  ASSERT_EQ(row1.size(), 88u);
  EXPECT_EQ(AfterHeader(Read(APPL_OPEN), "28.10.2026 15:40:50"), "Data len: 20\r\n" + row0 + row1);
}

// Without a file nothing is written and nothing fails; the next rotation tries again.
TEST_F(LogTest, WithoutAFileEntriesAreDropped) {
  SetLogDir(dir_ + "/missing/");
  LogOpen(u"Appl.log", true);
  EXPECT_EQ(LogFile, nullptr);
  SetLastError(5);
  LOG_MSSG("a");
  LOG_ERR("b");
  LOG_ERRNO("c");
  LOG_MARK("d");
  LOG_TXTW(u"e");
  LOG_HEX("f", 1);
  LOG_WSA("g", 1, 2);
  LogPrintRaw("h");
  LogWriteRaw("i", 1);
  EXPECT_EQ(GetLastError(), 5u);
  EXPECT_TRUE(Files().empty());

  fs::create_directories(dir_ + "/missing");
  At(2026, 10, 29, 0, 0, 0);
  LOG_MSSG("next day");
  LogClose();
  EXPECT_EQ(Files("/missing"), std::vector<std::string>{"Appl.log 29.10.2026 00-00-00.log"});
}

// After LogClose no entry opens a file again, not even one past midnight.
TEST_F(LogTest, NothingIsWrittenAfterClose) {
  LogOpen(u"Appl.log", true);
  LogClose();
  At(2026, 10, 30, 1, 0, 0);
  LOG_MSSG("late");
  EXPECT_EQ(Files(), std::vector<std::string>{APPL_OPEN});
}

// ---- threads and the lock -------------------------------------------------------------

// Entries of two threads never interleave, not even the two writes of one LOG_ERR.
TEST_F(LogTest, EntriesOfTwoThreadsStayWhole) {
  LogOpen(u"Appl.log", true);
  constexpr int N = 500;
  auto worker = [](int id) {
    SetLastError(ERROR_ACCESS_DENIED);
    for (int i = 0; i < N; ++i) LogErr("/src/w.cpp", id, "Work", "thread %i entry %i", id, i);
  };
  std::thread t1(worker, 1), t2(worker, 2);
  t1.join();
  t2.join();
  LogClose();

  std::string text = AfterHeader(Read(APPL_OPEN), "28.10.2026 15:40:50");
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(2 * N * 6));
  int next[3] = {0, 0, 0};
  for (std::size_t i = 0; i < lines.size(); i += 6) {
    int id = lines[i].find("thread 1 ") != std::string::npos ? 1 : 2;
    EXPECT_EQ(lines[i], STAMP_OPEN + "thread " + std::to_string(id) + " entry " +
                            std::to_string(next[id]++));
    EXPECT_EQ(lines[i + 1], "w.cpp: " + std::to_string(id) + " Work ");
    EXPECT_EQ(lines[i + 3], "\t Err. #5(0x00000005)  ");
  }
  EXPECT_EQ(next[1], N);
  EXPECT_EQ(next[2], N);
}

// A site may chain parts under one taking of the lock; LogLockReset neither blocks nor
// breaks a lock that another (live) thread holds.
TEST_F(LogTest, ChainedEntryAndLockReset) {
  LogOpen(u"Appl.log", true);
  {
    LogLocker hold;
    LogStart();
    LogStamp();
    LogAppend("card %u", 77u);
    LogAppendRaw("\r\n", 2);
    LogMidnightCheck();
    LogAppendW(u"Иванов");
    LogAppendRaw("\r\n", 2);
    LogWriteLine();
  }
  std::atomic<bool> held{false}, release{false};
  std::thread holder([&] {
    LogLocker hold;
    held = true;
    while (!release) std::this_thread::yield();
  });
  while (!held) std::this_thread::yield();
  LogLockReset();
  release = true;
  holder.join();
  LOG_MSSG("after reset");
  LogClose();
  EXPECT_EQ(AfterHeader(Read(APPL_OPEN), "28.10.2026 15:40:50"),
            STAMP_OPEN + "card 77\r\n" + A("Иванов") + "\r\n" + STAMP_OPEN + "after reset\r\n");
}

// ---- time texts and auxiliary writers -------------------------------------------------

TEST_F(LogTest, TimeTexts) {
  clock_.SetUtcMs(LocalMs(2026, 3, 8, 7, 5, 9, 42));
  EXPECT_EQ(Utf8FromUtf16(LogTimeStrW(0)), "08.03.2026 07:05:09");
  EXPECT_EQ(Utf8FromUtf16(LogTimeStrW('-')), "08.03.2026 07-05-09");
  SYSTEMTIME* st = nullptr;
  EXPECT_STREQ(LogTimeStrA(0, &st), "08.03.2026 07:05:09:042");
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->wMilliseconds, 42);
  EXPECT_STREQ(LogTimeStrA(' '), "08.03.2026 07 05 09");
}

TEST_F(LogTest, AuxiliaryWritersExactBytes) {
  LogOpen(u"Appl.log", true);
  const unsigned char bytes[] = {0x01, 0xAB, 0x10, 0x41, 0x42};
  LogByteRows(bytes, 5, 2);
  LogByteTable(bytes, 3, 3);
  LogWideBytes(u"AB\u0441", 10);
  LogWideBytes(u"", 10);
  LogPrintRaw("raw %i", 5);
  LogWriteRaw("", 0);
  LogCharMatrix("ab", 2, 1);
  LogClose();
  EXPECT_EQ(AfterHeader(Read(APPL_OPEN), "28.10.2026 15:40:50"),
            "\r\n0x01 0xAB \r\n0x10 0x41 \r\n0x42 \r\n"
            "\r\n0x00 0x01 0x02 \r\n0x01 0xAB 0x10 \r\n"
            "AB\x41\r\n"
            "\x00\r\n"s
            "raw 5\r\n"
            "\r\n"
            "\r\n0x00 0x01 \r\n          \r\na    b    \r\n");
}

// A size-limited log opens a new file named with the time once the limit is reached.
TEST_F(LogTest, SizeLimitedLogRotatesAtTheLimit) {
  LogOpen(u"Appl.log", true);
  EXPECT_EQ(LogOpenPath(u"Trace", 1), 1024);
  EXPECT_EQ(Files(), (std::vector<std::string>{APPL_OPEN, "Trace.log"}));
  std::string line(100, 'z');
  for (int i = 0; i < 11; ++i) LogWriteSized("%s", line.c_str());
  LogWriteSized("next");
  LogClose();
  EXPECT_EQ(Read("Trace 28.10.2026 15-40-50.log"), "next\r\n");
  EXPECT_EQ(AfterHeader(Read("Trace.log"), "28.10.2026 15:40:50").size(), 11u * 102u);
}

}  // namespace
