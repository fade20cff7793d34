// The simulated discovery responder (see disc_sim.h).
#include "disc_sim.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace sim {

namespace {

// The array includes the terminating zero, so its text length is sizeof minus 1, which is 23.
constexpr char kProbeHead[] = "DeviceDiscoveryVestral[";

// Copies the word as it lies in memory, without swapping. Addresses come in already in network
// order; a serial word 0x04030201 on a little-endian host is written as 01 02 03 04.
void Put32(Bytes& b, std::size_t at, std::uint32_t memOrder) { std::memcpy(b.data() + at, &memOrder, 4); }

}  // namespace

std::string DiscoveryProbe(const std::string& model) { return kProbeHead + model + "]"; }

// Calling Stop first makes a restart possible but also removes all devices, so AddDevice must
// follow Start. Recorded probes are kept.
bool DiscoverySim::Start() {
  Stop();
  wild_ = BindSimSocket(INADDR_ANY, DISCOVERY_PORT);
  if (wild_ < 0) return false;
  run_ = true;
  thr_ = std::thread([this] { Run(); });
  return true;
}

// The thread is joined before the lock is taken: Run needs the same mutex, so joining while
// holding it would deadlock. The sockets are closed only once nothing polls them.
void DiscoverySim::Stop() {
  run_ = false;
  if (thr_.joinable()) thr_.join();
  std::lock_guard<std::mutex> lk(mtx_);
  if (wild_ >= 0) ::close(wild_);
  wild_ = -1;
  for (Dev& d : devs_) {
    if (d.Sock >= 0) ::close(d.Sock);
    if (d.Claim >= 0) ::close(d.Claim);
  }
  devs_.clear();
}

// The new socket joins the poll set when Run next rebuilds it, about 50 ms later at most. A probe
// that comes earlier waits in the socket's buffer.
bool DiscoverySim::AddDevice(const std::string& model, std::uint8_t hostByte, std::uint32_t snWord) {
  int s = BindSimSocket(LoopAddr(hostByte), DISCOVERY_PORT);
  if (s < 0) return false;
  std::lock_guard<std::mutex> lk(mtx_);
  Dev d;
  d.Model = model;
  d.Host = hostByte;
  d.SN = snWord;
  d.Sock = s;
  devs_.push_back(d);
  return true;
}

std::uint8_t DiscoverySim::AddSpareDevice(const std::string& model, std::uint32_t snWord) {
  // From the top of the range, away from where the command simulators start looking.
  for (int n = 254; n >= 2; n--) {
    const int claim = ClaimLoopHost(n);
    if (claim < 0) continue;
    const auto host = static_cast<std::uint8_t>(n);
    if (!AddDevice(model, host, snWord)) {
      ::close(claim);
      // An address that was claimed but cannot be bound on port 7000 ends the search; only a
      // failed claim moves on to the next number.
      return 0;
    }
    std::lock_guard<std::mutex> lk(mtx_);
    devs_.back().Claim = claim;
    return host;
  }
  return 0;
}

// Both forms of Find need mtx_ held by the caller, and the pointer is good only while it is held,
// since adding a device may move the vector's elements. With duplicate serial numbers the first
// one added is found.
DiscoverySim::Dev* DiscoverySim::Find(std::uint32_t snWord) {
  for (Dev& d : devs_)
    if (d.SN == snWord) return &d;
  return nullptr;
}

const DiscoverySim::Dev* DiscoverySim::Find(std::uint32_t snWord) const {
  for (const Dev& d : devs_)
    if (d.SN == snWord) return &d;
  return nullptr;
}

// As with the other switches, an unknown serial number is ignored without notice.
void DiscoverySim::SetSilent(std::uint32_t snWord, bool on) {
  std::lock_guard<std::mutex> lk(mtx_);
  if (Dev* d = Find(snWord)) d->Silent = on;
}

void DiscoverySim::SetReplyLen(std::uint32_t snWord, int len) {
  std::lock_guard<std::mutex> lk(mtx_);
  if (Dev* d = Find(snWord)) d->Len = len;
}

void DiscoverySim::SetForeignSource(std::uint32_t snWord, bool on) {
  std::lock_guard<std::mutex> lk(mtx_);
  if (Dev* d = Find(snWord)) d->Foreign = on;
}

