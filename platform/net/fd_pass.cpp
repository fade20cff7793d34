// Descriptor hand-over over an abstract AF_UNIX socket with SCM_RIGHTS and SO_PEERCRED.
#include "platform/net/fd_pass.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>

#include "platform/base/lasterror.h"
#include "platform/kernel/thread.h"

namespace {

// Moves open descriptors between two processes in one message over a local stream socket.
// FdPassOffer copies the caller's descriptors into an Offer, listens on a new name, fills the
// ticket and starts a thread that serves until one delivery succeeds, the deadline passes or a
// stop is requested. With that ticket, FdPassCollect connects from the other process, checks peer
// and message, and puts the received descriptors back at their positions. The pending Offer sits
// in g_offer under g_offerMtx, and its destructor joins the thread before the members that thread
// uses go away.
constexpr char kMagic[4] = {'V', 'S', 'T', 'F'};
// Bounds how late Serve sees a stop request: the offer's thread has no wake hook, so a withdrawal
// can wait about this long.
constexpr int kPollMs = 100;

// The message that carries the descriptors.
struct FD_PASS_MSG {
  char Magic[4];
  DWORD Count;  // positions
  DWORD Mask;   // bit i: position i carries a descriptor (they follow in position order)
  BYTE Token[FD_PASS_TOKEN_LEN];
};

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The length leaves out the terminator, because each counted byte of an abstract name belongs to
// the name; bind and connect must arrive at the same length. "@ab" becomes a zero byte and "ab",
// with a length of offsetof + 3.
socklen_t AddrOf(const char* name, sockaddr_un* a) {
  std::memset(a, 0, sizeof *a);
  a->sun_family = AF_UNIX;
  std::size_t len = strnlen(name, FD_PASS_NAME_LEN - 1);
  std::memcpy(a->sun_path, name, len);
  if (len > 0 && name[0] == '@') a->sun_path[0] = 0;  // the abstract namespace
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + len);
}

// One line to the offer's report, when it has one.
__attribute__((format(printf, 2, 3))) void Say(FD_PASS_REPORT report, const char* fmt, ...) {
  if (report == nullptr) return;
  char line[160];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  report(line);
}

// Compares what the kernel recorded for the other end, not anything the peer sent; effective user
// and process id must both match.
bool PeerIs(int s, DWORD pid) {
  ucred c{};
  socklen_t l = sizeof c;
  if (::getsockopt(s, SOL_SOCKET, SO_PEERCRED, &c, &l) != 0) return false;
  return c.uid == ::geteuid() && static_cast<DWORD>(c.pid) == pid;
}

// One pending offer and the thread that serves it.
struct Offer {
  int Listen = -1;
  int Fds[FD_PASS_MAX];
  int Count = 0;
  DWORD Pid = 0;
  FD_PASS_REPORT Report = nullptr;
  BYTE Token[FD_PASS_TOKEN_LEN] = {};
  long long Deadline = 0;
  WorkerThread Thread;

