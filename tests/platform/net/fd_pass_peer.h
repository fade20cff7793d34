// The offering side of the descriptor hand-over as the collect tests and the fuzz target play
// it: a listening socket on the ticket's abstract name, and one hand-over message sent with
// descriptors of /dev/null; and the count of this process's open descriptors, which shows a
// descriptor the collect left open.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/net/fd_pass.h"

namespace fd_pass_peer {

// A stream socket listening on the abstract name of the ticket (its '@' stands for the 0
// byte); -1 when it cannot be made.
inline int Listen(const FD_PASS_TICKET& ticket, int backlog) {
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  const std::size_t n = std::strlen(ticket.Name);
  std::memcpy(a.sun_path, ticket.Name, n);
  a.sun_path[0] = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), offsetof(sockaddr_un, sun_path) + n) != 0 || ::listen(s, backlog) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

// Sends msg on the connection c with nFds (at most FD_PASS_MAX) descriptors of /dev/null in
// one SCM_RIGHTS record (none without descriptors), and closes this side's copies.
inline void SendMessage(int c, const void* msg, std::size_t len, int nFds) {
  std::vector<int> fds;
  for (int i = 0; i < nFds; i++) fds.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  alignas(cmsghdr) char ctl[CMSG_SPACE(sizeof(int) * FD_PASS_MAX)] = {};
  iovec iov{const_cast<void*>(msg), len};
  msghdr h{};
  h.msg_iov = &iov;
  h.msg_iovlen = 1;
  if (!fds.empty()) {
    h.msg_control = ctl;
    h.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
    cmsghdr* cm = CMSG_FIRSTHDR(&h);
    cm->cmsg_level = SOL_SOCKET;
    cm->cmsg_type = SCM_RIGHTS;
    cm->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
    std::memcpy(CMSG_DATA(cm), fds.data(), sizeof(int) * fds.size());
  }
  ::sendmsg(c, &h, MSG_NOSIGNAL);
  for (int fd : fds) ::close(fd);
}

inline int OpenFds() {
  int n = 0;
  DIR* d = ::opendir("/proc/self/fd");
  while (dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
  ::closedir(d);
  return n;
}

}  // namespace fd_pass_peer
