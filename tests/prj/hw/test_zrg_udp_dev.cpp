// The ZRG command layer against a simulated controller on 127.0.0.N:7001 over real
// loopback sockets: request bytes and counters, results and log lines by status, replies
// refused for not answering the request (other counter, other sender, too short, late),
// the identifier and event operations, and the operations that take the family lock.
#include <arpa/inet.h>
#include <sys/socket.h>

#include <future>
#include <thread>

#include "hw_test_support.h"
#include "zrg_sim.h"
#include "zrg_udp_dev.h"

using namespace hwtest;

namespace {

constexpr DWORD kSN = 0x5A0B3C07;

class ZrgTest : public HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    ASSERT_TRUE(dev_.Start());
    ASSERT_TRUE(ZRG_UDP_Dev.Bind(0, 0));
    ZRG_UDP_Dev.SetDstAddr(dev_.Addr(), DEV_CMMND_PORT);
    ip_ = IPtoStr(dev_.Addr());
  }
  void TearDown() override {
    ZRG_UDP_Dev.Sock.Close();
    dev_.Stop();
    DevLockWaitMs = DEV_LOCK_WAIT_MS;
    HwFixture::TearDown();
  }
  sockaddr_in Ours() const {
    sockaddr_in a{};
    socklen_t l = sizeof a;
    getsockname(ZRG_UDP_Dev.GetSocket(), reinterpret_cast<sockaddr*>(&a), &l);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  }
  std::string Tag(const char* name) const {
    char sn[16];
    std::snprintf(sn, sizeof sn, "%010u", kSN);
    return std::string(name) + "   " + ip_ + "    " + sn + " \r\n \t ";
  }
  sim::Bytes LastPayload() const { return dev_.Requests().back().Payload; }

  sim::ZrgSim dev_{kSN};
  std::string ip_;
  PrivateFamilyMutexes mutexes_;
};

}  // namespace

// Every operation has its own counter; the header carries the record's SN word as it is.
TEST_F(ZrgTest, RequestBytesAndIndependentCounters) {
  ASSERT_EQ(ZRG_UDP_Dev.Cmmnd(ZRG_GET_SW_VER, kSN, ZRG_PAYLOAD_NONE), 0);
  const BYTE id[4] = {0x00, 0x12, 0xD6, 0x87};
  ASSERT_EQ(ZRG_UDP_Dev.CmmndData(ZRG_FIND_ID, kSN, id, 4), 1);
  ASSERT_EQ(ZRG_UDP_Dev.Cmmnd(ZRG_GET_SW_VER, kSN, ZRG_PAYLOAD_NONE), 0);
  ASSERT_EQ(ZRG_UDP_Dev.CmmndData(ZRG_FIND_ID, kSN, id, 4), 1);
  auto rq = dev_.Requests();
  ASSERT_EQ(rq.size(), 4u);
  for (const auto& r : rq) EXPECT_TRUE(r.CheckSumOk) << Hex(r.Raw);
  EXPECT_EQ(rq[2].Cnt, rq[0].Cnt + 1);
  EXPECT_EQ(rq[3].Cnt, rq[1].Cnt + 1) << "CmmndData counts on its own";
  EXPECT_EQ(Hex(Bytes(rq[0].Raw.begin() + 4, rq[0].Raw.begin() + 12)), "00 00 00 00 07 3C 0B 5A");
  EXPECT_EQ(Hex(Bytes(rq[0].Raw.begin() + 13, rq[0].Raw.end())), "01 01 00");
  EXPECT_EQ(Hex(Bytes(rq[1].Raw.begin() + 13, rq[1].Raw.end())), "0A 02 00 00 12 D6 87");
  EXPECT_EQ(ZRG_UDP_Dev.Len, 16);
}

