// The MRVT1 command layer and what the terminal families add to the exchange (pacing, the
// terminals' log lines, payload kinds 6 and 129, the controller-state event), against a
// simulated terminal.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include "fam_test_support.h"
#include "mrvt1_udp_dev.h"
#include "mrvt_sim.h"

namespace {

using hwtest::B;
using hwtest::Bytes;
using sim::Code;

constexpr std::uint32_t kSN = 1234567;

// Pins the zone of the local-time conversions for one test.
class TzScope {
 public:
  explicit TzScope(const char* tz) {
    const char* old = getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~TzScope() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

class Mrvt1Test : public famtest::FamFixture {
 protected:
  void SetUp() override {
    FamFixture::SetUp();
    ASSERT_TRUE(dev_.Start());
    BindEphemeral(MRVT1_UDP_Dev.Sock);
    MRVT1_UDP_Dev.SetDstAddr(dev_.Addr(), DEV_CMMND_PORT);
  }
  void TearDown() override {
    dev_.Stop();
    MRVT1_UDP_Dev.Sock.Close();
    FamFixture::TearDown();
  }
  sim::Mrvt1Sim dev_{kSN};
  DWORD tick_ = 0;
};

TEST(Mrvt1Table, Codes) {
  struct Row { int ind; const char* name; BYTE c1, c2; };
  const Row rows[] = {
      {MRVT1_GET_BATTERY_STATE, "MRVT1_GET_BATTERY_STATE", 0x06, 0x01},
      {MRVT1_SET_TIME, "MRVT1_SET_TIME", 0x07, 0x01},
      {MRVT1_GET_CURR_EVNT, "MRVT1_GET_CURR_EVNT", 0x09, 0x01},
      {MRVT1_CONTROLLER_STATE_ACK, "MRVT1_CONTROLLER_STATE_ACK", 0x0b, 0x01},
      {MRVT1_WRITE_ID, "MRVT1_WRITE_ID", 0x0c, 0x01},
      {MRVT1_DEL_ALL_ID, "MRVT1_DEL_ALL_ID", 0x0c, 0x04},
      {MRVT1_NOTIFY_WT_ERR, "MRVT1_NOTIFY_WT_ERR", 0x0d, 0x02},
      {MRVT1_GET_BEEPPER_MODE, "MRVT1_GET_BEEPPER_MODE", 0x0e, 0x02},
  };
  for (const Row& r : rows) {
    EXPECT_STREQ(MRVT1_CmmndTbl[r.ind].Name, r.name);
    EXPECT_EQ(MRVT1_CmmndTbl[r.ind].Cmd1, r.c1) << r.name;
    EXPECT_EQ(MRVT1_CmmndTbl[r.ind].Cmd2, r.c2) << r.name;
  }
}

// The elapsed time of the pacing, including a wrapped tick count.
TEST(Mrvt1Pacing, Elapsed) {
  struct Case { DWORD stored, now, elapsed; };
  const Case cases[] = {
      {0xFFFFFFF0u, 0x00000010u, 31}, {1000, 1050, 50}, {1000, 1000, 0}, {0, 100, 100},
  };
  for (const Case& c : cases) EXPECT_EQ(UdpFamElapsed(c.stored, c.now), c.elapsed) << c.stored << " " << c.now;
}

TEST(Mrvt1Pacing, SleepsTheRest) {
  famtest::RecClock clock;
  SetClock(&clock);
  DWORD tick = GetTickCount() - 30;
  UdpFamPacing(&tick);
  EXPECT_EQ(clock.Sleeps(), std::vector<DWORD>{70});
  EXPECT_EQ(tick, GetTickCount());  // the command starts after the pause
  clock.Clear();
  tick = 0;  // a new record, long after start-up
  UdpFamPacing(&tick);
  EXPECT_TRUE(clock.Sleeps().empty());
  ManualClock wrapped(0, 0x100000010ull);  // tick count 0x10 just after the wrap
  SetClock(&wrapped);
  tick = 0xFFFFFFF0u;
  UdpFamPacing(&tick);
  EXPECT_EQ(GetTickCount(), 0x10u + 69);
  SetClock(nullptr);
}

// Two card writes in a row: every command starts at least 100 ms after the one before.
TEST_F(Mrvt1Test, CardWritesKeepThePacing) {
  const BYTE a[4] = {0, 0, 0, 1}, b[4] = {0, 0, 0, 2};
  const DWORD start = GetTickCount();
  tick_ = start - 1000;
  EXPECT_TRUE(MRVT1_UDP_Dev.WriteID(kSN, &tick_, a));
  EXPECT_TRUE(MRVT1_UDP_Dev.WriteID(kSN, &tick_, b));
  auto r = dev_.Requests();
  ASSERT_EQ(r.size(), 4u);  // find, write, find, write
  EXPECT_EQ(r[1].Cmd2, 0x01);
  EXPECT_EQ(tick_, start + 300);  // the fourth command started 300 ms after the first
  EXPECT_EQ(GetTickCount(), start + 300);
  EXPECT_EQ(rec_.Sleeps()[0], 10u);  // the pause between the find and the write
}

// The terminals' own log lines when a reply is missing or short.
TEST_F(Mrvt1Test, TerminalLogLines) {
  dev_.SetSilent(true);
  MarkLog();
  EXPECT_EQ(MRVT1_UDP_Dev.Cmmnd(MRVT1_GET_SW_VER, kSN, &tick_, 0xFF), -1);
  EXPECT_EQ(LoggedSinceMark().find("MRVT1_GET_SW_VER   0001234567"), std::string::npos);
  EXPECT_EQ(LoggedSinceMark().find("wrong reply len"), std::string::npos);
  EXPECT_EQ(MRVT1_UDP_Dev.CmmndData(MRVT1_RESTART, kSN, &tick_, nullptr, 0), -1);
  EXPECT_NE(LoggedSinceMark().find("MRVT1_RESTART   0001234567"), std::string::npos);
  dev_.SetSilent(false);
  dev_.SetReplyLen(15);
  MarkLog();
  EXPECT_EQ(MRVT1_UDP_Dev.Cmmnd(MRVT1_GET_SW_VER, kSN, &tick_, 0xFF), -1);
  const std::string l = LoggedSinceMark();
  const auto at = l.find("MRVT1_GET_SW_VER   0001234567");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(l.find("wrong reply len: 15", at), std::string::npos);
}

TEST_F(Mrvt1Test, WidePayloadKinds) {
  Bytes big(129);
  for (int i = 0; i < 129; i++) big[i] = static_cast<BYTE>(i);
  big[0] = 0xFF;  // a first byte 0xFF does not drop a wide payload
  const BYTE six[6] = {24, 3, 15, 8, 30, 0};
  MRVT1_UDP_Dev.CmmndData(MRVT1_SET_TIME, kSN, &tick_, six, 6);
  MRVT1_UDP_Dev.CmmndData(MRVT1_NOTIFY_WT_OK, kSN, &tick_, big.data(), 129);
  auto r = dev_.Requests();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].Raw.size(), 22u);
  EXPECT_EQ(r[1].Raw.size(), 145u);
  EXPECT_EQ(r[1].Payload, big);
  EXPECT_TRUE(r[1].CheckSumOk);
  EXPECT_EQ(r[1].Cnt, r[0].Cnt + 1);  // one counter for the family
}

TEST_F(Mrvt1Test, GetTime) {
  TzScope tz("Europe/Moscow");
  dev_.SetClock6({0x18, 0x03, 0x0F, 0x08, 0x1E, 0x00});  // 15.03.2024 08:30:00 local
  const LONG t = MRVT1_UDP_Dev.GetTime(kSN, &tick_);
  EXPECT_EQ(__builtin_bswap32(static_cast<DWORD>(t)), 1710480600u);  // 05:30 UTC
  dev_.ForceStatus(0x07, 0x02, 1);  // an answer with status 1 is still read as a time
  EXPECT_EQ(MRVT1_UDP_Dev.GetTime(kSN, &tick_), t);
  dev_.SetSilent(true);
  EXPECT_EQ(MRVT1_UDP_Dev.GetTime(kSN, &tick_), -1);
}

TEST_F(Mrvt1Test, SetTime) {
  TzScope tz("Europe/Moscow");
  const DWORD t2030 = __builtin_bswap32(1893445200u);  // 01.01.2030 00:00:00 local
  EXPECT_EQ(MRVT1_UDP_Dev.SetTime(kSN, &tick_, t2030), 0);
  EXPECT_EQ(dev_.Requests().back().Payload, B({0x1E, 0x01, 0x01, 0x00, 0x00, 0x00}));
  dev_.ForceStatus(0x07, 0x01, 2);
  EXPECT_EQ(MRVT1_UDP_Dev.SetTime(kSN, &tick_, t2030), 0);
  dev_.SetSilent(true);
  EXPECT_EQ(MRVT1_UDP_Dev.SetTime(kSN, &tick_, t2030), -1);
}

// A clock set in summer reads back as the same time (the zone's daylight rule both ways).
TEST_F(Mrvt1Test, ClockRoundTripInSummer) {
  TzScope tz("Europe/Berlin");
  const DWORD july = __builtin_bswap32(1719835200u);  // 01.07.2024 12:00 UTC, 14:00 local
  EXPECT_EQ(MRVT1_UDP_Dev.SetTime(kSN, &tick_, july), 0);
  EXPECT_EQ(dev_.Clock6(), (std::array<std::uint8_t, 6>{24, 7, 1, 14, 0, 0}));
  EXPECT_EQ(static_cast<DWORD>(MRVT1_UDP_Dev.GetTime(kSN, &tick_)), july);
}

sim::Evnt32 Ev(BYTE id, BYTE type) {
  sim::Evnt32 e{};
  e[3] = id;
  e[11] = type;
  return e;
}

// A controller-state report is acknowledged with its own command and not handed on.
TEST_F(Mrvt1Test, StateEventIsAcknowledgedNotReturned) {
  dev_.PushEvent(Ev(1, 7));
  dev_.PushEvent(Ev(2, 1));
  EXPECT_EQ(MRVT1_UDP_Dev.GetEvnt(kSN), nullptr);
  EXPECT_EQ(dev_.Requests().back().Cmd1, 0x0b);
  EXPECT_EQ(dev_.EventCount(), 1u);
  T_DEV_EVNT* e = MRVT1_UDP_Dev.GetEvnt(kSN);
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e, DEV_EVNT_NO_REPLY);
  EXPECT_EQ(e->Bytes[3], 2);
  EXPECT_EQ(dev_.Requests().back().Cmd1, 0x09);
  EXPECT_EQ(dev_.Requests().back().Cmd2, 0x02);
  EXPECT_EQ(rec_.Sleeps(), (std::vector<DWORD>{5, 5}));  // only the pause before each ack
}

