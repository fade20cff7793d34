// The exchange of the UDP families (request frames, reply checks, status rules, event
// fetch) through the PLX family, and the PLX command layer, against a simulated controller.
#include <gtest/gtest.h>

#include <functional>

#include "fam_test_support.h"
#include "plx_sim.h"
#include "plx_udp_dev.h"

namespace {

using famtest::Be32;
using hwtest::B;
using hwtest::Bytes;
using sim::Code;

constexpr std::uint32_t kSN = 0x0005F3A1;

class PlxTest : public famtest::FamFixture {
 protected:
  void SetUp() override {
    FamFixture::SetUp();
    ASSERT_TRUE(dev_.Start());
    BindEphemeral(PLX_UDP_Dev.Sock);
    PLX_UDP_Dev.SetDstAddr(dev_.Addr(), DEV_CMMND_PORT);
  }
  void TearDown() override {
    dev_.Stop();
    PLX_UDP_Dev.Sock.Close();
    FamFixture::TearDown();
  }
  sim::UdpDevRqst Last() {
    auto r = dev_.Requests();
    EXPECT_FALSE(r.empty());
    return r.empty() ? sim::UdpDevRqst{} : r.back();
  }
  sim::PlxSim dev_{kSN};
};

// The worked example of the frame: counter 1, SN 0x0005F3A1, 01.01 without payload.
TEST(PlxFrame, FirstRequestBytes) {
  T_UDP_FAM_BUFFS b;
  const T_CMMND& c = PLX_CmmndTbl[PLX_GET_SW_VER];
  int len = UdpDevMakeRqst(&b.Rqst, kSN, c.Cmd1, c.Cmd2, nullptr, 0);
  const BYTE* p = reinterpret_cast<const BYTE*>(&b.Rqst);
  EXPECT_EQ(hwtest::Hex(Bytes(p, p + len)),
            "01 00 00 00 00 00 00 00 A1 F3 05 00 64 01 01 00");
}

// The table rows the device layer and the pages rely on; a shifted row sends the wrong
// command to every controller.
TEST(PlxTable, Codes) {
  struct Row { int ind; const char* name; BYTE c1, c2; };
  const Row rows[] = {
      {PLX_GET_SW_VER, "PLX_GET_SW_VER", 0x01, 0x01},   {PLX_RESTART, "PLX_RESTART", 0x01, 0x02},
      {PLX_SET_DST_IP, "PLX_SET_DST_IP", 0x05, 0x03},   {PLX_GET_DST_IP, "PLX_GET_DST_IP", 0x05, 0x06},
      {PLX_GET_CURR_EVNT, "PLX_GET_CURR_EVNT", 0x06, 0x01},
      {PLX_GET_CURR_EVNT_ACK, "PLX_GET_CURR_EVNT_ACK", 0x06, 0x02},
      {PLX_SET_TIME, "PLX_SET_TIME", 0x07, 0x01},       {PLX_GET_TIME, "PLX_GET_TIME", 0x07, 0x02},
      {PLX_WRITE_ID, "PLX_WRITE_ID", 0x0a, 0x01},       {PLX_FIND_ID, "PLX_FIND_ID", 0x0a, 0x02},
      {PLX_DEL_ID, "PLX_DEL_ID", 0x0a, 0x03},           {PLX_DEL_ALL_ID, "PLX_DEL_ALL_ID", 0x0a, 0x04},
      {PLX_SET_PASS_RQST_SIGN, "PLX_SET_PASS_RQST_SIGN", 0x0d, 0x01},
      {PLX_GET_ALARM_TIMEOUT, "PLX_GET_ALARM_TIMEOUT", 0x0e, 0x04},
      {PLX_SET_BEEPPER_W_MODE, "PLX_SET_BEEPPER_W_MODE", 0x0f, 0x01},
      {PLX_GET_BEEPPER_W_MODE, "PLX_GET_BEEPPER_W_MODE", 0x0f, 0x01},
  };
  for (const Row& r : rows) {
    EXPECT_STREQ(PLX_CmmndTbl[r.ind].Name, r.name);
    EXPECT_EQ(PLX_CmmndTbl[r.ind].Cmd1, r.c1) << r.name;
    EXPECT_EQ(PLX_CmmndTbl[r.ind].Cmd2, r.c2) << r.name;
  }
}

// What a request carries: a wrong length here is a command the controller misreads.
TEST_F(PlxTest, RequestPayloads) {
  const BYTE card[4] = {0xFF, 0x12, 0x34, 0x56};
  const BYTE one = 0xFF;
  const BYTE six[6] = {1, 2, 3, 4, 5, 6};
  struct Case { const char* what; std::function<LONG()> call; std::size_t len; };
  const Case cases[] = {
      {"value 0xFF: no payload", [] { return PLX_UDP_Dev.Cmmnd(PLX_GET_SW_VER, kSN, 0xFF); }, 16},
      {"value 0x00: one byte", [] { return PLX_UDP_Dev.Cmmnd(PLX_GET_DST_IP, kSN, 0x00); }, 17},
      {"kind 4 beginning 0xFF: sent whole", [&] { return PLX_UDP_Dev.CmmndData(PLX_FIND_ID, kSN, card, 4); }, 20},
      {"null data", [] { return PLX_UDP_Dev.CmmndData(PLX_RESTART, kSN, nullptr, 4); }, 16},
      {"kind 1 of 0xFF: no value", [&] { return PLX_UDP_Dev.CmmndData(PLX_SET_LOCK_TYPE, kSN, &one, 1); }, 16},
      {"kind 6 is no PLX kind", [&] { return PLX_UDP_Dev.CmmndData(PLX_SET_LOCK_TYPE, kSN, six, 6); }, 16},
      {"kind 129 is no PLX kind", [&] { return PLX_UDP_Dev.CmmndData(PLX_SET_LOCK_TYPE, kSN, six, 129); }, 16},
      {"kind 5", [&] { return PLX_UDP_Dev.CmmndData(PLX_SET_DST_IP, kSN, six, 5); }, 21},
  };
  for (const Case& c : cases) {
    dev_.ClearRequests();
    EXPECT_NE(c.call(), -1) << c.what;
    auto r = Last();
    EXPECT_EQ(r.Raw.size(), c.len) << c.what;
    EXPECT_TRUE(r.CheckSumOk) << c.what;
    EXPECT_EQ(r.SN, kSN) << c.what;
    EXPECT_EQ(std::vector<BYTE>(r.Raw.begin() + 4, r.Raw.begin() + 8), B({0, 0, 0, 0})) << c.what;
  }
  EXPECT_EQ(Last().Payload, B({1, 2, 3, 4, 5}));
}

// Every request of an operation carries the next counter; the three operations count apart.
TEST_F(PlxTest, CountersPerOperation) {
  PLX_UDP_Dev.Cmmnd(PLX_GET_SW_VER, kSN, 0xFF);
  PLX_UDP_Dev.Cmmnd(PLX_GET_SW_VER, kSN, 0xFF);
  PLX_UDP_Dev.CmmndData(PLX_RESTART, kSN, nullptr, 0);
  auto r = dev_.Requests();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[1].Cnt, r[0].Cnt + 1);
  EXPECT_EQ(r[2].Cnt, PLX_CmmndDataBuffs().Rqst.Hdr.Cnt);
  EXPECT_EQ(r[1].Cnt, PLX_CmmndBuffs().Rqst.Hdr.Cnt);
}

