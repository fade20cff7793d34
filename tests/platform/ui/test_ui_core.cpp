// The window and message core: handles, the message pipeline, non-client sizing and the
// paint sequence, focus, mouse leave, timers on the process clock and the blocked GUI thread.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "platform/base/blocking.h"
#include "platform/base/clock.h"
#include "platform/kernel/named_mutex.h"
#include "platform/kernel/thread.h"
#include "platform/serial/win_comm.h"
#include "platform/ui/controls.h"
#include "platform/ui/hwnd_id.h"
#include "platform/ui/ui_app.h"
#include "platform/ui/ui_internal.h"
#include "prj/funct/udp_socket.h"
#include "tests/support/ui/ui_harness.h"

namespace {

struct Env : ::testing::Environment {
  void SetUp() override { ui_test::InitApp(); }
};
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new Env);

// A window that logs what reaches its procedure.
class LogWnd : public CWnd {
 public:
  std::vector<UINT> seen;
  std::vector<std::pair<UINT, WPARAM>> withW;
  RECT inset{0, 0, 0, 0};
  std::vector<WPARAM> calcKinds;
  LRESULT eraseResult = 1;
  std::function<BOOL(MSG*)> pre;

  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    seen.push_back(m);
    withW.emplace_back(m, w);
    if (m == WM_NCCALCSIZE) {
      calcKinds.push_back(w);
      RECT* r = w ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(l)->rgrc[0] : reinterpret_cast<RECT*>(l);
      r->left += inset.left;
      r->top += inset.top;
      r->right -= inset.right;
      r->bottom -= inset.bottom;
      return w ? 0x700 : 0;
    }
    if (m == WM_ERASEBKGND) return eraseResult;
    return CWnd::WindowProc(m, w, l);
  }
  BOOL PreTranslateMessage(MSG* msg) override { return pre ? pre(msg) : FALSE; }
  size_t Count(UINT m) const { return static_cast<size_t>(std::count(seen.begin(), seen.end(), m)); }
};

RECT R(int l, int t, int r, int b) { return RECT{l, t, r, b}; }

// ---- Handles --------------------------------------------------------------------------------
// Handles must be unique on the machine and name their owner process: a fault here would let
// a message posted by another process reach the wrong window.
TEST(UiHandles, UniqueAcrossProcessesAndOwned) {
  std::set<HWND> mine;
  for (int i = 0; i < 5000; ++i) mine.insert(ui::AllocHwnd());  // crosses a block boundary
  EXPECT_EQ(mine.size(), 5000u);
  EXPECT_EQ(mine.count(0), 0u);
  EXPECT_TRUE(ui::IsOwnHwnd(*mine.begin()));
  EXPECT_EQ(ui::HwndOwnerPid(*mine.rbegin()), getpid());

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = fork();
  if (child == 0) {
    HWND h = ui::AllocHwnd();
    (void)!write(fds[1], &h, sizeof(h));
    _exit(0);
  }
  HWND other = 0;
  ASSERT_EQ(read(fds[0], &other, sizeof(other)), static_cast<ssize_t>(sizeof(other)));
  waitpid(child, nullptr, 0);
  close(fds[0]);
  close(fds[1]);
  EXPECT_EQ(mine.count(other), 0u);
  EXPECT_EQ(ui::HwndOwnerPid(other), child);
  EXPECT_FALSE(ui::IsOwnHwnd(other));
}