// The result and the log line by reply status, and the last status kept.
TEST_F(ZrgTest, CmmndResultByStatus) {
  dev_.SetValue(0x01, 0x01, 10);
  const struct {
    int status;
    LONG result;
    const char* line;
  } cases[] = {
      {0, 10, nullptr},
      {1, 10, "Status: 1 ошибка"},
      {2, 10, "Status: 2 команда не поддерживается"},
      {3, -1, "Status: 3 unknown"},
      {200, -1, "Status: 200 unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    dev_.ForceStatus(0x01, 0x01, c.status);
    MarkLog();
    EXPECT_EQ(ZRG_UDP_Dev.Cmmnd(ZRG_GET_SW_VER, kSN, ZRG_PAYLOAD_NONE), c.result);
    EXPECT_EQ(ZRG_UDP_Dev.LastStatus, c.status);
    std::string log = LoggedSinceMark();
    if (c.line)
      EXPECT_NE(log.find(Tag("ZRG_GET_SW_VER") + c.line), std::string::npos) << log;
    else
      EXPECT_EQ(log.find("Status:"), std::string::npos) << log;
  }
  // A bare header carries no value: 0.
  dev_.ForceStatus(0x01, 0x01, 1);
  dev_.SetReplyLen(16);
  EXPECT_EQ(ZRG_UDP_Dev.Cmmnd(ZRG_GET_SW_VER, kSN, ZRG_PAYLOAD_NONE), 0);
  dev_.ForceStatus(0x01, 0x02, 2);
  EXPECT_EQ(ZRG_UDP_Dev.CmmndData(ZRG_RESTART, kSN, nullptr, 0), 2) << "CmmndData gives the status itself";
}

// Replies that do not answer the request are refused and logged; without the right one
// the exchange fails. The reply's own checksum is not examined.
TEST_F(ZrgTest, RepliesThatDoNotAnswerAreRefused) {
  dev_.SetValue(0x01, 0x01, 7);
  dev_.SetWrongCounterEcho(true);
  MarkLog();
  EXPECT_EQ(ZRG_UDP_Dev.Cmmnd(ZRG_GET_SW_VER, kSN, ZRG_PAYLOAD_NONE), -1);
  EXPECT_NE(LoggedSinceMark().find(Tag("ZRG_GET_SW_VER") + "Wrong reply cnt: 0x"), std::string::npos);
  dev_.SetWrongCounterEcho(false);

  dev_.SetWrongCmdEcho(true);
  MarkLog();
  EXPECT_EQ(ZRG_UDP_Dev.CmmndData(ZRG_RESTART, kSN, nullptr, 0), -1);
  EXPECT_NE(LoggedSinceMark().find(Tag("ZRG_RESTART") + "Wrong cmmnd reply. Byte1: 0x01 | 0x01   Byte2: 0x03 | 0x02"),
            std::string::npos);
  dev_.SetWrongCmdEcho(false);

  dev_.SetReplyLen(15);
  MarkLog();
  EXPECT_EQ(ZRG_UDP_Dev.Cmmnd(ZRG_GET_SW_VER, kSN, ZRG_PAYLOAD_NONE), -1);
  EXPECT_NE(LoggedSinceMark().find("ZRG_GET_SW_VER   1510685703"), std::string::npos);
  EXPECT_NE(LoggedSinceMark().find("wrong reply len: 15"), std::string::npos);
  dev_.SetReplyLen(-1);

  dev_.SetBadReplyCheckSum(true);
  EXPECT_EQ(ZRG_UDP_Dev.Cmmnd(ZRG_GET_SW_VER, kSN, ZRG_PAYLOAD_NONE), 7);
}

TEST_F(ZrgTest, SilentDeviceFailsAfterTheWait) {
  dev_.SetSilent(true);
  MarkLog();
  EXPECT_EQ(ZRG_UDP_Dev.Cmmnd(ZRG_GET_SW_VER, kSN, ZRG_PAYLOAD_NONE), -1);
  std::string log = LoggedSinceMark();
  EXPECT_NE(log.find("ZRG_GET_SW_VER   1510685703"), std::string::npos) << log;
  EXPECT_NE(log.find("wrong reply len: 0"), std::string::npos) << log;
  MarkLog();
  EXPECT_EQ(ZRG_UDP_Dev.CmmndData(ZRG_RESTART, kSN, nullptr, 0), -1);
  EXPECT_EQ(LoggedSinceMark().find("wrong reply len"), std::string::npos) << "no reply: no length line";
}

// A reply to an earlier request never stands in for a later one: a repeated old reply is
// refused and the right one still taken; one that arrives after its time-out is dropped
// before the next request goes out.
TEST_F(ZrgTest, LateRepliesAreNotTakenForLaterRequests) {
  dev_.SetStaleFirst(true);
  for (DWORD v : {11u, 12u, 13u}) {
    dev_.SetValue(0x01, 0x01, v);
    EXPECT_EQ(ZRG_UDP_Dev.Cmmnd(ZRG_GET_SW_VER, kSN, ZRG_PAYLOAD_NONE), static_cast<LONG>(v));
  }
  EXPECT_GE(Count(Logged(), "Wrong reply cnt"), 2u);
  dev_.SetStaleFirst(false);

  dev_.SetValue(0x01, 0x01, 21);
  dev_.SetReplyDelayMs(UDP_DEV_REPLY_WAIT_MS + 300);
  EXPECT_EQ(ZRG_UDP_Dev.Cmmnd(ZRG_GET_SW_VER, kSN, ZRG_PAYLOAD_NONE), -1);
  ASSERT_TRUE(dev_.WaitRepliesSent(10000));  // the late reply is queued now
  dev_.SetReplyDelayMs(0);
  dev_.SetValue(0x01, 0x01, 22);
  MarkLog();
  EXPECT_EQ(ZRG_UDP_Dev.Cmmnd(ZRG_GET_SW_VER, kSN, ZRG_PAYLOAD_NONE), 22);
  EXPECT_NE(LoggedSinceMark().find("Late datagram dropped: 20 bytes from " + ip_ + ":7001"), std::string::npos);
}

// Only the addressed device answers: a well-formed reply from elsewhere is refused.
TEST_F(ZrgTest, ReplyFromAnotherAddressIsRefused) {
  sim::ZrgSim other(kSN);
  ASSERT_TRUE(other.Start());
  dev_.SetValue(0x01, 0x01, 5);
  dev_.SetReplyDelayMs(UDP_DEV_REPLY_WAIT_MS / 2);  // room for the other device's datagram first
  auto result = std::async(std::launch::async, [] { return ZRG_UDP_Dev.Cmmnd(ZRG_GET_SW_VER, kSN, ZRG_PAYLOAD_NONE); });
  ASSERT_TRUE(dev_.WaitRequests(1, 2000));
  const auto rq = dev_.Requests().back();
  other.SendRaw(sim::UdpDevFrame(1, rq.Cnt, kSN, 0x01, 0x01, 0, {0x63, 0, 0, 0}), Ours());
  EXPECT_EQ(result.get(), 5);
  EXPECT_NE(Logged().find("Datagram from " + std::string(IPtoStr(other.Addr())) + ":7001 refused: not the addressed device"),
            std::string::npos);
}

// Payload kinds: what goes on the wire. A single 0xFF byte means "no value"; identifiers
// and addresses are sent whatever their first byte.
TEST_F(ZrgTest, PayloadKinds) {
  const BYTE ff4[5] = {0xFF, 0x01, 0x02, 0x03, 0x04};
  const BYTE one = 0xFF, seven = 7;
  const struct {
    const void* p;
    int kind;
    const char* sent;
  } cases[] = {
      {&seven, 1, "07"},   {&one, 1, ""},          {ff4, 2, "FF 01"},        {ff4, 4, "FF 01 02 03"},
      {ff4, 5, "FF 01 02 03 04"}, {ff4, 3, ""},    {nullptr, 4, ""},         {ff4, 129, ""},
  };
  for (const auto& c : cases) {
    ZRG_UDP_Dev.CmmndData(ZRG_SET_READER_FORMAT, kSN, c.p, c.kind);
    EXPECT_EQ(Hex(LastPayload()), c.sent) << "kind " << c.kind;
  }
  ZRG_UDP_Dev.Cmmnd(ZRG_GET_DST_IP, kSN, 2);
  EXPECT_EQ(Hex(LastPayload()), "02");
  ZRG_UDP_Dev.Cmmnd(ZRG_GET_DST_IP, kSN, ZRG_PAYLOAD_NONE);
  EXPECT_EQ(Hex(LastPayload()), "");
}

// A setting written is what the controller answers when it is read back.
TEST_F(ZrgTest, SettingsReadBackWhatWasWritten) {
  const struct {
    int set, get;
  } pairs[] = {{ZRG_SET_READER_FORMAT, ZRG_GET_READER_FORMAT}, {ZRG_SET_PASS_TIMEOUT, ZRG_GET_PASS_TIMEOUT},
               {ZRG_SET_PASS_TIMEOUT_USER, ZRG_GET_PASS_TIMEOUT_USER},
               {ZRG_SET_ADD_ZONE_ALARM_TIMEOUT, ZRG_GET_ADD_ZONE_ALARM_TIMEOUT},
               {ZRG_SET_INDICATOR_TYPE, ZRG_GET_INDICATOR_TYPE}};
  BYTE v = 12;
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.set);
    ASSERT_EQ(ZRG_UDP_Dev.CmmndData(p.set, kSN, &v, 1), 0);
    EXPECT_EQ(ZRG_UDP_Dev.Cmmnd(p.get, kSN, ZRG_PAYLOAD_NONE), v);
    v++;
  }
  EXPECT_EQ(ZRG_UDP_Dev.Cmmnd(ZRG_GET_READER_FORMAT, kSN, ZRG_PAYLOAD_NONE), 12) << "each setting on its own";
}

