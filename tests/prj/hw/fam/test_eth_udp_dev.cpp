// The ETH converter command layer and the QX controllers reached through its channels,
// against a simulated converter with controllers behind it.
#include <gtest/gtest.h>

#include <set>

#include "eth_sim.h"
#include "eth_udp_dev.h"
#include "fam_test_support.h"

namespace {

using hwtest::B;
using hwtest::Bytes;

class EthTest : public famtest::FamFixture {
 protected:
  void SetUp() override {
    FamFixture::SetUp();
    ASSERT_TRUE(conv_.Start());
    BindEphemeral(ETH_UDP_Dev.Sock);
    ETH_UDP_Dev.SetDstAddr(conv_.Addr(), DEV_CMMND_PORT);
    for (int k = 0; k < NUM_OF_ETH_CH; k++) {
      BindEphemeral(Ch(k).Sock);
      Ch(k).SetDstAddr(conv_.Addr(), ETH_QX_CH_PORT + k);
    }
  }
  void TearDown() override {
    conv_.Stop();
    ETH_UDP_Dev.Sock.Close();
    for (int k = 0; k < NUM_OF_ETH_CH; k++) Ch(k).Sock.Close();
    FamFixture::TearDown();
  }
  static _QX_UDP_DEV& Ch(int k) { return ETH_UDP_Dev.arr_QX_UDP_Devs[k]; }
  sim::EthRqst LastRqst() {
    auto r = conv_.Requests();
    EXPECT_FALSE(r.empty());
    return r.empty() ? sim::EthRqst{} : r.back();
  }
  sim::EthSim conv_;
};

TEST(EthTable, Codes) {
  struct Row { int ind; const char* name; BYTE c1, c2; };
  const Row rows[] = {
      {ETH_GET_SW_VER, "ETH_GET_SW_VER", 0x01, 0x01},
      {ETH_RESTART, "ETH_RESTART", 0x01, 0x02},
      {ETH_RESET_PARAMS, "ETH_RESET_PARAMS", 0x03, 0x03},
      {ETH_GET_IP_ADDR, "ETH_GET_IP_ADDR", 0x04, 0x04},
      {ETH_GET_IP_MASK, "ETH_GET_IP_MASK", 0x04, 0x05},
      {ETH_SET_SOCK_IP_DST_ADDR, "ETH_SET_SOCK_IP_DST_ADDR", 0x05, 0x03},
      {ETH_GET_SOCK_IP_DST_ADDR, "ETH_GET_SOCK_IP_DST_ADDR", 0x05, 0x06},
      {ETH_GET_QX_DEV_BAUDRATE, "ETH_GET_QX_DEV_BAUDRATE", 0x06, 0x02},
  };
  for (const Row& r : rows) {
    EXPECT_STREQ(ETH_CmmndTbl[r.ind].Name, r.name);
    EXPECT_EQ(ETH_CmmndTbl[r.ind].Cmd1, r.c1) << r.name;
    EXPECT_EQ(ETH_CmmndTbl[r.ind].Cmd2, r.c2) << r.name;
  }
}

TEST(EthFrame, CounterAndCheckSum) {
  T_ETH_BUFFS b;
  const DWORD before = 0xFFFFFFFEu;
  std::memcpy(b.Rqst, &before, 4);
  const BYTE p[2] = {0x12, 0x34};
  const int len = EthMakeRqst(b, ETH_GET_SW_VER, p, 2, false);
  EXPECT_EQ(len, 13);
  EXPECT_EQ(Bytes(b.Rqst, b.Rqst + len), B({1, 0, 0, 0, 0, 0, 0, 0, 0xB7, 0x01, 0x01, 0x12, 0x34}));
  EXPECT_EQ(EthMakeRqst(b, ETH_GET_SW_VER, p, 2, false), 13);
  EXPECT_EQ(b.Rqst[0], 2);
}

// Which payloads go out: the reply length of a converter command depends on them.
TEST_F(EthTest, RequestPayloads) {
  const BYTE p[5] = {5, 10, 0, 0, 7};
  struct Case { const char* what; std::function<LONG()> call; std::size_t len; };
  const Case cases[] = {
      {"none", [] { return ETH_UDP_Dev.Cmmnd(ETH_GET_SW_VER, nullptr, 0); }, 11},
      {"one byte", [&] { return ETH_UDP_Dev.Cmmnd(ETH_GET_SOCK_IP_DST_ADDR, p, 1); }, 12},
      {"length 3 sends none", [&] { return ETH_UDP_Dev.Cmmnd(ETH_GET_SW_VER, p, 3); }, 11},
      {"five bytes only with EC", [&] { return ETH_UDP_Dev.Cmmnd(ETH_GET_SW_VER, p, 5); }, 11},
      {"five bytes", [&] { return ETH_UDP_Dev.CmmndEC(ETH_SET_SOCK_IP_DST_ADDR, p, 5); }, 16},
  };
  for (const Case& c : cases) {
    EXPECT_NE(c.call(), -1) << c.what;
    const auto r = LastRqst();
    EXPECT_EQ(r.Raw.size(), c.len) << c.what;
    EXPECT_TRUE(r.CheckSumOk) << c.what;
  }
  auto r = conv_.Requests();
  EXPECT_EQ(r[3].Cnt, r[0].Cnt + 3);  // Cmmnd counts on its own
  EXPECT_EQ(r[4].Cnt, ETH_CmmndECBuffs().Rqst[0]);
}

TEST_F(EthTest, ChannelDestinationsAndRestart) {
  const DWORD dst = htonl(0x0A000007);  // 10.0.0.7 as held: network order
  conv_.SetSockDst(6, dst);
  const BYTE sock6 = 6;
  EXPECT_EQ(static_cast<DWORD>(ETH_UDP_Dev.Cmmnd(ETH_GET_SOCK_IP_DST_ADDR, &sock6, 1)), dst);
  BYTE set[5] = {5, 0, 0, 0, 0};
  std::memcpy(set + 1, &dst, 4);
  EXPECT_EQ(ETH_UDP_Dev.CmmndEC(ETH_SET_SOCK_IP_DST_ADDR, set, 5), 0);
  EXPECT_EQ(conv_.SockDst(5), dst);
  EXPECT_EQ(ETH_UDP_Dev.CmmndEC(ETH_RESTART, nullptr, 0), 0);
  EXPECT_EQ(conv_.Restarts(), 1);
  conv_.SetNoEC(true);
  EXPECT_EQ(ETH_UDP_Dev.CmmndEC(ETH_RESET_PARAMS, nullptr, 0), -1);
  EXPECT_NE(Logged().find("wrong reply suffix: N | O"), std::string::npos);
}

TEST_F(EthTest, ReplyLengths) {
  sim::EthSimFaults f;
  f.ReplyLen = 11;
  conv_.SetValue(0x01, 0x01, 0x11223344);
  conv_.SetFaults(f);
  EXPECT_EQ(ETH_UDP_Dev.Cmmnd(ETH_GET_SW_VER, nullptr, 0), 0);  // the cleared bytes
  f.ReplyLen = 12;
  conv_.SetFaults(f);
  EXPECT_EQ(ETH_UDP_Dev.CmmndEC(ETH_RESTART, nullptr, 0), -1);
  EXPECT_NE(Logged().find("wrong reply len: 12 | 13"), std::string::npos);
  f.ReplyLen = 10;
  conv_.SetFaults(f);
  EXPECT_EQ(ETH_UDP_Dev.Cmmnd(ETH_GET_SW_VER, nullptr, 0), -1);
  EXPECT_NE(Logged().find("wrong reply len: 10 "), std::string::npos);
  f.ReplyLen = -1;
  f.Silent = true;
  conv_.SetFaults(f);
  MarkLog();
  EXPECT_EQ(ETH_UDP_Dev.Cmmnd(ETH_GET_SW_VER, nullptr, 0), -1);
  EXPECT_NE(LoggedSinceMark().find("wrong reply len: 0 "), std::string::npos);
}

// A reply that echoes an earlier request's counter (a late answer) is never taken.
TEST_F(EthTest, LateConverterReplies) {
  sim::EthSimFaults f;
  f.WrongEcho = true;
  conv_.SetFaults(f);
  EXPECT_EQ(ETH_UDP_Dev.Cmmnd(ETH_GET_SW_VER, nullptr, 0), -1);
  EXPECT_NE(Logged().find("ETH_GET_SW_VER   " + std::string(IPtoStr(conv_.Addr())) + "    0000000000"),
            std::string::npos);
  EXPECT_NE(Logged().find("Wrong reply cnt"), std::string::npos);
  f = {};
  f.DelayMs = famtest::kLateReplyMs;
  conv_.SetFaults(f);
  conv_.SetValue(0x01, 0x01, 1);
  EXPECT_EQ(ETH_UDP_Dev.Cmmnd(ETH_GET_SW_VER, nullptr, 0), -1);
  ASSERT_TRUE(conv_.WaitRepliesSent(10000));  // the late reply waits in the socket now
  f = {};
  f.StaleFirst = true;
  conv_.SetFaults(f);
  conv_.SetValue(0x01, 0x01, 2);
  EXPECT_EQ(ETH_UDP_Dev.Cmmnd(ETH_GET_SW_VER, nullptr, 0), 2);
}

// ---- QX controllers behind the converter ----------------------------------------------

const std::array<BYTE, 4> kSN1 = {0x78, 0x56, 0x34, 0x12};

TEST_F(EthTest, QxRequestOnItsChannel) {
  conv_.AddQx(1, 1, kSN1);
  EXPECT_EQ(Ch(1).Cmmnd(QX_GET_SN, 1), 0x12345678);
  auto r = conv_.QxRequests();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].Ch, 1);
  EXPECT_EQ(r[0].Text, "\x02" "01F901030200" "\x03");
}