// The handle table is the user's own: a name with the user's id, mode 0600, and an object
// under that name that is looser is made private, one of another user refused. With root
// the other user is real: a process of his can neither open this user's table nor reach it
// by its own name.
TEST(UiHandles, TableIsPrivateToItsUser) {
  (void)ui::AllocHwnd();
  const std::string name = ui::HwndTableName();
  EXPECT_EQ(name, "/vestral." + std::to_string(geteuid()) + ".hwnd");
  struct stat st {};
  ASSERT_EQ(stat(("/dev/shm" + name).c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const std::string loose = "/vestral_hwnd_test." + std::to_string(getpid());
  const mode_t old = umask(0);
  int fd = shm_open(loose.c_str(), O_RDWR | O_CREAT, 0666);
  umask(old);
  ASSERT_GE(fd, 0);
  close(fd);
  fd = ui::OpenHwndTable(loose.c_str());
  EXPECT_GE(fd, 0);
  if (fd >= 0) {
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    close(fd);
  }
  if (geteuid() != 0) {
    shm_unlink(loose.c_str());
    GTEST_SKIP() << "another user's objects need root";
  }
  // An object another user made under the name.
  fd = shm_open(loose.c_str(), O_RDWR, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(fchown(fd, 65534, 65534), 0);
  close(fd);
  EXPECT_EQ(ui::OpenHwndTable(loose.c_str()), -1);
  shm_unlink(loose.c_str());

  // A process of another user.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  if (child == 0) {
    char r[2] = {'x', 'x'};
    if (setgid(65534) == 0 && setuid(65534) == 0) {
      r[0] = shm_open(name.c_str(), O_RDWR, 0) < 0 && errno == EACCES ? 'y' : 'n';
      r[1] = ui::HwndTableName() == "/vestral.65534.hwnd" ? 'y' : 'n';
    }
    (void)!write(fds[1], r, sizeof r);
    _exit(0);
  }
  char r[2] = {};
  ASSERT_EQ(read(fds[0], r, sizeof r), 2);
  waitpid(child, nullptr, 0);
  close(fds[0]);
  close(fds[1]);
  EXPECT_EQ(r[0], 'y') << "another user opened the table";
  EXPECT_EQ(r[1], 'y');
}

// ---- Messages -------------------------------------------------------------------------------
// SendMessage is synchronous and re-entrant: the receiver may destroy the sender's window
// inside the call, and the sender must survive it.
TEST(UiMessages, SendIsReentrantAndSurvivesDestroyInside) {
  LogWnd top, child;
  ASSERT_TRUE(top.CreateEx(0, "Static", u"", WS_POPUP, R(0, 0, 200, 100), nullptr, 0));
  ASSERT_TRUE(child.CreateEx(0, "Static", u"", WS_CHILD | WS_VISIBLE, R(0, 0, 50, 20), &top, 7));
  struct Receiver : CWnd {
    HWND victim = 0;
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
      if (m == WM_APP + 1) {
        ::DestroyWindow(victim);
        return 1;
      }
      return CWnd::WindowProc(m, w, l);
    }
  } recv;
  ASSERT_TRUE(recv.CreateEx(0, "Static", u"", WS_POPUP, R(0, 0, 10, 10), nullptr, 0));
  recv.victim = child.m_hWnd;
  const HWND ch = child.m_hWnd;
  EXPECT_EQ(::SendMessage(recv.m_hWnd, WM_APP + 1, 13, -1), 1);
  EXPECT_FALSE(::IsWindow(ch));
  EXPECT_EQ(child.m_hWnd, 0u);
  EXPECT_EQ(child.Count(WM_DESTROY), 1u);
  EXPECT_EQ(::GetDlgItem(top.m_hWnd, 7), 0u);
  top.DestroyWindow();
  recv.DestroyWindow();
}

// Posted messages keep their order, come from any thread, and wait while the GUI thread
// is blocked; a fault would run the program's own messages inside a blocking operation.
TEST(UiMessages, PostedInOrderFromThreadsAndHeldWhileBlocked) {
  LogWnd w;
  ASSERT_TRUE(w.CreateEx(0, "Static", u"", WS_POPUP, R(0, 0, 10, 10), nullptr, 0));
  std::thread t([h = w.m_hWnd] {
    for (int i = 0; i < 5; ++i) ::PostMessage(h, WM_APP + 10, static_cast<WPARAM>(i), 0);
  });
  t.join();
  {
    ui::BlockedScope blocked;
    ui::PumpPaintOnly();
    ui_test::Pump(1);
    EXPECT_EQ(w.Count(WM_APP + 10), 0u);
  }
  ui_test::Pump();
  std::vector<WPARAM> order;
  for (auto& [m, wp] : w.withW)
    if (m == WM_APP + 10) order.push_back(wp);
  EXPECT_EQ(order, (std::vector<WPARAM>{0, 1, 2, 3, 4}));
  w.DestroyWindow();
}

// A window that answers WM_APP + 30 with 42 and counts the calls.
class AnswerWnd : public CWnd {
 public:
  int calls = 0;
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    if (m != WM_APP + 30) return CWnd::WindowProc(m, w, l);
    ++calls;
    return 42;
  }
};

