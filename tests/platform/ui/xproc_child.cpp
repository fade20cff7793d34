// The other process of the cross-process message tests: it owns no window and has no Qt
// application, and sends or posts to a window of the test process.
//   xproc_child send HWND MSG WPARAM LPARAM   prints "<result> <last error>"
//   xproc_child copy HWND DWDATA TEXT          WM_COPYDATA with the text's bytes; prints the same
//   xproc_child post HWND MSG COUNT            posts COUNT messages, wParam 0..COUNT-1; prints "ok"
// Exit code 3 when a Qt application exists (the sending side must need none).
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/lasterror.h"
#include "platform/ui/winuser.h"
#include "platform/ui/wnd.h"

int main(int argc, char** argv) {
  if (argc < 3) return 99;
  const std::string cmd = argv[1];
  const HWND h = static_cast<HWND>(std::strtoul(argv[2], nullptr, 0));
  int rc = 0;
  if (cmd == "send" && argc == 6) {
    SetLastError(0);
    const LRESULT r = ::SendMessage(h, static_cast<UINT>(std::strtoul(argv[3], nullptr, 0)),
                                    std::strtoull(argv[4], nullptr, 0), std::strtoll(argv[5], nullptr, 0));
    std::printf("%lld %u\n", static_cast<long long>(r), GetLastError());
  } else if (cmd == "copy" && argc == 5) {
    std::string text = argv[4];
    COPYDATASTRUCT cds{std::strtoul(argv[3], nullptr, 0), static_cast<DWORD>(text.size()), text.data()};
    SetLastError(0);
    const LRESULT r = ::SendMessage(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    std::printf("%lld %u\n", static_cast<long long>(r), GetLastError());
  } else if (cmd == "post" && argc == 5) {
    const UINT msg = static_cast<UINT>(std::strtoul(argv[3], nullptr, 0));
    const int n = std::atoi(argv[4]);
    bool ok = true;
    for (int i = 0; i < n; ++i) ok = ::PostMessage(h, msg, static_cast<WPARAM>(i), 0) && ok;
    std::printf(ok ? "ok\n" : "failed\n");
  } else {
    rc = 99;
  }
  if (QCoreApplication::instance()) rc = 3;
  return rc;
}