TEST_F(Mrvt1Test, EventErrorsAndSilence) {
  dev_.ForceStatus(0x09, 0x01, 1);
  dev_.ForceData(Code(0x09, 0x01), B({1}), 1);
  EXPECT_EQ(MRVT1_UDP_Dev.GetEvnt(kSN), nullptr);
  EXPECT_NE(Logged().find("Err. Get evnt: общая ошибка"), std::string::npos);
  dev_.ForceStatus(0x09, 0x01, -1);
  dev_.SetSilent(true);
  MarkLog();
  EXPECT_EQ(MRVT1_UDP_Dev.GetEvnt(kSN), DEV_EVNT_NO_REPLY);
  EXPECT_EQ(LoggedSinceMark().find("mo reply"), std::string::npos);
}

TEST_F(Mrvt1Test, Cards) {
  const BYTE card[4] = {0xFF, 0xEE, 0x00, 0x01};
  EXPECT_TRUE(MRVT1_UDP_Dev.WriteID(kSN, &tick_, card));
  EXPECT_TRUE(dev_.HasCard({0xFF, 0xEE, 0x00, 0x01}));
  dev_.ClearRequests();
  EXPECT_TRUE(MRVT1_UDP_Dev.WriteID(kSN, &tick_, card));
  EXPECT_EQ(dev_.RequestCount(), 1u);
  EXPECT_TRUE(MRVT1_UDP_Dev.DelID(kSN, &tick_, card));
  EXPECT_FALSE(dev_.HasCard({0xFF, 0xEE, 0x00, 0x01}));
  EXPECT_TRUE(MRVT1_UDP_Dev.DelID(kSN, &tick_, card));  // not held: still done

  EXPECT_TRUE(MRVT1_UDP_Dev.LockWriteID(dev_.Addr(), kSN, &tick_, card));
  EXPECT_TRUE(dev_.HasCard({0xFF, 0xEE, 0x00, 0x01}));
  EXPECT_TRUE(MRVT1_UDP_Dev.LockDelID(dev_.Addr(), kSN, &tick_, card));
  famtest::MutexHolder other(_MRVT1_UDP_DEV::hDevMtx);
  dev_.ClearRequests();
  EXPECT_FALSE(MRVT1_UDP_Dev.LockWriteID(dev_.Addr(), kSN, &tick_, card));
  EXPECT_EQ(dev_.RequestCount(), 0u);
}

}  // namespace
