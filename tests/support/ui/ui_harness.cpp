// Test harness for windows: see ui_harness.h.
#include "tests/support/ui/ui_harness.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QWheelEvent>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>

#include <gtest/gtest.h>

#include "platform/base/codepage.h"
#include "platform/ui/ui_app.h"
#include "platform/ui/ui_internal.h"
#include "prj/funct/dbg_assert.h"
#include "tests/support/ui/x_server.h"

namespace ui {
QImage LayeredImage(HWND hwnd);
}

namespace ui_test {
namespace {

// Answers queued by OnNextModal, taken in order by whichever modal hook is installed, OnModal or a
// recorder's.
std::deque<ModalAction> g_actions;
int g_seen = 0;
MessageBoxRecorder* g_recorder = nullptr;
AssertRecorder* g_asserts = nullptr;

bool FailOnAssert(const WCHAR* text, const WCHAR*, bool) {
  // A non-fatal failure: the test is marked as failed but keeps running.
  ADD_FAILURE() << "DBG_ASSERT failed: " << Utf8FromUtf16(text ? text : u"");
  return false;
}

void OnModal(CDialog* dlg) {
  ++g_seen;
  if (!g_actions.empty()) {
    // The action is taken off the queue before it runs, since it may open another dialog and enter
    // this hook again; that dialog must get the next action.
    ModalAction a = std::move(g_actions.front());
    g_actions.pop_front();
    a(dlg);
    return;
  }
  if (g_recorder) {
    BoxRecord r;
    MessageBoxRecorder::Extractor none;
    (void)none;
    dlg->EndDialog(IDOK);
    return;
  }
  dlg->EndDialog(IDCANCEL);
}

// A window without a widget of its own is drawn in its host's widget, so input for it goes there.
// An unknown handle gives null, and the input functions then do nothing.
QWidget* WidgetOf(HWND h) {
  ui::WndState* s = ui::State(h);
  if (!s) return nullptr;
  if (s->widget) return s->widget;
  ui::WndState* hs = ui::State(s->host);
  return hs ? hs->widget.data() : nullptr;
}

// Turns client coordinates into widget coordinates. Each negative coordinate is replaced by the
// centre on its own axis: in a client area of 200 by 40, (-1, 5) becomes (100, 5) before the
// window's origin in the widget is added.
QPoint WidgetPoint(HWND h, int x, int y) {
  ui::WndState* s = ui::State(h);
  if (!s) return {};
  RECT rc;
  ::GetClientRect(h, &rc);
  if (x < 0) x = rc.right / 2;
  if (y < 0) y = rc.bottom / 2;
  return ui::ClientOriginInWidget(s) + QPoint(x, y);
}

}  // namespace

// Without a recorder, system boxes are answered at once so that no test waits on one.
static int AnswerSystemBox(const std::u16string&, const std::u16string&, UINT type) {
  // The low four bits of the type hold the button set and the icon flags lie above them, so
  // MB_YESNO with a question icon (0x24) still gives 4 and is answered IDYES.
  return (type & 0xF) == MB_YESNO ? IDYES : IDOK;
}

void InitApp() {
  static bool done = false;
  if (done) return;
  done = true;
  std::string why;
  if (OnX() && !StartXServer(&why)) ADD_FAILURE() << why;
  // Qt picks its platform when the application is created, so this must precede EnsureApp. A
  // platform already set in the environment is kept.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ui::EnsureApp();
  ui::SetModalHook(&OnModal);
  ui::SetSystemBoxHook(&AnswerSystemBox);
  DbgSetAssertBox(&FailOnAssert);
}

AssertRecorder::AssertRecorder() {
  g_asserts = this;
  DbgSetAssertBox(&AssertRecorder::Box);
}

// Puts back the failing handler, not an earlier recorder, so recorders must not be nested.
AssertRecorder::~AssertRecorder() {
  g_asserts = nullptr;
  DbgSetAssertBox(&FailOnAssert);
}

// Static because the handler is a plain function; it reaches the living recorder through
// g_asserts.
bool AssertRecorder::Box(const WCHAR* text, const WCHAR*, bool) {
  if (g_asserts) g_asserts->texts_.push_back(text ? text : u"");
  return false;
}

void OnNextModal(ModalAction action) { g_actions.push_back(std::move(action)); }
int ModalsSeen() { return g_seen; }
void ResetModals() {
  g_actions.clear();
  g_seen = 0;
}

MessageBoxRecorder::MessageBoxRecorder(Extractor extract) : extract_(std::move(extract)) {
  g_recorder = this;
  // The hook holds this object's address, so the recorder must stay in place until its destructor
  // reinstalls the default hooks.
  ui::SetModalHook([this](CDialog* dlg) {
    ++g_seen;
    // Queued actions come before recording: a dialog handled by one is counted, but leaves no
    // record and uses up no scripted answer.
    if (!g_actions.empty()) {
      ModalAction a = std::move(g_actions.front());
      g_actions.pop_front();
      a(dlg);
      return;
    }
    // Without an extractor only the window title is recorded, as the caption.
    BoxRecord r = extract_ ? extract_(dlg) : BoxRecord{dlg->GetWindowTextW(), {}, {}, 0, 0};
    r.result = NextAnswer(IDOK);
    records_.push_back(r);
    dlg->EndDialog(r.result);
  });
  // The system's own boxes (the assertion handler's) are answered the same way.
  ui::SetSystemBoxHook([this](const std::u16string& text, const std::u16string& caption, UINT type) {
    const bool yesNo = (type & 0xF) == MB_YESNO;
    BoxRecord r{caption, text, {}, yesNo ? 4 : 2, 0};
    r.result = NextAnswer(yesNo ? IDYES : IDOK);
    records_.push_back(r);
    return r.result;
  });
}

MessageBoxRecorder::~MessageBoxRecorder() {
  g_recorder = nullptr;
  ui::SetModalHook(&OnModal);
  ui::SetSystemBoxHook(&AnswerSystemBox);
}

MessageBoxRecorder* MessageBoxRecorder::Current() { return g_recorder; }

// After Answer(IDNO), the first of two yes/no system boxes gets IDNO and the second the fallback
// IDYES.
int MessageBoxRecorder::NextAnswer(int fallback) {
  if (answers_.empty()) return fallback;
  const int a = answers_.front();
  answers_.erase(answers_.begin());
  return a;
}

std::vector<std::u16string> BoxTexts(const MessageBoxRecorder& rec) {
  std::vector<std::u16string> t;
  for (const BoxRecord& r : rec.Records()) t.push_back(r.text);
  return t;
}

bool MessageBoxRecorder::Sink(const WCHAR* text, const WCHAR* caption, bool yesNo) {
  BoxRecord r{caption ? caption : u"", text ? text : u"", {}, yesNo ? 4 : 2, 0};
  r.result = NextAnswer(yesNo ? IDYES : IDOK);
  records_.push_back(r);
  // Only IDYES gives true, so a plain box answered with IDOK returns false.
  return r.result == IDYES;
}

void Press(HWND h, int x, int y) {
  if (QWidget* w = WidgetOf(h)) {
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, WidgetPoint(h, x, y));
  }
}
void Release(HWND h, int x, int y) {
  if (QWidget* w = WidgetOf(h)) {
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, WidgetPoint(h, x, y));
  }
}
void RightClick(HWND h, int x, int y) {
  if (QWidget* w = WidgetOf(h)) {
    QTest::mousePress(w, Qt::RightButton, Qt::NoModifier, WidgetPoint(h, x, y));
    QTest::mouseRelease(w, Qt::RightButton, Qt::NoModifier, WidgetPoint(h, x, y));
  }
}
void DoubleClick(HWND h, int x, int y) {
  Click(h, x, y);
  if (QWidget* w = WidgetOf(h)) {
    QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, WidgetPoint(h, x, y));
  }
}
void Wheel(HWND h, int x, int y, int dy, int dx) {
  QWidget* w = WidgetOf(h);
  if (!w) return;
  const QPoint p = WidgetPoint(h, x, y);
  // The turn goes in as the angle delta, horizontal part first; the pixel delta stays empty.
  QWheelEvent e(QPointF(p), QPointF(w->mapToGlobal(p)), QPoint(), QPoint(dx, dy), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &e);
}
void Click(HWND h, int x, int y) {
  // The move comes first so that the window has the mouse over it before the button goes down.
  MouseMove(h, x < 0 ? -1 : x, y < 0 ? -1 : y);
  Press(h, x, y);
  Release(h, x, y);
}
void MouseMove(HWND h, int x, int y) {
  QWidget* w = WidgetOf(h);
  if (!w) return;
  QEvent enter(QEvent::Enter);
  // Enter is sent only while the window is not marked as having the mouse inside, so moves within
  // it do not repeat it.
  if (ui::WndState* s = ui::State(h); s && !s->mouseInside) QApplication::sendEvent(w, &enter);
  const QPoint p = WidgetPoint(h, x, y);
  QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}
