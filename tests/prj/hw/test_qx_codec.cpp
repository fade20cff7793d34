// The QX frame codec without a port: checksum, hex coding both ways, request lines, and
// the reply check with its error lines.
#include "hw_test_support.h"
#include "qx_dev.h"

using namespace hwtest;

namespace {

class QxCodecTest : public HwFixture {
 protected:
  // Puts a reply line into the core as a read would.
  void Reply(const std::string& line) {
    std::memset(qx_.Reply_ASCII, 0x55, sizeof qx_.Reply_ASCII);
    std::memcpy(qx_.Reply_ASCII, line.data(), line.size());
    qx_.ReplyLen_ASCII = static_cast<LONG>(line.size());
  }
  std::string Line(int len) const { return std::string(reinterpret_cast<const char*>(qx_.Rqst_ASCII), len); }

  _QX_DEV qx_;
};

const std::string STX = "\x02", ETX = "\x03";

}  // namespace

TEST_F(QxCodecTest, CheckSumAndHex) {
  BYTE cs = 0;
  const BYTE sn[6] = {0x01, 0x00, 0x01, 0x03, 0x02, 0x00};
  CheckSum(sn, 6, &cs);
  EXPECT_EQ(cs, 0xF9);
  CheckSum(nullptr, 0, &cs);
  EXPECT_EQ(cs, 0x00);

  const BYTE all[4] = {0x00, 0x9F, 0xA0, 0xFF};
  char hex[9] = {};
  MakeASCII(all, 4, hex);
  EXPECT_STREQ(hex, "009FA0FF");

  const struct {
    const char* text;
    int len;
    int count;
    const char* bytes;  // of the whole 4-byte output
  } cases[] = {
      {"009FA0FF", 8, 4, "00 9F A0 FF"},
      {"009fa0ff", 8, 4, "00 9F A0 FF"},     // lower case is read the same
      {"0A1G", 4, 0, "0A 10 00 00"},         // a stray character ends decoding, count 0
      {"G0A1", 4, 0, "00 00 00 00"},
      {"ABC", 3, 1, "AB C0 00 00"},          // odd: the last nibble is kept, not counted
      {"", 0, 0, "00 00 00 00"},
      {"0102030405", 10, 4, "01 02 03 04"},  // bounded by the capacity
  };
  for (const auto& c : cases) {
    BYTE out[4];
    std::memset(out, 0xEE, sizeof out);
    int count = 4;
    MakeBytes(c.text, c.len, out, &count);
    EXPECT_EQ(count, c.count) << c.text;
    EXPECT_EQ(Hex(Bytes(out, out + 4)), c.bytes) << c.text;
  }
  std::string log = Logged();
  EXPECT_NE(log.find("((DataLen_ASCII & 1) != 0): 3"), std::string::npos);
  EXPECT_NE(log.find("Внутренняя проверка не прошла: (DataLen_ASCII & 1) == 0"), std::string::npos);
  EXPECT_NE(log.find("функция MakeBytes"), std::string::npos);
}