// The reply's first payload bytes make the result; missing bytes count as 0.
TEST_F(PlxTest, ReplyValues) {
  dev_.SetValue(Code(0x01, 0x01), 0x01020304);
  EXPECT_EQ(PLX_UDP_Dev.Cmmnd(PLX_GET_SW_VER, kSN, 0xFF), 0x01020304);
  dev_.ForceData(Code(0x01, 0x01), {});
  EXPECT_EQ(PLX_UDP_Dev.Cmmnd(PLX_GET_SW_VER, kSN, 0xFF), 0);
  dev_.ForceData(Code(0x01, 0x01), B({0x05}));
  EXPECT_EQ(PLX_UDP_Dev.Cmmnd(PLX_GET_SW_VER, kSN, 0xFF), 5);
}

// Status 1 and 2 are answers (logged with their text); 3 and more are refused.
TEST_F(PlxTest, StatusRules) {
  dev_.SetValue(Code(0x01, 0x01), 7);
  dev_.ForceStatus(0x01, 0x01, 2);
  dev_.ForceStatus(0x01, 0x02, 2);
  EXPECT_EQ(PLX_UDP_Dev.Cmmnd(PLX_GET_SW_VER, kSN, 0xFF), 7);
  EXPECT_EQ(PLX_UDP_Dev.LastStatus, 2);
  EXPECT_EQ(PLX_UDP_Dev.CmmndData(PLX_RESTART, kSN, nullptr, 0), 2);
  EXPECT_EQ(Count(Logged(), "Status: 2 команда не поддерживается"), 2u);
  dev_.ForceStatus(0x01, 0x01, 3);
  dev_.ForceStatus(0x01, 0x02, 3);
  EXPECT_EQ(PLX_UDP_Dev.Cmmnd(PLX_GET_SW_VER, kSN, 0xFF), -1);
  EXPECT_EQ(PLX_UDP_Dev.CmmndData(PLX_RESTART, kSN, nullptr, 0), -1);
  EXPECT_EQ(Count(Logged(), "Status: 3 unknown"), 2u);
}

