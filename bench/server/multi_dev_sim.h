// Bench-only simulated devices in large numbers: every device on an address of its own
// anywhere in 127.0.0.0/8 (a thousand devices do not fit 127.0.0.2-254), all the devices
// of one family served by one epoll thread instead of a thread each.
//
// UDP-frame devices (PLX, ZRG, MRVT1, MRVT2): the family behaviour is the one of the test
// simulators in tests/sim (their Handle, event queue and clock), only the socket and the
// thread are this file's: a request is parsed and answered as UdpDevSim answers it (the
// reply echoes the request's counter and command, carries the device's own counter and
// SN, and a correct checksum). The misbehaviour switches of UdpDevSim are not served.
//
// QX controllers behind ETH converters: a converter is three channel sockets (ports 7005 to
// 7007) on its address; the controllers answer the STX-hex-ETX frames the polling uses,
// built with tests/sim's QxLine: 07.01 the oldest queued event (status 1 when none), 07.02
// its acknowledgement, 08.02 the clock (now, most significant byte first), 08.01 clock set;
// any other command status 0 with 4 zero bytes. The converter's own command port is not
// served (polling never asks the converter itself).
//
// Every family keeps the times at which each of its units (device, or QX controller) was
// asked for its event: PollTimes.
#pragma once

#include <netinet/in.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "udp_dev_sim.h"

namespace bsim {

using sim::Bytes;
using Evnt32 = std::array<std::uint8_t, 32>;

std::int64_t NowUs();

// 127.0.0.0/8 address number `index` from 127.0.1.1 on, skipping .0 and .255 (network order).
std::uint32_t BenchAddr(std::size_t index);

// The event asks of one family's units, in the family's poll order (unit 0 is polled first
// in a round, the last unit last). While recording, every ask after the unit's first gives
// one round period (the time since the unit's previous ask), and each round that reaches
// the last unit after unit 0 gives one walk (unit 0's ask to the last unit's), and every
// ask is counted with whether the unit had an event waiting (a road that storage bounds
// finds one at every ask).
class PollTimes {
 public:
  explicit PollTimes(std::size_t units = 0) { Resize(units); }
  void Resize(std::size_t units);
  void Asked(std::size_t unit, std::int64_t nowUs, bool waiting);
  // Starts (with fresh samples) or stops keeping samples.
  void Record(bool on);
  // Counts the asks afresh from now on.
  void RestartAsks();
  // The fewest asks any unit had since the start (0 for a family without units).
  std::size_t MinAsks() const;

  struct Summary {
    std::size_t Periods = 0;
    std::size_t Short = 0;  // periods under 90 % of the floor
    double MinMs = 0, MedMs = 0, MeanMs = 0, MaxMs = 0;
    std::size_t Walks = 0;
    double WalkMedMs = 0, WalkMaxMs = 0;
    std::size_t Asks = 0, Empty = 0;  // asks recorded, of them with no event waiting
  };
  Summary Summarise(double floorMs) const;

