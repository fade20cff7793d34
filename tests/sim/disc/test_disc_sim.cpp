// The discovery responder as a searching station sees it: broadcast and typed probes, the
// reply layout and source, and the switches.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "disc_sim.h"
#include "zrg_sim.h"

namespace {

using sim::Bytes;

// A searching station: 0.0.0.0:7000 with reuse, bound after the responder.
struct Station {
  int s = -1;
  Station() {
    s = sim::BindSimSocket(INADDR_ANY, sim::DISCOVERY_PORT);
    int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  }
  ~Station() { ::close(s); }
  // The destination is in network byte order. Sending from the station's own socket makes port
  // 7000 the probe's source, which is where the replies go.
  void Probe(const std::string& model, std::uint32_t to) const {
    const std::string p = sim::DiscoveryProbe(model);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(sim::DISCOVERY_PORT);
    a.sin_addr.s_addr = to;
    ::sendto(s, p.data(), p.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  // Every datagram but the echoed probes, until 500 ms pass without one.
  std::vector<std::pair<Bytes, std::uint32_t>> Replies() const {
    std::vector<std::pair<Bytes, std::uint32_t>> out;
    pollfd pf{s, POLLIN, 0};
    while (::poll(&pf, 1, 500) > 0) {
      std::uint8_t buf[600];
      sockaddr_in from{};
      socklen_t fl = sizeof from;
      ssize_t n = ::recvfrom(s, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
      if (n <= 0) break;
      Bytes b(buf, buf + n);
      // A broadcast probe is also delivered to this socket, as it is bound to the same wildcard
      // port. Only probes hold this word, so they are skipped and just the binary replies are
      // counted.
      if (std::string(b.begin(), b.end()).find("Vestral") != std::string::npos) continue;
      out.emplace_back(b, from.sin_addr.s_addr);
    }
    return out;
  }
};

const std::uint32_t kBcast = htonl(0x7FFFFFFFu);

// The order in SetUp matters: the command simulators run before their host bytes are used, and
// disc.Start() drops every device, so devices are added after it.
struct DiscSimTest : ::testing::Test {
  sim::ZrgSim z1{0x04030201}, z2{0x14131211};
  sim::DiscoverySim disc;
  void SetUp() override {
    ASSERT_TRUE(z1.Start());
    ASSERT_TRUE(z2.Start());
    ASSERT_TRUE(disc.Start());
    ASSERT_TRUE(disc.AddDevice("ZRG-470", z1.HostByte(), z1.SN()));
    ASSERT_TRUE(disc.AddDevice("ZRG-470", z2.HostByte(), z2.SN()));
    // This device has another model, so the counts of two replies to a ZRG-470 probe also show
    // that the model is checked.
    ASSERT_NE(disc.AddSpareDevice("PLX-W.01", 0x0A0B0C0D), 0);
  }
};

TEST_F(DiscSimTest, BroadcastAnswersEveryDeviceOfTheModelFromItsOwnAddress) {
  Station st;
  st.Probe("ZRG-470", kBcast);
  auto r = st.Replies();
  ASSERT_EQ(r.size(), 2u);
  for (const auto& [b, from] : r) {
    ASSERT_EQ(b.size(), 20u);
    std::uint32_t sn, ip;
    // The serial number is at offset 2 and the address at offset 6. Both are copied as raw memory,
    // matching how the responder writes them.
    std::memcpy(&sn, b.data() + 2, 4);
    std::memcpy(&ip, b.data() + 6, 4);
    EXPECT_EQ(ip, from);
    EXPECT_TRUE(sn == z1.SN() || sn == z2.SN());
    EXPECT_EQ(ip, sn == z1.SN() ? z1.Addr() : z2.Addr());
    EXPECT_EQ(b[18], 0x1B);  // 7001, network order
    EXPECT_EQ(b[19], 0x59);
  }
  // The serial number as a person reads it comes first, most significant byte first.
  EXPECT_EQ(disc.ReplyOf(0x04030201)[2], 0x01);
}

TEST_F(DiscSimTest, TypedAddressAnswersOnlyThatDevice) {
  Station st;
  st.Probe("ZRG-470", z2.Addr());
  auto r = st.Replies();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].second, z2.Addr());
  st.Probe("ZRG-470.02", z2.Addr());  // another model: silence
  EXPECT_TRUE(st.Replies().empty());
  // The probe for the other model got no answer but is still recorded, because the responder logs
  // a datagram before it looks at the model.
  EXPECT_EQ(disc.Probes().back().ToHost, z2.HostByte());
}

TEST_F(DiscSimTest, Switches) {
  Station st;
  disc.SetSilent(z1.SN(), true);
  disc.SetReplyLen(z2.SN(), 19);
  st.Probe("ZRG-470", kBcast);
  auto r = st.Replies();
  // Only z2 answers, since z1 is silent, and its reply lacks the last byte of the port.
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].first.size(), 19u);

  disc.SetSilent(z1.SN(), false);
  disc.SetReplyLen(z2.SN(), 20);
  disc.SetForeignSource(z1.SN(), true);
  ASSERT_TRUE(disc.Move(z2.SN(), 251));
  st.Probe("ZRG-470", kBcast);
  r = st.Replies();
  ASSERT_EQ(r.size(), 2u);
  for (const auto& [b, from] : r) {
    std::uint32_t sn, ip;
    std::memcpy(&sn, b.data() + 2, 4);
    std::memcpy(&ip, b.data() + 6, 4);
    if (sn == z1.SN()) {
      EXPECT_EQ(ip, z1.Addr());
      // The reply still carries z1's address but leaves through the wildcard socket, so the two
      // differ.
      EXPECT_NE(from, ip);
    } else {
      EXPECT_EQ(ip, sim::LoopAddr(251));
      EXPECT_EQ(from, ip);
    }
  }
}

}  // namespace
