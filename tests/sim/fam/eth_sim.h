// Test-only simulated ETH converter with QX controllers on its three RS-485 channels, on
// one loopback address 127.0.0.N: the converter's command port 7001 and the channel ports
// 7005, 7006, 7007 (channel k on 7005 + k), all answering from that address.
//
// Converter frame, as the converters speak it: an 11-byte little-endian header {Cnt u32,
// Rsrv u32, CS u8, Cmd1 u8, Cmd2 u8} and 0 to 5 payload bytes; the frame's byte sum is 0
// modulo 256. The reply carries the converter's own counter, the request's Cnt at Rsrv,
// the request's command and the data at byte 11. What it does:
//   01.01 SW version, 03.02 SN, 04.04 address, 04.05 mask, 04.06 gateway, 06.02 baud
//   rate: 4 data bytes of the value (SetValue; 04.04 defaults to its own address);
//   05.03 {socket 5-7, a, b, c, d}: that socket's destination, then 'E' 'C' ("NO" and
//   nothing kept for a socket refused by SetSockRefused);
//   05.06 {socket}: the destination's 4 bytes;
//   01.02 restart, 03.03 parameter reset: counted, 'E' 'C';
//   any other command: 4 zero data bytes.
// Requests with a bad checksum are journalled and not answered.
//
// QX controllers, one per (channel, address): the request is STX, two upper-case hex
// digits per byte of {Addr, CS, 0x01, Cmd1, Cmd2, Status, data...}, ETX in one datagram;
// the controller of that address on that channel answers a request whose checksum holds in
// the same form with its address, the command, a status and data (a request for an address
// nobody has goes unanswered, as on the bus):
//   03.02: its serial number bytes (SetQxSN); other GETs: 4 bytes of SetQxValue (0 unset);
//   06.01 write / 06.03 delete a 4-byte user id (status 0 done, 1 unknown), 06.06 all;
//   07.01: status 0 with the 32 bytes of the oldest queued event, status 1 when none;
//   07.02: drops the oldest event; 08.01/08.02: 4 clock bytes kept / answered;
//   0c.01: counted; 10.01 {state}: kept; 09.01/09.02 lock mode, 09.03/09.04 lock working
//   time, 0a.01/0a.02 anti-passback mode, 0d.01/0d.02 reader format: the SET's byte (status
//   1 without one) is what its GET answers; any other command: without payload 4 bytes of
//   SetQxValue (0 unset), with a payload status 0.
//
// Switches: for the converter and for each channel, silence, a reply delay (late replies),
// a bad reply checksum, a wrong counter (converter) or address (QX) echo, a wrong command
// echo, the previous reply sent again before each reply, and a cut reply length; for a
// channel also an unframed reply (no STX) and an oversized datagram (200 bytes); for one
// controller a short reply (its text cut to a length, ETX kept: 2 is STX ETX alone).
#pragma once

#include <netinet/in.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace sim {

using EBytes = std::vector<std::uint8_t>;

constexpr int ETH_SIM_PORT = 7001;
constexpr int ETH_SIM_CH_PORT = 7005;
constexpr int ETH_SIM_CHANNELS = 3;

struct EthRqst {
  EBytes Raw;
  std::uint32_t Cnt = 0;
  std::uint8_t Cmd1 = 0, Cmd2 = 0;
  EBytes Payload;
  bool CheckSumOk = false;
};

struct QxUdpRqst {
  int Ch = 0;
  std::string Text;   // the whole datagram
  EBytes Frame;       // decoded between STX and ETX
  bool CheckSumOk = false;
};

// Misbehaviour of one endpoint (the converter, or a channel).
struct EthSimFaults {
  bool Silent = false;
  int DelayMs = 0;
  bool BadCheckSum = false;
  bool WrongEcho = false;     // converter: Cnt + 1 at Rsrv; QX: another address
  bool WrongCmd = false;      // Cmd2 + 1
  bool StaleFirst = false;
  int ReplyLen = -1;          // converter: cut to that many bytes
  bool Unframed = false;      // QX: no STX
  bool Oversized = false;     // QX: a 200-byte datagram
};

class EthSim {
 public:
  EthSim();
  ~EthSim();
  EthSim(const EthSim&) = delete;
  EthSim& operator=(const EthSim&) = delete;

  // Claims 127.0.0.N for the four ports (0: the first free N) and starts answering.
  bool Start(std::uint8_t hostByte = 0);
  void Stop();
  std::uint32_t Addr() const;  // network order
  std::uint8_t HostByte() const { return host_; }
  // Waits until every delayed reply (converter and channels) was sent; false after ms.
  bool WaitRepliesSent(int ms) const;

  // ---- the converter ----
  void SetValue(std::uint8_t cmd1, std::uint8_t cmd2, std::uint32_t v);
  std::uint32_t SockDst(std::uint8_t sock) const;  // network order, 0 when unset
  void SetSockDst(std::uint8_t sock, std::uint32_t addr);
  int Restarts() const;
  int Resets() const;
  void SetNoEC(bool on);  // 'E' 'C' replaced by "NO"
  // Only this socket's destination refused ("NO", nothing kept) / only the restart refused.
  void SetSockRefused(std::uint8_t sock, bool on);
  void SetRestartRefused(bool on);
  void SetFaults(const EthSimFaults& f);
  std::vector<EthRqst> Requests() const;
  void ClearRequests();