// Replies that do not answer the request are never taken: a wrong counter or command echo
// is refused (and logged), a short reply fails, silence fails.
TEST_F(PlxTest, RefusedReplies) {
  dev_.SetWrongCounterEcho(true);
  EXPECT_EQ(PLX_UDP_Dev.Cmmnd(PLX_GET_SW_VER, kSN, 0xFF), -1);
  EXPECT_EQ(PLX_UDP_Dev.CmmndData(PLX_RESTART, kSN, nullptr, 0), -1);
  EXPECT_EQ(Count(Logged(), "Wrong reply cnt"), 2u);
  dev_.SetWrongCounterEcho(false);
  dev_.SetWrongCmdEcho(true);
  EXPECT_EQ(PLX_UDP_Dev.Cmmnd(PLX_GET_SW_VER, kSN, 0xFF), -1);
  EXPECT_NE(Logged().find("Wrong cmmnd reply. Byte1: 0x01 | 0x01   Byte2: 0x02 | 0x01"), std::string::npos);
  dev_.SetWrongCmdEcho(false);
  dev_.SetReplyLen(15);
  EXPECT_EQ(PLX_UDP_Dev.Cmmnd(PLX_GET_SW_VER, kSN, 0xFF), -1);
  EXPECT_NE(Logged().find("wrong reply len: 15"), std::string::npos);
  dev_.SetReplyLen(-1);
  dev_.SetSilent(true);
  MarkLog();
  EXPECT_EQ(PLX_UDP_Dev.CmmndData(PLX_RESTART, kSN, nullptr, 0), -1);
  EXPECT_NE(LoggedSinceMark().find("wrong reply len: 0"), std::string::npos);
}

