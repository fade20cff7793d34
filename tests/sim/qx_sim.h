// Test-only simulated RS-485 line of QX door controllers on a pseudo-terminal pair: the
// program under test opens the slave side as its serial port (map a COMn name to
// DevicePath() in the port table), the simulator answers on the master side.
//
// The frame, as the controllers speak it: STX (0x02), two upper-case hex digits per byte
// of the binary frame {Addr, CS, 0x01, Cmd1, Cmd2, Status, data...}, ETX (0x03); the bytes
// of the binary frame add up to 0 modulo 256. A controller answers a request addressed to
// it whose checksum holds with a frame carrying its own address, the request's command,
// a status and the reply data, in one write; other requests go unanswered (journalled).
//
// What a controller does with each command:
//   03.02 SN, 01.01/01.03 and every other GET: 4 data bytes of the value set with
//   SetValue (the SN as its 4 bytes in device order, see SetSN), 0 when unset;
//   08.01 clock: 4 bytes kept (Clock(), most significant first); 08.02: those bytes (plus
//   SetClockSkew's seconds);
//   06.01 write / 06.02 find / 06.03 delete a 4-byte user id (status 0 done or found,
//   1 not found), 06.06 delete all;
//   07.01 current event: status 0 with the 32 bytes of the oldest queued event, status 1
//   when none; 07.02 acknowledgement: drops that event;
//   0c.01 pass request: counted; 10.01 time-table state: kept;
//   10.03/10.04 interval time {table, day, interval, point[, 2 bytes]}: kept / answered;
//   10.05/10.06 interval state {table, day, interval[, state]}: kept / answered (1 byte);
//   10.0b/10.0c holidays {table[, byte]}: kept / answered (first data byte);
//   09.01/09.02 lock mode, 09.03/09.04 lock working time, 0a.01/0a.02 anti-passback mode,
//   0d.01/0d.02 reader format: the SET's byte (status 1 without one) is what its GET answers;
//   any other SET with a payload: status 0, payload kept; unknown commands: status 2.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace sim {

using QxBytes = std::vector<std::uint8_t>;

// One request line the line carried.
struct QxRqst {
  std::string Line;        // the characters between STX and ETX
  QxBytes Frame;           // decoded
  bool CheckSumOk = false;
};

// Builds the wire form of a binary frame (its checksum filled in).
std::string QxLine(QxBytes frame);

class QxLineSim {
 public:
  QxLineSim();
  ~QxLineSim();
  QxLineSim(const QxLineSim&) = delete;
  QxLineSim& operator=(const QxLineSim&) = delete;

  bool Start();
  void Stop();
  const std::string& DevicePath() const { return slavePath_; }

  void AddController(std::uint8_t addr);
  void SetSN(std::uint8_t addr, std::array<std::uint8_t, 4> snBytes);
  void SetValue(std::uint8_t addr, std::uint8_t cmd1, std::uint8_t cmd2, std::uint32_t value);
  void SetClock(std::uint8_t addr, std::array<std::uint8_t, 4> bytes);  // most significant first
  // 08.02 answers the kept clock plus this many seconds (a clock that ran on since it was set).
  void SetClockSkew(std::uint8_t addr, int seconds);
  std::array<std::uint8_t, 4> Clock(std::uint8_t addr) const;
  void AddUser(std::uint8_t addr, std::array<std::uint8_t, 4> id);
  bool HasUser(std::uint8_t addr, std::array<std::uint8_t, 4> id) const;
  std::size_t UserCount(std::uint8_t addr) const;
  void PushEvent(std::uint8_t addr, std::array<std::uint8_t, 32> e);
  std::size_t EventCount(std::uint8_t addr) const;
  int PassRqsts(std::uint8_t addr) const;
  int TimeTableState(std::uint8_t addr) const;  // -1 until set
  // Time-table storage: key {table, wire day, interval, point}.
  std::array<std::uint8_t, 2> IntervalTime(std::uint8_t addr, std::uint8_t tbl, std::uint8_t wday, std::uint8_t iv,
                                           std::uint8_t point) const;
  int IntervalState(std::uint8_t addr, std::uint8_t tbl, std::uint8_t wday, std::uint8_t iv) const;

  // ---- misbehaviour switches ----
  void SetSilent(std::uint8_t addr, bool on);
  // The status for a command of a controller, whatever it would answer (-1: its own).
  void ForceStatus(std::uint8_t addr, std::uint8_t cmd1, std::uint8_t cmd2, int status);
  void SetLowerCaseHex(bool on);           // replies in lower-case digits
  void SetReplyFromAddr(int addr);         // replies carry this address (-1: the controller's)
  void SetGarbageReply(const std::string& bytes);  // answer every request with these bytes instead
  void SetStaleFirst(bool on);             // before each reply, send the previous reply again
  void SetCutReply(int chars);             // send only the first chars of each reply (-1: whole)
  // Writes bytes to the line now (unsolicited traffic).
  void Inject(const std::string& bytes);

  std::vector<QxRqst> Requests() const;
  void ClearRequests();

 private:
  struct Ctrl {
    bool silent = false;
    std::map<std::uint16_t, std::uint32_t> values;
    std::map<std::uint16_t, int> forced;
    std::map<std::uint16_t, QxBytes> payloads;
    std::array<std::uint8_t, 4> clock{};
    int skew = 0;
    std::set<std::array<std::uint8_t, 4>> users;
    std::deque<std::array<std::uint8_t, 32>> events;
    std::map<std::uint32_t, std::array<std::uint8_t, 2>> times;
    std::map<std::uint32_t, std::uint8_t> states;
    int passRqsts = 0;
    int ttState = -1;
  };
  void Run();
  void OnLine(const std::string& hex);
  bool Answer(Ctrl& c, const QxBytes& f, std::uint8_t* status, QxBytes* data);
  void Write(const std::string& bytes);

  int master_ = -1;
  int slaveKeep_ = -1;
  std::string slavePath_;
  std::thread thr_;
  std::atomic<bool> run_{false};
  mutable std::mutex mtx_;
  std::map<std::uint8_t, Ctrl> ctrls_;
  std::vector<QxRqst> journal_;
  bool lower_ = false, staleFirst_ = false;
  int fromAddr_ = -1, cut_ = -1;
  std::string garbage_;
  std::string lastReply_;
};

}  // namespace sim
