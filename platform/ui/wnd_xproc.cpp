// The serving side of messages from other processes (see wnd_xproc.h): the process's one
// listening socket and its connections, watched by socket notifiers of the GUI thread, so
// that every event loop there (a modal dialog's too) delivers them. A sent message runs
// the window procedure at once and answers its result; a posted one joins the queue of
// posted messages. While the GUI thread is blocked, a connection's next message waits.
#include "platform/ui/wnd_xproc.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/base/clock.h"
#include "platform/ui/ui_app.h"
#include "platform/ui/ui_internal.h"

namespace ui {
namespace {

constexpr int kFrameMs = 2000;   // the rest of a frame that has begun arriving
constexpr int kBlockedRetryMs = 10;

int g_listen = -1;
pid_t g_listenPid = 0;
QSocketNotifier* g_listenNotifier = nullptr;
class Peer;
std::vector<Peer*> g_peers;  // the open connections (each ends when its sender closes)

// Reads n bytes; the sender writes a frame at once, so the rest follows within kFrameMs.
bool ReadFrame(int fd, void* p, std::size_t n) {
  char* b = static_cast<char*>(p);
  while (n > 0) {
    pollfd pf{fd, POLLIN, 0};
    const int pr = poll(&pf, 1, kFrameMs);
    if (pr < 0 && errno == EINTR) continue;
    if (pr <= 0) return false;
    const ssize_t r = recv(fd, b, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    b += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

bool Answer(int fd, std::uint32_t status, LRESULT result) {
  const XPROC_REPLY r{XPROC_MAGIC, status, static_cast<std::int64_t>(result)};
  return send(fd, &r, sizeof r, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof r);
}

// One connection of a sending process.
class Peer {
 public:
  explicit Peer(int fd) : fd_(fd), notifier_(new QSocketNotifier(fd, QSocketNotifier::Read)) {
    QObject::connect(notifier_, &QSocketNotifier::activated, [this] { OnReadable(); });
    g_peers.push_back(this);
  }

 private:
  ~Peer() {
    std::erase(g_peers, this);
    notifier_->setEnabled(false);
    notifier_->deleteLater();
    close(fd_);
  }

  void OnReadable() {
    if (IsBlocked()) {
      notifier_->setEnabled(false);
      QTimer::singleShot(kBlockedRetryMs, notifier_, [this] { notifier_->setEnabled(true); });
      return;
    }
    notifier_->setEnabled(false);  // nothing more is read while a procedure runs
    if (!Serve()) {
      delete this;
      return;
    }
    notifier_->setEnabled(true);
  }

  // One frame; false when the connection must end.
  bool Serve() {
    XPROC_FRAME f{};
    if (!ReadFrame(fd_, &f, sizeof f) || f.Magic != XPROC_MAGIC) return false;
    if (f.DataLen > XPROC_MAX_DATA || (f.DataLen && f.Msg != WM_COPYDATA)) return false;
    std::vector<char> data(f.DataLen);
    if (f.DataLen && !ReadFrame(fd_, data.data(), data.size())) return false;
    if (f.Kind == XPROC_POST) {
      if (f.Msg != WM_COPYDATA && State(f.Hwnd))
        Post(MSG{f.Hwnd, f.Msg, static_cast<WPARAM>(f.WParam), static_cast<LPARAM>(f.LParam), GetTickCount(), {0, 0}});
      return true;
    }
    if (f.Kind != XPROC_SEND) return false;
    WndState* s = State(f.Hwnd);
    if (!s) return Answer(fd_, XPROC_NO_WINDOW, 0);
    LRESULT r;
    if (f.Msg == WM_COPYDATA) {
      COPYDATASTRUCT cds{static_cast<UINT_PTR>(f.LParam), f.DataLen, data.empty() ? nullptr : data.data()};
      r = Dispatch(s, WM_COPYDATA, static_cast<WPARAM>(f.WParam), reinterpret_cast<LPARAM>(&cds));
    } else {
      r = Dispatch(s, f.Msg, static_cast<WPARAM>(f.WParam), static_cast<LPARAM>(f.LParam));
    }
    return Answer(fd_, XPROC_DONE, r);
  }

  int fd_;
  QSocketNotifier* notifier_;
};

// Only processes of our own user are served.
void OnConnect() {
  for (;;) {
    const int fd = accept4(g_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;  // EAGAIN: all taken
    }
    ucred cr{};
    socklen_t cl = sizeof cr;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cr, &cl) != 0 || cr.uid != geteuid()) {
      close(fd);
      continue;
    }
    new Peer(fd);  // owns itself until the sender closes
  }
}

}  // namespace

bool XprocServe() {
  if (g_listen >= 0 && g_listenPid == getpid()) return true;
  if (!QCoreApplication::instance()) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  char name[64];
  XprocSocketName(static_cast<std::int32_t>(getpid()), name, sizeof name);
  const std::size_t n = std::strlen(name);
  std::memcpy(a.sun_path + 1, name, n);
  const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&a), len) != 0 || listen(fd, 16) != 0) {
    close(fd);
    return false;
  }
  g_listen = fd;
  g_listenPid = getpid();
  g_listenNotifier = new QSocketNotifier(fd, QSocketNotifier::Read);
  QObject::connect(g_listenNotifier, &QSocketNotifier::activated, [] { OnConnect(); });
  return true;
}

}  // namespace ui