// A reply that comes too late is dropped before the next request and cannot pass for its
// answer; so is an earlier reply sent again in front of the right one.
TEST_F(PlxTest, LateRepliesAreNotTakenForLaterRequests) {
  dev_.SetValue(Code(0x01, 0x01), 111);
  dev_.SetReplyDelayMs(famtest::kLateReplyMs);
  EXPECT_EQ(PLX_UDP_Dev.Cmmnd(PLX_GET_SW_VER, kSN, 0xFF), -1);
  dev_.SetReplyDelayMs(0);
  ASSERT_TRUE(dev_.WaitRepliesSent(10000));  // the late reply is queued now
  dev_.SetValue(Code(0x01, 0x01), 222);
  EXPECT_EQ(PLX_UDP_Dev.Cmmnd(PLX_GET_SW_VER, kSN, 0xFF), 222);
  EXPECT_NE(Logged().find("Late datagram dropped"), std::string::npos);

  dev_.SetStaleFirst(true);
  dev_.SetValue(Code(0x01, 0x01), 333);
  EXPECT_EQ(PLX_UDP_Dev.Cmmnd(PLX_GET_SW_VER, kSN, 0xFF), 333);
}

// A datagram from another host is no reply, even when it looks like one.
TEST_F(PlxTest, ReplyFromAnotherHostIsRefused) {
  dev_.SetValue(Code(0x01, 0x01), 42);
  dev_.SetReplyDelayMs(famtest::kReplyWaitMs / 2);  // room for the other host's datagram first
  const int port = LocalPort(PLX_UDP_Dev.Sock);
  std::thread spoof([&] {
    ASSERT_TRUE(dev_.WaitRequests(1, 2000));
    auto rq = dev_.Requests()[0];
    famtest::SendFrom(htonl(0x7F0000FE), port, sim::UdpDevFrame(1, rq.Cnt, kSN, 0x01, 0x01, 0, B({9, 9, 9, 9})));
  });
  EXPECT_EQ(PLX_UDP_Dev.Cmmnd(PLX_GET_SW_VER, kSN, 0xFF), 42);
  spoof.join();
  EXPECT_NE(Logged().find("not the addressed device"), std::string::npos);
}

// The checksum of the reply is not the device's promise: replies with a bad one still count.
TEST_F(PlxTest, ReplyCheckSumNotExamined) {
  dev_.SetValue(Code(0x03, 0x02), 0x1234);
  dev_.SetBadReplyCheckSum(true);
  EXPECT_EQ(PLX_UDP_Dev.Cmmnd(PLX_GET_SN, kSN, 0xFF), 0x1234);
}

sim::Evnt32 Ev(BYTE id) {
  sim::Evnt32 e{};
  e[3] = id;
  e[10] = 2;
  e[11] = 1;
  return e;
}

// The event fetch: the event after its acknowledgement; no event, errors and silence.
TEST_F(PlxTest, EventFetch) {
  EXPECT_EQ(PLX_UDP_Dev.GetEvnt(kSN), nullptr);  // the device holds none: status 1, byte 2
  EXPECT_EQ(Logged().find("Err. PLX Get evnt"), std::string::npos);

  dev_.PushEvent(Ev(1));
  dev_.PushEvent(Ev(2));
  T_DEV_EVNT* e = PLX_UDP_Dev.GetEvnt(kSN);
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e, DEV_EVNT_NO_REPLY);
  EXPECT_EQ(e->Bytes[3], 1);
  EXPECT_EQ(dev_.EventCount(), 1u);
  auto r = dev_.Requests();
  EXPECT_EQ(r[r.size() - 2].Cmd2, 0x01);
  EXPECT_EQ(r.back().Cmd2, 0x02);
  EXPECT_EQ(r.back().Cnt, r[r.size() - 2].Cnt + 1);  // fetch and ack share a counter

  // An unanswered acknowledgement: the device may have taken it, so the event is handed
  // on; this one did not, and hands the same event over again (the storage takes it once).
  dev_.DropCount(Code(0x06, 0x02), 1);
  e = PLX_UDP_Dev.GetEvnt(kSN);
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e, DEV_EVNT_NO_REPLY);
  EXPECT_EQ(e->Bytes[3], 2);
  e = PLX_UDP_Dev.GetEvnt(kSN);
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e, DEV_EVNT_NO_REPLY);
  EXPECT_EQ(e->Bytes[3], 2);
  EXPECT_EQ(dev_.EventCount(), 0u);

  dev_.SetSilent(true);
  EXPECT_EQ(PLX_UDP_Dev.GetEvnt(kSN), DEV_EVNT_NO_REPLY);
}

