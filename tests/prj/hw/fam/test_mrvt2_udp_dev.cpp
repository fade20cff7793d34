// The MRVT2 command layer: cards and clock under the MRVT2 codes, and the fingerprint
// records with the scanner hand-over, against a simulated terminal.
#include <gtest/gtest.h>

#include "fam_test_support.h"
#include "mrvt2_udp_dev.h"
#include "mrvt_sim.h"

namespace {

using hwtest::B;
using hwtest::Bytes;
using sim::Code;

constexpr std::uint32_t kSN = 0x00ABCDEF;
// The command pair Cmd1, Cmd2 packed into one value, so that a logged request can be matched with
// a single comparison.
const std::uint16_t kOwner = Code(0x0c, 0x01), kGetOwner = Code(0x0c, 0x02), kBuff = Code(0x0c, 0x03),
                    kStore = Code(0x0c, 0x04), kDel = Code(0x0c, 0x05), kClear = Code(0x0c, 0x06);

// The bytes run from 1 to 251 and start over, so none is zero and chunk padding cannot pass for
// data. As 251 is no multiple of 128, the chunks differ as well: they begin with 1, 129, 6 and
// 134.
Bytes Template() {
  Bytes t(MRVT2_FP_REC_LEN);
  for (int i = 0; i < MRVT2_FP_REC_LEN; i++) t[i] = static_cast<BYTE>(i % 251 + 1);
  return t;
}

class Mrvt2Test : public famtest::FamFixture {
 protected:
  void SetUp() override {
    FamFixture::SetUp();
    ASSERT_TRUE(dev_.Start());
    BindEphemeral(MRVT2_UDP_Dev.Sock);
    MRVT2_UDP_Dev.SetDstAddr(dev_.Addr(), DEV_CMMND_PORT);
  }
  void TearDown() override {
    // MRVT2_UDP_Dev outlives the test, so its socket is closed here and the next SetUp binds a new
    // one.
    dev_.Stop();
    MRVT2_UDP_Dev.Sock.Close();
    FamFixture::TearDown();
  }
  // The codes of the requests so far, with the first payload byte of owner requests.
  std::vector<std::string> Steps() {
    std::vector<std::string> s;
    for (const auto& r : dev_.Requests()) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%02x.%02x", r.Cmd1, r.Cmd2);
      std::string t = buf;
      // The suffix tells taking the scanner ("0c.01/2") from handing it back ("0c.01/1"), which
      // share one code.
      if (Code(r.Cmd1, r.Cmd2) == kOwner && !r.Payload.empty()) t += "/" + std::to_string(r.Payload[0]);
      s.push_back(t);
    }
    return s;
  }
  std::size_t CountOf(std::uint16_t code) {
    std::size_t n = 0;
    for (const auto& r : dev_.Requests()) n += Code(r.Cmd1, r.Cmd2) == code;
    return n;
  }
  // WriteFP takes the family lock itself. The tests below see 0 for a stored record, 1 when the
  // terminal keeps its scanner, and -1 for a refused chunk or store, silence or a lock timeout.
  LONG Write(WORD rec) {
    const Bytes t = Template();
    return MRVT2_UDP_Dev.WriteFP(dev_.Addr(), kSN, &tick_, rec, t.data());
  }
  sim::Mrvt2Sim dev_{kSN};
  DWORD tick_ = 0;
};

TEST(Mrvt2Table, Codes) {
  struct Row { int ind; const char* name; BYTE c1, c2; };
  const Row rows[] = {
      {MRVT2_GET_CURR_EVNT_ACK, "MRVT2_GET_CURR_EVNT_ACK", 0x09, 0x02},
      {MRVT2_SET_BEEPPER_MODE, "MRVT2_SET_BEEPPER_MODE", 0x0b, 0x01},
      {MRVT2_SET_SCANER_OWNER, "MRVT2_SET_SCANER_OWNER", 0x0c, 0x01},
      {MRVT2_WR_FP_TO_DB, "MRVT2_WR_FP_TO_DB", 0x0c, 0x04},
      {MRVT2_CLEAR_FP_DB, "MRVT2_CLEAR_FP_DB", 0x0c, 0x06},
      {MRVT2_GET_SLEEP_TIMEOUT, "MRVT2_GET_SLEEP_TIMEOUT", 0x0d, 0x02},
      {MRVT2_WRITE_ID, "MRVT2_WRITE_ID", 0x0e, 0x01},
      {MRVT2_DEL_ALL_ID, "MRVT2_DEL_ALL_ID", 0x0e, 0x04},
      {MRVT2_NOTIFY_WT_LEAVE, "MRVT2_NOTIFY_WT_LEAVE", 0x0f, 0x03},
  };
  for (const Row& r : rows) {
    // The name check ties each index constant to its row: a row inserted in the table without its
    // constant would shift the later ones.
    EXPECT_STREQ(MRVT2_CmmndTbl[r.ind].Name, r.name);
    EXPECT_EQ(MRVT2_CmmndTbl[r.ind].Cmd1, r.c1) << r.name;
    EXPECT_EQ(MRVT2_CmmndTbl[r.ind].Cmd2, r.c2) << r.name;
  }
}

