// Fuzz target of the hand-over message of open descriptors: this process offers on a local
// socket of its own (a thread that answers each connection with the input's message and the
// input's number of descriptors) and collects as the receiving program does. Input: byte 0
// the positions asked for (1 to 16), byte 1 the descriptors sent (0 to 16), the rest the
// message. Beyond the sanitizers' findings the target aborts when a collect leaves a
// descriptor open that it did not hand back, or hands one back from a failed collect.
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/net/fd_pass.h"
#include "tests/platform/net/fd_pass_peer.h"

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
    listen = fd_pass_peer::Listen(ticket, 4);
    if (listen < 0) std::abort();
    std::thread([this] { Serve(); }).detach();
  }
  // One connection per collect: the message with its descriptors, then the end.
  void Serve() {
    for (;;) {
      const int c = ::accept4(listen, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::unique_lock<std::mutex> hold(m);
      cv.wait(hold, [this] { return pending; });
      fd_pass_peer::SendMessage(c, msg.data(), msg.size(), nFds);
      ::close(c);
      pending = false;
      cv.notify_all();
    }
  }
};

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
  const int before = fd_pass_peer::OpenFds();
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
  if (fd_pass_peer::OpenFds() != before) std::abort();
  return 0;
}