TEST_F(PlxTest, EventFetchErrors) {
  struct Case { int status; Bytes data; const char* line; };
  const Case cases[] = {
      {1, B({1}), "Err. PLX Get evnt: общая ошибка"},
      {2, B({7}), "Err. PLX Get evnt: 7"},
      {3, B({0}), "Cmmnd: PLX_GET_CURR_EVNT. Wrong Status: 3"},
  };
  dev_.PushEvent(Ev(5));
  for (const Case& c : cases) {
    dev_.ForceStatus(0x06, 0x01, c.status);
    dev_.ForceData(Code(0x06, 0x01), c.data, 1);
    MarkLog();
    EXPECT_EQ(PLX_UDP_Dev.GetEvnt(kSN), nullptr) << c.line;
    EXPECT_NE(LoggedSinceMark().find(c.line), std::string::npos) << c.line;
  }
  EXPECT_EQ(dev_.EventCount(), 1u);  // nothing was acknowledged
  // The counter echo of an event reply is only logged; the event is taken.
  dev_.ForceStatus(0x06, 0x01, -1);
  dev_.SetWrongCounterEcho(true);
  T_DEV_EVNT* e = PLX_UDP_Dev.GetEvnt(kSN);
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e, DEV_EVNT_NO_REPLY);
  EXPECT_EQ(e->Bytes[3], 5);
  EXPECT_NE(Logged().find("Cmmnd: PLX_GET_CURR_EVNT. Wrong reply cnt"), std::string::npos);
}

// A device that answers one request late: the fetch takes the answer to the fetch before
// (the counter echo of an event reply is only logged), and the acknowledgement's answer
// misses its wait. The device removed the event on the acknowledgement: it is handed on.
TEST_F(PlxTest, LateDeviceLosesNoAcknowledgedEvent) {
  dev_.PushEvent(Ev(1));
  dev_.PushEvent(Ev(2));
  dev_.SetReplyDelayMs(static_cast<int>(famtest::kReplyWaitMs * 3 / 2));
  EXPECT_EQ(PLX_UDP_Dev.GetEvnt(kSN), DEV_EVNT_NO_REPLY);  // its answer comes in the next wait
  T_DEV_EVNT* e = PLX_UDP_Dev.GetEvnt(kSN);
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e, DEV_EVNT_NO_REPLY);
  EXPECT_EQ(e->Bytes[3], 1);
  EXPECT_EQ(dev_.EventCount(), 1u);  // the device took the acknowledgement
}

// A late acknowledgement reply in front of the next event reply is not taken for it.
TEST_F(PlxTest, EventFetchRefusesOtherCommandsReply) {
  dev_.PushEvent(Ev(1));
  dev_.PushEvent(Ev(2));
  ASSERT_NE(PLX_UDP_Dev.GetEvnt(kSN), nullptr);
  dev_.SetStaleFirst(true);  // the acknowledgement's reply comes again first
  T_DEV_EVNT* e = PLX_UDP_Dev.GetEvnt(kSN);
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e, DEV_EVNT_NO_REPLY);
  EXPECT_EQ(e->Bytes[3], 2);
}

const BYTE kCard[4] = {0x00, 0x12, 0xD6, 0x87};
sim::Card4 C4(const BYTE* p) { return {p[0], p[1], p[2], p[3]}; }

