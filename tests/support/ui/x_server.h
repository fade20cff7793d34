// Windows on a real X server for tests: a private Xvfb and Qt's xcb platform in place of the
// offscreen one, and screenshots taken from the X server's screen.
//
// A test suite whose name ends in "OnX" (TEST_F(SrvWindowOnX, ...)) runs on X: vestral_test
// registers its cases with VESTRAL_ON_X=1, and ui_test::InitApp() then starts an Xvfb of its
// own for the test program (the server picks a free display itself, so parallel programs never
// share one; it ends with the program), points DISPLAY at it and selects the xcb platform.
// Every other case of the program stays offscreen. Xvfb comes from scripts/packages.txt.
//
// Screenshots go to <build>/screenshots/x/<name>.png (see SavePng); scripts/test prints the
// folder at the end of a run, and CI keeps it with the build folder.
#pragma once

#include <QImage>
#include <QWidget>
#include <string>

#include "platform/ui/winuser.h"

namespace ui_test {

// True when this program's windows are shown on an X server (VESTRAL_ON_X=1).
bool OnX();
// Starts the private X server and points DISPLAY at it (once per program; InitApp calls it when
// OnX()). False, with the reason in *why, when Xvfb could not start.
bool StartXServer(std::string* why);
// An X server of its own for one child program, which the test can take away (the display
// of a session that ends); it ends at the latest with the test program.
class SpareXServer {
 public:
  SpareXServer() = default;
  ~SpareXServer();
  SpareXServer(const SpareXServer&) = delete;
  SpareXServer& operator=(const SpareXServer&) = delete;
  bool Start();  // false when Xvfb could not start
  void Stop();   // ends the server and waits for it
  const std::string& Display() const { return display_; }  // ":N"

 private:
  int pid_ = 0;
  std::string display_;
};

// Stands for a compositing manager on this program's X server: while it lives, a connection of
// its own owns the screen's selection "_NET_WM_CM_S<screen>", as a compositor does. (It
// composes nothing: the screen still shows translucent parts black.)
class FakeCompositor {
 public:
  FakeCompositor();  // a test failure when the selection could not be taken
  ~FakeCompositor();
  FakeCompositor(const FakeCompositor&) = delete;
  FakeCompositor& operator=(const FakeCompositor&) = delete;

 private:
  void* conn_ = nullptr;  // xcb_connection_t*
  unsigned atom_ = 0;     // the selection's atom
};

// True when every pixel of the picture has one colour (or it is empty).
bool IsBlank(const QImage& img);
// Shows the top-level window on the X server, waits until the server has mapped and painted it,
// grabs the screen (QScreen::grabWindow(0)) cut to the window, saves it as
// <build>/screenshots/x/<name>.png and returns it. A test failure when not on X, when the window
// never shows, or when the picture is blank.
QImage ShotOnX(HWND topLevel, const std::string& name);
// The same for a window of Qt's own (a file dialog), shown when hidden.
QImage ShotOnX(QWidget* topLevel, const std::string& name);

}  // namespace ui_test
