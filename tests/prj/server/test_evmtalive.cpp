// The terminal keep-alive listener on a free port: a controller-state report from a listed
// MRVT1 terminal is acknowledged on the terminal's command port through the family's own
// (still bound) socket; short reports of listed terminals are logged; other groups, MRVT2
// terminals and strangers get nothing; the stop ends the blocked receive.
#include <arpa/inet.h>
#include <sys/socket.h>

#include "cnfg_fixture.h"
#include "hw_mrvt1_evmtalive.h"
#include "mrvt_sim.h"

using namespace upl;

namespace {

int LocalPort(int s) {
  sockaddr_in a{};
  socklen_t l = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &l);
  return ntohs(a.sin_port);
}

sim::Bytes Report(std::size_t len, std::uint8_t group) {
  sim::Bytes b(len, 0);
  if (len > 11) b[11] = group;
  return b;
}

class EvntAliveTest : public CnfgFixture {
 protected:
  void SetUp() override {
    CnfgFixture::SetUp();
    ASSERT_TRUE(m1_.Start());
    ASSERT_TRUE(m2_.Start());
    Mrvt1(0x33000003, m1_.Addr());
    Mrvt2(0x44000004, m2_.Addr());
    MRVT1_EvntAlivePort = 0;
    ASSERT_TRUE(InitMRVT1_EvntAlive());
    to_.sin_family = AF_INET;
    to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to_.sin_port = htons(static_cast<std::uint16_t>(LocalPort(MRVT1_EvntAliveSock.m_Sock)));
  }
  void TearDown() override {
    EXPECT_TRUE(StopMRVT1_EvntAlive(5000));
    MRVT1_EvntAlivePort = MRVT1_EVNT_ALIVE_PORT;
    m1_.Stop();
    m2_.Stop();
    CnfgFixture::TearDown();
  }

  sim::Mrvt1Sim m1_{0x33000003};
  sim::Mrvt2Sim m2_{0x44000004};
  sockaddr_in to_{};
};

TEST_F(EvntAliveTest, OnlyListedTerminalsStateReportsAreAcknowledged) {
  const int familyPort = LocalPort(MRVT1_UDP_Dev.GetSocket());
  MarkLog();
  m2_.SendRaw(Report(16, 7), to_);   // an MRVT2 terminal
  m1_.SendRaw(Report(16, 3), to_);   // another group
  m1_.SendRaw(Report(15, 7), to_);   // too short
  m1_.SendRaw(Report(16, 7), to_);
  ASSERT_TRUE(m1_.WaitRequests(1, 5000));
  const auto rq = m1_.Requests();
  ASSERT_EQ(rq.size(), 1u);
  EXPECT_EQ(rq[0].Cmd1, 0x0b);
  EXPECT_EQ(rq[0].Cmd2, 0x01);
  EXPECT_EQ(rq[0].SN, 0x33000003u);
  EXPECT_EQ(ntohs(rq[0].From.sin_port), familyPort) << "the family socket keeps its port";
  EXPECT_EQ(m2_.RequestCount(), 0u);
  const std::string log = LoggedSinceMark();
  EXPECT_EQ(Count(log, "MRVT1_EvntAlive. wrong reply len: 15"), 1u) << log;
  EXPECT_EQ(Count(log, "MRVT1_EvntAlive"), 1u) << log;
}

// Empty and over-long datagrams are skipped at once: a hundred of them ahead of a state
// report held the listener for 100 ms each (10 s), now the report is acknowledged at once.
TEST_F(EvntAliveTest, FloodOfEmptyAndOverlongDatagramsDoesNotHoldTheListener) {
  for (int i = 0; i < 50; ++i) {
    m1_.SendRaw(sim::Bytes{}, to_);
    m1_.SendRaw(sim::Bytes(MRVT1_EVNT_ALIVE_LEN + 100, 0), to_);
  }
  m1_.SendRaw(Report(16, 7), to_);
  EXPECT_TRUE(m1_.WaitRequests(1, 5000));  // well below the 10 s the pauses took
}

}  // namespace
