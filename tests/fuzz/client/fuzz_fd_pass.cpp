// Fuzz target of the hand-over message of open descriptors: this process offers on a local
// socket of its own (a thread that answers each connection with the input's message and the
// input's number of descriptors) and collects as the receiving program does. Input: byte 0
// the positions asked for (1 to 16), byte 1 the descriptors sent (0 to 16), the rest the
// message. Beyond the sanitizers' findings the target aborts when a collect leaves a
// descriptor open that it did not hand back, or hands one back from a failed collect.
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/fd_pass.h"

namespace {

constexpr std::uint8_t kToken = 0xA5;

struct Offerer {
  int listen = -1;
  FD_PASS_TICKET ticket{};
  std::mutex m;
  std::condition_variable cv;
  std::string msg;
  int nFds = 0;
  bool pending = false;

  Offerer() {
    std::snprintf(ticket.Name, sizeof ticket.Name, "@vst-fuzz-fdpass-%d", static_cast<int>(::getpid()));
    std::memset(ticket.Token, kToken, sizeof ticket.Token);
    ticket.OwnerPid = static_cast<DWORD>(::getpid());
    listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::size_t n = std::strlen(ticket.Name);
    std::memcpy(a.sun_path, ticket.Name, n);
    a.sun_path[0] = 0;
    if (listen < 0 || ::bind(listen, reinterpret_cast<sockaddr*>(&a), offsetof(sockaddr_un, sun_path) + n) != 0 ||
        ::listen(listen, 4) != 0)
      std::abort();
    std::thread([this] { Serve(); }).detach();
  }
  // One connection per collect: the message with its descriptors, then the end.
  void Serve() {
    for (;;) {
      const int c = ::accept4(listen, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::unique_lock<std::mutex> hold(m);
      cv.wait(hold, [this] { return pending; });
      std::vector<int> fds;
      for (int i = 0; i < nFds; i++) fds.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
      alignas(cmsghdr) char ctl[CMSG_SPACE(sizeof(int) * FD_PASS_MAX)] = {};
      iovec iov{msg.data(), msg.size()};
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
      ::close(c);
      pending = false;
      cv.notify_all();
    }
  }
};

int OpenFds() {
  int n = 0;
  DIR* d = ::opendir("/proc/self/fd");
  while (dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
  ::closedir(d);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Offerer o;
  if (size < 2) return 0;
  const int count = 1 + data[0] % FD_PASS_MAX;
  {
    std::lock_guard<std::mutex> hold(o.m);
    o.nFds = data[1] % (FD_PASS_MAX + 1);
    o.msg.assign(reinterpret_cast<const char*>(data + 2), size - 2);
    if (o.msg.empty()) o.msg.push_back('\0');
  }
  const int before = OpenFds();
  {
    std::lock_guard<std::mutex> hold(o.m);
    o.pending = true;
  }
  o.cv.notify_all();
  int fds[FD_PASS_MAX];
  const bool ok = FdPassCollect(o.ticket, fds, count, 1000);
  {
    // The offerer is done with the connection before the descriptors are counted.
    std::unique_lock<std::mutex> hold(o.m);
    o.cv.wait(hold, [] { return !o.pending; });
  }
  for (int i = 0; i < count; i++)
    if (fds[i] >= 0) {
      if (!ok) std::abort();
      ::close(fds[i]);
    }
  if (OpenFds() != before) std::abort();
  return 0;
}