TEST_F(ZrgTest, WriteAndDeleteIdentifiers) {
  const BYTE held[4] = {0x00, 0x12, 0xD6, 0x87};
  const BYTE fresh[4] = {0xFF, 0x00, 0x00, 0x01};  // top byte 0xFF: still a card
  dev_.AddCard({0x00, 0x12, 0xD6, 0x87});

  EXPECT_TRUE(ZRG_UDP_Dev.WriteID(kSN, held));
  ASSERT_EQ(dev_.RequestCount(), 1u) << "a card the device holds is only looked up";

  EXPECT_TRUE(ZRG_UDP_Dev.WriteID(kSN, fresh));
  auto rq = dev_.Requests();
  ASSERT_EQ(rq.size(), 3u);
  EXPECT_EQ(rq[1].Cmd2, 0x02);
  EXPECT_EQ(rq[2].Cmd2, 0x01);
  EXPECT_TRUE(dev_.HasCard({0xFF, 0x00, 0x00, 0x01}));

  EXPECT_TRUE(ZRG_UDP_Dev.DelID(kSN, fresh));
  EXPECT_FALSE(dev_.HasCard({0xFF, 0x00, 0x00, 0x01}));
  EXPECT_TRUE(ZRG_UDP_Dev.DelID(kSN, fresh)) << "a refused delete counts as done";

  dev_.ForceStatus(0x0a, 0x01, 1);
  EXPECT_FALSE(ZRG_UDP_Dev.WriteID(kSN, fresh)) << "a refused write fails";
  dev_.SetSilent(true);
  EXPECT_FALSE(ZRG_UDP_Dev.DelID(kSN, held));
}