void Drag(HWND h, int x, int y, int dx, int dy) {
  QWidget* w = WidgetOf(h);
  if (!w) return;
  // Taken before the press, so the path stays fixed on the screen even if the window moves.
  const QPoint start = w->mapToGlobal(WidgetPoint(h, x, y));
  QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, WidgetPoint(h, x, y));
  for (int step = 1; step <= 2; ++step) {
    // Two moves, half way and then the full distance: dx = 5 gives 2 and then 5, so rounding never
    // shortens the drag.
    const QPoint g = start + QPoint(dx * step / 2, dy * step / 2);
    // Mapped back from the screen at each step, because the previous move may have shifted the
    // widget. A move has no button of its own; the left one is passed as held.
    QMouseEvent e(QEvent::MouseMove, QPointF(w->mapFromGlobal(g)), QPointF(g), Qt::NoButton, Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
  const QPoint end = start + QPoint(dx, dy);
  QMouseEvent up(QEvent::MouseButtonRelease, QPointF(w->mapFromGlobal(end)), QPointF(end), Qt::LeftButton,
                 Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &up);
}
void MouseLeave(HWND h) {
  QWidget* w = WidgetOf(h);
  if (!w) return;
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(w, &e);
  Pump(1);
}
void Key(HWND h, int qtKey, Qt::KeyboardModifiers mods) {
  QWidget* w = WidgetOf(h);
  if (!w) return;
  QTest::keyClick(w, static_cast<Qt::Key>(qtKey), mods);
}
void Type(HWND h, const std::u16string& text) {
  QWidget* w = WidgetOf(h);
  if (!w) return;
  for (char16_t c : text) {
    // The character travels only as the event's text, with no key code. Characters outside the
    // basic plane arrive as two events, one for each UTF-16 unit.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(c)));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(QChar(c)));
    QApplication::sendEvent(w, &release);
  }
}

void Pump(int rounds) {
  for (int i = 0; i < rounds; ++i) ui::ProcessPending();
}

QImage Grab(HWND topLevel) {
  QWidget* w = WidgetOf(topLevel);
  if (!w) return {};
  // Lets pending changes and painting finish, so the picture shows the current state.
  Pump(1);
  QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  // Only DrawChildren is passed, without the window background, so pixels that nothing paints stay
  // transparent.
  w->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
  return img;
}

QImage Shown(HWND h) {
  QWidget* w = WidgetOf(h);
  if (!w) return {};
  QWidget* top = w->window();
  QScreen* scr = top->screen();
  if (!scr) return {};
  // The whole top-level window is the grab's source, so a child's rectangle is given by its offset
  // in it.
  const QPoint at = w->mapTo(top, QPoint(0, 0));
  return scr->grabWindow(top->winId(), at.x(), at.y(), w->width(), w->height()).toImage();
}

QImage Desktop(QColor background) {
  const RECT scr{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  QImage img(scr.right, scr.bottom, QImage::Format_ARGB32_Premultiplied);
  img.fill(background);
  QPainter p(&img);
  for (HWND h : ui::TopLevelOrder()) {
    ui::WndState* s = ui::State(h);
    // Hosted windows are skipped because they already appear in their host's picture.
    if (!s || !s->visible || s->host || s->minimized) continue;
    if (!s->widget) continue;
    // Opaque windows as they show (their retained surface); translucent ones rendered, since
    // the platform's screen grab drops their alpha.
    const QImage shot = s->translucent ? QImage() : Shown(h);
    // A null shot means a translucent window or a screen grab that gave nothing; both are rendered
    // by Grab instead. Later windows cover earlier ones.
    p.drawImage(s->widget->geometry().topLeft(), shot.isNull() ? Grab(h) : shot);
  }
  return img;
}

std::string SavePng(const QImage& img, const std::string& name) {
  // The build folder: from the test environment, else the parent of the tests' folder.
  const char* bin = std::getenv("VESTRAL_TEST_BIN");
  const std::string dir = (bin && *bin ? std::string(bin) : ui::ProgramDir() + "..") + "/screenshots";
  const std::string path = dir + "/" + name + ".png";
  // The name may contain folders: "dlg/open" creates screenshots/dlg before open.png is written.
  QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
  img.save(QString::fromStdString(path), "PNG");
  return path;
}

}  // namespace ui_test
