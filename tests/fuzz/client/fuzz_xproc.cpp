// Fuzz target of the frames another process sends to this process's windows: the input goes
// as it stands over a connection to this process's own window socket, and the GUI thread
// serves it (sent messages answered, posted ones queued and delivered, WM_COPYDATA with its
// data) until the connection ends. The window addressed is one whose procedure takes every
// message without acting on it, so what is exercised is the framing. Byte 0 of the input:
// bit 0 puts the window's handle into every frame that has room for one.
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ui/ui_app.h"
#include "platform/ui/wnd.h"
#include "platform/ui/wnd_xproc.h"

namespace {

class Target : public CWnd {
 public:
  LRESULT WindowProc(UINT m, WPARAM, LPARAM l) override {
    if (m == WM_COPYDATA) {
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
      std::uint32_t sum = 0;
      for (DWORD i = 0; i < cds->cbData; ++i) sum += static_cast<const std::uint8_t*>(cds->lpData)[i];
      return static_cast<LRESULT>(sum);
    }
    return 0;
  }
};

Target* g_target = nullptr;
sockaddr_un g_addr{};
socklen_t g_addrLen = 0;

void Init() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (!ui::EnsureApp()) std::abort();
  g_target = new Target;
  if (!g_target->CreateEx(0, "Static", u"", WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0) || !ui::XprocServe())
    std::abort();
  char name[64];
  ui::XprocSocketName(static_cast<std::int32_t>(::getpid()), name, sizeof name);
  g_addr.sun_family = AF_UNIX;
  const std::size_t n = std::strlen(name);
  std::memcpy(g_addr.sun_path + 1, name, n);
  g_addrLen = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool once = (Init(), true);
  (void)once;
  if (size < 1) return 0;
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    const auto h = static_cast<std::uint32_t>(g_target->m_hWnd);
    for (std::size_t p = 0; p + sizeof(ui::XPROC_FRAME) <= bytes.size();) {
      ui::XPROC_FRAME f;
      std::memcpy(&f, bytes.data() + p, sizeof f);
      f.Hwnd = h;
      std::memcpy(bytes.data() + p, &f, sizeof f);
      p += sizeof f + (f.DataLen <= bytes.size() ? f.DataLen : bytes.size());
    }
  }
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0 || ::connect(s, reinterpret_cast<const sockaddr*>(&g_addr), g_addrLen) != 0) std::abort();
  if (!bytes.empty()) ::send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  ::shutdown(s, SHUT_WR);
  // Served until the window side ends the connection (its frames read, or one refused).
  for (int i = 0;; ++i) {
    if (i == 100000) std::abort();  // the connection was never ended
    ui::ProcessPending();
    pollfd p{s, POLLIN, 0};
    if (::poll(&p, 1, 1) <= 0) continue;
    char buf[256];
    if (::recv(s, buf, sizeof buf, 0) <= 0) break;
  }
  ::close(s);
  ui::ProcessPending();  // what was posted
  return 0;
}