// A worker's send waits for the GUI thread, which serves it at its next pump; while the GUI
// thread joins the worker, the send gives up with 0 and the message is never delivered (its
// parameters may point into the worker's frame). A fault deadlocks the join until it times
// out. Either order of send and join is tried.
TEST(UiMessages, WorkerSendServedOrGivenUpWhileJoined) {
  AnswerWnd w;
  ASSERT_TRUE(w.CreateEx(0, "Static", u"", WS_POPUP, R(0, 0, 10, 10), nullptr, 0));
  const HWND h = w.m_hWnd;
  {
    std::atomic<LRESULT> got{-1};
    WorkerThread worker;
    ASSERT_TRUE(worker.Start([&](WorkerThread&) { got = ::SendMessage(h, WM_APP + 30, 0, 0); }));
    for (int i = 0; i < 500 && got.load() == -1; ++i) {
      ui_test::Pump(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(worker.Join(5000));
    EXPECT_EQ(got.load(), 42);
    EXPECT_EQ(w.calls, 1);
  }
  for (bool sendFirst : {true, false}) {
    SCOPED_TRACE(sendFirst ? "send, then join" : "join, then send");
    std::atomic<LRESULT> got{-1};
    WorkerThread worker;
    ASSERT_TRUE(worker.Start([&](WorkerThread&) {
      if (!sendFirst) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      got = ::SendMessage(h, WM_APP + 30, 0, 0);
    }));
    if (sendFirst) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(worker.Join(5000));
    EXPECT_EQ(got.load(), 0);
    ui_test::Pump();
    EXPECT_EQ(w.calls, 1);
  }
  w.DestroyWindow();
}

// A join may begin after its thread's thread-locals are gone: a thread-local's destructor at
// thread end, or a static destructor at exit (a server's worker threads are globals), joins a
// worker. It counts and ends like any other join, though memory freed by those thread-locals
// is reused meanwhile; afterwards a join of the GUI thread still makes a worker's send give up.
std::uint64_t* volatile g_reused = nullptr;
struct JoinAtThreadEnd {
  ~JoinAtThreadEnd() {
    blocking::JoinScope joining;  // as WorkerThread::Join begins
    g_reused = static_cast<std::uint64_t*>(std::malloc(sizeof(std::uint64_t)));
    *g_reused = ~std::uint64_t{0};
  }
};
TEST(UiMessages, JoinAfterTheThreadLocalsAreGone) {
  std::thread t([] {
    thread_local JoinAtThreadEnd late;  // made first, so destroyed after the others
    WorkerThread first;  // this thread's first join
    ASSERT_TRUE(first.Start([](WorkerThread&) {}));
    EXPECT_TRUE(first.Join(5000));
  });
  t.join();
  std::free(g_reused);

  AnswerWnd w;
  ASSERT_TRUE(w.CreateEx(0, "Static", u"", WS_POPUP, R(0, 0, 10, 10), nullptr, 0));
  std::atomic<LRESULT> got{-1};
  WorkerThread worker;
  ASSERT_TRUE(worker.Start([&, h = w.m_hWnd](WorkerThread&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    got = ::SendMessage(h, WM_APP + 30, 0, 0);
  }));
  EXPECT_TRUE(worker.Join(5000));
  for (int i = 0; i < 500 && got.load() == -1; ++i) ui_test::Pump(1);  // a stuck send, served
  EXPECT_TRUE(worker.Join(5000));
  EXPECT_EQ(got.load(), 0);
  EXPECT_EQ(w.calls, 0);
  w.DestroyWindow();
}

// The program's first posted message may come from a worker thread (a server's threads
// log into its window before the window posts anything itself); it is delivered all the
// same, on the GUI thread.
TEST(UiMessages, FirstPostFromAWorkerThreadIsDelivered) {
  LogWnd w;
  ASSERT_TRUE(w.CreateEx(0, "Static", u"", WS_POPUP, R(0, 0, 10, 10), nullptr, 0));
  std::thread t([h = w.m_hWnd] { ::PostMessage(h, WM_APP + 11, 7, 0); });
  t.join();
  // Only the event loop, as a running program has it (the harness's pump drains directly).
  for (int i = 0; i < 50 && w.Count(WM_APP + 11) == 0; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(w.Count(WM_APP + 11), 1u);
  w.DestroyWindow();
}

// Message maps run the class's handler, fall back along the base chain, and Default()
// reaches the overridden DefWindowProc.
class MapBase : public CWnd {
 public:
  int timers = 0;
  std::vector<UINT> defaults;
  void OnTimer(UINT_PTR) { ++timers; Default(); }
  LRESULT DefWindowProc(UINT m, WPARAM w, LPARAM l) override {
    defaults.push_back(m);
    return CWnd::DefWindowProc(m, w, l);
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(MapBase, CWnd)
  ON_WM_TIMER()
END_MESSAGE_MAP()
class MapDerived : public MapBase {
 public:
  int custom = 0;
  LRESULT OnCustom(WPARAM w, LPARAM) { custom += static_cast<int>(w); return 42; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(MapDerived, MapBase)
  ON_MESSAGE(WM_APP + 5, OnCustom)
END_MESSAGE_MAP()

TEST(UiMessages, MapChainAndDefault) {
  MapDerived w;
  ASSERT_TRUE(w.CreateEx(0, "Static", u"", WS_POPUP, R(0, 0, 10, 10), nullptr, 0));
  EXPECT_EQ(w.SendMessage(WM_APP + 5, 3), 42);
  EXPECT_EQ(w.custom, 3);
  w.SendMessage(WM_TIMER, 9);
  EXPECT_EQ(w.timers, 1);
  EXPECT_NE(std::find(w.defaults.begin(), w.defaults.end(), UINT(WM_TIMER)), w.defaults.end());
  // An unmapped message goes straight to DefWindowProc.
  w.defaults.clear();
  w.SendMessage(WM_APP + 6);
  EXPECT_EQ(w.defaults, (std::vector<UINT>{WM_APP + 6}));
  w.DestroyWindow();
}

// PreTranslateMessage walks from the target up to its top-level window; rewriting the
// message to WM_NULL stops it and no character follows; TRUE consumes it.
TEST(UiMessages, PreTranslateWalkRewriteAndConsume) {
  LogWnd top;
  ASSERT_TRUE(top.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, R(10, 10, 210, 110), nullptr, 0));
  LogWnd mid;
  ASSERT_TRUE(mid.CreateEx(0, "Static", u"", WS_CHILD | WS_VISIBLE, R(0, 0, 200, 100), &top, 1));
  LogWnd leaf;
  ASSERT_TRUE(leaf.CreateEx(0, "Static", u"", WS_CHILD | WS_VISIBLE, R(0, 0, 50, 20), &mid, 2));
  std::vector<std::string> walk;
  leaf.pre = [&](MSG* m) { if (m->message == WM_KEYDOWN) walk.push_back("leaf"); return FALSE; };
  mid.pre = [&](MSG* m) {
    if (m->message != WM_KEYDOWN) return FALSE;
    walk.push_back("mid");
    if (m->wParam == VK_ESCAPE) { m->message = WM_NULL; m->wParam = 0; }
    return m->wParam == 'Q' ? TRUE : FALSE;
  };
  top.pre = [&](MSG* m) {
    if (m->message == WM_KEYDOWN) walk.push_back("top");
    if (m->message == WM_NULL) walk.push_back("top:null");
    return FALSE;
  };

  ui_test::Key(leaf.m_hWnd, Qt::Key_A);
  EXPECT_EQ(walk, (std::vector<std::string>{"leaf", "mid", "top"}));
  EXPECT_EQ(leaf.Count(WM_KEYDOWN), 1u);
  EXPECT_EQ(leaf.Count(WM_CHAR), 1u);

  walk.clear();
  leaf.seen.clear();
  ui_test::Key(leaf.m_hWnd, Qt::Key_Escape);
  EXPECT_EQ(walk, (std::vector<std::string>{"leaf", "mid", "top:null"}));  // the walk goes on, nulled
  EXPECT_EQ(leaf.Count(WM_KEYDOWN), 0u);
  EXPECT_EQ(leaf.Count(WM_CHAR), 0u);

  walk.clear();
  leaf.seen.clear();
  ui_test::Key(leaf.m_hWnd, Qt::Key_Q);
  EXPECT_EQ(walk, (std::vector<std::string>{"leaf", "mid"}));
  EXPECT_EQ(leaf.Count(WM_KEYDOWN), 0u);
  EXPECT_EQ(leaf.Count(WM_CHAR), 0u);
  top.DestroyWindow();
}

// Keys arrive as VK codes with Alt as system keys; Cyrillic letters carry the Latin key of
// their position and their own character.
TEST(UiMessages, KeysAsVirtualKeysAndCharacters) {
  LogWnd w;
  ASSERT_TRUE(w.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, R(0, 0, 50, 50), nullptr, 0));
  QWidget* qw = ui::State(w.m_hWnd)->widget;
  QKeyEvent cyr(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(u'ф')));
  QApplication::sendEvent(qw, &cyr);
  ui_test::Key(w.m_hWnd, Qt::Key_F4, Qt::AltModifier);
  std::vector<std::pair<UINT, WPARAM>> keys;
  for (auto& e : w.withW)
    if (e.first == WM_KEYDOWN || e.first == WM_SYSKEYDOWN || e.first == WM_CHAR) keys.push_back(e);
  ASSERT_GE(keys.size(), 4u);
  EXPECT_EQ(keys[0], (std::pair<UINT, WPARAM>{WM_KEYDOWN, 'A'}));
  EXPECT_EQ(keys[1], (std::pair<UINT, WPARAM>{WM_CHAR, u'ф'}));
  EXPECT_EQ(keys[2], (std::pair<UINT, WPARAM>{WM_SYSKEYDOWN, VK_MENU}));  // Alt itself comes first
  EXPECT_EQ(keys[3], (std::pair<UINT, WPARAM>{WM_SYSKEYDOWN, VK_F4}));
  // Alt+F4 reached the default procedure, which closes the top-level window.
  EXPECT_FALSE(::IsWindow(w.m_hWnd));
}

// ---- Non-client area and painting ---------------------------------------------------------------
// WM_NCCALCSIZE without a rectangle at creation, with one on every size or frame change;
// the answer becomes the client area that children and painting use.
TEST(UiPaint, NcCalcSizeGivesClientArea) {
  LogWnd w;
  w.inset = R(1, 1, 7, 7);
  ASSERT_TRUE(w.CreateEx(0, "Static", u"", WS_POPUP, R(100, 100, 300, 250), nullptr, 0));
  ASSERT_FALSE(w.calcKinds.empty());
  EXPECT_EQ(w.calcKinds.front(), 0u);
  RECT cr;
  w.GetClientRect(&cr);
  EXPECT_EQ(cr.right, 192);
  EXPECT_EQ(cr.bottom, 142);
  w.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  EXPECT_EQ(w.calcKinds.back(), 1u);
  w.SetWindowPos(nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);
  w.GetClientRect(&cr);
  EXPECT_EQ(cr.right, 392);
  POINT p{0, 0};
  w.ClientToScreen(&p);
  EXPECT_EQ(p.x, 101);
  EXPECT_EQ(p.y, 101);
  RECT wr;
  w.GetWindowRect(&wr);
  EXPECT_EQ(wr.left, 100);
  EXPECT_EQ(wr.right, 500);
  w.DestroyWindow();
}

// A full repaint sends WM_NCPAINT(1), WM_ERASEBKGND and WM_PAINT in this order; a later
// invalidation without erase sends only WM_PAINT for the client.
TEST(UiPaint, PaintSequence) {
  LogWnd w;
  w.inset = R(2, 2, 2, 2);
  ASSERT_TRUE(w.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, R(0, 0, 120, 80), nullptr, 0));
  ui_test::Grab(w.m_hWnd);
  std::vector<UINT> paintMsgs;
  for (UINT m : w.seen)
    if (m == WM_NCPAINT || m == WM_ERASEBKGND || m == WM_PAINT) paintMsgs.push_back(m);
  ASSERT_GE(paintMsgs.size(), 3u);
  EXPECT_EQ(std::vector<UINT>(paintMsgs.begin(), paintMsgs.begin() + 3),
            (std::vector<UINT>{WM_NCPAINT, WM_ERASEBKGND, WM_PAINT}));
  for (auto& [m, wp] : w.withW) {
    if (m == WM_NCPAINT) {
      EXPECT_EQ(wp, 1u);
    }
  }
  w.seen.clear();
  RECT part{10, 10, 20, 20};
  w.InvalidateRect(&part, FALSE);
  ui::State(w.m_hWnd)->widget->repaint(QRect(12, 12, 10, 10));
  EXPECT_EQ(w.Count(WM_PAINT), 1u);
  EXPECT_EQ(w.Count(WM_ERASEBKGND), 0u);
  EXPECT_EQ(w.Count(WM_NCPAINT), 0u);
  w.DestroyWindow();
}

// A parent that invalidates its child in its own WM_PAINT, as a form repainting its picture
// does; both count their paints.
class ChildPaintingParent : public CWnd {
 public:
  HWND child = 0;
  int paints = 0;
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    if (m == WM_PAINT) {
      ++paints;
      PAINTSTRUCT ps;
      BeginPaint(m_hWnd, &ps);
      EndPaint(m_hWnd, &ps);
      if (child) ::InvalidateRect(child, nullptr, FALSE);
      return 0;
    }
    return CWnd::WindowProc(m, w, l);
  }
};

// Such a pair settles, whether the parent clips its children or not: the child is painted
// with the parent, and once idle neither paints again. The child invalidated on its own
// still repaints.
TEST(UiPaint, ChildInvalidatedInTheParentsPaintSettles) {
  for (DWORD clip : {DWORD{0}, DWORD{WS_CLIPCHILDREN}}) {
    SCOPED_TRACE(clip ? "WS_CLIPCHILDREN" : "no WS_CLIPCHILDREN");
    ChildPaintingParent parent;
    LogWnd child;
    ASSERT_TRUE(parent.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE | clip, R(0, 0, 200, 150), nullptr, 0));
    ASSERT_TRUE(child.CreateEx(0, "Static", u"", WS_CHILD | WS_VISIBLE, R(20, 20, 100, 90), &parent, 7));
    parent.child = child.m_hWnd;
    parent.Invalidate(FALSE);
    ui_test::Pump(10);
    EXPECT_GE(child.Count(WM_PAINT), 1u);
    parent.paints = 0;
    child.seen.clear();
    ui_test::Pump(10);
    EXPECT_EQ(parent.paints, 0) << "an idle parent paints nothing";
    EXPECT_EQ(child.Count(WM_PAINT), 0u) << "nor its child";
    parent.child = 0;
    child.Invalidate(FALSE);
    ui_test::Pump(3);
    EXPECT_EQ(child.Count(WM_PAINT), 1u);
    child.DestroyWindow();
    parent.DestroyWindow();
  }
}

// An edit paints its own frame and background, one line or several: what its window
// procedure draws for WM_NCPAINT and WM_ERASEBKGND shows, and its text over it (a multi-line
// edit is a scrolling widget whose painting happens on its viewport).
TEST(UiPaint, EditsPaintTheirFrameAndBackground) {
  class PaintedEdit : public CWnd {
   public:
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
      if (m == WM_NCPAINT) {
        HDC dc = ::GetWindowDC(m_hWnd);
        RECT r{};
        ::GetWindowRect(m_hWnd, &r);
        RECT all{0, 0, r.right - r.left, r.bottom - r.top};
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(dc, &all, red);
        DeleteObject(red);
        ::ReleaseDC(m_hWnd, dc);
        return 0;
      }
      if (m == WM_ERASEBKGND) {
        RECT r{};
        ::GetClientRect(m_hWnd, &r);
        HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
        FillRect(reinterpret_cast<HDC>(w), &r, green);
        DeleteObject(green);
        return 1;
      }
      return CWnd::WindowProc(m, w, l);
    }
  };
  for (DWORD lines : {0u, static_cast<DWORD>(ES_MULTILINE)}) {
    SCOPED_TRACE(lines);
    CWnd top;
    ASSERT_TRUE(top.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, R(0, 0, 200, 120), nullptr, 0));
    const HWND h = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | WS_BORDER | lines, 20, 20, 120, 60, top.m_hWnd,
                                   7, nullptr, nullptr);
    ASSERT_TRUE(h);
    PaintedEdit edit;
    ASSERT_TRUE(edit.SubclassWindow(h));
    ::SetWindowPos(h, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    ::InvalidateRect(h, nullptr, TRUE);
    const QImage img = ui_test::Grab(top.m_hWnd);
    EXPECT_EQ(QColor(img.pixel(20, 20)), QColor(255, 0, 0)) << "the frame's corner";
    EXPECT_EQ(QColor(img.pixel(80, 50)), QColor(0, 255, 0)) << "the background";
    // The text on the background.
    ::SetWindowTextW(h, u"ЖЖЖЖЖЖ");
    const QImage typed = ui_test::Grab(top.m_hWnd);
    int ink = 0;
    for (int y = 22; y < 78; ++y)
      for (int x = 22; x < 138; ++x) ink += QColor(typed.pixel(x, y)) != QColor(0, 255, 0) ? 1 : 0;
    EXPECT_GT(ink, 20);
    edit.UnsubclassWindow();
    top.DestroyWindow();
  }
}