// The four chunks of a template: numbered 0-3, the last padded with 14 zero bytes.
TEST(Mrvt2Chunks, Layout) {
  const Bytes t = Template();
  for (int k = 0; k < 4; k++) {
    // Left uninitialised on purpose of the check below: the zero tail has to be written by
    // Mrvt2FpChunk.
    T_MRVT2_FP_CHUNK c;
    Mrvt2FpChunk(t.data(), k, &c);
    EXPECT_EQ(c.Num, k);
    // Three full chunks and the rest make up the record: 3 * 128 + 114 = 498 bytes.
    const int n = k < 3 ? 128 : 114;
    EXPECT_EQ(Bytes(c.Data, c.Data + n), Bytes(t.begin() + 128 * k, t.begin() + 128 * k + n)) << k;
    EXPECT_EQ(Bytes(c.Data + n, c.Data + 128), Bytes(128 - n, 0)) << k;
  }
}

TEST_F(Mrvt2Test, WriteFPStoresTheRecord) {
  EXPECT_EQ(Write(300), 0);
  EXPECT_EQ(dev_.Record(300), Template());
  EXPECT_EQ(dev_.Owner(), 1);  // handed back
  // All four chunks go out before the scanner is asked for, so the terminal gives it up only for
  // the store itself.
  EXPECT_EQ(Steps(), (std::vector<std::string>{"0c.03", "0c.03", "0c.03", "0c.03", "0c.02", "0c.01/2", "0c.04",
                                               "0c.01/1"}));
  auto r = dev_.Requests();
  for (int k = 0; k < 4; k++) {
    // 16 bytes of framing, the chunk number and 128 data bytes.
    EXPECT_EQ(r[k].Raw.size(), 145u);
    EXPECT_EQ(r[k].Payload[0], k);
  }
  EXPECT_EQ(r[6].Payload, B({0x01, 0x2C}));  // record 300, high byte first
  EXPECT_NE(Logged().find("0 | 0"), std::string::npos);
}

TEST_F(Mrvt2Test, WriteFPWithScannerAlreadyHeld) {
  dev_.SetOwner(2);
  EXPECT_EQ(Write(7), 0);
  // The owner query already answers 2, so the request to take the scanner is skipped.
  EXPECT_EQ(CountOf(kOwner), 1u);  // only the hand-back
  EXPECT_NE(Logged().find("MRVT2_CT_GET_SCANER_OWNER: 2"), std::string::npos);
  EXPECT_TRUE(dev_.HasRecord(7));
}

TEST_F(Mrvt2Test, WriteFPStopsAtARefusedChunk) {
  dev_.RefuseCount(kBuff, 1);
  EXPECT_EQ(Write(7), -1);
  // The scanner was not taken yet, so there is nothing to hand back.
  EXPECT_EQ(dev_.RequestCount(), 1u);  // no owner command
}

// A terminal that keeps its scanner: 50 requests 500 ms apart, then 1, nothing stored.
TEST_F(Mrvt2Test, WriteFPTerminalKeepsScanner) {
  dev_.RefuseOwner(-1);
  EXPECT_EQ(Write(7), 1);
  EXPECT_EQ(CountOf(kOwner), 50u);
  EXPECT_EQ(CountOf(kStore), 0u);
  DWORD waited = 0;
  // Other pauses of the exchange are recorded too; only the 500 ms ones belong to the retry loop.
  for (DWORD s : rec_.Sleeps()) waited += s == 500 ? s : 0;
  // 50 pauses of 500 ms, one for each request and not just the 49 gaps between them. The recording
  // clock returns at once, so no real time is spent.
  EXPECT_EQ(waited, 25000u);
  EXPECT_NE(Logged().find("MRVT2_CT_SET_SCANER_OWNER 2: 49"), std::string::npos);
}

TEST_F(Mrvt2Test, WriteFPStoreRefusedHandsBack) {
  dev_.RefuseStore(-1);
  EXPECT_EQ(Write(7), -1);
  EXPECT_EQ(CountOf(kStore), 3u);
  // A failed store must still end with the hand-back, or the terminal would be left with owner 2.
  EXPECT_EQ(Steps().back(), "0c.01/1");
  EXPECT_EQ(dev_.Owner(), 1);
  EXPECT_FALSE(dev_.HasRecord(7));
}

