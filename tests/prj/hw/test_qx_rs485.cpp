// The QX operations over a real pseudo-terminal line with simulated controllers: request
// lines, results by status, replies refused for not answering the request (another
// controller's, another command's, unframed), the event with its acknowledgement, user
// identifiers, the pass request and the time tables, whose success is status 0.
#include "hw_test_support.h"
#include "qx_dev.h"
#include "qx_sim.h"

using namespace hwtest;

namespace {

class QxRs485Test : public HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    ASSERT_TRUE(line_.Start());
    std::string map = dir_ + "/com_ports.map";
    std::ofstream(map) << "COM5 " << line_.DevicePath() << "\n";
    SetComPortMapFile(map);
    line_.AddController(1);
    line_.SetSN(1, {0x00, 0x05, 0xF3, 0xA1});
    ASSERT_TRUE(qx_.ComPort.OpenPort(5, 38400, NOPARITY, ONESTOPBIT, 8));
  }
  void TearDown() override {
    qx_.ComPort.ClosePort();
    line_.Stop();
    SetComPortMapFile("");
    HwFixture::TearDown();
  }
  std::string LastLine() const { return line_.Requests().back().Line; }

  sim::QxLineSim line_;
  _QX_RS485_DEV qx_;
};

}  // namespace

TEST_F(QxRs485Test, SerialNumbersOfTheBus) {
  line_.AddController(5);
  line_.SetSN(5, {0x12, 0x34, 0x56, 0x78});
  const LONG sn1 = qx_.Cmmnd(QX_GET_SN, 1);
  EXPECT_EQ(static_cast<DWORD>(sn1), 0xA1F30500u) << "the first data byte is the lowest";
  EXPECT_EQ(LastLine(), "01F901030200");
  EXPECT_EQ(static_cast<DWORD>(qx_.Cmmnd(QX_GET_SN, 5)), 0x78563412u);
  EXPECT_EQ(qx_.Cmmnd(QX_GET_SN, 2), -1) << "no controller at 2";
  line_.SetSN(5, {0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(qx_.Cmmnd(QX_GET_SN, 5), -1) << "all ones read as -1, as no controller does";
  qx_.ComPort.ClosePort();
  line_.ClearRequests();
  EXPECT_EQ(qx_.Cmmnd(QX_GET_SN, 1), -1) << "closed port";
  EXPECT_TRUE(line_.Requests().empty());
}

TEST_F(QxRs485Test, ResultsByStatus) {
  line_.SetValue(1, 0x01, 0x01, 0x0304);
  line_.ForceStatus(1, 0x01, 0x01, 5);
  EXPECT_EQ(qx_.Cmmnd(QX_GET_SW_VER, 1), 0x0304) << "the data comes back after a non-zero status";
  std::string log = Logged();
  EXPECT_NE(log.find("Err. cmmnd status: 5"), std::string::npos);
  EXPECT_NE(log.find("Err. QX_GET_SW_VER   cmmnd status: 5"), std::string::npos);
  EXPECT_NE(log.find("Data len: 10"), std::string::npos);
  EXPECT_EQ(qx_.ReplyLen, 0);

  const BYTE mode = 2;
  EXPECT_EQ(qx_.CmmndData(QX_SET_LOCK_MODE, 1, &mode, 1), 0);
  line_.ForceStatus(1, 0x09, 0x01, 7);
  EXPECT_EQ(qx_.CmmndData(QX_SET_LOCK_MODE, 1, &mode, 1), 7);
  EXPECT_EQ(LastLine().substr(12), "02");

  line_.SetLowerCaseHex(true);
  EXPECT_EQ(static_cast<DWORD>(qx_.Cmmnd(QX_GET_SN, 1)), 0xA1F30500u) << "lower-case digits read the same";
}

// Lines that do not answer the request are refused: unframed text, another controller's
// reply, another command's (a late one), a frame without its header.
TEST_F(QxRs485Test, RepliesThatDoNotAnswerAreRefused) {
  line_.SetGarbageReply("hello\x03");
  MarkLog();
  EXPECT_EQ(qx_.Cmmnd(QX_GET_SN, 1), -1);
  EXPECT_EQ(qx_.CmmndData(QX_GET_SN, 1, nullptr, 0), -1);
  EXPECT_NE(LoggedSinceMark().find("Err. wrong cmmnd tag"), std::string::npos);

  line_.SetGarbageReply(std::string("\x02\x03"));
  MarkLog();
  EXPECT_EQ(qx_.Cmmnd(QX_GET_SN, 1), -1) << "a framed line without a frame answers nothing";
  EXPECT_NE(LoggedSinceMark().find("Err. reply refused"), std::string::npos);
  line_.SetGarbageReply("");

  line_.SetReplyFromAddr(9);
  MarkLog();
  EXPECT_EQ(qx_.Cmmnd(QX_GET_SN, 1), -1);
  EXPECT_NE(LoggedSinceMark().find("addr 9, cmmnd 0x03 0x02 for addr 1"), std::string::npos) << LoggedSinceMark();
  line_.SetReplyFromAddr(-1);

  // Every reply is preceded by the previous one: each old one is refused, each right one taken.
  line_.SetValue(1, 0x01, 0x01, 11);
  line_.SetValue(1, 0x01, 0x03, 22);
  line_.SetStaleFirst(true);
  MarkLog();
  EXPECT_EQ(qx_.Cmmnd(QX_GET_SW_VER, 1), 11);
  EXPECT_EQ(qx_.Cmmnd(QX_GET_MODEL_NUM, 1), 22);
  EXPECT_EQ(qx_.Cmmnd(QX_GET_SW_VER, 1), 11);
  EXPECT_EQ(Count(LoggedSinceMark(), "Err. reply refused"), 3u);
}

TEST_F(QxRs485Test, EventAndAcknowledgement) {
  EXPECT_EQ(qx_.GetEvnt(1), nullptr) << "no event";
  EXPECT_EQ(line_.Requests().back().Frame[4], 0x01) << "no acknowledgement without an event";
  std::array<std::uint8_t, 32> e{};
  for (int i = 0; i < 32; i++) e[i] = static_cast<std::uint8_t>(0xA0 + i);
  line_.PushEvent(1, e);
  T_DEV_EVNT* got = qx_.GetEvnt(1);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(Hex(Bytes(got->Bytes, got->Bytes + 32)), Hex(Bytes(e.begin(), e.end())));
  EXPECT_EQ(line_.EventCount(1), 0u);
  auto rq = line_.Requests();
  EXPECT_EQ(rq.back().Line, "01F501070200");
  line_.SetGarbageReply("x\x03");
  line_.PushEvent(1, e);
  MarkLog();
  EXPECT_EQ(qx_.GetEvnt(1), nullptr);
  EXPECT_EQ(LoggedSinceMark().find("Err. wrong cmmnd tag"), std::string::npos) << "silently";
  EXPECT_EQ(line_.EventCount(1), 1u);
}

TEST_F(QxRs485Test, UserIdentifiersAndPassRequest) {
  const BYTE id[4] = {0xFF, 0x12, 0xD6, 0x87};
  EXPECT_TRUE(qx_.WriteUserID(1, id));
  EXPECT_TRUE(line_.HasUser(1, {0xFF, 0x12, 0xD6, 0x87}));
  EXPECT_EQ(LastLine().substr(12), "FF12D687");
  EXPECT_TRUE(qx_.DelUserID(1, id));
  EXPECT_TRUE(qx_.DelUserID(1, id)) << "any framed reply counts";
  line_.ForceStatus(1, 0x06, 0x01, 1);
  EXPECT_FALSE(qx_.WriteUserID(1, id));

  EXPECT_TRUE(qx_.PassRqst(1)) << "status 0 is success";
  EXPECT_EQ(LastLine().substr(12), "04");
  EXPECT_EQ(line_.PassRqsts(1), 1);
  line_.ForceStatus(1, 0x0c, 0x01, 1);
  EXPECT_FALSE(qx_.PassRqst(1)) << "a refusal is no success";
  line_.SetSilent(1, true);
  EXPECT_FALSE(qx_.PassRqst(1)) << "nor is silence";
  EXPECT_FALSE(qx_.DelUserID(1, id));
}

TEST_F(QxRs485Test, TimeTableSwitch) {
  EXPECT_TRUE(qx_.TimeTableOn(1));
  EXPECT_EQ(line_.TimeTableState(1), 1);
  EXPECT_TRUE(qx_.TimeTableOff(1));
  EXPECT_EQ(line_.TimeTableState(1), 2);
  line_.ForceStatus(1, 0x10, 0x01, 3);
  EXPECT_FALSE(qx_.TimeTableOn(1));
  line_.ForceStatus(1, 0x10, 0x01, -1);
  line_.SetGarbageReply("x\x03");
  EXPECT_FALSE(qx_.TimeTableOn(1)) << "an unframed reply is no success";
}

// A whole table written and read back: every step in its order, days on the wire as
// d + 1 (6 as 0), the state written one above the value read.
TEST_F(QxRs485Test, TimeTableRoundTrip) {
  T_QX_TIME_TABLE tt{};
  for (int d = 0; d < 7; d++)
    for (int i = 0; i < 2; i++) {
      T_QX_TT_INTERVAL& iv = tt.Day[d].Interval[i];
      iv.T0[0] = static_cast<BYTE>(d);
      iv.T0[1] = static_cast<BYTE>(i);
      iv.T1[0] = static_cast<BYTE>(0x10 + d);
      iv.T1[1] = static_cast<BYTE>(0x20 + i);
      iv.State = static_cast<BYTE>(d + i);
    }
  tt.InclHolidays = 0x01;
  ASSERT_TRUE(qx_.SetTimeTable(1, 3, &tt));
  auto rq = line_.Requests();
  ASSERT_EQ(rq.size(), 49u) << "7 days of 2 intervals in 3 steps and the holidays";
  EXPECT_EQ(rq[0].Line.substr(12), "030100000000") << "day 0 as 1, interval 0, first point";
  EXPECT_EQ(rq[1].Line.substr(12), "030100011020") << "the second point";
  EXPECT_EQ(rq[2].Line.substr(8, 2), "05");
  EXPECT_EQ(rq[2].Line.substr(12), "03010001") << "the state one above";
  EXPECT_EQ(rq[6].Line.substr(12), "0301") << "the holidays after each day";
  EXPECT_EQ(rq[42].Line.substr(12, 4), "0300") << "day 6 as 0";
  EXPECT_EQ(line_.IntervalTime(1, 3, 0, 1, 1), (std::array<std::uint8_t, 2>{0x16, 0x21}));

  T_QX_TIME_TABLE back{};
  ASSERT_TRUE(qx_.GetTimeTable(1, 3, &back));
  for (int d = 0; d < 7; d++)
    for (int i = 0; i < 2; i++) {
      SCOPED_TRACE(d * 10 + i);
      EXPECT_EQ(back.Day[d].Interval[i].T0[0], tt.Day[d].Interval[i].T0[0]);
      EXPECT_EQ(back.Day[d].Interval[i].T1[1], tt.Day[d].Interval[i].T1[1]);
      EXPECT_EQ(back.Day[d].Interval[i].State, tt.Day[d].Interval[i].State + 1);
    }
  EXPECT_EQ(back.InclHolidays, 0x01u);

  // A refused step ends the read with false and leaves the state unknown.
  line_.ForceStatus(1, 0x10, 0x06, 1);
  T_QX_TT_INTERVAL one{};
  line_.ClearRequests();
  EXPECT_FALSE(qx_.GetTimeTableInterval(1, 3, 2, 0, &one));
  EXPECT_EQ(one.State, 0xFF);
  EXPECT_EQ(line_.Requests().size(), 3u);
  T_QX_TIME_TABLE part{};
  EXPECT_FALSE(qx_.GetTimeTable(1, 3, &part));
  EXPECT_EQ(part.Day[6].Interval[1].State, 0xFF);
}

// The settings of the parameter page: each SET's byte is what the matching GET reads back
// (the preset until then); a SET without its byte is refused and changes nothing.
TEST_F(QxRs485Test, SettingsReadBackWhatWasWritten) {
  struct Case {
    int set, get;
    std::uint8_t c1, c2;
    BYTE written;
  } cases[] = {{QX_SET_LOCK_MODE, QX_GET_LOCK_MODE, 0x09, 0x02, 2},
               {QX_SET_LOCK_W_TIME, QX_GET_LOCK_W_TIME, 0x09, 0x04, 30},
               {QX_SET_ANTI_PASS_BACK_MODE, QX_GET_ANTI_PASS_BACK_MODE, 0x0a, 0x02, 1},
               {QX_SET_READER_FORMAT, QX_GET_READER_FORMAT, 0x0d, 0x02, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    line_.SetValue(1, c.c1, c.c2, 7);
    EXPECT_EQ(qx_.Cmmnd(c.get, 1), 7) << "the preset";
    EXPECT_EQ(qx_.CmmndData(c.set, 1, &c.written, 1), 0);
    EXPECT_EQ(qx_.Cmmnd(c.get, 1), c.written);
    EXPECT_EQ(qx_.CmmndData(c.set, 1, nullptr, 0), 1) << "no byte to set";
    EXPECT_EQ(qx_.Cmmnd(c.get, 1), c.written);
  }
  // Settings are kept per setting: the lock mode still reads its own byte.
  EXPECT_EQ(qx_.Cmmnd(QX_GET_LOCK_MODE, 1), 2);
}