// ---- Focus, mouse and timers ------------------------------------------------------------------
TEST(UiInput, FocusMessagesNameTheOtherWindow) {
  LogWnd top, a, b;
  ASSERT_TRUE(top.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, R(0, 0, 100, 100), nullptr, 0));
  ASSERT_TRUE(a.CreateEx(0, "Static", u"", WS_CHILD | WS_VISIBLE, R(0, 0, 10, 10), &top, 1));
  ASSERT_TRUE(b.CreateEx(0, "Static", u"", WS_CHILD | WS_VISIBLE, R(20, 0, 30, 10), &top, 2));
  a.SetFocus();
  a.withW.clear();
  b.SetFocus();
  EXPECT_EQ(CWnd::GetFocus(), &b);
  auto find = [](LogWnd& w, UINT m) {
    for (auto& e : w.withW)
      if (e.first == m) return static_cast<HWND>(e.second);
    return HWND(0xDEAD);
  };
  EXPECT_EQ(find(a, WM_KILLFOCUS), b.m_hWnd);
  EXPECT_EQ(find(b, WM_SETFOCUS), a.m_hWnd);
  top.DestroyWindow();
}

// The focus given to no window, or lost with its hidden window, tells the window that had it
// with no window in wParam.
TEST(UiInput, FocusLostToNoWindow) {
  LogWnd top, a;
  ASSERT_TRUE(top.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, R(0, 0, 100, 100), nullptr, 0));
  ASSERT_TRUE(a.CreateEx(0, "Static", u"", WS_CHILD | WS_VISIBLE, R(0, 0, 10, 10), &top, 1));
  const auto killedWith = [](LogWnd& w) {
    std::vector<WPARAM> r;
    for (auto& e : w.withW)
      if (e.first == WM_KILLFOCUS) r.push_back(e.second);
    return r;
  };
  a.SetFocus();
  ::SetFocus(0);
  EXPECT_EQ(killedWith(a), std::vector<WPARAM>{0});
  EXPECT_EQ(::GetFocus(), 0u);
  a.SetFocus();
  top.ShowWindow(SW_HIDE);
  EXPECT_EQ(killedWith(a), (std::vector<WPARAM>{0, 0}));
  top.DestroyWindow();
}