TEST_F(PlxTest, WriteIDAsksFirst) {
  dev_.AddCard(C4(kCard));
  EXPECT_TRUE(PLX_UDP_Dev.WriteID(kSN, kCard));
  ASSERT_EQ(dev_.RequestCount(), 1u);
  EXPECT_EQ(Last().Cmd2, 0x02);  // only the find

  const BYTE other[4] = {0, 0, 0, 9};
  EXPECT_TRUE(PLX_UDP_Dev.WriteID(kSN, other));
  EXPECT_TRUE(dev_.HasCard(C4(other)));
  EXPECT_EQ(Last().Cmd2, 0x01);
}

TEST_F(PlxTest, WriteIDFailures) {
  const BYTE card[4] = {0, 0, 1, 2};
  dev_.SetSilent(true);
  EXPECT_FALSE(PLX_UDP_Dev.WriteID(kSN, card));
  EXPECT_EQ(dev_.RequestCount(), 1u);  // nothing after an unanswered find
  dev_.SetSilent(false);
  dev_.ForceStatus(0x0a, 0x01, 2);
  EXPECT_FALSE(PLX_UDP_Dev.WriteID(kSN, card));
}

TEST_F(PlxTest, DelIDCountsRefusalAsDone) {
  const BYTE card[4] = {0, 0, 1, 2};
  EXPECT_TRUE(PLX_UDP_Dev.DelID(kSN, card));  // not held: status 1
  dev_.SetSilent(true);
  EXPECT_FALSE(PLX_UDP_Dev.DelID(kSN, card));
}

// A card whose most significant byte is 0xFF is still written and deleted on the device.
TEST_F(PlxTest, CardWithTopByteFF) {
  const BYTE card[4] = {0xFF, 0x01, 0x02, 0x03};
  EXPECT_TRUE(PLX_UDP_Dev.WriteID(kSN, card));
  EXPECT_TRUE(dev_.HasCard(C4(card)));
  EXPECT_TRUE(PLX_UDP_Dev.DelID(kSN, card));
  EXPECT_FALSE(dev_.HasCard(C4(card)));
  EXPECT_EQ(Last().Payload, B({0xFF, 1, 2, 3}));
}

TEST_F(PlxTest, LockedCardOperations) {
  const BYTE card[4] = {0, 0, 3, 4};
  PLX_UDP_Dev.SetDstAddr(0, 0);  // the operation points the socket itself
  EXPECT_TRUE(PLX_UDP_Dev.LockWriteID(dev_.Addr(), kSN, card));
  EXPECT_TRUE(dev_.HasCard(C4(card)));
  EXPECT_EQ(dev_.RequestCount(), 1u);  // written without asking first
  EXPECT_TRUE(PLX_UDP_Dev.LockDelID(dev_.Addr(), kSN, card));
  EXPECT_FALSE(dev_.HasCard(C4(card)));
  EXPECT_TRUE(PLX_UDP_Dev.LockDelID(dev_.Addr(), kSN, card));  // status 1 is done too

  // While another thread holds the family, nothing is sent and the result is false.
  famtest::MutexHolder other(_PLX_UDP_DEV::hDevMtx);
  dev_.ClearRequests();
  EXPECT_FALSE(PLX_UDP_Dev.LockWriteID(dev_.Addr(), kSN, card));
  EXPECT_FALSE(PLX_UDP_Dev.LockDelID(dev_.Addr(), kSN, card));
  EXPECT_EQ(dev_.RequestCount(), 0u);
  EXPECT_NE(Logged().find("LOCK TIMEOUT: PLX_UDP    LT_ADD_CARD"), std::string::npos);
}

// The buzzer mode is read under the write's code, without payload.
TEST_F(PlxTest, BuzzerModeReadBack) {
  const BYTE mode = 3;
  EXPECT_EQ(PLX_UDP_Dev.CmmndData(PLX_SET_BEEPPER_W_MODE, kSN, &mode, 1), 0);
  EXPECT_EQ(PLX_UDP_Dev.Cmmnd(PLX_GET_BEEPPER_W_MODE, kSN, 0xFF), 3);
}

}  // namespace