// The plain command gives the data bytes whatever the status; no data gives 0.
TEST_F(EthTest, QxPlainCommandResults) {
  conv_.AddQx(0, 3, kSN1);
  conv_.ForceQxStatus(0, 3, 0x03, 0x02, 4);
  EXPECT_EQ(Ch(0).Cmmnd(QX_GET_SN, 3), 0x12345678);
  EXPECT_NE(Logged().find("Err. QX_GET_SN   cmmnd status: 4"), std::string::npos);
  EXPECT_EQ(Ch(0).Cmmnd(QX_GET_CURR_EVNT_ACK, 3), 0);
  EXPECT_EQ(Ch(0).Cmmnd(QX_GET_SN, 4), -1);  // nobody at address 4
  sim::EthSimFaults f;
  f.Unframed = true;
  conv_.SetChFaults(0, f);
  EXPECT_EQ(Ch(0).Cmmnd(QX_GET_SN, 3), -1);
  EXPECT_NE(Logged().find("Err. wrong cmmnd tag"), std::string::npos);
  f = {};
  f.Oversized = true;  // a datagram over 128 bytes counts as none
  conv_.SetChFaults(0, f);
  EXPECT_EQ(Ch(0).Cmmnd(QX_GET_SN, 3), -1);
}

TEST_F(EthTest, QxCards) {
  conv_.AddQx(2, 16, kSN1);
  const BYTE card[4] = {0xFF, 1, 2, 3};
  EXPECT_TRUE(Ch(2).WriteUserID(16, card));
  EXPECT_TRUE(conv_.HasUser(2, 16, {0xFF, 1, 2, 3}));
  EXPECT_TRUE(Ch(2).DelUserID(16, card));
  EXPECT_FALSE(conv_.HasUser(2, 16, {0xFF, 1, 2, 3}));
  EXPECT_TRUE(Ch(2).DelUserID(16, card));  // not held: a refusal still counts as done
  EXPECT_FALSE(Ch(2).DelUserID(15, card));  // no reply
  conv_.ForceQxStatus(2, 16, 0x06, 0x01, 1);
  EXPECT_FALSE(Ch(2).WriteUserID(16, card));
}