// A minimised owner hides its visible popups with SW_PARENTCLOSING and shows them again with
// SW_PARENTOPENING when restored; a popup that was hidden stays hidden.
TEST(UiInput, OwnedPopupsHearTheOwnerMinimised) {
  struct ShowLog : CWnd {
    std::vector<std::pair<WPARAM, LPARAM>> shows;
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
      if (m == WM_SHOWWINDOW) shows.emplace_back(w, l);
      return CWnd::WindowProc(m, w, l);
    }
  };
  LogWnd owner;
  ShowLog pop, hidden;
  ASSERT_TRUE(owner.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, R(0, 0, 100, 100), nullptr, 0));
  ASSERT_TRUE(pop.CreateEx(WS_EX_TOOLWINDOW, "Static", u"", WS_POPUP | WS_VISIBLE, R(10, 10, 50, 50), &owner, 0));
  ASSERT_TRUE(hidden.CreateEx(0, "Static", u"", WS_POPUP, R(10, 10, 50, 50), &owner, 0));
  pop.shows.clear();
  owner.ShowWindow(SW_MINIMIZE);
  ASSERT_EQ(pop.shows.size(), 1u);
  EXPECT_EQ(pop.shows[0], (std::pair<WPARAM, LPARAM>{FALSE, SW_PARENTCLOSING}));
  EXPECT_FALSE(pop.IsWindowVisible());
  EXPECT_TRUE(hidden.shows.empty());
  owner.ShowWindow(SW_RESTORE);
  ASSERT_EQ(pop.shows.size(), 2u);
  EXPECT_EQ(pop.shows[1], (std::pair<WPARAM, LPARAM>{TRUE, SW_PARENTOPENING}));
  EXPECT_TRUE(pop.IsWindowVisible());
  EXPECT_FALSE(hidden.IsWindowVisible());
  owner.DestroyWindow();
  EXPECT_FALSE(::IsWindow(pop.m_hWnd)) << "destroyed with its owner";
}