TEST_F(Mrvt2Test, WriteFPSilentTerminal) {
  dev_.SetSilent(true);
  EXPECT_EQ(Write(7), -1);
  EXPECT_EQ(dev_.RequestCount(), 1u);
}

TEST_F(Mrvt2Test, DeleteAndClear) {
  dev_.AddRecord(5, Template());
  dev_.AddRecord(6, Template());
  EXPECT_EQ(MRVT2_UDP_Dev.LockDelFP(dev_.Addr(), kSN, &tick_, 5), 0);
  EXPECT_FALSE(dev_.HasRecord(5));
  // Unlike WriteFP, the delete does not query the owner first.
  EXPECT_EQ(Steps(), (std::vector<std::string>{"0c.01/2", "0c.05", "0c.01/1"}));
  // A refused scanner also gives 1 (see the next test), so the result alone does not tell the two
  // apart.
  EXPECT_EQ(MRVT2_UDP_Dev.LockDelFP(dev_.Addr(), kSN, &tick_, 5), 1);  // absent: status 1
  EXPECT_EQ(MRVT2_UDP_Dev.LockClearFP_DB(dev_.Addr(), kSN, &tick_), 0);
  EXPECT_EQ(dev_.RecordCount(), 0u);
  EXPECT_EQ(dev_.Owner(), 1);
}

// A terminal that refuses the scanner: 15 requests, then 1, no clear command.
TEST_F(Mrvt2Test, ClearWithScannerRefused) {
  dev_.AddRecord(5, Template());
  dev_.RefuseOwner(-1);
  EXPECT_EQ(MRVT2_UDP_Dev.ClearFP_DB(kSN, &tick_), 1);
  // Counted before LockDelFP below, which sends owner requests of its own.
  EXPECT_EQ(CountOf(kOwner), 15u);
  EXPECT_EQ(CountOf(kClear), 0u);
  EXPECT_EQ(MRVT2_UDP_Dev.LockDelFP(dev_.Addr(), kSN, &tick_, 5), 1);
  EXPECT_EQ(CountOf(kDel), 0u);
  EXPECT_TRUE(dev_.HasRecord(5));
}

TEST_F(Mrvt2Test, LockedOutWhileAnotherHoldsTheFamily) {
  famtest::MutexHolder other(_MRVT2_UDP_DEV::hDevMtx);
  EXPECT_EQ(MRVT2_UDP_Dev.LockDelFP(dev_.Addr(), kSN, &tick_, 5), -1);
  EXPECT_EQ(MRVT2_UDP_Dev.LockClearFP_DB(dev_.Addr(), kSN, &tick_), -1);
  EXPECT_EQ(Write(5), -1);
  // The lock comes before the first datagram, so a caller that times out leaves the terminal
  // untouched.
  EXPECT_EQ(dev_.RequestCount(), 0u);
  EXPECT_NE(Logged().find("LOCK TIMEOUT: MRVT2_UDP    LT_EVNTS"), std::string::npos);
}

TEST_F(Mrvt2Test, CardsAndEvents) {
  const BYTE card[4] = {0, 1, 2, 3};
  EXPECT_TRUE(MRVT2_UDP_Dev.WriteID(kSN, &tick_, card));
  EXPECT_TRUE(dev_.HasCard({0, 1, 2, 3}));
  // Cards are group 0x0e here but 0x0c in MRVT1; in this family 0c.01 sets the scanner owner.
  EXPECT_EQ(dev_.Requests().back().Cmd1, 0x0e);
  EXPECT_TRUE(MRVT2_UDP_Dev.DelID(kSN, &tick_, card));
  EXPECT_FALSE(dev_.HasCard({0, 1, 2, 3}));

  sim::Evnt32 e{};
  e[11] = 7;  // no controller-state report in this family: handed on like any event
  dev_.PushEvent(e);
  T_DEV_EVNT* got = MRVT2_UDP_Dev.GetEvnt(kSN);
  ASSERT_NE(got, nullptr);
  ASSERT_NE(got, DEV_EVNT_NO_REPLY);
  EXPECT_EQ(dev_.Requests().back().Cmd2, 0x02);
  dev_.SetSilent(true);
  // Silence has its own marker, since nullptr means that no event was handed on.
  EXPECT_EQ(MRVT2_UDP_Dev.GetEvnt(kSN), DEV_EVNT_NO_REPLY);
  EXPECT_NE(Logged().find("mo reply"), std::string::npos);
}

}  // namespace
