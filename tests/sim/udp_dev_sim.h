// Test-only simulated network devices of the UDP device frame (PLX, ZRG, MRVT1, MRVT2):
// one device per loopback address 127.0.0.N, listening on UDP port 7001 as the devices do.
//
// The frame, as the devices speak it: a 16-byte little-endian header {Cnt u32, Rsrv u32,
// SN u32, CS u8, Cmd1 u8, Cmd2 u8, Status u8} and up to 129 payload bytes; the byte sum of
// the whole frame is 0 modulo 256. A device answers a request whose checksum holds and
// whose SN is its own, from its own address and port 7001 to the request's source, with a
// frame that echoes the request's Cnt in Rsrv and its Cmd1/Cmd2, its own Cnt (the device's
// reply counter), its SN, the status and the reply data. Requests with a bad checksum or
// another SN are journalled and not answered.
//
// UdpDevSim is the family-independent part (socket, thread, journal, misbehaviour
// switches); a family derives from it and says what each command does (Handle). All
// methods may be called from the test thread while the device runs.
//
// Binding: Start() takes a free 127.0.0.N:7001 (N from 2 to 254; simulators of parallel
// test processes of the user never share one) and binds it with address reuse, so that a
// program binding 0.0.0.0:7001 with reuse coexists; the simulator, the more specific
// binding, receives what is sent to its address.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace sim {

using Bytes = std::vector<std::uint8_t>;

constexpr int UDP_DEV_PORT = 7001;
constexpr int UDP_DEV_HDR = 16;

// IPv4 address 127.0.0.n in network order.
std::uint32_t LoopAddr(std::uint8_t n);

// Claims 127.0.0.n for one simulator among those of every process of this user, whatever
// family or ports it simulates: the claim descriptor, or -1 when another holds it. The
// claim goes away when closed or with its process.
int ClaimLoopHost(int n);
// A UDP socket bound to addr:port (network order addr) with address reuse, so that a
// program's 0.0.0.0 socket of that port with reuse coexists; -1 when the bind fails.
int BindSimSocket(std::uint32_t addr, int port);

// One datagram the device received.
struct UdpDevRqst {
  Bytes Raw;
  std::uint32_t Cnt = 0;
  std::uint32_t SN = 0;
  std::uint8_t Cmd1 = 0, Cmd2 = 0;
  Bytes Payload;
  bool CheckSumOk = false;  // the frame's byte sum is 0
  bool Framed = false;      // at least a whole header
  sockaddr_in From{};
  std::int64_t AtMs = 0;    // when it arrived, steady clock milliseconds
};

// What the family answers to a request.
struct UdpDevAnswer {
  bool Reply = true;        // false: the device stays silent
  std::uint8_t Status = 0;
  Bytes Data;
};

// Builds a frame (header and data) with a correct checksum.
Bytes UdpDevFrame(std::uint32_t cnt, std::uint32_t rsrv, std::uint32_t sn, std::uint8_t cmd1, std::uint8_t cmd2,
                  std::uint8_t status, const Bytes& data);

class UdpDevSim {
 public:
  explicit UdpDevSim(std::uint32_t snWord);
  virtual ~UdpDevSim();
  UdpDevSim(const UdpDevSim&) = delete;
  UdpDevSim& operator=(const UdpDevSim&) = delete;

  // Binds 127.0.0.hostByte:7001 (0: the first free N) and starts answering.
  bool Start(std::uint8_t hostByte = 0);
  void Stop();
  std::uint32_t Addr() const;  // network order
  std::uint8_t HostByte() const { return host_; }
  std::uint32_t SN() const { return sn_; }

  // ---- misbehaviour switches (all off at start) ----
  void SetSilent(bool on);                 // journal requests, answer none
  void SetReplyDelayMs(int ms);            // answer this late (later requests still journalled)
  void SetBadReplyCheckSum(bool on);       // replies carry a wrong CS
  void SetWrongCounterEcho(bool on);       // replies echo Cnt + 1 instead of the request's Cnt
  void SetWrongCmdEcho(bool on);           // replies echo Cmd2 + 1
  void SetReplyLen(int len);               // cut every reply to len bytes (-1: whole)
  // Cut the replies to one command to len bytes (-1: as SetReplyLen says).
  void CutReply(std::uint8_t cmd1, std::uint8_t cmd2, int len);
  void SetStaleFirst(bool on);             // before each reply, send the previous reply again
  // The device refuses one command with this status (-1: it carries the command out): the
  // reply carries the data a query would give (Peek) and nothing changes on the device.
  void ForceStatus(std::uint8_t cmd1, std::uint8_t cmd2, int status);
  // The device carries out the next n requests of one command (-1: every one, 0: off) and
  // their replies are lost on the way back.
  void LoseReplies(std::uint8_t cmd1, std::uint8_t cmd2, int n);

  // Called on the device thread with every datagram it receives, before the device acts on
  // it or answers (not under the device lock; it must not wait for the device); an empty
  // function: none. A test stops or kills the program under test there.
  void OnRequest(std::function<void(const UdpDevRqst&)> fn);

  // Sends bytes from the device's socket (unsolicited datagrams, replies from elsewhere).
  void SendRaw(const Bytes& bytes, const sockaddr_in& to);

  // ---- journal ----
  std::vector<UdpDevRqst> Requests() const;
  std::size_t RequestCount() const;
  void ClearRequests();
  // Waits until at least n requests were journalled; false after ms.
  bool WaitRequests(std::size_t n, int ms) const;
  // Waits until every delayed reply was sent (it is then in the receiver's queue); false
  // after ms.
  bool WaitRepliesSent(int ms) const;

 protected:
  // The family's answer to a framed request with a good checksum and the device's SN.
  // Runs on the device thread with the device lock held.
  virtual UdpDevAnswer Handle(const UdpDevRqst& rq) = 0;
  // The data the command would answer, without any effect (used for refused commands).
  virtual Bytes Peek(const UdpDevRqst& rq) = 0;
  mutable std::mutex mtx_;

 private:
  struct Pending {
    std::int64_t dueMs;
    Bytes bytes;
    sockaddr_in to;
  };
  void Run();
  void OnDatagram(const Bytes& in, const sockaddr_in& from, std::int64_t nowMs);
  void Transmit(const Bytes& bytes, const sockaddr_in& to);

  std::uint32_t sn_;
  std::uint8_t host_ = 0;
  int sock_ = -1;
  int claim_ = -1;
  std::thread thr_;
  std::atomic<bool> run_{false};
  std::uint32_t replyCnt_ = 0;
  bool silent_ = false, badCs_ = false, wrongCnt_ = false, wrongCmd_ = false, staleFirst_ = false;
  int delayMs_ = 0, replyLen_ = -1;
  std::map<std::uint16_t, int> forced_;
  std::map<std::uint16_t, int> cut_;
  std::map<std::uint16_t, int> lose_;
  Bytes lastReply_;
  std::deque<Pending> pending_;
  std::size_t inFlight_ = 0;  // taken from pending_, not yet sent
  std::vector<UdpDevRqst> journal_;
  mutable std::condition_variable journalCv_;
  std::function<void(const UdpDevRqst&)> onRequest_;
};

}  // namespace sim