// WM_MOUSELEAVE comes only after TrackMouseEvent, once per request.
TEST(UiInput, MouseLeaveOnlyWhenTracked) {
  LogWnd w;
  ASSERT_TRUE(w.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, R(0, 0, 100, 100), nullptr, 0));
  ui_test::MouseMove(w.m_hWnd, 5, 5);
  ui_test::MouseLeave(w.m_hWnd);
  EXPECT_EQ(w.Count(WM_MOUSELEAVE), 0u);
  ui_test::MouseMove(w.m_hWnd, 5, 5);
  TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, w.m_hWnd, 0};
  ASSERT_TRUE(::TrackMouseEvent(&tme));
  ui_test::MouseLeave(w.m_hWnd);
  ui_test::MouseLeave(w.m_hWnd);
  EXPECT_EQ(w.Count(WM_MOUSELEAVE), 1u);
  EXPECT_EQ(w.Count(WM_MOUSEMOVE), 2u);
  w.DestroyWindow();
}

// Timers follow the process clock (tests move it by hand) and wait while the GUI thread is
// blocked; KillTimer stops them.
TEST(UiInput, TimersOnTheProcessClock) {
  ManualClock clock(1'000'000);
  SetClock(&clock);
  LogWnd w;
  ASSERT_TRUE(w.CreateEx(0, "Static", u"", WS_POPUP, R(0, 0, 10, 10), nullptr, 0));
  w.SetTimer(5, 45000);
  clock.Advance(44999);
  ui_test::Pump();
  EXPECT_EQ(w.Count(WM_TIMER), 0u);
  clock.Advance(1);
  {
    ui::BlockedScope blocked;
    ui_test::Pump();
    EXPECT_EQ(w.Count(WM_TIMER), 0u);
  }
  ui_test::Pump();
  EXPECT_EQ(w.Count(WM_TIMER), 1u);
  EXPECT_TRUE(w.KillTimer(5));
  EXPECT_FALSE(w.KillTimer(5));
  clock.Advance(100000);
  ui_test::Pump();
  EXPECT_EQ(w.Count(WM_TIMER), 1u);
  w.DestroyWindow();
  SetClock(nullptr);
}

