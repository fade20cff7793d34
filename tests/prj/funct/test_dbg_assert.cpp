// The assertion handler: its log entry, the box through the sink, the modes, the cut of
// the box text, and that the box is never up while the log lock is held.
#include <thread>

#include "log_test_support.h"

using namespace logtest;

namespace {

struct BoxCall {
  std::u16string text;
  std::u16string caption;
  bool yesNo;
  bool logLockFree;  // another thread could take the log lock while the box was up
};

std::vector<BoxCall> calls;
bool answerYes = false;

bool RecordBox(const WCHAR* text, const WCHAR* caption, bool yesNo) {
  bool free = false;
  std::thread probe([&] {
    free = LogLock.try_lock();
    if (free) LogLock.unlock();
  });
  probe.join();
  calls.push_back({text, caption, yesNo, free});
  return answerYes;
}

class DbgAssertTest : public LogFixture {
 protected:
  void SetUp() override {
    LogFixture::SetUp();
    LogOpen(u"Appl.log", true);
    calls.clear();
    answerYes = false;
    DbgSetAssertBox(RecordBox);
  }
  void TearDown() override {
    DbgSetAssertBox(nullptr);
    LogFixture::TearDown();
  }
  std::string Logged() {
    LogClose();
    return AfterHeader(Read("Appl.log 28.10.2026 15-40-50.log"), "28.10.2026 15:40:50");
  }
};

const std::u16string BOX_HEAD =
    u"Внутренняя проверка программы не прошла.\n\nПрограмма продолжит работу. Сообщите в "
    u"техническую поддержку: пришлите снимок этого окна и напишите, что делали перед ним.\n\n";

// Mode 1: the stamped entry with the base name, then the warning box with OK; false.
TEST_F(DbgAssertTest, WarningModeLogsThenShowsTheBox) {
  EXPECT_FALSE(DbgAssertFailed("C:\\src\\x\\unit1", 12, "f", "p != 0", DBG_MODE_WARN));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].caption, u"Внутренняя проверка");
  EXPECT_EQ(calls[0].text, BOX_HEAD + u"Условие: p != 0\nФайл: unit1, строка 12, функция f");
  EXPECT_FALSE(calls[0].yesNo);
  EXPECT_TRUE(calls[0].logLockFree);
  EXPECT_EQ(Logged(), " 28.10.2026 15:40:50   " +
                          A("!!! Внутренняя проверка не прошла: p != 0. Файл unit1, строка 12, "
                            "функция f") + "\r\n");
}

// The modes' results and boxes: 0 logs only; 2 asks (Yes goes on, No breaks); any other
// mode behaves as 1; without a sink every mode only logs and nothing blocks.
TEST_F(DbgAssertTest, ModesAndAnswers) {
  struct Case {
    std::int32_t mode;
    bool sink;
    bool yes;
    bool result;
    std::size_t boxes;
    bool yesNo;
  } cases[] = {
      {0, true, false, false, 0, false},
      {1, true, true, false, 1, false},
      {7, true, false, false, 1, false},
      {2, true, true, false, 1, true},
      {2, true, false, true, 1, true},
      {1, false, false, false, 0, false},
      {2, false, false, true, 0, false},
  };
  int entries = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    calls.clear();
    answerYes = c.yes;
    DbgSetAssertBox(c.sink ? RecordBox : nullptr);
    EXPECT_EQ(DbgAssertFailed("/src/a.cpp", 1, "g", "x", c.mode), c.result);
    ++entries;
    ASSERT_EQ(calls.size(), c.boxes);
    if (c.boxes) {
      EXPECT_EQ(calls[0].yesNo, c.yesNo);
      const std::u16string tail = u"\n\nПродолжить? «Нет» - остановиться в отладчике.";
      bool hasTail = calls[0].text.size() > tail.size() &&
                     calls[0].text.compare(calls[0].text.size() - tail.size(), tail.size(), tail) == 0;
      EXPECT_EQ(hasTail, c.yesNo);
    }
  }
  std::string text = Logged();
  int lines = 0;
  for (std::size_t at = text.find("!!! "); at != std::string::npos; at = text.find("!!! ", at + 1))
    ++lines;
  EXPECT_EQ(lines, entries);
}

// A check that fails while its thread holds the log lock only logs: a box then would stop
// every thread that logs, the one that shows it included.
TEST_F(DbgAssertTest, NoBoxWhileTheSiteHoldsTheLogLock) {
  {
    LogLocker hold;
    EXPECT_FALSE(DbgAssertFailed("a.cpp", 1, "f", "held", DBG_MODE_WARN));
  }
  EXPECT_TRUE(calls.empty());
  DbgAssertFailed("a.cpp", 2, "f", "free", DBG_MODE_WARN);
  EXPECT_EQ(calls.size(), 1u);
  std::string text = Logged();
  EXPECT_NE(text.find("held. "), std::string::npos);
}

// A long condition is cut in the box to 2047 characters; the log entry keeps all of it.
TEST_F(DbgAssertTest, LongConditionIsCutInTheBoxOnly) {
  std::string cond(3000, 'c');
  DbgAssertFailed("a.cpp", 5, "h", cond.c_str(), DBG_MODE_WARN);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text.size(), 2047u);
  EXPECT_EQ(calls[0].text.substr(0, BOX_HEAD.size() + 9), BOX_HEAD + u"Условие: ");
  EXPECT_NE(Logged().find(cond + ". " + A("Файл a.cpp")), std::string::npos);
}

// DBG_ASSERT passes the site's file, line, function and condition text, and the code
// after a failed check runs.
TEST_F(DbgAssertTest, MacroReportsTheSiteAndGoesOn) {
  int value = 300;
  bool after = false;
  int line = __LINE__ + 1;
  DBG_ASSERT(value <= 255);
  after = true;
  DBG_ASSERT(value > 0);
  DBG_ASSERT(value == 1, DBG_MODE_LOG);
  EXPECT_TRUE(after);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, BOX_HEAD + u"Условие: value <= 255\nФайл: test_dbg_assert.cpp, "
                                      u"строка " + Utf16FromUtf8(std::to_string(line)) +
                               u", функция TestBody");
  std::string text = Logged();
  EXPECT_NE(text.find("value == 1. "), std::string::npos);
  EXPECT_EQ(text.find("value > 0"), std::string::npos);
}

std::vector<std::uint32_t> cleared;
void RecordClear(std::uint32_t h) { cleared.push_back(h); }

TEST(DbgList, ClearOnlyWhenTheListIsOpen) {
  DbgSetListClear(RecordClear);
  hDbgList = 0;
  DbgListClear();
  EXPECT_TRUE(cleared.empty());
  hDbgList = 0x1234;
  DbgListClear();
  EXPECT_EQ(cleared, std::vector<std::uint32_t>{0x1234});
  hDbgList = 0;
  DbgSetListClear(nullptr);
}

}  // namespace
