// Test harness for windows: the offscreen Qt application, scripted answers to modal
// dialogs (a message-box recorder usable as the assertion handler's box), mouse and key
// input sent to a window, and PNG screenshots written under the build folder.
#pragma once

#include <QImage>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"

namespace ui_test {

// Starts the offscreen application once per test program (idempotent). From then on a failed
// DBG_ASSERT fails the running test, unless an AssertRecorder expects it.
void InitApp();

// Collects the texts of failed DBG_ASSERTs while it lives instead of failing the test.
class AssertRecorder {
 public:
  AssertRecorder();
  ~AssertRecorder();
  AssertRecorder(const AssertRecorder&) = delete;
  AssertRecorder& operator=(const AssertRecorder&) = delete;
  const std::vector<std::u16string>& Texts() const { return texts_; }
  static bool Box(const WCHAR* text, const WCHAR* caption, bool yesNo);

 private:
  std::vector<std::u16string> texts_;
};

// ---- Modal dialogs ----------------------------------------------------------------------------
// Each modal loop that starts runs the next queued action (which normally ends the dialog);
// with none queued the dialog is ended with IDCANCEL so that a test never hangs.
using ModalAction = std::function<void(CDialog*)>;
void OnNextModal(ModalAction action);
int ModalsSeen();
void ResetModals();

// What one message box said and how it was answered.
struct BoxRecord {
  std::u16string caption;
  std::u16string text;
  std::u16string hint;
  int kind = 0;
  int result = 0;
};
// Records every modal dialog through an extractor and answers with the scripted codes
// (IDOK when the script is empty). Sink() answers the assertion handler's box the same way.
class MessageBoxRecorder {
 public:
  using Extractor = std::function<BoxRecord(CDialog*)>;
  explicit MessageBoxRecorder(Extractor extract = nullptr);
  ~MessageBoxRecorder();
  void Answer(int code) { answers_.push_back(code); }
  const std::vector<BoxRecord>& Records() const { return records_; }
  bool Sink(const WCHAR* text, const WCHAR* caption, bool yesNo);
  static MessageBoxRecorder* Current();

 private:
  int NextAnswer(int fallback);
  Extractor extract_;
  std::vector<int> answers_;
  std::vector<BoxRecord> records_;
};
// The texts the recorder saw, in order.
std::vector<std::u16string> BoxTexts(const MessageBoxRecorder& rec);

// ---- Input -------------------------------------------------------------------------------------
// While a window handles the input, GetCursorPos answers the input's position.
void Click(HWND h, int x = -1, int y = -1);   // client coordinates; the centre by default
void Press(HWND h, int x = -1, int y = -1);
void Release(HWND h, int x = -1, int y = -1);
void RightClick(HWND h, int x = -1, int y = -1);
void DoubleClick(HWND h, int x = -1, int y = -1);
// A wheel turn over the window (dy up/down, dx left/right, in eighths of a degree: 120 a notch).
void Wheel(HWND h, int x, int y, int dy, int dx = 0);
void MouseMove(HWND h, int x, int y);
// Presses the left button at (x, y), moves the mouse by (dx, dy) with the button held and
// releases it there (screen positions, so a window that follows the mouse keeps the grip).
void Drag(HWND h, int x, int y, int dx, int dy);
void MouseLeave(HWND h);
void Key(HWND h, int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier);
void Type(HWND h, const std::u16string& text);
// Runs posted messages, due timers and painting.
void Pump(int rounds = 3);

// ---- Pictures ----------------------------------------------------------------------------------
// A top-level window as shown (children and the layered windows it shows included).
QImage Grab(HWND topLevel);
// What the window's top-level surface shows now (no repaint), from the platform's screen.
QImage Shown(HWND h);
// Every visible top-level window in z-order over a plain desktop.
QImage Desktop(QColor background = QColor(0x3A, 0x4A, 0x5A));
// Writes <build>/screenshots/<name>.png ($VESTRAL_TEST_BIN, else beside the tests' folder).
std::string SavePng(const QImage& img, const std::string& name);

// A 32-bit top-down DIB section selected into a memory DC, and its bytes (B G R A a pixel),
// for drawing that goes to a DC of the test's own.
struct Dib {
  HDC dc;
  HBITMAP bm;
  BYTE* bits = nullptr;
  int w, h;
  Dib(int width, int height) : w(width), h(height) {
    dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* p = nullptr;
    bm = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<BYTE*>(p);
    SelectObject(dc, bm);
  }
  ~Dib() {
    DeleteDC(dc);
    DeleteObject(bm);
  }
  Dib(const Dib&) = delete;
  Dib& operator=(const Dib&) = delete;
  COLORREF At(int x, int y) const {
    const BYTE* px = bits + (y * w + x) * 4;
    return RGB(px[2], px[1], px[0]);
  }
  BYTE Alpha(int x, int y) const { return bits[(y * w + x) * 4 + 3]; }
};

}  // namespace ui_test
