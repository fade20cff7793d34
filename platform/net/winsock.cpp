// Winsock-shaped socket calls: errno translated into the thread's Winsock error.
#include "platform/net/winsock.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <chrono>
#include "platform/base/blocking.h"

namespace {

// Wraps the BSD socket calls so that a failure becomes SOCKET_ERROR or INVALID_SOCKET plus a pair
// of thread-local codes, the Winsock number and the errno it came from. Success leaves both codes
// untouched, so they mean something just after a failed call. The transfer calls repeat themselves
// after EINTR, and the readiness wait goes on with the time that is left. The two calls with a
// local address carry it in an IP_PKTINFO control message beside the data.
thread_local int t_wsaErr = 0;
thread_local int t_wsaErrno = 0;

// Several errno values share one Winsock number (EACCES and EPERM, for example), so the
// translation cannot be reversed; that is why the errno is stored as well.
struct ErrPair {
  int err;
  int wsa;
};

// errno -> Winsock. Socket calls report a bad descriptor as "not a socket".
constexpr ErrPair kErrTable[] = {
    {EINTR, WSAEINTR},
    {EBADF, WSAENOTSOCK},
    {EACCES, WSAEACCES},
    {EPERM, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EAGAIN, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEINPROGRESS},
    {EALREADY, WSAEALREADY},
    {ENOTSOCK, WSAENOTSOCK},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EPFNOSUPPORT, WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETOOMANYREFS, WSAETOOMANYREFS},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {ELOOP, WSAELOOP},
    {ENAMETOOLONG, WSAENAMETOOLONG},
    {EHOSTDOWN, WSAEHOSTDOWN},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
    {ENOTEMPTY, WSAENOTEMPTY},
    {EUSERS, WSAEUSERS},
    {EDQUOT, WSAEDQUOT},
    {ESTALE, WSAESTALE},
    {EREMOTE, WSAEREMOTE},
};

// Takes the errno as an argument so that it is read before another call can overwrite it.
int Fail(int err) {
  WSASetLastErrorFromErrno(err);
  return SOCKET_ERROR;
}

}  // namespace

int WSAStartup(WORD version, WSADATA* data) {
  if (data != nullptr) {
    std::memset(data, 0, sizeof *data);
    // The requested version is echoed back without negotiation, so a caller that compares it with
    // its request finds a match.
    data->wVersion = version;
    data->wHighVersion = MAKEWORD(2, 2);
    std::strcpy(data->szDescription, "BSD sockets");
    std::strcpy(data->szSystemStatus, "Running");
  }
  return 0;
}

int WSACleanup() { return 0; }

int WSAGetLastError() { return t_wsaErr; }

void WSASetLastError(int code) {
  t_wsaErr = code;
  // Cleared so that an errno from an earlier failure is not paired with the new code.
  t_wsaErrno = 0;
}

int WSAGetLastErrno() { return t_wsaErrno; }

int WsaErrFromErrno(int err) {
  if (err == 0) return 0;
  for (const ErrPair& p : kErrTable) {
    if (p.err == err) return p.wsa;
  }
  return WSASYSCALLFAILURE;
}

int WSASetLastErrorFromErrno(int err) {
  t_wsaErr = WsaErrFromErrno(err);
  t_wsaErrno = err;
  return t_wsaErr;
}

int closesocket(SOCKET s, bool shutdownFirst) {
  if (s < 0) return Fail(EBADF);
  // A datagram socket without a peer reports ENOTCONN here, yet the shutdown still
  // wakes its blocked readers.
  if (shutdownFirst) ::shutdown(s, SHUT_RDWR);
  // Linux has released the descriptor even when close reports EINTR. A second close could hit a
  // descriptor that another thread has just been given, so this counts as success.
  if (::close(s) != 0 && errno != EINTR) return Fail(errno);
  return 0;
}