TEST_F(EthTest, QxPassAndTimeTable) {
  conv_.AddQx(0, 1, kSN1);
  EXPECT_TRUE(Ch(0).PassRqst(1));
  EXPECT_EQ(conv_.PassRqsts(0, 1), 1);
  EXPECT_EQ(conv_.QxRequests().back().Frame.size(), 6u);  // no payload
  EXPECT_EQ(Ch(0).TimeTableOn(1), 0);
  EXPECT_EQ(conv_.TimeTableState(0, 1), 1);
  const BYTE t[4] = {0x65, 0x00, 0x00, 0x01};
  EXPECT_EQ(Ch(0).CmmndData(QX_SET_TIME, 1, t, 4), 0);
  EXPECT_EQ(conv_.Clock(0, 1), (std::array<BYTE, 4>{0x65, 0, 0, 1}));
}

std::array<BYTE, 32> Ev(BYTE id) {
  std::array<BYTE, 32> e{};
  e[3] = id;
  e[10] = 5;
  return e;
}

TEST_F(EthTest, QxEventFetch) {
  conv_.AddQx(0, 2, kSN1);
  EXPECT_EQ(Ch(0).GetEvnt(2), nullptr);  // none
  conv_.PushEvent(0, 2, Ev(1));
  conv_.PushEvent(0, 2, Ev(2));
  T_DEV_EVNT* e = Ch(0).GetEvnt(2);
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e, DEV_EVNT_NO_REPLY);
  EXPECT_EQ(e->Bytes[3], 1);
  EXPECT_EQ(conv_.EventCount(0, 2), 1u);
  // A sent acknowledgement counts as done, whatever its reply: the controller may have
  // deleted the event on it. One that never got it hands the same event over again.
  conv_.DropQx(0, 2, 0x07, 0x02, 1);
  for (int fetch = 0; fetch < 2; fetch++) {
    e = Ch(0).GetEvnt(2);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e, DEV_EVNT_NO_REPLY);
    EXPECT_EQ(e->Bytes[3], 2);
  }
  EXPECT_EQ(conv_.EventCount(0, 2), 0u);
  // The controller deleted the event, its reply was lost: handed on all the same.
  conv_.PushEvent(0, 2, Ev(3));
  conv_.LoseQxReplies(0, 2, 0x07, 0x02, 1);
  e = Ch(0).GetEvnt(2);
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e, DEV_EVNT_NO_REPLY);
  EXPECT_EQ(e->Bytes[3], 3);
  EXPECT_EQ(conv_.EventCount(0, 2), 0u);
  EXPECT_EQ(Ch(0).GetEvnt(7), DEV_EVNT_NO_REPLY);  // nobody at address 7
}

