// Test-only discovery responder of the networked devices (ZRG, PLX, MRVT1, MRVT2, ETH):
// what the devices do on UDP port 7000.
//
// A probe is the ASCII text "DeviceDiscoveryVestral[" model "]" (no terminator). Every
// device of that model answers with 20 bytes, sent from its own address and port 7000 to
// the probe's source:
//   +0  MAC[6]  two maker bytes, then the serial number (so bytes 2-5 are the SN);
//   +2  SN      the serial number as the device frames carry it (the bytes of the frame
//               header's SN word, most significant byte of the printed number first);
//   +6  IP, +10 mask, +14 gateway: network order; +18 port: network order.
//
// The responder binds 0.0.0.0:7000 with address reuse and answers a probe that reaches it
// (a broadcast to 127.255.255.255) for every device of the model; each device also binds
// 127.0.0.N:7000, its own address, where a probe to a typed address arrives and whence the
// reply leaves. A unicast reply to 127.0.0.1:7000 reaches the socket bound last to
// 0.0.0.0:7000, so the responder must start before the program under test binds its
// search socket; tests using it run alone or in their own network namespace.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "udp_dev_sim.h"

namespace sim {

constexpr int DISCOVERY_PORT = 7000;
constexpr int DISCOVERY_REPLY_LEN = 20;

// The probe text of a model.
std::string DiscoveryProbe(const std::string& model);

// One probe the responder or a device socket received.
struct DiscoveryProbeRx {
  std::string Text;
  sockaddr_in From{};
  std::uint8_t ToHost = 0;  // 0: arrived on the wildcard socket (a broadcast), else the device's N
};

class DiscoverySim {
 public:
  DiscoverySim() = default;
  ~DiscoverySim() { Stop(); }
  DiscoverySim(const DiscoverySim&) = delete;
  DiscoverySim& operator=(const DiscoverySim&) = delete;

  // Binds 0.0.0.0:7000; false when it cannot.
  bool Start();
  void Stop();

  // A device of the model at 127.0.0.hostByte (claimed by its command simulator, which
  // must be running), with the serial number as its frames carry it. False when its
  // address cannot be bound on port 7000.
  bool AddDevice(const std::string& model, std::uint8_t hostByte, std::uint32_t snWord);
  // A device of the model with no command simulator, at a loopback address the responder
  // claims for it among those free: its host byte, 0 when none could be had.
  std::uint8_t AddSpareDevice(const std::string& model, std::uint32_t snWord);

  // ---- switches per device (by serial number) ----
  void SetSilent(std::uint32_t snWord, bool on);
  // Replies of this length (20: correct); a longer reply is padded with zeros.
  void SetReplyLen(std::uint32_t snWord, int len);
  // The reply leaves from the responder's wildcard socket (source 127.0.0.1), not from
  // the address it carries.
  void SetForeignSource(std::uint32_t snWord, bool on);
  // The device now lives at 127.0.0.newHost: its reply carries and leaves from that address.
  bool Move(std::uint32_t snWord, std::uint8_t newHost);

  std::vector<DiscoveryProbeRx> Probes() const;
  void ClearProbes();
  // The 20-byte reply a device sends (without the switches).
  Bytes ReplyOf(std::uint32_t snWord) const;

 private:
  struct Dev {
    std::string Model;
    std::uint8_t Host;
    std::uint32_t SN;
    int Sock = -1;
    int Claim = -1;  // the address claim of a spare device
    bool Silent = false, Foreign = false;
    int Len = DISCOVERY_REPLY_LEN;
  };
  void Run();
  void OnProbe(int sock, std::uint8_t toHost);
  void Answer(const Dev& d, const sockaddr_in& to);
  static Bytes Reply(const Dev& d);
  Dev* Find(std::uint32_t snWord);
  const Dev* Find(std::uint32_t snWord) const;

  mutable std::mutex mtx_;
  int wild_ = -1;
  std::vector<Dev> devs_;
  std::vector<DiscoveryProbeRx> probes_;
  std::thread thr_;
  std::atomic<bool> run_{false};
};

}  // namespace sim