namespace {

// One readiness wait of up to timeoutMs (-1: without limit), going on after an interruption.
int PollReadable(SOCKET s, int timeoutMs) {
  // poll waits in real time, so the deadline is real time too (not the replaceable clock).
  using Steady = std::chrono::steady_clock;
  Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
  for (;;) {
    int wait = timeoutMs;
    // The time left is worked out anew in each round: a 500 ms wait interrupted after 200 ms polls
    // again for 300. Without this, frequent signals could stretch the wait without end. Zero and
    // negative time-outs go to poll unchanged.
    if (timeoutMs > 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
      wait = left <= 0 ? 0 : static_cast<int>(left);
    }
    struct pollfd p {};
    p.fd = s;
    p.events = POLLIN;
    int rc = ::poll(&p, 1, wait);
    if (rc > 0) {
      // poll reports a closed descriptor as an event and not through errno, so it has to be turned
      // into an error here.
      if (p.revents & POLLNVAL) return Fail(EBADF);
      return 1;  // data, an error to fetch, or shut down: the receive tells which
    }
    if (rc == 0) return 0;
    if (errno != EINTR) return Fail(errno);
  }
}

}  // namespace

// The GUI thread inside a blocked scope waits in pieces, painting between them (blocking.h).
int WaitReadable(SOCKET s, int timeoutMs) {
  if (s < 0) return Fail(EBADF);
  int rc = 0;
  // The lambda returns true both for readable (1) and for failure (-1); a piece that merely timed
  // out (0) is the one case that is not finished. rc lives outside it, so the caller gets the
  // result of the last piece.
  blocking::WaitInPieces(timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs), [&](DWORD piece) {
    rc = PollReadable(s, piece == INFINITE ? -1 : static_cast<int>(piece));
    return rc != 0;
  });
  return rc;
}

namespace ws {

SOCKET socket(int af, int type, int protocol) {
  // Setting close-on-exec in the call itself leaves no gap in which another thread could start a
  // program that inherits the socket.
  int s = ::socket(af, type | SOCK_CLOEXEC, protocol);
  if (s < 0) {
    WSASetLastErrorFromErrno(errno);
    return INVALID_SOCKET;
  }
  return s;
}

int bind(SOCKET s, const sockaddr* addr, int len) {
  // socklen_t is unsigned, so -1 would otherwise reach the kernel as 4294967295.
  if (len < 0) return Fail(EINVAL);
  return ::bind(s, addr, static_cast<socklen_t>(len)) == 0 ? 0 : Fail(errno);
}

int setsockopt(SOCKET s, int level, int name, const void* value, int len) {
  if (len < 0) return Fail(EINVAL);
  return ::setsockopt(s, level, name, value, static_cast<socklen_t>(len)) == 0 ? 0 : Fail(errno);
}

int getsockopt(SOCKET s, int level, int name, void* value, int* len) {
  if (len == nullptr || *len < 0) return Fail(EFAULT);
  socklen_t l = static_cast<socklen_t>(*len);
  if (::getsockopt(s, level, name, value, &l) != 0) return Fail(errno);
  *len = static_cast<int>(l);
  return 0;
}

int sendto(SOCKET s, const void* buf, int len, int flags, const sockaddr* to, int toLen) {
  if (len < 0 || toLen < 0) return Fail(EINVAL);
  for (;;) {
    ssize_t n = ::sendto(s, buf, static_cast<size_t>(len), flags | MSG_NOSIGNAL, to,
                         static_cast<socklen_t>(toLen));
    if (n >= 0) return static_cast<int>(n);
    if (errno != EINTR) return Fail(errno);
  }
}

int recvfrom(SOCKET s, void* buf, int len, int flags, sockaddr* from, int* fromLen) {
  if (len < 0) return Fail(EINVAL);
  socklen_t fl = fromLen != nullptr ? static_cast<socklen_t>(*fromLen) : 0;
  for (;;) {
    ssize_t n = ::recvfrom(s, buf, static_cast<size_t>(len), flags | MSG_TRUNC, from,
                           from != nullptr ? &fl : nullptr);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(errno);
    // The sender's length is stored before the size check, so it is also set when the datagram
    // turns out too long. Example: 1500 bytes into a buffer of 1024 give n = 1500 and WSAEMSGSIZE.
    if (fromLen != nullptr) *fromLen = static_cast<int>(fl);
    if (n > len) return Fail(EMSGSIZE);  // MSG_TRUNC reports the datagram's real length
    return static_cast<int>(n);
  }
}

int recvfrom_local(SOCKET s, void* buf, int len, int flags, sockaddr* from, int* fromLen, DWORD* pLocal) {
  // Cleared first, so a failure or a datagram without the control message leaves 0.
  if (pLocal != nullptr) *pLocal = 0;
  if (len < 0) return Fail(EINVAL);
  alignas(cmsghdr) char ctl[CMSG_SPACE(sizeof(in_pktinfo))];
  iovec iov{buf, static_cast<size_t>(len)};
  for (;;) {
    // Rebuilt in each round because recvmsg writes the actual lengths back into the header.
    msghdr m{};
    m.msg_name = from;
    m.msg_namelen = fromLen != nullptr ? static_cast<socklen_t>(*fromLen) : 0;
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    m.msg_control = ctl;
    m.msg_controllen = sizeof ctl;
    ssize_t n = ::recvmsg(s, &m, flags | MSG_TRUNC);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(errno);
    if (fromLen != nullptr) *fromLen = static_cast<int>(m.msg_namelen);
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c != nullptr && pLocal != nullptr; c = CMSG_NXTHDR(&m, c)) {
      if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO) continue;
      // Copied out because CMSG_DATA need not be aligned for the struct. ipi_spec_dst is the local
      // address to reply from; ipi_addr would hold the header's destination, which may be a
      // broadcast address.
      in_pktinfo info;
      std::memcpy(&info, CMSG_DATA(c), sizeof info);
      *pLocal = info.ipi_spec_dst.s_addr;
    }
    if (n > len) return Fail(EMSGSIZE);
    return static_cast<int>(n);
  }
}