  Offer() {
    for (int& f : Fds) f = -1;
  }
  // The thread works on this object through a raw pointer, so it has to end before Release touches
  // the same descriptors.
  ~Offer() {
    Thread.RequestStop();
    Thread.Join(INFINITE);
    Release();
  }
  // Runs at the end of Serve and again in the destructor; the -1 entries keep the second run from
  // closing a number that has since been reused.
  void Release() {
    if (Listen >= 0) ::close(Listen);
    Listen = -1;
    for (int& f : Fds) {
      if (f >= 0) ::close(f);
      f = -1;
    }
  }
  // Holes travel only as clear mask bits. With Count 3 and Fds {5, -1, 7}, Mask is 0b101 and the
  // control data carries {5, 7}.
  bool Give(int c) {
    FD_PASS_MSG m{};
    std::memcpy(m.Magic, kMagic, sizeof kMagic);
    m.Count = static_cast<DWORD>(Count);
    std::memcpy(m.Token, Token, sizeof Token);
    int list[FD_PASS_MAX];
    int n = 0;
    for (int i = 0; i < Count; i++)
      if (Fds[i] >= 0) {
        m.Mask |= 1u << i;
        list[n++] = Fds[i];
      }
    iovec iov{&m, sizeof m};
    alignas(cmsghdr) char ctl[CMSG_SPACE(sizeof(int) * FD_PASS_MAX)] = {};
    msghdr h{};
    h.msg_iov = &iov;
    h.msg_iovlen = 1;
    if (n > 0) {
      h.msg_control = ctl;
      h.msg_controllen = CMSG_SPACE(sizeof(int) * n);
      cmsghdr* cm = CMSG_FIRSTHDR(&h);
      cm->cmsg_level = SOL_SOCKET;
      cm->cmsg_type = SCM_RIGHTS;
      cm->cmsg_len = CMSG_LEN(sizeof(int) * n);
      std::memcpy(CMSG_DATA(cm), list, sizeof(int) * n);
    }
    // MSG_NOSIGNAL turns a peer that has already closed into an error return instead of a SIGPIPE.
    return ::sendmsg(c, &h, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof m);
  }
  void Serve(WorkerThread& self) {
    while (!self.StopRequested() && NowMs() < Deadline) {
      pollfd p{Listen, POLLIN, 0};
      if (::poll(&p, 1, kPollMs) <= 0) continue;
      int c = ::accept4(Listen, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      if (!PeerIs(c, Pid)) {
        ucred cr{};
        socklen_t l = sizeof cr;
        ::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cr, &l);
        Say(Report, "Socket hand-over refused to process %i (user %u): offered to %u", cr.pid, cr.uid, Pid);
        ::close(c);
        continue;
      }
      bool given = Give(c);
      ::close(c);
      if (given) break;
      Say(Report, "Socket hand-over to process %u failed: %s", Pid, std::strerror(errno));
    }
    // Closes the listener and the copies at once, though the Offer object stays in g_offer until
    // the next withdrawal.
    Release();
  }
};

std::mutex g_offerMtx;
std::unique_ptr<Offer> g_offer;
std::atomic<unsigned> g_seq{0};

}  // namespace