// The event and its acknowledgement. The event is handed on once its acknowledgement was
// sent, whatever the reply: the device may have removed it. A device that kept it (it
// refused, or never got the acknowledgement) hands the same event over again.
TEST_F(ZrgTest, EventFetch) {
  MarkLog();
  EXPECT_EQ(ZRG_UDP_Dev.GetEvnt(kSN), nullptr) << "no event";
  EXPECT_EQ(LoggedSinceMark().find("Get evnt"), std::string::npos);

  sim::Evnt e{};
  for (int i = 0; i < 32; i++) e[i] = static_cast<std::uint8_t>(i + 1);
  dev_.PushEvent(e);
  ZRG_UDP_Dev.LastStatus = 77;
  T_DEV_EVNT* got = ZRG_UDP_Dev.GetEvnt(kSN);
  ASSERT_NE(got, nullptr);
  ASSERT_NE(got, DEV_EVNT_NO_REPLY);
  EXPECT_EQ(Hex(Bytes(got->Bytes, got->Bytes + 32)), Hex(Bytes(e.begin(), e.end())));
  EXPECT_EQ(dev_.EventCount(), 0u);
  EXPECT_EQ(ZRG_UDP_Dev.LastStatus, 77) << "the event fetch leaves the last status alone";
  auto rq = dev_.Requests();
  ASSERT_GE(rq.size(), 3u);
  EXPECT_EQ(rq[rq.size() - 2].Cmd2, 0x01);
  EXPECT_EQ(rq.back().Cmd2, 0x02);
  EXPECT_EQ(rq.back().Cnt, rq[rq.size() - 2].Cnt + 1) << "event and acknowledgement share a counter";

  // What comes back for the acknowledgement, and whether the device took it.
  const struct {
    const char* what;
    int status;     // forced on the acknowledgement (-1: carried out)
    int cut;        // its reply cut to that length (-1: whole)
    bool lose;      // its reply lost
    bool wrongCnt;  // every reply echoes another counter
    const char* line;
  } cases[] = {
      {"refused", 1, -1, false, false, "Cmmnd: ZRG_GET_CURR_EVNT_ACK. Status: 1 ошибка"},
      {"unknown status", 3, -1, false, false, "Cmmnd: ZRG_GET_CURR_EVNT_ACK. Wrong Status: 3"},
      {"short reply", -1, 15, false, false, "wrong reply len: 15"},
      {"reply lost", -1, -1, true, false, nullptr},
      {"other counter", -1, -1, false, true, "Cmmnd: ZRG_GET_CURR_EVNT. Wrong reply cnt: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    e[0] = static_cast<std::uint8_t>(0xA0 + (&c - cases));
    dev_.PushEvent(e);
    dev_.ForceStatus(0x06, 0x02, c.status);
    dev_.CutReply(0x06, 0x02, c.cut);
    dev_.LoseReplies(0x06, 0x02, c.lose ? 1 : 0);
    dev_.SetWrongCounterEcho(c.wrongCnt);
    MarkLog();
    got = ZRG_UDP_Dev.GetEvnt(kSN);
    ASSERT_NE(got, nullptr);
    ASSERT_NE(got, DEV_EVNT_NO_REPLY);
    EXPECT_EQ(got->Bytes[0], e[0]);
    if (c.line) {
      EXPECT_NE(LoggedSinceMark().find(c.line), std::string::npos) << c.line;
    }
    dev_.ForceStatus(0x06, 0x02, -1);
    dev_.CutReply(0x06, 0x02, -1);
    dev_.SetWrongCounterEcho(false);
    if (c.status < 0) {
      EXPECT_EQ(dev_.EventCount(), 0u) << "the device took the acknowledgement";
      continue;
    }
    // Kept by the device: handed over again, and taken this time.
    ASSERT_EQ(dev_.EventCount(), 1u);
    got = ZRG_UDP_Dev.GetEvnt(kSN);
    ASSERT_NE(got, nullptr);
    ASSERT_NE(got, DEV_EVNT_NO_REPLY);
    EXPECT_EQ(got->Bytes[0], e[0]);
    EXPECT_EQ(dev_.EventCount(), 0u);
  }
}

// A device that answers one request late: the fetch takes the answer to the fetch before
// (its counter echo is only logged) and the acknowledgement's answer misses its wait. The
// device removed the event on the acknowledgement: it is handed on.
TEST_F(ZrgTest, LateDeviceLosesNoAcknowledgedEvent) {
  ZrgReplyWaitMs = 1000;
  sim::Evnt e{};
  for (std::uint8_t id : {1, 2}) {
    e[3] = id;
    dev_.PushEvent(e);
  }
  dev_.SetReplyDelayMs(1500);
  EXPECT_EQ(ZRG_UDP_Dev.GetEvnt(kSN), DEV_EVNT_NO_REPLY);  // its answer comes in the next wait
  T_DEV_EVNT* got = ZRG_UDP_Dev.GetEvnt(kSN);
  ZrgReplyWaitMs = UDP_DEV_REPLY_WAIT_MS;
  ASSERT_NE(got, nullptr);
  ASSERT_NE(got, DEV_EVNT_NO_REPLY);
  EXPECT_EQ(got->Bytes[3], 1);
  EXPECT_EQ(dev_.EventCount(), 1u);  // the device took the acknowledgement
}

TEST_F(ZrgTest, EventFetchFailures) {
  dev_.ForceStatus(0x06, 0x01, 1);
  const struct {
    std::uint8_t byte16;
    const char* line;
  } refusals[] = {{1, "Err. Get evnt: общая ошибка"}, {9, "Err. Get evnt: 9"}};
  for (const auto& r : refusals) {
    dev_.SetValue(0x06, 0x01, r.byte16);  // a refusal answers only its reason byte
    MarkLog();
    EXPECT_EQ(ZRG_UDP_Dev.GetEvnt(kSN), nullptr);
    EXPECT_NE(LoggedSinceMark().find(r.line), std::string::npos) << r.line;
  }
  dev_.ForceStatus(0x06, 0x01, 3);
  MarkLog();
  EXPECT_EQ(ZRG_UDP_Dev.GetEvnt(kSN), nullptr);
  EXPECT_NE(LoggedSinceMark().find("Cmmnd: ZRG_GET_CURR_EVNT. Wrong Status: 3"), std::string::npos);
  EXPECT_NE(LoggedSinceMark().find("Cmmnd Wrong Status: 3"), std::string::npos);
  dev_.ForceStatus(0x06, 0x01, -1);

  dev_.SetReplyLen(15);
  EXPECT_EQ(ZRG_UDP_Dev.GetEvnt(kSN), DEV_EVNT_NO_REPLY) << "a 15-byte reply to the event request";
  dev_.SetReplyLen(-1);
  dev_.SetSilent(true);
  EXPECT_EQ(ZRG_UDP_Dev.GetEvnt(kSN), DEV_EVNT_NO_REPLY);
}

// The operations that take the family lock themselves.
TEST_F(ZrgTest, LockedOperations) {
  ZRG_UDP_Dev.SetDstAddr(0, 9);  // they point the socket at the device themselves
  EXPECT_TRUE(ZRG_UDP_Dev.SetPassMode(dev_.Addr(), kSN, 1));
  ASSERT_EQ(dev_.PassModes().size(), 1u);
  EXPECT_EQ(dev_.PassModes()[0], std::make_pair(std::uint8_t{1}, std::uint8_t{2}));
  EXPECT_EQ(DevLockOwner[DEV_TYPE_ZRG_UDP].load(), static_cast<DWORD>(LT_OPEN));
  dev_.ForceStatus(0x0c, 0x01, 1);
  EXPECT_FALSE(ZRG_UDP_Dev.SetPassMode(dev_.Addr(), kSN, 0));

  const BYTE id[4] = {1, 2, 3, 4};
  dev_.ClearRequests();
  EXPECT_TRUE(ZRG_UDP_Dev.LockWriteID(dev_.Addr(), kSN, id));
  EXPECT_EQ(DevLockOwner[DEV_TYPE_ZRG_UDP].load(), static_cast<DWORD>(LT_ADD_CARD));
  ASSERT_EQ(dev_.RequestCount(), 1u) << "written without a prior look-up";
  EXPECT_TRUE(ZRG_UDP_Dev.LockDelID(dev_.Addr(), kSN, id));
  EXPECT_EQ(DevLockOwner[DEV_TYPE_ZRG_UDP].load(), static_cast<DWORD>(LT_DEL_CARD));
  EXPECT_TRUE(ZRG_UDP_Dev.LockDelID(dev_.Addr(), kSN, id)) << "a refused delete is no failure";

  // Another thread holds the family: nothing is sent.
  DevLockWaitMs = 200;
  std::promise<void> held, release;
  std::thread holder([&] {
    cDevLock lock(_ZRG_UDP_DEV::hDevMtx, DEV_TYPE_ZRG_UDP, LT_EVNTS);
    held.set_value();
    release.get_future().wait();
  });
  held.get_future().wait();
  dev_.ClearRequests();
  EXPECT_FALSE(ZRG_UDP_Dev.SetPassMode(dev_.Addr(), kSN, 1));
  EXPECT_FALSE(ZRG_UDP_Dev.LockWriteID(dev_.Addr(), kSN, id));
  EXPECT_EQ(dev_.RequestCount(), 0u);
  release.set_value();
  holder.join();
  EXPECT_NE(Logged().find("LOCK TIMEOUT: ZRG_UDP    LT_OPEN | LT_EVNTS"), std::string::npos);
}