int sendto_from(SOCKET s, const void* buf, int len, int flags, const sockaddr* to, int toLen, DWORD local) {
  if (local == 0) return sendto(s, buf, len, flags, to, toLen);
  if (len < 0 || toLen < 0) return Fail(EINVAL);
  alignas(cmsghdr) char ctl[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  iovec iov{const_cast<void*>(buf), static_cast<size_t>(len)};
  msghdr m{};
  m.msg_name = const_cast<sockaddr*>(to);
  m.msg_namelen = static_cast<socklen_t>(toLen);
  m.msg_iov = &iov;
  m.msg_iovlen = 1;
  m.msg_control = ctl;
  m.msg_controllen = sizeof ctl;
  // CMSG_FIRSTHDR gives null unless msg_controllen already covers a header, so the buffer must be
  // attached before this line.
  cmsghdr* c = CMSG_FIRSTHDR(&m);
  c->cmsg_level = IPPROTO_IP;
  c->cmsg_type = IP_PKTINFO;
  // CMSG_LEN leaves out the trailing padding that CMSG_SPACE counted for the buffer.
  c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
  // Zeroed so that the interface index is 0, which leaves the choice of interface to routing.
  in_pktinfo info{};
  info.ipi_spec_dst.s_addr = local;
  std::memcpy(CMSG_DATA(c), &info, sizeof info);
  for (;;) {
    ssize_t n = ::sendmsg(s, &m, flags | MSG_NOSIGNAL);
    if (n >= 0) return static_cast<int>(n);
    if (errno != EINTR) return Fail(errno);
  }
}

int shutdown(SOCKET s, int how) { return ::shutdown(s, how) == 0 ? 0 : Fail(errno); }

int gethostname(char* name, int len) {
  if (name == nullptr || len <= 0) return Fail(EFAULT);
  if (::gethostname(name, static_cast<size_t>(len)) != 0) {
    // Both signs of a short buffer, this errno and a missing terminator below, end as WSAEFAULT. A
    // name of 7 characters needs len 8.
    return Fail(errno == ENAMETOOLONG ? EFAULT : errno);
  }
  // glibc cuts a long name without a terminator; Winsock refuses the short buffer.
  if (std::memchr(name, 0, static_cast<size_t>(len)) == nullptr) {
    name[len - 1] = 0;
    return Fail(EFAULT);
  }
  return 0;
}

}  // namespace ws
