// Windows on a real X server for tests: see x_server.h.
#include "tests/support/ui/x_server.h"

#include <xcb/xcb.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/ui/ui_app.h"
#include "platform/ui/ui_internal.h"
#include "tests/support/ui/ui_harness.h"

namespace ui_test {
namespace {

pid_t g_xvfb = 0;

void StopXServer() {
  if (g_xvfb <= 0) return;
  ::kill(g_xvfb, SIGTERM);
  ::waitpid(g_xvfb, nullptr, 0);
  g_xvfb = 0;
}

// Reads the display number Xvfb writes to -displayfd once it accepts clients.
bool ReadDisplay(int fd, std::string* display) {
  std::string line;
  char c;
  while (::read(fd, &c, 1) == 1) {
    if (c == '\n') break;
    line += c;
  }
  if (line.empty()) return false;
  *display = ":" + line;
  return true;
}

// A display number held for this program until it ends. Xvfb's own search (-displayfd
// alone) takes the first number whose socket it can bind, and a test in a network namespace
// of its own has abstract sockets of its own: there :0 looked free while a server outside
// held it, and the two collided on its lock and keymap files. A lock on a claim file in
// /tmp, which every namespace shares, and no other server's lock file decide instead.
int ClaimDisplay(int from) {
  for (int n = from; n < 1000; ++n) {
    if (::access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0) continue;
    const int fd = ::open(("/tmp/.vestral-X" + std::to_string(n)).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return n;  // the open file keeps the claim
    ::close(fd);
  }
  return -1;
}

// Starts Xvfb on the display: its pid once it accepts clients, or 0.
pid_t SpawnXvfbOn(int n) {
  int fds[2];
  if (::pipe(fds) != 0) return 0;
  const std::string displayArg = ":" + std::to_string(n);
  const std::string fdArg = std::to_string(fds[1]);
  const char* argv[] = {"Xvfb", displayArg.c_str(), "-displayfd", fdArg.c_str(), "-screen", "0", "1280x1024x24",
                        "-nolisten", "tcp", "-noreset", nullptr};
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    ::close(fds[0]);
    const int devnull = ::open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      ::dup2(devnull, 0);
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
    }
    ::execvp("Xvfb", const_cast<char* const*>(argv));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string shown;
  const bool ok = pid > 0 && ReadDisplay(fds[0], &shown);
  ::close(fds[0]);
  if (ok) return pid;
  if (pid > 0) ::waitpid(pid, nullptr, 0);
  return 0;
}

}  // namespace

bool OnX() {
  const char* v = std::getenv("VESTRAL_ON_X");
  return v && std::string(v) == "1";
}

// Starts an Xvfb that ends with this program however it ends: its pid and display, or 0.
// A display another server took between the claim and the start is passed over.
pid_t SpawnXvfb(std::string* display) {
  int n = 20;
  for (int tries = 0; tries < 5; ++tries, ++n) {
    n = ClaimDisplay(n);
    if (n < 0) return 0;
    if (const pid_t pid = SpawnXvfbOn(n)) {
      *display = ":" + std::to_string(n);
      return pid;
    }
  }
  return 0;
}

bool StartXServer(std::string* why) {
  static bool started = false;
  static std::string error;
  if (started) {
    if (why) *why = error;
    return error.empty();
  }
  started = true;
  std::string display;
  const pid_t pid = SpawnXvfb(&display);
  if (pid == 0) {
    error = "Xvfb did not start (is the xvfb package installed?)";
    if (why) *why = error;
    return false;
  }
  g_xvfb = pid;
  std::atexit(&StopXServer);
  setenv("DISPLAY", display.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  return true;
}

SpareXServer::~SpareXServer() { Stop(); }

bool SpareXServer::Start() {
  Stop();
  pid_ = SpawnXvfb(&display_);
  return pid_ != 0;
}

void SpareXServer::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
  pid_ = 0;
}

FakeCompositor::FakeCompositor() {
  int screen = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen);
  if (!c || xcb_connection_has_error(c)) {
    if (c) xcb_disconnect(c);
    ADD_FAILURE() << "FakeCompositor: no X server";
    return;
  }
  conn_ = c;
  const xcb_setup_t* setup = xcb_get_setup(c);
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
  const xcb_window_t win = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, win, it.data->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
  if (!atom) {
    ADD_FAILURE() << "FakeCompositor: no atom " << name;
    return;
  }
  atom_ = atom->atom;
  xcb_set_selection_owner(c, win, atom->atom, XCB_CURRENT_TIME);
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
  EXPECT_TRUE(owner && owner->owner == win) << "FakeCompositor: " << name << " not taken";
  std::free(owner);
  std::free(atom);
}

FakeCompositor::~FakeCompositor() {
  if (!conn_) return;
  auto* c = static_cast<xcb_connection_t*>(conn_);
  // Given up and answered before this returns: the server handles a closed connection only
  // when it notices, and another client asking meanwhile would still see the owner.
  if (atom_) {
    xcb_set_selection_owner(c, XCB_NONE, atom_, XCB_CURRENT_TIME);
    std::free(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom_), nullptr));
  }
  xcb_disconnect(c);
}

bool IsBlank(const QImage& img) {
  if (img.isNull() || img.width() == 0 || img.height() == 0) return true;
  const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
  const QRgb first = rgb.pixel(0, 0);
  for (int y = 0; y < rgb.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x)
      if (line[x] != first) return false;
  }
  return true;
}

QImage ShotOnX(HWND topLevel, const std::string& name) {
  ui::WndState* s = ui::State(topLevel);
  QWidget* w = s ? s->widget.data() : nullptr;
  if (w && (!::IsWindowVisible(topLevel) || ::IsIconic(topLevel))) ::ShowWindow(topLevel, SW_RESTORE);
  return ShotOnX(w, name);
}

QImage ShotOnX(QWidget* w, const std::string& name) {
  if (!OnX() || QGuiApplication::platformName() != "xcb") {
    ADD_FAILURE() << "ShotOnX(" << name << "): not on an X server (the suite's name must end in OnX)";
    return {};
  }
  if (!w) {
    ADD_FAILURE() << "ShotOnX(" << name << "): no window";
    return {};
  }
  if (!w->isVisible()) w->show();
  QWindow* win = w->windowHandle();
  if (!win || !QTest::qWaitForWindowExposed(win, 10000)) {
    ADD_FAILURE() << "ShotOnX(" << name << "): the X server never showed the window";
    return {};
  }
  // Painting reaches the server with the next flushes of the backing store.
  for (int i = 0; i < 5; ++i) {
    Pump(1);
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  QScreen* screen = win->screen();
  const QRect at = w->frameGeometry();
  const QImage img = screen ? screen->grabWindow(0, at.x(), at.y(), at.width(), at.height()).toImage() : QImage();
  SavePng(img, "x/" + name);
  EXPECT_FALSE(IsBlank(img)) << "ShotOnX(" << name << "): the X server shows the window as one colour";
  return img;
}

}  // namespace ui_test
