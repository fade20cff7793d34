// Serial ports behind kernel handles: termios settings, poll-bounded reads and writes, the
// driver's error counters, and the COMn names of the present ports.
#include "platform/serial/win_comm.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/base/blocking.h"
#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"

namespace fs = std::filesystem;

namespace {

// Gives serial ttys the Win32 communication calls. CreateCommFileA turns a COM name into a device
// through CommPortsPresent, opens and locks it, and puts a CommPort behind a handle; the other
// calls fetch that object with PortOf and work on its descriptor. The descriptor is non-blocking,
// so reads and writes do their waiting in PollUntil, against deadlines made from the Timeouts
// stored in the object. Counts is the baseline from which ClearCommError finds new line errors.
// The object owns the descriptor and closes it when the last reference goes.
class CommPort : public KernelObject {
 public:
  explicit CommPort(int fd) : fd_(fd) {}
  ~CommPort() override {
    if (fd_ >= 0) ::close(fd_);  // also drops the exclusive lock
  }
  int fd() const { return fd_; }

  COMMTIMEOUTS Timeouts{};
  serial_icounter_struct Counts{};
  bool HaveCounts = false;

 private:
  int fd_;
};

// The shared pointer keeps the port, and so its descriptor, alive until the calling function
// returns, even if the handle is closed meanwhile.
std::shared_ptr<CommPort> PortOf(HANDLE h) { return LookupHandleAs<CommPort>(h); }

// Takes errno as an argument, so it is read before anything here can change it, and returns FALSE
// so that callers can fail in one statement.
BOOL FailErrno(int err) {
  SetLastErrorFromErrno(err);
  return FALSE;
}

// The driver's error counters, where it keeps them.
bool ReadCounts(int fd, serial_icounter_struct* c) { return ::ioctl(fd, TIOCGICOUNT, c) == 0; }

// The steady clock is used because a change of the system time must not stretch or cut a time-out;
// deadlines are values on this scale.
long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Waits for the event until the deadline (-1: none); 1 ready, 0 time-out, -1 error.
int PollOnce(int fd, short ev, long long deadline) {
  for (;;) {
    int wait = -1;
    if (deadline >= 0) {
      // The remaining time is worked out anew in each round, so a signal that interrupts poll does
      // not extend the wait. A deadline already past gives 0, a plain check of the current state.
      long long left = deadline - NowMs();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    pollfd p{fd, ev, 0};
    int r = ::poll(&p, 1, wait);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    // Ready also covers a hang-up or an error on the descriptor, which poll reports unasked; the
    // read or write that follows has to find out which it is.
    return r == 0 ? 0 : 1;
  }
}

// PollOnce; the GUI thread inside a blocked scope waits in pieces, painting between them.
int PollUntil(int fd, short ev, long long deadline) {
  const long long now = NowMs();
  // An expired deadline needs one check and no waiting in pieces; ReadCommFile takes this path
  // each time it looks for more queued bytes.
  if (deadline >= 0 && deadline <= now) return PollOnce(fd, ev, deadline);
  int r = 0;
  // A finite wait is capped one below INFINITE, so a very long one cannot be mistaken for a wait
  // without end.
  const DWORD ms = deadline < 0 ? INFINITE : static_cast<DWORD>(std::min<long long>(deadline - now, INFINITE - 1));
  blocking::WaitInPieces(ms, [&](DWORD piece) {
    // Each piece gets its own deadline. Both ready (1) and error (-1) end the waiting, and r keeps
    // the last result, so 0 remains when the time runs out.
    r = PollOnce(fd, ev, piece == INFINITE ? -1 : NowMs() + piece);
    return r != 0;
  });
  return r;
}

struct BaudEntry {
  DWORD rate;
  speed_t code;
};
// The rates SetCommState accepts; a rate outside this table is refused as a bad argument, and
// GetCommState reports 0 for a speed it does not hold.
constexpr BaudEntry kBauds[] = {
    {110, B110},       {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
    {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

bool BaudCode(DWORD rate, speed_t* code) {
  for (const auto& b : kBauds)
    if (b.rate == rate) {
      *code = b.code;
      return true;
    }
  return false;
}

DWORD BaudRate(speed_t code) {
  for (const auto& b : kBauds)
    if (b.code == code) return b.rate;
  return 0;
}

BOOL ModemLine(int fd, int bit, bool on) {
  // These requests set or clear just the bits given, so switching DTR leaves RTS as it was and the
  // reverse.
  if (::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bit) == 0) return TRUE;
  // Pseudo-terminals and other devices without modem lines: nothing to switch.
  if (errno == ENOTTY || errno == EINVAL) return TRUE;
  return FailErrno(errno);
}

// ---- names ------------------------------------------------------------------------------

std::mutex g_namesMtx;
// Both settings are guarded by g_namesMtx. The map file, when it is set and can be opened,
// replaces the default numbering; the root is put in front of the /sys and /dev paths.
std::string g_mapFile;
std::string g_sysRoot;

std::string ReadLine1(const fs::path& p) {
  // A file that is missing or cannot be opened gives an empty string, which SysDescr takes as "try
  // the next one".
  std::ifstream f(p);
  std::string s;
  if (f) std::getline(f, s);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// A description of a tty from the kernel's device tree: the USB product or interface name,
// else the driver's name.
std::u16string SysDescr(const std::string& root, const std::string& tty) {
  std::error_code ec;
  fs::path dev = fs::path(root + "/sys/class/tty") / tty / "device";
  fs::path at = fs::canonical(dev, ec);
  if (!ec) {
    // Looks at the device's own folder and up to three parents, because USB names its strings on
    // the interface or the device above the tty. The nearest level wins, and within a level
    // "interface" comes before "product".
    for (int up = 0; up < 4 && !at.empty(); up++, at = at.parent_path()) {
      for (const char* f : {"interface", "product"}) {
        std::string s = ReadLine1(at / f);
        if (!s.empty()) return Utf16FromUtf8(s);
      }
    }
  }
  fs::path drv = fs::read_symlink(dev / "driver", ec);
  if (!ec) return Utf16FromUtf8(drv.filename().string());
  return u"Serial port";
}

// The kind order of the default naming and the number of a tty name; false for others.
bool TtyKey(const std::string& name, int* kind, long* num) {
  static const char* const kinds[] = {"ttyS", "ttyUSB", "ttyACM"};
  for (int k = 0; k < 3; k++) {
    // The name must be a known prefix followed by digits alone: "ttyUSB12" gives kind 1 and number
    // 12, while "ttyS" and "ttyS1a" are refused.
    std::size_t l = std::strlen(kinds[k]);
    if (name.size() > l && name.compare(0, l, kinds[k]) == 0 &&
        std::all_of(name.begin() + static_cast<long>(l), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      *kind = k;
      *num = std::strtol(name.c_str() + l, nullptr, 10);
      return true;
    }
  }
  return false;
}

bool TtyPresent(const std::string& root, const std::string& name, int kind) {
  std::error_code ec;
  fs::path base = fs::path(root + "/sys/class/tty") / name;
  // An entry without a "device" link has no hardware behind it and is left out.
  if (!fs::exists(base / "device", ec)) return false;
  // The legacy UART slots exist whether or not a UART is fitted; the kernel names the
  // hardware type of those it found.
  if (kind == 0 && fs::exists(base / "type", ec)) return ReadLine1(base / "type") != "0";
  return true;
}

std::vector<COMM_PORT_DEV> DefaultPorts(const std::string& root) {
  struct Found {
    int kind;
    long num;
    std::string name;
  };
  std::vector<Found> found;
  std::error_code ec;
  // With the error code given, a folder that cannot be read yields an empty list and no exception.
  for (const auto& e : fs::directory_iterator(root + "/sys/class/tty", ec)) {
    std::string name = e.path().filename().string();
    Found f{0, 0, name};
    if (TtyKey(name, &f.kind, &f.num) && TtyPresent(root, name, f.kind)) found.push_back(f);
  }
  // Directory order is arbitrary, so the sort makes the numbering repeatable; numbers are compared
  // as numbers, which puts ttyUSB2 before ttyUSB10. COM names then follow the position: ttyS0,
  // ttyS4 and ttyUSB0 become COM1, COM2 and COM3, so a port that comes or goes can shift the names
  // after it.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.kind != b.kind ? a.kind < b.kind : a.num < b.num;
  });
  std::vector<COMM_PORT_DEV> out;
  for (std::size_t i = 0; i < found.size(); i++)
    out.push_back({"COM" + std::to_string(i + 1), root + "/dev/" + found[i].name, SysDescr(root, found[i].name)});
  return out;
}

// Each line holds a name, a device and an optional description that may contain spaces; "#" starts
// a comment. Only a file that cannot be opened gives false: an empty one counts as a map with no
// ports.
bool MapFileLines(const std::string& file, std::vector<COMM_PORT_DEV>* out) {
  std::ifstream f(file);
  if (!f) return false;
  std::string line;
  while (std::getline(f, line)) {
    std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream is(line);
    COMM_PORT_DEV d;
    // Blank lines, comment lines and lines with a single word are passed over.
    if (!(is >> d.PortName >> d.Device)) continue;
    std::string rest;
    std::getline(is, rest);
    // When nothing but blanks is left, the search gives npos and the erase empties the string, so
    // the description stays empty and CommPortsPresent fills it in.
    rest.erase(0, rest.find_first_not_of(" \t"));
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\r' || rest.back() == '\t')) rest.pop_back();
    d.Descr = Utf16FromUtf8(rest);
    out->push_back(d);
  }
  return true;
}

// The device of "COMn" (case ignored), or "".
std::string DeviceOfName(const std::string& name) {
  if (name.size() <= 3 || strncasecmp(name.c_str(), "COM", 3) != 0) return "";
  const char* digits = name.c_str() + 3;
  if (!std::all_of(digits, name.c_str() + name.size(), [](char c) { return c >= '0' && c <= '9'; })) return "";
  // Names are compared by number, so "com07" finds COM7; when several entries share a number, the
  // first in the list is taken. CommPortsPresent locks g_namesMtx, so this must not be called with
  // that mutex held.
  long n = std::strtol(digits, nullptr, 10);
  for (const auto& p : CommPortsPresent()) {
    if (p.PortName.size() > 3 && strncasecmp(p.PortName.c_str(), "COM", 3) == 0 &&
        std::strtol(p.PortName.c_str() + 3, nullptr, 10) == n)
      return p.Device;
  }
  return "";
}

}  // namespace

void SetComPortMapFile(const std::string& path) {
  std::lock_guard<std::mutex> l(g_namesMtx);
  g_mapFile = path;
}

void SetComPortSysRoot(const std::string& root) {
  std::lock_guard<std::mutex> l(g_namesMtx);
  g_sysRoot = root;
}

std::vector<COMM_PORT_DEV> CommPortsPresent() {
  std::string file, root;
  {
    // The settings are copied and the lock released before the file system is touched, so a slow
    // device tree does not hold up the setters.
    std::lock_guard<std::mutex> l(g_namesMtx);
    file = g_mapFile;
    root = g_sysRoot;
  }
  std::vector<COMM_PORT_DEV> table;
  if (file.empty() || !MapFileLines(file, &table)) return DefaultPorts(root);
  std::vector<COMM_PORT_DEV> out;
  std::error_code ec;
  for (auto& d : table) {
    // Mapped ports whose device is absent are dropped, but the others keep the names the file
    // gives them.
    if (!fs::exists(d.Device, ec)) continue;
    if (d.Descr.empty()) d.Descr = SysDescr(root, fs::path(d.Device).filename().string());
    out.push_back(d);
  }
  return out;
}

// ---- the port ---------------------------------------------------------------------------

HANDLE CreateCommFileA(const char* path, DWORD access, DWORD share, DWORD disposition, DWORD) {
  std::string name = path != nullptr ? path : "";
  // Removes the Win32 device prefix: "\\.\COM12" becomes "COM12".
  if (name.rfind("\\\\.\\", 0) == 0) name.erase(0, 4);
  // Read or write access alone is enough, though the port is opened for both below. Sharing and
  // any disposition but OPEN_EXISTING are refused, since a port is exclusive and cannot be
  // created.
  if ((access & (GENERIC_READ | GENERIC_WRITE)) == 0 || disposition != OPEN_EXISTING || share != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string dev = DeviceOfName(name);
  if (dev.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  // O_NONBLOCK keeps the open from waiting for a carrier and later makes a full output queue
  // return EAGAIN, on which WriteCommFile relies. O_NOCTTY keeps the port from becoming the
  // controlling terminal.
  int fd = ::open(dev.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    SetLastErrorFromErrno(errno);
    return nullptr;
  }
  // A map file may name any path, so a file that is not a terminal is turned away before terminal
  // calls reach it.
  if (!::isatty(fd)) {
    ::close(fd);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  // The lock is advisory and stops others that take it too, this function included; a second open
  // fails at once with access denied.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  ::ioctl(fd, TIOCEXCL);
  auto port = std::make_shared<CommPort>(fd);
  // Takes the baseline now, so errors counted before the open are not reported to this caller. It
  // fails on devices without counters, and ClearCommError then skips them.
  port->HaveCounts = ReadCounts(fd, &port->Counts);
  return InsertHandle(port, GENERIC_READ | GENERIC_WRITE);
}

BOOL GetCommState(HANDLE h, DCB* dcb) {
  auto p = PortOf(h);
  if (!p) return FALSE;
  termios t{};
  if (::tcgetattr(p->fd(), &t) != 0) return FailErrno(errno);
  std::memset(dcb, 0, sizeof *dcb);
  dcb->DCBlength = sizeof(DCB);
  dcb->BaudRate = BaudRate(::cfgetospeed(&t));
  dcb->fBinary = 1;
  switch (t.c_cflag & CSIZE) {
    case CS5: dcb->ByteSize = 5; break;
    case CS6: dcb->ByteSize = 6; break;
    case CS7: dcb->ByteSize = 7; break;
    default: dcb->ByteSize = 8; break;
  }
  if (!(t.c_cflag & PARENB))
    dcb->Parity = NOPARITY;
  else if (t.c_cflag & CMSPAR)
    dcb->Parity = (t.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
  else
    dcb->Parity = (t.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
  dcb->StopBits = (t.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
  dcb->fParity = (t.c_iflag & INPCK) ? 1 : 0;
  dcb->fOutxCtsFlow = (t.c_cflag & CRTSCTS) ? 1 : 0;
  dcb->fOutX = (t.c_iflag & IXON) ? 1 : 0;
  dcb->fInX = (t.c_iflag & IXOFF) ? 1 : 0;
  return TRUE;
}

BOOL SetCommState(HANDLE h, DCB* dcb) {
  auto p = PortOf(h);
  if (!p) return FALSE;
  speed_t speed;
  // Everything is checked before the port is touched, so a bad DCB leaves its settings unchanged.
  if (dcb == nullptr || !BaudCode(dcb->BaudRate, &speed) || dcb->ByteSize < 5 || dcb->ByteSize > 8 ||
      dcb->Parity > SPACEPARITY || dcb->StopBits > TWOSTOPBITS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  termios t{};
  if (::tcgetattr(p->fd(), &t) != 0) return FailErrno(errno);
  ::cfmakeraw(&t);
  // CLOCAL ignores the carrier line, so a cable without it still works; CREAD turns the receiver
  // on.
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
  // The range check above keeps the index within 0 to 3: a ByteSize of 8 picks sizes[3], CS8.
  t.c_cflag |= sizes[dcb->ByteSize - 5];
  switch (dcb->Parity) {
    case ODDPARITY: t.c_cflag |= PARENB | PARODD; break;
    case EVENPARITY: t.c_cflag |= PARENB; break;
    case MARKPARITY: t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case SPACEPARITY: t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  // termios offers one stop bit or two, so a request for one and a half also sets CSTOPB.
  if (dcb->StopBits != ONESTOPBIT) t.c_cflag |= CSTOPB;
  if (dcb->fOutxCtsFlow || dcb->fRtsControl == 2) t.c_cflag |= CRTSCTS;
  t.c_iflag &= ~static_cast<tcflag_t>(INPCK | IXON | IXOFF);
  if (dcb->fParity) t.c_iflag |= INPCK;
  if (dcb->fOutX) t.c_iflag |= IXON;
  if (dcb->fInX) t.c_iflag |= IXOFF;
  // With both at 0 a read returns without waiting inside the terminal driver; the time-outs are
  // kept by PollUntil instead.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, speed);
  ::cfsetospeed(&t, speed);
  if (::tcsetattr(p->fd(), TCSANOW, &t) != 0) return FailErrno(errno);
  // Disabled control lowers the line, enabled control raises it, as the DCB says.
  if (!ModemLine(p->fd(), TIOCM_DTR, dcb->fDtrControl == 1)) return FALSE;
  // Under handshake control (2) the driver moves RTS itself, so the line is left alone.
  if (dcb->fRtsControl != 2 && !ModemLine(p->fd(), TIOCM_RTS, dcb->fRtsControl == 1)) return FALSE;
  return TRUE;
}

BOOL EscapeCommFunction(HANDLE h, DWORD func) {
  auto p = PortOf(h);
  if (!p) return FALSE;
  switch (func) {
    case SETDTR: return ModemLine(p->fd(), TIOCM_DTR, true);
    case CLRDTR: return ModemLine(p->fd(), TIOCM_DTR, false);
    case SETRTS: return ModemLine(p->fd(), TIOCM_RTS, true);
    case CLRRTS: return ModemLine(p->fd(), TIOCM_RTS, false);
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
}

BOOL GetCommTimeouts(HANDLE h, COMMTIMEOUTS* t) {
  auto p = PortOf(h);
  if (!p) return FALSE;
  *t = p->Timeouts;
  return TRUE;
}

BOOL SetCommTimeouts(HANDLE h, COMMTIMEOUTS* t) {
  auto p = PortOf(h);
  if (!p) return FALSE;
  p->Timeouts = *t;
  return TRUE;
}

BOOL PurgeComm(HANDLE h, DWORD flags) {
  auto p = PortOf(h);
  if (!p) return FALSE;
  bool rx = (flags & (PURGE_RXABORT | PURGE_RXCLEAR)) != 0;
  bool tx = (flags & (PURGE_TXABORT | PURGE_TXCLEAR)) != 0;
  // With no purge flag given there is nothing to discard, and the call succeeds.
  if (!rx && !tx) return TRUE;
  // The abort flags count like the clear flags: either kind drops the kernel's queue for that
  // direction.
  int q = rx && tx ? TCIOFLUSH : (rx ? TCIFLUSH : TCOFLUSH);
  if (::tcflush(p->fd(), q) != 0) return FailErrno(errno);
  return TRUE;
}

BOOL ClearCommError(HANDLE h, DWORD* errors, COMSTAT* stat) {
  auto p = PortOf(h);
  if (!p) return FALSE;
  DWORD mask = 0;
  serial_icounter_struct c{};
  if (p->HaveCounts && ReadCounts(p->fd(), &c)) {
    // The counters only say how often an error has occurred, so a difference from the baseline
    // marks a new one: frame going from 3 to 5 sets CE_FRAME once. Moving the baseline afterwards
    // keeps the next call from reporting it again, and this happens even when errors is null.
    if (c.frame != p->Counts.frame) mask |= CE_FRAME;
    if (c.overrun != p->Counts.overrun) mask |= CE_OVERRUN;
    if (c.parity != p->Counts.parity) mask |= CE_RXPARITY;
    if (c.brk != p->Counts.brk) mask |= CE_BREAK;
    if (c.buf_overrun != p->Counts.buf_overrun) mask |= CE_RXOVER;
    p->Counts = c;
  }
  if (errors != nullptr) *errors = mask;
  if (stat != nullptr) {
    std::memset(stat, 0, sizeof *stat);
    // A queue length the device cannot tell stays 0 and does not fail the call.
    int n = 0;
    if (::ioctl(p->fd(), FIONREAD, &n) == 0 && n > 0) stat->cbInQue = static_cast<DWORD>(n);
    n = 0;
    if (::ioctl(p->fd(), TIOCOUTQ, &n) == 0 && n > 0) stat->cbOutQue = static_cast<DWORD>(n);
  }
  return TRUE;
}

BOOL ReadCommFile(HANDLE h, void* buf, DWORD len, DWORD* read) {
  auto p = PortOf(h);
  if (read != nullptr) *read = 0;
  if (!p) return FALSE;
  if (len == 0) return TRUE;
  const COMMTIMEOUTS& t = p->Timeouts;
  long long deadline;
  // ReadIntervalTimeout matters only in this combination; otherwise the two total values alone set
  // the deadline.
  if (t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 && t.ReadTotalTimeoutConstant == 0) {
    deadline = NowMs();  // return at once with what is there
  } else {
    // Computed in 64 bits so the product cannot wrap. A multiplier of 10, a length of 20 and a
    // constant of 100 give 300 ms; a total of 0 means waiting without limit.
    unsigned long long total = static_cast<unsigned long long>(t.ReadTotalTimeoutMultiplier) * len +
                               t.ReadTotalTimeoutConstant;
    deadline = total == 0 ? -1 : NowMs() + static_cast<long long>(total);
  }
  BYTE* out = static_cast<BYTE*>(buf);
  DWORD got = 0;
  // Only this first wait uses the caller's deadline. When it runs out, the loop is skipped and the
  // call succeeds with 0 bytes read.
  int ready = PollUntil(p->fd(), POLLIN, deadline);
  if (ready < 0) return FailErrno(errno);
  // After the first bytes only what is already queued is taken.
  while (ready > 0 && got < len) {
    ssize_t n = ::read(p->fd(), out + got, len - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    if (n < 0) return FailErrno(errno);
    // Readable but nothing to read: the device hung up (an adapter pulled out).
    if (n == 0 && got == 0) return FailErrno(EIO);
    if (n == 0) break;
    got += static_cast<DWORD>(n);
    // A deadline of now makes this a check without waiting, so a read may return fewer bytes than
    // asked for. The check must come before the next read, because a read of 0 bytes is taken as a
    // hang-up only after poll has said ready.
    ready = PollUntil(p->fd(), POLLIN, NowMs());
  }
  if (read != nullptr) *read = got;
  return TRUE;
}

BOOL WriteCommFile(HANDLE h, const void* buf, DWORD len, DWORD* written) {
  auto p = PortOf(h);
  if (written != nullptr) *written = 0;
  if (!p) return FALSE;
  const COMMTIMEOUTS& t = p->Timeouts;
  unsigned long long total =
      static_cast<unsigned long long>(t.WriteTotalTimeoutMultiplier) * len + t.WriteTotalTimeoutConstant;
  // One deadline covers the whole write, however many rounds it takes; a total of 0 waits without
  // limit.
  long long deadline = total == 0 ? -1 : NowMs() + static_cast<long long>(total);
  const BYTE* in = static_cast<const BYTE*>(buf);
  DWORD done = 0;
  while (done < len) {
    // Writing is tried first, and the wait comes only when the output queue takes nothing more.
    ssize_t n = ::write(p->fd(), in + done, len - done);
    if (n > 0) {
      done += static_cast<DWORD>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return FailErrno(errno);
    int r = PollUntil(p->fd(), POLLOUT, deadline);
    if (r < 0) return FailErrno(errno);
    if (r == 0) break;  // the write time-out: the bytes written so far count
  }
  // A time-out also returns TRUE, so the caller has to compare the count with len. The bytes
  // counted were accepted by the kernel and may not have left the port yet.
  if (written != nullptr) *written = done;
  return TRUE;
}
