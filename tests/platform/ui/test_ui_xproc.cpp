// Messages to a window of this process from another process (xproc_child, which has no
// window and no Qt application): a sent message returns the window procedure's result, a
// window that is gone answers 0 at once, WM_COPYDATA brings its bytes, posted messages
// arrive in order, a modal dialog's loop serves them, and a blocked GUI thread holds them
// until its blocking operation ends.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/process.h"
#include "platform/ui/dialog.h"
#include "platform/ui/ui_app.h"
#include "platform/ui/wnd.h"
#include "platform/ui/wnd_xproc.h"
#include "tests/support/ui/ui_harness.h"

namespace fs = std::filesystem;

namespace {

struct Env : ::testing::Environment {
  void SetUp() override { ui_test::InitApp(); }
};
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new Env);

constexpr UINT WM_T_ADD = WM_APP + 40;   // answers wParam + lParam
constexpr UINT WM_T_SEQ = WM_APP + 41;   // posted; wParam recorded
constexpr UINT WM_T_END = WM_APP + 42;   // ends the running modal dialog with wParam

struct Got {
  UINT msg;
  WPARAM wp;
  LPARAM lp;
  std::string data;
};

class Target : public CWnd {
 public:
  std::vector<Got> got;
  CDialog* modal = nullptr;
  bool Open() { return CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{10, 10, 110, 60}, nullptr, 0) != FALSE; }
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    if (m == WM_T_ADD) {
      got.push_back({m, w, l, {}});
      return static_cast<LRESULT>(w) + l;
    }
    if (m == WM_T_SEQ) {
      got.push_back({m, w, l, {}});
      return 0;
    }
    if (m == WM_T_END) {
      got.push_back({m, w, l, {}});
      if (modal) modal->EndDialog(static_cast<int>(w));
      return 5;
    }
    if (m == WM_COPYDATA) {
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
      got.push_back({m, w, static_cast<LPARAM>(cds->dwData), std::string(static_cast<const char*>(cds->lpData), cds->cbData)});
      return static_cast<LRESULT>(cds->cbData);
    }
    return CWnd::WindowProc(m, w, l);
  }
};

HANDLE StartChild(const std::vector<std::string>& args) {
  PROCESS_START ps;
  ps.Program = (fs::read_symlink("/proc/self/exe").parent_path() / "xproc_child").string();
  ps.Args = args;
  ps.CaptureOut = true;
  ps.NullStdin = true;
  HANDLE h = StartProcess(ps);
  EXPECT_NE(h, nullptr);
  return h;
}

// Pumps until the child ended; its output, and its exit code in *code.
std::string Finish(HANDLE h, DWORD* code) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (WaitForSingleObject(h, 0) == WAIT_TIMEOUT && std::chrono::steady_clock::now() < end) {
    ui_test::Pump(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  *code = STILL_ACTIVE;
  GetExitCodeProcess(h, code);
  std::string out = ProcessOutput(h);
  CloseHandle(h);
  return out;
}

std::string RunChild(const std::vector<std::string>& args) {
  DWORD code = 0;
  std::string out = Finish(StartChild(args), &code);
  EXPECT_EQ(code, 0u) << out;
  return out;
}

std::string Hex(HWND h) { return std::to_string(h); }

// Sent messages run the procedure and return its value; values wider than 32 bits pass;
// a destroyed window, or a handle nobody owns, answers 0 with ERROR_INVALID_WINDOW_HANDLE.
TEST(UiXproc, SendReturnsTheResultAndGoneWindowsAnswerZero) {
  Target t;
  ASSERT_TRUE(t.Open());
  struct Case {
    std::string wp, lp, want;
  } cases[] = {{"2", "3", "5 0\n"}, {"0", "-7", "-7 0\n"}, {"4294967296", "5", "4294967301 0\n"}};
  for (const Case& c : cases) EXPECT_EQ(RunChild({"send", Hex(t.m_hWnd), std::to_string(WM_T_ADD), c.wp, c.lp}), c.want);
  ASSERT_EQ(t.got.size(), 3u);
  EXPECT_EQ(t.got[2].wp, 4294967296u);

  const HWND gone = t.m_hWnd;
  t.DestroyWindow();
  EXPECT_EQ(RunChild({"send", Hex(gone), std::to_string(WM_T_ADD), "1", "1"}), "0 1400\n");
  EXPECT_EQ(RunChild({"send", "1", std::to_string(WM_T_ADD), "1", "1"}), "0 1400\n");  // a handle nobody has
}

// WM_COPYDATA brings the sender's bytes and dwData; posted messages come in their order.
TEST(UiXproc, CopyDataAndPostedMessages) {
  Target t;
  ASSERT_TRUE(t.Open());
  const std::string text = "Приложите палец";
  EXPECT_EQ(RunChild({"copy", Hex(t.m_hWnd), "77", text}), std::to_string(text.size()) + " 0\n");
  ASSERT_EQ(t.got.size(), 1u);
  EXPECT_EQ(t.got[0].msg, WM_COPYDATA);
  EXPECT_EQ(t.got[0].lp, 77);
  EXPECT_EQ(t.got[0].data, text);

  t.got.clear();
  EXPECT_EQ(RunChild({"post", Hex(t.m_hWnd), std::to_string(WM_T_SEQ), "20"}), "ok\n");
  for (int i = 0; i < 50 && t.got.size() < 20; ++i) ui_test::Pump(1);
  ASSERT_EQ(t.got.size(), 20u);
  for (WPARAM i = 0; i < 20; ++i) EXPECT_EQ(t.got[i].wp, i);
}

// A modal dialog's loop serves other processes' messages; here one ends the dialog.
TEST(UiXproc, ModalLoopServesThem) {
  static const DLGTEMPLATE_T kTpl{9301, 0, 0, 120, 60, WS_POPUP | WS_VISIBLE | DS_CENTER | DS_SETFONT, 0,
                                  "Inter-Regular", 12, "X", {}};
  ui::RegisterDialogTemplate(&kTpl);
  Target t;
  ASSERT_TRUE(t.Open());
  CDialog dlg(9301);
  t.modal = &dlg;
  HANDLE child = nullptr;
  ui_test::OnNextModal([&](CDialog*) { child = StartChild({"send", Hex(t.m_hWnd), std::to_string(WM_T_END), "42", "0"}); });
  EXPECT_EQ(dlg.DoModal(), 42);
  DWORD code = 0;
  EXPECT_EQ(Finish(child, &code), "5 0\n");
}

// While the GUI thread is blocked, a sent message waits (the sender with it) and runs once
// the blocking operation has ended.
TEST(UiXproc, BlockedThreadHoldsThemUntilItEnds) {
  Target t;
  ASSERT_TRUE(t.Open());
  HANDLE child;
  {
    ui::BlockedScope blocked;
    child = StartChild({"send", Hex(t.m_hWnd), std::to_string(WM_T_ADD), "8", "9"});
    ui::SleepPumping(400);
    EXPECT_TRUE(t.got.empty());
    EXPECT_EQ(WaitForSingleObject(child, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  }
  DWORD code = 0;
  EXPECT_EQ(Finish(child, &code), "17 0\n");
  EXPECT_EQ(t.got.size(), 1u);
}

}  // namespace
