// The sending side of messages to another process's windows (see wnd_xproc.h): one cached
// connection per owner process, used by one sender at a time. No Qt: Tipscan, which has
// no window and no display, and the scanner library send through it.
#include "platform/ui/wnd_xproc.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/lasterror.h"
#include "platform/ui/hwnd_id.h"

namespace ui {
namespace {

struct Conn {
  std::mutex lock;  // one exchange at a time on the socket
  int fd = -1;
};
std::mutex g_connsLock;
std::map<std::int32_t, std::shared_ptr<Conn>> g_conns;

std::shared_ptr<Conn> ConnOf(std::int32_t pid) {
  std::lock_guard<std::mutex> lk(g_connsLock);
  std::shared_ptr<Conn>& c = g_conns[pid];
  if (!c) c = std::make_shared<Conn>();
  return c;
}

// A connection to the owner's socket, or -1 (last error set) when it serves nothing or
// is not the owner of our user.
int ConnectTo(std::int32_t pid) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    SetLastErrorFromErrno(errno);
    return -1;
  }
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  char name[64];
  XprocSocketName(pid, name, sizeof name);
  const std::size_t n = std::strlen(name);
  std::memcpy(a.sun_path + 1, name, n);
  const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&a), len) != 0) {
    close(fd);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  ucred cr{};
  socklen_t cl = sizeof cr;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cr, &cl) != 0 || cr.uid != geteuid() || cr.pid != pid) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return -1;
  }
  return fd;
}

bool WriteAll(int fd, const void* p, std::size_t n) {
  const char* b = static_cast<const char*>(p);
  while (n > 0) {
    const ssize_t w = send(fd, b, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    b += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool ReadAll(int fd, void* p, std::size_t n) {
  char* b = static_cast<char*>(p);
  while (n > 0) {
    const ssize_t r = recv(fd, b, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    b += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

void Drop(Conn& c) {
  if (c.fd >= 0) close(c.fd);
  c.fd = -1;
}

// Writes the frame (and its data) on the owner's connection, made anew once when the
// cached one was closed by the owner. A send then waits for the reply. False when the
// owner cannot be reached or ended before it answered.
bool Exchange(std::int32_t pid, const XPROC_FRAME& f, const void* data, XPROC_REPLY* reply) {
  std::shared_ptr<Conn> c = ConnOf(pid);
  std::lock_guard<std::mutex> lk(c->lock);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const bool fresh = c->fd < 0;
    if (fresh && (c->fd = ConnectTo(pid)) < 0) return false;
    if (!WriteAll(c->fd, &f, sizeof f) || (f.DataLen && !WriteAll(c->fd, data, f.DataLen))) {
      Drop(*c);
      if (fresh) break;
      continue;  // the owner closed an idle connection: once more on a new one
    }
    if (!reply) return true;
    if (ReadAll(c->fd, reply, sizeof *reply) && reply->Magic == XPROC_MAGIC) return true;
    Drop(*c);
    break;
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

bool FrameFor(HWND h, UINT msg, WPARAM wp, LPARAM lp, std::uint32_t kind, XPROC_FRAME* f, const void** data) {
  *f = XPROC_FRAME{XPROC_MAGIC, kind, h, msg, wp, static_cast<std::uint64_t>(lp), 0, 0};
  *data = nullptr;
  if (msg != WM_COPYDATA) return true;
  const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
  if (kind != XPROC_SEND || !cds || cds->cbData > XPROC_MAX_DATA || (cds->cbData && !cds->lpData)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  f->LParam = cds->dwData;
  f->DataLen = cds->cbData;
  *data = cds->lpData;
  return true;
}

}  // namespace

bool IsForeignHwnd(HWND h) {
  if (h == 0) return false;
  const std::int32_t pid = HwndOwnerPid(h);
  return pid != 0 && pid != static_cast<std::int32_t>(getpid());
}

void XprocSocketName(std::int32_t pid, char* buf, std::size_t size) {
  std::snprintf(buf, size, "vestral-wnd.%d", static_cast<int>(pid));
}

LRESULT XprocSend(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (!IsForeignHwnd(h)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  const std::int32_t pid = HwndOwnerPid(h);
  XPROC_FRAME f;
  const void* data;
  if (!FrameFor(h, msg, wp, lp, XPROC_SEND, &f, &data)) return 0;
  XPROC_REPLY r{};
  if (pid == 0 || !Exchange(pid, f, data, &r)) return 0;
  if (r.Status != XPROC_DONE) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<LRESULT>(r.Result);
}

BOOL XprocPost(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  const std::int32_t pid = HwndOwnerPid(h);
  XPROC_FRAME f;
  const void* data;
  if (!FrameFor(h, msg, wp, lp, XPROC_POST, &f, &data)) return FALSE;
  return pid != 0 && Exchange(pid, f, nullptr, nullptr) ? TRUE : FALSE;
}

void XprocDisconnectAll() {
  std::lock_guard<std::mutex> lk(g_connsLock);
  for (auto& [pid, c] : g_conns) {
    std::lock_guard<std::mutex> cl(c->lock);
    Drop(*c);
  }
  g_conns.clear();
}

}  // namespace ui