bool FdPassOffer(const int* fds, int count, DWORD pid, DWORD ms, FD_PASS_TICKET* pTicket, FD_PASS_REPORT report) {
  // Comes before the argument check, so a call that then fails has still ended the previous offer.
  FdPassWithdraw();
  if (count < 0 || count > FD_PASS_MAX) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  auto o = std::make_unique<Offer>();
  std::random_device rd;
  for (BYTE& b : o->Token) b = static_cast<BYTE>(rd());
  std::memset(pTicket, 0, sizeof *pTicket);
  std::snprintf(pTicket->Name, sizeof pTicket->Name, "@vestral.%u.hw.%u.%u.%08x", ::geteuid(), ::getpid(),
                g_seq.fetch_add(1), static_cast<unsigned>(rd()));
  std::memcpy(pTicket->Token, o->Token, sizeof o->Token);
  pTicket->OwnerPid = static_cast<DWORD>(::getpid());

  o->Listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a;
  socklen_t al = AddrOf(pTicket->Name, &a);
  if (o->Listen < 0 || ::bind(o->Listen, reinterpret_cast<sockaddr*>(&a), al) != 0 || ::listen(o->Listen, 4) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  o->Count = count;
  o->Pid = pid;
  o->Report = report;
  o->Deadline = NowMs() + ms;
  for (int i = 0; i < count; i++)
    if (fds[i] >= 0) {
      o->Fds[i] = ::fcntl(fds[i], F_DUPFD_CLOEXEC, 0);
      if (o->Fds[i] < 0) {
        SetLastErrorFromErrno(errno);
        return false;
      }
    }
  // Moving the unique_ptr into g_offer leaves the Offer at the same address, so raw stays valid
  // for the thread.
  Offer* raw = o.get();
  if (!o->Thread.Start([raw](WorkerThread& self) { raw->Serve(self); })) return false;
  std::lock_guard<std::mutex> l(g_offerMtx);
  g_offer = std::move(o);
  return true;
}

void FdPassWithdraw() {
  std::unique_ptr<Offer> o;
  {
    // Only the pointer moves under the lock; the join happens after the lock is released.
    std::lock_guard<std::mutex> l(g_offerMtx);
    o = std::move(g_offer);
  }
  o.reset();  // stops and joins its thread, closes what it still holds
}

bool FdPassCollect(const FD_PASS_TICKET& t, int* fds, int count, DWORD ms) {
  for (int i = 0; i < count; i++) fds[i] = -1;
  int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  // err is taken by value, so close cannot overwrite the errno being reported.
  auto fail = [s](int err) {
    ::close(s);
    SetLastErrorFromErrno(err);
    return false;
  };
  sockaddr_un a;
  socklen_t al = AddrOf(t.Name, &a);
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), al) != 0) return fail(errno);
  if (!PeerIs(s, t.OwnerPid)) return fail(EPERM);
  pollfd p{s, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(ms)) <= 0) return fail(ETIMEDOUT);

  FD_PASS_MSG m{};
  iovec iov{&m, sizeof m};
  alignas(cmsghdr) char ctl[CMSG_SPACE(sizeof(int) * FD_PASS_MAX)] = {};
  msghdr h{};
  h.msg_iov = &iov;
  h.msg_iovlen = 1;
  h.msg_control = ctl;
  h.msg_controllen = sizeof ctl;
  ssize_t n = ::recvmsg(s, &h, MSG_CMSG_CLOEXEC | MSG_WAITALL);
  int got[FD_PASS_MAX];
  int nGot = 0;
  // recvmsg has already opened the descriptors in this process, so they are gathered before the
  // message is checked; dropAll can then close them on a mismatch.
  for (cmsghdr* cm = CMSG_FIRSTHDR(&h); cm != nullptr; cm = CMSG_NXTHDR(&h, cm)) {
    if (cm->cmsg_level != SOL_SOCKET || cm->cmsg_type != SCM_RIGHTS) continue;
    int k = static_cast<int>((cm->cmsg_len - CMSG_LEN(0)) / sizeof(int));
    for (int i = 0; i < k && nGot < FD_PASS_MAX; i++) std::memcpy(&got[nGot++], CMSG_DATA(cm) + i * sizeof(int), sizeof(int));
  }
  auto dropAll = [&](int err) {
    for (int i = 0; i < nGot; i++) ::close(got[i]);
    return fail(err);
  };
  if (n != static_cast<ssize_t>(sizeof m) || (h.msg_flags & MSG_CTRUNC) != 0) return dropAll(EPROTO);
  // The number of mask bits must equal nGot, or the loop below would read past the received
  // entries or leave some of them unassigned and open.
  if (std::memcmp(m.Magic, kMagic, sizeof kMagic) != 0 || std::memcmp(m.Token, t.Token, sizeof m.Token) != 0 ||
      static_cast<int>(m.Count) != count || __builtin_popcount(m.Mask) != nGot ||
      (count < 32 && (m.Mask >> count) != 0))  // a descriptor for no position would stay open
    return dropAll(EPROTO);
  // With Mask 0b101 and count 3, fds[0] takes got[0], fds[1] stays -1 and fds[2] takes got[1]. The
  // caller owns them from here on.
  int next = 0;
  for (int i = 0; i < count; i++)
    if (m.Mask & (1u << i)) fds[i] = got[next++];
  ::close(s);
  return true;
}

// A longer address of another family is cut to the size of sockaddr_in, which still holds the
// family; the port is read for AF_INET only, so an AF_INET6 socket reports 0.
bool FdDescribeSocket(int fd, DWORD* af, DWORD* type, DWORD* protocol, DWORD* port) {
  sockaddr_in a{};
  socklen_t l = sizeof a;
  int t = 0, pr = 0;
  socklen_t tl = sizeof t, pl = sizeof pr;
  if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l) != 0 ||
      ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &t, &tl) != 0 || ::getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &pr, &pl) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  *af = a.sin_family;
  *type = static_cast<DWORD>(t);
  *protocol = static_cast<DWORD>(pr);
  *port = a.sin_family == AF_INET ? ntohs(a.sin_port) : 0;
  return true;
}

void FdClose(int fd) {
  if (fd >= 0) ::close(fd);
}