 private:
  mutable std::mutex mtx_;
  bool rec_ = false;
  std::vector<std::int64_t> last_;
  std::vector<std::size_t> asks_;
  std::int64_t roundStart_ = 0;
  std::vector<std::int64_t> periods_, walks_;
  std::size_t recAsks_ = 0, recEmpty_ = 0;
};

// What the serving loop needs of one UDP-frame device.
class UdpUnit {
 public:
  virtual ~UdpUnit() = default;
  virtual std::uint32_t SnWord() const = 0;
  // The family's answer to a framed request with a good checksum and the device's SN.
  virtual sim::UdpDevAnswer Answer(const sim::UdpDevRqst& rq) = 0;
  virtual void Push(const Evnt32& e) = 0;
  virtual std::size_t Queued() const = 0;
};

// A family simulator of tests/sim (PlxSim, ZrgSim, Mrvt1Sim, Mrvt2Sim) served from a loop:
// never started on its own, its Handle called under its own lock.
template <class SIM>
class UdpUnitOf final : public SIM, public UdpUnit {
 public:
  explicit UdpUnitOf(std::uint32_t snWord) : SIM(snWord) {}
  std::uint32_t SnWord() const override { return SIM::SN(); }
  sim::UdpDevAnswer Answer(const sim::UdpDevRqst& rq) override {
    std::lock_guard<std::mutex> l(this->mtx_);
    return this->Handle(rq);
  }
  void Push(const Evnt32& e) override { SIM::PushEvent(e); }
  std::size_t Queued() const override { return SIM::EventCount(); }
};

// One epoll thread over many datagram sockets; each datagram goes to OnDatagram with the
// tag its socket was watched with.
class DatagramLoop {
 public:
  DatagramLoop();
  virtual ~DatagramLoop();
  DatagramLoop(const DatagramLoop&) = delete;
  DatagramLoop& operator=(const DatagramLoop&) = delete;
  bool Start();
  void Stop();

 protected:
  // Binds addr:port (network order addr, with address reuse) and watches it; -1 on failure.
  int BindWatched(std::uint32_t addr, int port, std::uint32_t tag);
  virtual void OnDatagram(std::uint32_t tag, int sock, const std::uint8_t* p, std::size_t n,
                          const sockaddr_in& from) = 0;

 private:
  void Run();
  int ep_ = -1;
  std::vector<int> socks_;
  std::thread thr_;
  std::atomic<bool> run_{false};
};

// The devices of one UDP-frame family, each on its own address, port 7001.
class MultiDevSim : public DatagramLoop {
 public:
  // evntCmd1/2: the family's current-event command (PLX, ZRG 06.01; MRVT1, MRVT2 09.01).
  MultiDevSim(std::uint8_t evntCmd1, std::uint8_t evntCmd2) : evnt1_(evntCmd1), evnt2_(evntCmd2) {}
  ~MultiDevSim() override { Stop(); }
  // Binds addr:7001 for the device (in poll order); false when the bind fails.
  bool Add(std::uint32_t addr, std::unique_ptr<UdpUnit> dev);
  std::size_t Size() const { return devs_.size(); }
  UdpUnit& Unit(std::size_t i) { return *devs_[i].Dev; }
  PollTimes& Times() { return times_; }

 protected:
  void OnDatagram(std::uint32_t tag, int sock, const std::uint8_t* p, std::size_t n, const sockaddr_in& from) override;

 private:
  struct Dev {
    std::unique_ptr<UdpUnit> Dev;
    std::uint32_t ReplyCnt = 0;  // the serving thread only
  };
  std::uint8_t evnt1_, evnt2_;
  std::vector<Dev> devs_;
  PollTimes times_;
};

// The QX controllers behind ETH converters.
class QxConvSim : public DatagramLoop {
 public:
  ~QxConvSim() override { Stop(); }
  // A converter on addr (its three channel ports bound now); its number, -1 on failure.
  int AddConverter(std::uint32_t addr);
  // A controller at bus address addr (1-16) on channel ch of converter conv (in poll
  // order); its unit number.
  std::size_t AddQx(int conv, int ch, std::uint8_t addr);
  std::size_t Size() const { return qx_.size(); }
  void Push(std::size_t unit, const Evnt32& e);
  std::size_t Queued(std::size_t unit) const;
  PollTimes& Times() { return times_; }

 protected:
  void OnDatagram(std::uint32_t tag, int sock, const std::uint8_t* p, std::size_t n, const sockaddr_in& from) override;

 private:
  struct Qx {
    int Conv, Ch;
    std::uint8_t Addr;
    std::deque<Evnt32> Events;
  };
  mutable std::mutex mtx_;
  std::vector<std::uint32_t> convs_;
  std::vector<Qx> qx_;
  std::vector<int> lookup_;  // unit of (converter, channel, bus address), -1 none
  PollTimes times_;
};

}  // namespace bsim