TEST_F(QxCodecTest, RequestLines) {
  EXPECT_EQ(qx_.MakeFrame(QX_GET_SN, 1, nullptr, 0), 14);
  EXPECT_EQ(Line(14), STX + "01F901030200" + ETX);
  EXPECT_EQ(Hex(Bytes(qx_.Rqst, qx_.Rqst + 8)), "02 01 F9 01 03 02 00 03");

  const BYTE id[4] = {0x00, 0x12, 0xD6, 0x87};
  EXPECT_EQ(qx_.MakeFrame(QX_USER_WRITE_USER_ID, 16, id, 4), 22);
  EXPECT_EQ(Line(22), STX + "1079010601000012D687" + ETX);
  // The checksum makes the frame's bytes add up to 0.
  BYTE sum = 0;
  for (int i = 1; i <= 10; i++) sum = static_cast<BYTE>(sum + qx_.Rqst[i]);
  EXPECT_EQ(sum, 0);

  BYTE big[58] = {};
  EXPECT_EQ(qx_.MakeFrame(QX_SET_SN, 1, big, 57), 128);
  EXPECT_EQ(qx_.Rqst_ASCII[127], 0x03);
  EXPECT_EQ(qx_.MakeFrame(QX_SET_SN, 1, big, 58), 0) << "the line would not fit its 128 bytes";
  EXPECT_EQ(qx_.MakeFrame(NUM_OF_QX_CMMNDS, 1, nullptr, 0), 0);

  qx_.MakeTimeTableOn(3);
  EXPECT_EQ(Line(16), STX + "03EA0110010001" + ETX);
  EXPECT_EQ(qx_.MakeTimeTableOff(3), 16);
  EXPECT_EQ(Line(16), STX + "03E90110010002" + ETX);

  EXPECT_EQ(QX_WireDay(0), 1);
  EXPECT_EQ(QX_WireDay(5), 6);
  EXPECT_EQ(QX_WireDay(6), 0);
}

// What ParseReply makes of a line: the status, or -1 for an unframed one; a non-zero status
// is logged with the command's name and a dump, and the decoded length cleared.
TEST_F(QxCodecTest, ParseReplyTable) {
  const struct {
    const char* what;
    std::string line;
    int status;
    int replyLen;
  } cases[] = {
      {"framed, status 0", STX + "01F9010302000A0B0C0D" + ETX, 0, 10},
      {"lower case", STX + "01f9010302000a0b0c0d" + ETX, 0, 10},
      {"STX ETX alone", STX + ETX, 0, 0},
      {"bad digit before the status", STX + "01Z9010302" + ETX, 0, 0},
      {"no STX", "01F901030200" + ETX, -1, 0},
      {"no ETX", STX + "01F901030200", -1, 0},
      {"STX alone", STX, -1, 0},
      {"ETX alone", ETX, -1, 0},
      {"status 5", STX + "01F4010302050A0B" + ETX, 5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MarkLog();
    qx_.CmmndInd = QX_GET_SN;
    Reply(c.line);
    EXPECT_EQ(qx_.ParseReply(), c.status);
    EXPECT_EQ(qx_.ReplyLen, c.replyLen);
    EXPECT_EQ(qx_.Reply_ASCII[c.line.size()], 0) << "a zero byte follows the line";
    std::string log = LoggedSinceMark();
    EXPECT_EQ(log.find("Err. wrong cmmnd tag") != std::string::npos, c.status == -1) << log;
    EXPECT_EQ(log.find("Err. QX_GET_SN   cmmnd status: ") != std::string::npos, c.status > 0) << log;
  }
  Reply(STX + "01F9010302000A0B0C0D" + ETX);
  qx_.ParseReply();
  EXPECT_EQ(qx_.ReplyData32(), 0x0D0C0B0Au) << "the first data byte is the lowest";
  EXPECT_NE(Logged().find("Err. cmmnd status: 5"), std::string::npos);
  EXPECT_NE(Logged().find("Data len: 8"), std::string::npos);
  Reply(std::string(300, 'x'));
  qx_.ReplyLen_ASCII = 300;
  EXPECT_EQ(qx_.ParseReply(), -1) << "a length beyond the buffer is no line";
}

TEST_F(QxCodecTest, ReplyAnswersTheRequest) {
  qx_.MakeFrame(QX_GET_SN, 7, nullptr, 0);
  const struct {
    std::string line;
    bool answers;
  } cases[] = {
      {STX + "07F30103020000000000" + ETX, true},
      {STX + "08F20103020000000000" + ETX, false},  // another controller
      {STX + "07F30103010000000000" + ETX, false},  // another command
      {STX + "070001" + ETX, false},                // no whole header
      {STX + ETX, false},
  };
  for (const auto& c : cases) {
    Reply(c.line);
    ASSERT_TRUE(qx_.DecodeReply());
    EXPECT_EQ(qx_.ReplyAnswersRqst(), c.answers) << c.line;
  }
}
