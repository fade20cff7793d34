// The process side of the layer: the Qt application, the posted-message queue, window and
// thread timers (driven by the replaceable clock of platform/base), the blocked state of the
// GUI thread with its paint-only pumping, resources and the program folder.
#include "platform/ui/ui_app.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QLibraryInfo>
#include <QLocale>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <algorithm>
#include <atomic>
#include <climits>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <poll.h>
#include <unistd.h>

#include "platform/base/blocking.h"
#include "platform/base/clock.h"
#include "platform/ui/ui_internal.h"

namespace ui {
namespace {

int g_argc = 1;
char g_arg0[] = "vestral";
char* g_argv[] = {g_arg0, nullptr};
QApplication* g_app = nullptr;
CWnd* g_mainWnd = nullptr;
// Made on first use: controls built at static initialisation register their pictures.
std::map<UINT, std::string>& Resources() {
  static std::map<UINT, std::string> resources;
  return resources;
}

// Posted messages: any thread appends, the GUI thread drains when not blocked.
std::mutex g_postLock;
std::deque<MSG> g_posted;
bool g_drainScheduled = false;

// Timers: due times on the process clock.
struct TimerEntry {
  HWND hwnd;
  UINT_PTR id;
  UINT interval;
  std::uint64_t due;
  TIMERPROC proc;
};
std::vector<TimerEntry> g_timers;
UINT_PTR g_nextThreadTimer = 1;
QTimer* g_driver = nullptr;

int g_blocked = 0;

// Queued calls run in the thread their object lives in, and an object lives where it was
// made: the anchor is moved to the application's thread, whichever thread asks first (made
// on a worker, the drains queued to it would never run).
QObject* Anchor() {
  static QObject* const anchor = [] {
    auto* o = new QObject;
    o->moveToThread(QCoreApplication::instance()->thread());
    return o;
  }();
  return anchor;
}

std::uint64_t Now() { return SysClock().MonotonicMs(); }

void RescheduleDriver();

void DrainPosted() {
  {
    std::lock_guard<std::mutex> lk(g_postLock);
    g_drainScheduled = false;
  }
  while (!IsBlocked()) {
    MSG m;
    {
      std::lock_guard<std::mutex> lk(g_postLock);
      if (g_posted.empty()) return;
      m = g_posted.front();
      g_posted.pop_front();
    }
    if (WndState* s = State(m.hwnd)) DeliverInput(s, m);
  }
}

void ScheduleDrain() {
  std::lock_guard<std::mutex> lk(g_postLock);
  if (g_drainScheduled || !QCoreApplication::instance()) return;
  g_drainScheduled = true;
  QMetaObject::invokeMethod(Anchor(), [] { DrainPosted(); }, Qt::QueuedConnection);
}

void FireDueTimers() {
  if (IsBlocked()) return;
  const std::uint64_t now = Now();
  // Fire each due timer once per pass; a handler may add or kill timers.
  std::vector<std::pair<HWND, UINT_PTR>> due;
  for (const TimerEntry& t : g_timers)
    if (t.due <= now) due.emplace_back(t.hwnd, t.id);
  for (const auto& entry : due) {
    // Named copies: clang 14 does not capture structured bindings in a lambda.
    const HWND hwnd = entry.first;
    const UINT_PTR id = entry.second;
    auto it = std::find_if(g_timers.begin(), g_timers.end(),
                           [&](const TimerEntry& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == g_timers.end() || it->due > now) continue;
    it->due = now + std::max<UINT>(it->interval, 1);
    TIMERPROC proc = it->proc;
    if (hwnd == 0) {
      if (proc) proc(0, WM_TIMER, id, static_cast<DWORD>(now));
      continue;
    }
    WndState* s = State(hwnd);
    if (!s) continue;
    if (proc) {
      proc(hwnd, WM_TIMER, id, static_cast<DWORD>(now));
    } else {
      MSG m{hwnd, WM_TIMER, id, 0, static_cast<DWORD>(now), {0, 0}};
      DeliverInput(s, m);
    }
  }
  RescheduleDriver();
}

void RescheduleDriver() {
  if (!QCoreApplication::instance()) return;
  if (!g_driver) {
    g_driver = new QTimer(Anchor());
    g_driver->setSingleShot(true);
    QObject::connect(g_driver, &QTimer::timeout, [] { FireDueTimers(); });
  }
  if (g_timers.empty()) {
    g_driver->stop();
    return;
  }
  std::uint64_t next = UINT64_MAX;
  for (const TimerEntry& t : g_timers) next = std::min(next, t.due);
  const std::uint64_t now = Now();
  // Re-check at least every second, so a clock that tests move by hand is noticed.
  const int delay = next <= now ? 0 : static_cast<int>(std::min<std::uint64_t>(next - now, 1000));
  g_driver->start(delay);
}

}  // namespace

namespace {
std::atomic<std::thread::id> g_guiThread{};

// The pump of the lower layers' waits (blocking.h): the GUI thread inside a blocked scope.
bool PumpBlockedWait() {
  if (std::this_thread::get_id() != g_guiThread.load() || !IsBlocked()) return false;
  PumpPaintOnly();
  return true;
}

// The hooks of the lower layers' waits, and the end of the application for other threads' sends.
void ServeThreads(QCoreApplication* app) {
  static QCoreApplication* served = nullptr;
  if (served == app) return;
  served = app;
  if (IsGuiThread()) g_guiThread = std::this_thread::get_id();
  blocking::SetHooks(blocking::Hooks{&BeginGuiJoin, &EndGuiJoin, &PumpBlockedWait});
  SetGuiServing(true);
  QObject::connect(app, &QObject::destroyed, [] { SetGuiServing(false); });
}

// Qt's own texts (file dialogs, standard buttons, edit menus) and its dates and month names
// in Russian, as every text of the programs is, whatever the system's language.
void LoadQtTranslations(QCoreApplication* app) {
  const QLocale russian(QLocale::Russian, QLocale::Russia);
  QLocale::setDefault(russian);
  auto* tr = new QTranslator(app);
  if (tr->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(tr);
  else
    delete tr;
}
}  // namespace

bool EnsureApp() {
  if (!QCoreApplication::instance()) {
    g_app = new QApplication(g_argc, g_argv);
    QApplication::setQuitOnLastWindowClosed(false);
    LoadQtTranslations(g_app);
  }
  ServeThreads(QCoreApplication::instance());
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

int RunMessageLoop() {
  if (!EnsureApp()) return -1;
  SetGuiServing(true);
  return QApplication::exec();
}

bool IsGuiThread() {
  return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void SetMainWnd(CWnd* wnd) { g_mainWnd = wnd; }

std::string ProgramPath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

std::string ProgramDir() {
  std::string p = ProgramPath();
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string("./") : p.substr(0, slash + 1);
}

void RegisterImageResource(UINT id, const std::string& path) { Resources()[id] = path; }
namespace {
std::map<UINT, std::u16string>& Strings() {
  static auto* m = new std::map<UINT, std::u16string>;
  return *m;
}
}  // namespace
void RegisterStringResource(UINT id, const std::u16string& text) { Strings()[id] = text; }
std::string ImageResourcePath(UINT id) {
  auto it = Resources().find(id);
  return it == Resources().end() ? std::string() : it->second;
}

BlockedScope::BlockedScope() { ++g_blocked; }
BlockedScope::~BlockedScope() {
  if (--g_blocked == 0) {
    ScheduleDrain();
    RescheduleDriver();
  }
}
bool IsBlocked() { return g_blocked > 0; }

// Used by DoModal: a modal dialog inside a blocking operation takes input normally.
int SuspendBlocked() {
  int n = g_blocked;
  g_blocked = 0;
  return n;
}
void ResumeBlocked(int n) { g_blocked = n; }

void PumpPaintOnly() {
  if (!IsGuiThread()) return;
  BlockedScope scope;  // held messages and timers stay held while painting runs
  // Frame requests queue updates, which queue their own paint: two rounds deliver both.
  for (int i = 0; i < 2; ++i) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
  }
}

bool WaitPumping(const std::function<bool()>& ready, DWORD ms) {
  const std::uint64_t end = SysClock().MonotonicMs() + ms;
  for (;;) {
    if (ready()) return true;
    if (SysClock().MonotonicMs() >= end) return ready();
    if (IsGuiThread()) {
      PumpPaintOnly();
      SysClock().SleepMs(10);
    } else {
      SysClock().SleepMs(5);
    }
  }
}

void SleepPumping(DWORD ms) {
  WaitPumping([] { return false; }, ms);
}

bool WaitReadablePumping(int fd, DWORD ms) {
  if (fd < 0) return false;
  Clock& clock = SysClock();
  if (clock.SleepUntilReadable(fd, 0)) return true;
  if (!IsGuiThread()) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms == INFINITE ? -1 : static_cast<int>(std::min<DWORD>(ms, INT_MAX))) > 0;
  }
  BlockedScope scope;
  const std::uint64_t end = ms == INFINITE ? UINT64_MAX : clock.MonotonicMs() + ms;
  for (;;) {
    PumpPaintOnly();
    const std::uint64_t now = clock.MonotonicMs();
    if (now >= end) return clock.SleepUntilReadable(fd, 0);
    const DWORD piece = static_cast<DWORD>(std::min<std::uint64_t>(end - now, blocking::kPumpSliceMs));
    if (clock.SleepUntilReadable(fd, piece)) return true;
  }
}

void ProcessPending() {
  if (!IsGuiThread()) return;
  SetGuiServing(true);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  DrainPosted();
  FireDueTimers();
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// ---- Posting and timers (called from the wnd_*.cpp files) ------------------------------
void Post(const MSG& m) {
  {
    std::lock_guard<std::mutex> lk(g_postLock);
    g_posted.push_back(m);
  }
  ScheduleDrain();
}

void StartTimer(WndState* s, UINT_PTR id, UINT ms, TIMERPROC proc) {
  HWND h = s ? s->hwnd : 0;
  for (TimerEntry& t : g_timers)
    if (t.hwnd == h && t.id == id) {
      t.interval = ms;
      t.due = Now() + ms;
      t.proc = proc;
      RescheduleDriver();
      return;
    }
  g_timers.push_back(TimerEntry{h, id, ms, Now() + ms, proc});
  RescheduleDriver();
}

void StopTimer(WndState* s, UINT_PTR id) {
  HWND h = s ? s->hwnd : 0;
  std::erase_if(g_timers, [&](const TimerEntry& t) { return t.hwnd == h && t.id == id; });
  RescheduleDriver();
}

void StopAllTimers(WndState* s) {
  std::erase_if(g_timers, [&](const TimerEntry& t) { return t.hwnd == s->hwnd; });
  RescheduleDriver();
}

UINT_PTR StartThreadTimer(UINT ms, TIMERPROC proc) {
  UINT_PTR id = g_nextThreadTimer++;
  g_timers.push_back(TimerEntry{0, id, ms, Now() + ms, proc});
  RescheduleDriver();
  return id;
}

bool TimerExists(HWND h, UINT_PTR id) {
  return std::any_of(g_timers.begin(), g_timers.end(), [&](const TimerEntry& t) { return t.hwnd == h && t.id == id; });
}

void NoteHwndGone(HWND h) {
  std::lock_guard<std::mutex> lk(g_postLock);
  std::erase_if(g_posted, [&](const MSG& m) { return m.hwnd == h; });
}

}  // namespace ui

CWnd* AfxGetMainWnd() { return ui::g_mainWnd; }
HINSTANCE AfxGetInstanceHandle() { return reinterpret_cast<HINSTANCE>(1); }

int LoadStringW(HINSTANCE, UINT id, WCHAR* buf, int max) {
  if (!buf || max <= 0) return 0;
  const auto& m = ui::Strings();
  const auto it = m.find(id);
  const std::u16string text = it == m.end() ? std::u16string() : it->second;
  const int n = std::min(static_cast<int>(text.size()), max - 1);
  std::copy_n(text.data(), n, buf);
  buf[n] = 0;
  return n;
}