// While the GUI thread waits inside a blocked scope, frames drawn by another thread into a
// window DC are still shown, and posted messages wait until the scope ends.
TEST(UiInput, BlockedWaitKeepsPaintingHoldsMessages) {
  LogWnd w;
  ASSERT_TRUE(w.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, R(0, 0, 40, 20), nullptr, 0));
  ui_test::Pump();
  HDC wdc = ::GetWindowDC(w.m_hWnd);
  std::atomic<bool> drawn{false};
  std::thread painter([&] {
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT all{0, 0, 40, 20};
    FillRect(wdc, &all, red);
    DeleteObject(red);
    ::PostMessage(w.m_hWnd, WM_APP + 20, 0, 0);
    drawn = true;
  });
  QImage shown;
  {
    ui::BlockedScope blocked;
    ui::WaitPumping([&] { return drawn.load(); }, 2000);
    painter.join();
    ui::PumpPaintOnly();
    shown = ui_test::Shown(w.m_hWnd);
    EXPECT_EQ(w.Count(WM_APP + 20), 0u);
  }
  EXPECT_EQ(QColor(shown.pixel(20, 10)), QColor(255, 0, 0));
  ui_test::Pump();
  EXPECT_EQ(w.Count(WM_APP + 20), 1u);
  ::ReleaseDC(w.m_hWnd, wdc);
  w.DestroyWindow();
}

// ---- Waits of the lower layers on the blocked GUI thread ---------------------------------------
// A window that counts its paints (read by a helper thread) and what must wait for the scope.
class PaintCountWnd : public CWnd {
 public:
  std::atomic<int> paints{0};
  int posted = 0, timers = 0;
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    if (m == WM_PAINT) ++paints;
    if (m == WM_APP + 40) ++posted;
    if (m == WM_TIMER) ++timers;
    return CWnd::WindowProc(m, w, l);
  }
};

struct LowerWait {
  const char* name;
  std::function<bool()> wait;  // on the GUI thread; true when it ended as it should
  std::function<void()> wake;  // on the helper, once the window painted
};