// A controller that answers one request late: the fetch takes the answer to the fetch
// before (the same command from the same address), and the acknowledgement's answer misses
// its wait. The controller deleted the event on the acknowledgement: it is handed on.
TEST_F(EthTest, QxLateControllerLosesNoAcknowledgedEvent) {
  conv_.AddQx(0, 2, kSN1);
  conv_.PushEvent(0, 2, Ev(1));
  conv_.PushEvent(0, 2, Ev(2));
  sim::EthSimFaults f;
  f.DelayMs = static_cast<int>(famtest::kReplyWaitMs * 3 / 2);
  conv_.SetChFaults(0, f);
  EXPECT_EQ(Ch(0).GetEvnt(2), DEV_EVNT_NO_REPLY);  // its answer comes in the next wait
  T_DEV_EVNT* e = Ch(0).GetEvnt(2);
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e, DEV_EVNT_NO_REPLY);
  EXPECT_EQ(e->Bytes[3], 1);
  EXPECT_EQ(conv_.EventCount(0, 2), 1u);  // the controller took the acknowledgement
}

// A late event reply of one controller is not taken for the next controller's: the event
// is neither stored under the wrong controller nor acknowledged to it.
TEST_F(EthTest, QxLateReplyOfAnotherController) {
  conv_.AddQx(0, 1, kSN1);
  conv_.AddQx(0, 2, kSN1);
  conv_.PushEvent(0, 1, Ev(11));
  conv_.PushEvent(0, 2, Ev(22));
  sim::EthSimFaults f;
  f.DelayMs = famtest::kLateReplyMs;
  conv_.SetChFaults(0, f);
  EXPECT_EQ(Ch(0).GetEvnt(1), DEV_EVNT_NO_REPLY);
  ASSERT_TRUE(conv_.WaitRepliesSent(10000));
  f = {};
  f.StaleFirst = true;  // controller 1's late reply arrives in front of controller 2's
  conv_.SetChFaults(0, f);
  T_DEV_EVNT* e = Ch(0).GetEvnt(2);
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e, DEV_EVNT_NO_REPLY);
  EXPECT_EQ(e->Bytes[3], 22);
  EXPECT_EQ(conv_.EventCount(0, 1), 1u);
  EXPECT_EQ(conv_.EventCount(0, 2), 0u);
  EXPECT_NE(Logged().find("Err. reply refused"), std::string::npos);
}