// The new address is bound before the old socket is closed, so a failure leaves the device where
// it was, still answering.
bool DiscoverySim::Move(std::uint32_t snWord, std::uint8_t newHost) {
  int s = BindSimSocket(LoopAddr(newHost), DISCOVERY_PORT);
  if (s < 0) return false;
  std::lock_guard<std::mutex> lk(mtx_);
  Dev* d = Find(snWord);
  if (!d) {
    ::close(s);
    return false;
  }
  ::close(d->Sock);
  d->Sock = s;
  d->Host = newHost;
  return true;
}

std::vector<DiscoveryProbeRx> DiscoverySim::Probes() const {
  std::lock_guard<std::mutex> lk(mtx_);
  return probes_;
}

void DiscoverySim::ClearProbes() {
  std::lock_guard<std::mutex> lk(mtx_);
  probes_.clear();
}

Bytes DiscoverySim::ReplyOf(std::uint32_t snWord) const {
  std::lock_guard<std::mutex> lk(mtx_);
  const Dev* d = Find(snWord);
  return d ? Reply(*d) : Bytes{};
}

Bytes DiscoverySim::Reply(const Dev& d) {
  Bytes r(DISCOVERY_REPLY_LEN, 0);
  r[0] = 0x00;
  r[1] = 0x1C;
  Put32(r, 2, d.SN);  // the frame header's bytes: most significant byte of the number first
  Put32(r, 6, LoopAddr(d.Host));
  Put32(r, 10, htonl(0xFF000000u));
  Put32(r, 14, htonl(0x7F000001u));
  const std::uint16_t port = htons(UDP_DEV_PORT);
  std::memcpy(r.data() + 18, &port, 2);
  return r;
}

void DiscoverySim::Answer(const Dev& d, const sockaddr_in& to) {
  if (d.Silent) return;
  Bytes r = Reply(d);
  // Cuts as well as pads: a length of 19 drops the low byte of the port, and 24 adds four zeros.
  r.resize(static_cast<std::size_t>(d.Len), 0);
  const int from = d.Foreign ? wild_ : d.Sock;
  ::sendto(from, r.data(), r.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void DiscoverySim::OnProbe(int sock, std::uint8_t toHost) {
  // The socket may have been closed (Move, Stop) since the poll: read it only while it
  // is still one of ours.
  std::lock_guard<std::mutex> lk(mtx_);
  bool ours = sock == wild_;
  for (const Dev& d : devs_) ours = ours || d.Sock == sock;
  if (!ours) return;
  std::uint8_t buf[600];
  sockaddr_in from{};
  socklen_t fl = sizeof from;
  // The datagram may be gone by now although poll reported it. A blocking read here would hold
  // mtx_ and stall the switches and Stop.
  ssize_t n = ::recvfrom(sock, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fl);
  if (n <= 0) return;
  const std::string text(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
  // Recorded before the text is checked, so Probes also shows malformed probes and those that no
  // device answers.
  probes_.push_back({text, from, toHost});
  const std::size_t head = sizeof kProbeHead - 1;
  if (text.size() < head + 1 || text.compare(0, head, kProbeHead) != 0 || text.back() != ']') return;
  // For "DeviceDiscoveryVestral[ZRG-470]", 31 characters long, this takes 31 - 23 - 1 = 7
  // characters from position 23: "ZRG-470".
  const std::string model = text.substr(head, text.size() - head - 1);
  for (const Dev& d : devs_) {
    if (d.Model != model) continue;
    // Host 0 marks the wildcard socket, where all devices of the model answer; otherwise only the
    // device whose own socket got the probe does.
    if (toHost != 0 && d.Host != toHost) continue;
    Answer(d, from);
  }
}

// The poll set is rebuilt each round so that added and moved devices are picked up. The lock is
// released during poll, and hosts runs parallel to fds to tell OnProbe which address was reached.
void DiscoverySim::Run() {
  while (run_) {
    std::vector<pollfd> fds;
    std::vector<std::uint8_t> hosts;
    {
      std::lock_guard<std::mutex> lk(mtx_);
      fds.push_back({wild_, POLLIN, 0});
      hosts.push_back(0);
      for (const Dev& d : devs_) {
        fds.push_back({d.Sock, POLLIN, 0});
        hosts.push_back(d.Host);
      }
    }
    if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
    for (std::size_t i = 0; i < fds.size(); i++)
      if (fds[i].revents & POLLIN) OnProbe(fds[i].fd, hosts[i]);
  }
}

}  // namespace sim