// A socket receive (UDP_SOCKET), a named-mutex wait, a serial read, Sleep and a wait for a
// readable descriptor on the GUI thread inside a blocked scope keep the windows painting: the
// helper ends each wait only after the window painted, so a wait that does not paint runs out
// its time. Posted messages and timers wait for the scope's end. The mutex waiter keeps its
// place in the queue while it paints. A descriptor readable already ends its wait before any
// painting.
TEST(UiBlocking, LowerLayerWaitsKeepPaintingHoldMessagesAndTimers) {
  PaintCountWnd w;
  ASSERT_TRUE(w.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, R(0, 0, 40, 20), nullptr, 0));
  ui_test::Pump();

  UDP_SOCKET rx, tx;
  ASSERT_TRUE(rx.Init(0, 0));
  sockaddr_in bound{};
  socklen_t len = sizeof bound;
  ASSERT_EQ(getsockname(rx.m_Sock, reinterpret_cast<sockaddr*>(&bound), &len), 0);
  ASSERT_TRUE(tx.Init(inet_addr("127.0.0.1"), ntohs(bound.sin_port)));

  const std::string mutexName = "Vestral_test_ui_wait_" + std::to_string(getpid());
  HANDLE mtx = CreateMutexA(nullptr, FALSE, mutexName.c_str());
  ASSERT_NE(mtx, nullptr);
  std::atomic<bool> helperHolds{false};

  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string dir = ::testing::TempDir() + "ui_wait_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/com_ports.map") << "COM9 " << ptsname(master) << "\n";
  SetComPortMapFile(dir + "/com_ports.map");
  HANDLE port = CreateCommFileA("\\\\.\\COM9", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, 0);
  ASSERT_NE(port, nullptr);
  COMMTIMEOUTS to{0, 0, 3000, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(port, &to));
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);

  const LowerWait cases[] = {
      {"UDP_SOCKET receive",
       [&] {
         MSSG_HDR m;
         return rx.RecvMssg(&m, sizeof m, 3);
       },
       [&] {
         MSSG_HDR m;
         m.Type = 1;
         tx.SendMssg(&m);
       }},
      {"named mutex",
       [&] {
         const bool took = WaitForSingleObject(mtx, 3000) == WAIT_OBJECT_0;
         if (took) ReleaseMutex(mtx);
         return took;
       },
       [&] { helperHolds = false; }},
      {"serial read",
       [&] {
         char buf[3];
         DWORD got = 0;
         return ReadCommFile(port, buf, sizeof buf, &got) && got == sizeof buf;
       },
       [&] { EXPECT_EQ(write(master, "ok\n", 3), 3); }},
      {"Sleep",
       [] {
         Sleep(300);
         return true;
       },
       [] {}},
      {"descriptor wait",
       [&] {
         char c;
         return ui::WaitReadablePumping(pipeFds[0], 3000) && read(pipeFds[0], &c, 1) == 1;
       },
       [&] { EXPECT_EQ(write(pipeFds[1], "x", 1), 1); }},
  };
  for (const LowerWait& c : cases) {
    SCOPED_TRACE(c.name);
    const bool mutexCase = std::string(c.name) == "named mutex";
    std::atomic<bool> over{false};
    const int before = w.paints;
    std::thread helper([&] {
      HANDLE own = mutexCase ? CreateMutexA(nullptr, FALSE, mutexName.c_str()) : nullptr;
      if (own) helperHolds = WaitForSingleObject(own, 0) == WAIT_OBJECT_0;
      for (int i = 0; i < 5000 && !over && w.paints == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (w.paints != before) c.wake();
      while (helperHolds) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (own) {
        ReleaseMutex(own);
        CloseHandle(own);
      }
    });
    while (mutexCase && !helperHolds) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    w.InvalidateRect(nullptr);
    ::PostMessage(w.m_hWnd, WM_APP + 40, 0, 0);
    w.SetTimer(9, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the timer is due in the scope
    {
      ui::BlockedScope blocked;
      EXPECT_TRUE(c.wait());
      over = true;
      helperHolds = false;
      EXPECT_GT(w.paints, before);
      EXPECT_EQ(w.posted, 0);
      EXPECT_EQ(w.timers, 0);
    }
    helper.join();
    ui_test::Pump();
    EXPECT_EQ(w.posted, 1);
    EXPECT_GE(w.timers, 1);
    w.KillTimer(9);
    w.posted = w.timers = 0;
  }
  ASSERT_EQ(write(pipeFds[1], "y", 1), 1);
  w.InvalidateRect(nullptr);
  {
    ui::BlockedScope blocked;
    const int before = w.paints;
    EXPECT_TRUE(ui::WaitReadablePumping(pipeFds[0], 3000));
    EXPECT_EQ(w.paints, before) << "the ready descriptor is taken before the paint";
  }
  ui_test::Pump();
  CloseHandle(port);
  SetComPortMapFile("");
  close(master);
  close(pipeFds[0]);
  close(pipeFds[1]);
  std::filesystem::remove_all(dir);
  CloseHandle(mtx);
  w.DestroyWindow();
}

// The GUI thread that paints while it waits for a mutex stays in the mutex's queue: a thread
// that began to wait after it does not get the mutex first (a wait in pieces that left and
// re-entered the queue would let it). The window repaints itself all the time, so its paints
// show the GUI thread inside its wait.
TEST(UiBlocking, PaintingMutexWaiterKeepsItsPlaceInLine) {
  struct Repainting : PaintCountWnd {
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
      const LRESULT r = PaintCountWnd::WindowProc(m, w, l);
      if (m == WM_PAINT) InvalidateRect(nullptr);
      return r;
    }
  } w;
  ASSERT_TRUE(w.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, R(0, 0, 40, 20), nullptr, 0));
  ui_test::Pump();
  const std::string name = "Vestral_test_ui_line_" + std::to_string(getpid());
  HANDLE mtx = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(mtx, nullptr);
  std::mutex orderLock;
  std::vector<std::string> order;
  auto took = [&](const char* who) {
    std::lock_guard<std::mutex> lk(orderLock);
    order.push_back(who);
  };
  std::atomic<bool> held{false};
  std::thread later;
  std::thread holder([&] {
    HANDLE own = CreateMutexA(nullptr, FALSE, name.c_str());
    held = WaitForSingleObject(own, 0) == WAIT_OBJECT_0;
    const int start = w.paints;
    for (int i = 0; i < 5000 && w.paints < start + 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    later = std::thread([&] {
      HANDLE mine = CreateMutexA(nullptr, FALSE, name.c_str());
      if (WaitForSingleObject(mine, 5000) == WAIT_OBJECT_0) {
        took("later");
        ReleaseMutex(mine);
      }
      CloseHandle(mine);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the later waiter queues
    ReleaseMutex(own);
    CloseHandle(own);
  });
  while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const int before = w.paints;
  {
    ui::BlockedScope blocked;
    ASSERT_EQ(WaitForSingleObject(mtx, 5000), WAIT_OBJECT_0);
    took("gui");
    EXPECT_GE(w.paints, before + 3);
    ReleaseMutex(mtx);
  }
  holder.join();
  later.join();
  EXPECT_EQ(order, (std::vector<std::string>{"gui", "later"}));
  CloseHandle(mtx);
  w.DestroyWindow();
  ui_test::Pump();
}

// ---- Text and styles ---------------------------------------------------------------------------
TEST(UiText, WideAnd1251FormsWithLimits) {
  CStatic s;
  LogWnd top;
  ASSERT_TRUE(top.CreateEx(0, "Static", u"", WS_POPUP, R(0, 0, 100, 100), nullptr, 0));
  ASSERT_TRUE(s.Create(u"Привет, мир", SS_LEFT | WS_VISIBLE, R(0, 0, 50, 20), &top, 3));
  char a[7];
  EXPECT_EQ(s.GetWindowTextA(a, sizeof(a)), 6);
  EXPECT_EQ(std::string(a), std::string("\xCF\xF0\xE8\xE2\xE5\xF2"));  // Привет in 1251
  WCHAR wbuf[5];
  EXPECT_EQ(s.GetWindowText(wbuf, 5), 4);
  EXPECT_EQ(std::u16string(wbuf), u"Прив");
  EXPECT_EQ(s.GetWindowTextLength(), 11);
  char cls[16];
  EXPECT_EQ(std::string(cls, static_cast<size_t>(::GetClassNameA(s.m_hWnd, cls, 16))), "Static");
  EXPECT_TRUE(s.ModifyStyle(0, SS_NOTIFY));
  EXPECT_TRUE(s.GetStyle() & SS_NOTIFY);
  EXPECT_TRUE(s.GetStyle() & WS_VISIBLE);
  EXPECT_FALSE(s.ModifyStyle(0, SS_NOTIFY));  // nothing changed
  top.DestroyWindow();
}

}  // namespace