TEST_F(EthTest, QxReplyFromAnotherAddressRefused) {
  conv_.AddQx(0, 1, kSN1);
  sim::EthSimFaults f;
  f.WrongEcho = true;
  conv_.SetChFaults(0, f);
  EXPECT_EQ(Ch(0).Cmmnd(QX_GET_SN, 1), -1);
}

// The bus search: requests to all 16 addresses, then one reply per controller present.
TEST_F(EthTest, QxBusSearch) {
  const std::set<LONG> present = {2, 5, 9};
  for (LONG a : present) conv_.AddQx(1, static_cast<BYTE>(a), {static_cast<BYTE>(a), 0, 0, 0x10});
  for (BYTE a = 1; a <= 16; a++) EXPECT_TRUE(Ch(1).SendCmmnd(QX_GET_SN, a));
  std::set<LONG> found;
  for (int i = 0; i < 16; i++) {
    LONG addr = 0;
    const LONG sn = Ch(1).RecvReply(&addr);
    if (sn == -1) {
      EXPECT_EQ(addr, -1);
      break;
    }
    EXPECT_EQ(static_cast<DWORD>(sn), 0x10000000u | static_cast<DWORD>(addr));
    found.insert(addr);
  }
  EXPECT_EQ(found, present);
}

// A reply of STX ETX alone is status 0 without data for every form of exchange (the bus
// search sees it as address 0, an event fetch as no event); other short frames still answer
// nothing. The reply length is what came.
TEST_F(EthTest, QxShortReplies) {
  conv_.AddQx(0, 4, kSN1);
  const struct {
    int len;
    LONG plain;   // Cmmnd
    LONG data;    // CmmndData
    LONG search;  // RecvReply after SendCmmnd
    LONG addr;
  } cases[] = {
      {2, 0, 0, 0, 0},       // STX ETX
      {10, -1, -1, -1, -1},  // four bytes: no whole frame header
      {18, 0x5678, 0, 0x5678, 4},  // header and two data bytes: a frame, its data cut
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.len);
    conv_.SetQxReplyLen(0, 4, c.len);
    EXPECT_EQ(Ch(0).Cmmnd(QX_GET_SN, 4), c.plain);
    EXPECT_EQ(Ch(0).ReplyLen_ASCII, c.plain == -1 ? 0 : c.len);
    const BYTE mode = 1;
    EXPECT_EQ(Ch(0).CmmndData(QX_SET_LOCK_MODE, 4, &mode, 1), c.data);
    ASSERT_TRUE(Ch(0).SendCmmnd(QX_GET_SN, 4));
    LONG addr = 99;
    EXPECT_EQ(Ch(0).RecvReply(&addr), c.search);
    EXPECT_EQ(addr, c.addr);
    if (c.len < 18) {
      conv_.PushEvent(0, 4, Ev(7));
      EXPECT_EQ(Ch(0).GetEvnt(4), c.plain == -1 ? DEV_EVNT_NO_REPLY : nullptr);
      EXPECT_EQ(conv_.EventCount(0, 4), 1u) << "never acknowledged";
      conv_.SetQxReplyLen(0, 4, -1);
      ASSERT_NE(Ch(0).GetEvnt(4), nullptr);
    }
    conv_.SetQxReplyLen(0, 4, -1);
  }
}

}  // namespace