  // ---- the QX controllers ----
  void AddQx(int ch, std::uint8_t addr, std::array<std::uint8_t, 4> snBytes);
  // The controller leaves the line (its address goes silent).
  void RemoveQx(int ch, std::uint8_t addr);
  // The controller's replies cut to len bytes (len - 1 of the text, then ETX); -1: whole.
  void SetQxReplyLen(int ch, std::uint8_t addr, int len);
  void SetQxValue(int ch, std::uint8_t addr, std::uint8_t cmd1, std::uint8_t cmd2, std::uint32_t v);
  void ForceQxStatus(int ch, std::uint8_t addr, std::uint8_t cmd1, std::uint8_t cmd2, int status);  // -1 off
  void AddUser(int ch, std::uint8_t addr, std::array<std::uint8_t, 4> id);
  bool HasUser(int ch, std::uint8_t addr, std::array<std::uint8_t, 4> id) const;
  void PushEvent(int ch, std::uint8_t addr, std::array<std::uint8_t, 32> e);
  std::size_t EventCount(int ch, std::uint8_t addr) const;
  void SetQxClock(int ch, std::uint8_t addr, std::array<std::uint8_t, 4> bytes);  // most significant first
  std::array<std::uint8_t, 4> Clock(int ch, std::uint8_t addr) const;
  int PassRqsts(int ch, std::uint8_t addr) const;
  int TimeTableState(int ch, std::uint8_t addr) const;  // -1 until set
  // The next n requests of the command to that controller go unanswered (-1: all).
  void DropQx(int ch, std::uint8_t addr, std::uint8_t cmd1, std::uint8_t cmd2, int n);
  // The controller carries out the next n requests of the command (-1: all, 0: off) and
  // their replies are lost on the way back.
  void LoseQxReplies(int ch, std::uint8_t addr, std::uint8_t cmd1, std::uint8_t cmd2, int n);
  void SetChFaults(int ch, const EthSimFaults& f);
  std::vector<QxUdpRqst> QxRequests() const;
  void ClearQxRequests();
  // Called on the simulator's thread with every datagram a channel receives, before the
  // controllers act on it or answer (not under the simulator's lock); empty: none.
  void OnQxRequest(std::function<void(const QxUdpRqst&)> fn);
  // Sends bytes from the channel's port (unsolicited datagrams).
  void SendFromCh(int ch, const EBytes& bytes, const sockaddr_in& to);

 private:
  struct Qx {
    std::array<std::uint8_t, 4> SN{};
    std::map<std::uint16_t, std::uint32_t> Values;
    std::map<std::uint16_t, int> Forced;
    std::map<std::uint16_t, int> Drop;
    std::map<std::uint16_t, int> Lose;
    std::set<std::array<std::uint8_t, 4>> Users;
    std::deque<std::array<std::uint8_t, 32>> Events;
    std::array<std::uint8_t, 4> Clock{};
    int Pass = 0;
    int TT = -1;
    int ReplyLen = -1;
  };
  struct Pending {
    std::int64_t DueMs;
    int Sock;
    EBytes Bytes;
    sockaddr_in To;
  };
  void Run();
  void OnConverter(const EBytes& in, const sockaddr_in& from, std::int64_t now);
  void OnChannel(int ch, const EBytes& in, const sockaddr_in& from, std::int64_t now);
  void Queue(int sock, const EBytes& b, const sockaddr_in& to, int delayMs, std::int64_t now,
             std::vector<Pending>* pNow);

  mutable std::mutex mtx_;
  mutable std::condition_variable sentCv_;
  std::uint8_t host_ = 0;
  int claim_ = -1;
  int socks_[1 + ETH_SIM_CHANNELS] = {-1, -1, -1, -1};
  std::thread thr_;
  std::atomic<bool> run_{false};

  std::uint32_t replyCnt_ = 0;
  std::map<std::uint16_t, std::uint32_t> values_;
  std::map<std::uint8_t, std::uint32_t> sockDst_;
  int restarts_ = 0, resets_ = 0;
  bool noEC_ = false;
  bool restartRefused_ = false;
  std::set<std::uint8_t> sockRefused_;
  EthSimFaults conv_;
  EBytes lastConvReply_;
  std::vector<EthRqst> journal_;

  std::map<std::pair<int, std::uint8_t>, Qx> qx_;
  EthSimFaults ch_[ETH_SIM_CHANNELS];
  EBytes lastChReply_[ETH_SIM_CHANNELS];
  std::vector<QxUdpRqst> qxJournal_;
  std::function<void(const QxUdpRqst&)> onQxRequest_;
  std::deque<Pending> pending_;
  std::size_t inFlight_ = 0;  // taken from pending_, not yet sent
};

}  // namespace sim
