// Internal state of the windowing layer (Qt side). Only platform/ui sources include it.
#pragma once

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointer>
#include <QRegion>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/gdi.h"
#include "platform/ui/gdiplus.h"
#include "platform/ui/wnd.h"

class QTimer;

namespace ui {

enum class ClassKind { Generic, Button, Static, Edit, Dialog, Registered, ListBox, ComboBox, ListView, Header,
                       TreeView, DateTime, RichEdit };

// The state a control class keeps in its window (items, selection, scroll positions).
struct CtrlData {
  virtual ~CtrlData() = default;
};

// The window's own scroll bars (SetScrollInfo): Qt scroll bars in the non-client area.
struct ScrollState {
  SCROLLINFO info[2]{};          // SB_HORZ, SB_VERT
  bool shown[2] = {false, false};
  QPointer<QScrollBar> bar[2];
};

// Pixels drawn on a window outside its paint event (GetDC/GetWindowDC), shown at the next
// frame; guarded because the busy bar's thread draws here.
struct Surface {
  std::mutex lock;
  QImage image;          // window size, premultiplied ARGB
  bool pending = false;  // drawn since the last frame
  QSize deferred;        // valid: the image is to be this size and clear, made when first used
  // The image, made now when it was deferred; with the lock held.
  QImage& Image();
};

// What a window paints on during its paint event.
struct PaintTarget {
  QPaintDevice* device = nullptr;  // the widget, or an image for colour-keyed windows
  QPoint windowOrigin;             // device position of the window's (0,0)
  QRegion region;                  // window coordinates
  bool whole = false;              // the whole window is being painted
  BOOL erased = FALSE;             // WM_ERASEBKGND answered non-zero
};

struct WndState {
  HWND hwnd = 0;
  std::string className;
  ClassKind kind = ClassKind::Generic;
  WNDPROC classProc = nullptr;     // registered classes
  WNDPROC procOverride = nullptr;  // SetWindowLongPtr(GWLP_WNDPROC)
  CWnd* obj = nullptr;
  bool objOwned = false;
  DWORD style = 0;
  DWORD exStyle = 0;
  UINT id = 0;
  HWND parent = 0;                 // WS_CHILD windows
  HWND owner = 0;                  // popups
  std::vector<HWND> children;      // creation order = z-order from the top
  std::u16string text;
  HFONT font = nullptr;
  RECT rcWindow{};                 // child: parent's client coordinates; top-level: screen
  RECT rcClient{};                 // client area in window coordinates
  bool visible = false;
  bool hiddenByOwner = false;      // an owned popup hidden while its owner is minimised
  bool enabled = true;
  bool minimized = false;
  bool destroying = false;
  LONG_PTR userData = 0;
  int check = 0;                   // buttons
  bool pushed = false;
  bool trackLeave = false;
  bool mouseInside = false;
  HCURSOR cursor = 0;
  HICON icons[2] = {nullptr, nullptr};  // WM_SETICON: ICON_SMALL, ICON_BIG (not owned)
  // painting
  bool erasePending = true;
  std::vector<PaintTarget*> paints;
  std::shared_ptr<Surface> surface;
  // layered windows
  bool layered = false;
  bool colorKeyed = false;
  COLORREF colorKey = 0;
  QImage layeredImage;             // UpdateLayeredWindow picture (premultiplied)
  HWND host = 0;                   // a layered window shown inside another top-level
  std::vector<HWND> guests;        // layered windows shown inside this one
  QPoint winOrigin;                // window (0,0) inside the widget
  bool translucent = false;
  // timers
  std::map<UINT_PTR, QTimer*> timers;
  std::map<UINT_PTR, TIMERPROC> timerProcs;
  QPointer<QWidget> widget;
  // controls
  std::unique_ptr<CtrlData> ctrl;
  std::unique_ptr<ScrollState> scroll;
  template <class T>
  T* Ctrl() {
    if (!ctrl) ctrl = std::make_unique<T>();
    return static_cast<T*>(ctrl.get());
  }

  int Width() const { return rcWindow.right - rcWindow.left; }
  int Height() const { return rcWindow.bottom - rcWindow.top; }
  bool IsChild() const { return (style & WS_CHILD) != 0; }
};

// ---- The window registry (wnd_core.cpp) -------------------------------------------------------
WndState* State(HWND h);
extern std::vector<HWND> g_topOrder;  // bottom to top
extern HWND g_focus;
extern HWND g_capture;
extern HWND g_active;
// Keeps a window's state while a call uses it: a window destroyed meanwhile stays readable
// (State answers null) until the outermost user returns.
class InUse {
 public:
  explicit InUse(HWND h);
  ~InUse();
  InUse(const InUse&) = delete;
  InUse& operator=(const InUse&) = delete;

 private:
  HWND h_;
};
// The text of item `index` of a list or combo box, asked with its length and text
// messages (LB_GETTEXTLEN/LB_GETTEXT, CB_GETLBTEXTLEN/CB_GETLBTEXT); empty for no item.
std::u16string ItemText(HWND h, UINT lenMsg, UINT textMsg, int index);
WndState* StateOfWidget(const QWidget* w);
std::vector<HWND> TopLevelOrder();   // bottom to top
void RaiseTopLevel(HWND h);

// Dispatch.
LRESULT Dispatch(WndState* s, UINT msg, WPARAM wp, LPARAM lp);
// Input from Qt: the PreTranslateMessage walk, then dispatch; true when consumed.
bool DeliverInput(WndState* s, MSG& msg);
LRESULT DefaultProc(WndState* s, UINT msg, WPARAM wp, LPARAM lp);   // DefWindowProcW
LRESULT ClassProc(WndState* s, UINT msg, WPARAM wp, LPARAM lp);     // the class's own
// The procedure GetWindowLongPtr(GWLP_WNDPROC) reports: the object's WindowProc or the class's.
LRESULT ObjectProcThunk(HWND h, UINT msg, WPARAM wp, LPARAM lp);
LRESULT ButtonProc(WndState* s, UINT msg, WPARAM wp, LPARAM lp);
LRESULT StaticProc(WndState* s, UINT msg, WPARAM wp, LPARAM lp);
LRESULT EditProc(WndState* s, UINT msg, WPARAM wp, LPARAM lp);
LRESULT DialogProc(WndState* s, UINT msg, WPARAM wp, LPARAM lp);
LRESULT ListBoxProc(WndState* s, UINT msg, WPARAM wp, LPARAM lp);
LRESULT ComboBoxProc(WndState* s, UINT msg, WPARAM wp, LPARAM lp);
LRESULT ListViewProc(WndState* s, UINT msg, WPARAM wp, LPARAM lp);
LRESULT HeaderProc(WndState* s, UINT msg, WPARAM wp, LPARAM lp);
LRESULT TreeViewProc(WndState* s, UINT msg, WPARAM wp, LPARAM lp);
LRESULT DateTimeProc(WndState* s, UINT msg, WPARAM wp, LPARAM lp);
LRESULT RichEditProc(WndState* s, UINT msg, WPARAM wp, LPARAM lp);
// The rich edit's Qt editor made by MakeWidget: read-only, its selection reported.
void InitRichEditWidget(WndState* s, QWidget* textEdit);
// The picker's editor changed its date (the widget's signal): DTN_DATETIMECHANGE unless the
// picker itself set it.
void DateTimeUserChanged(HWND h);

// Helpers of the control classes.
// WM_NOTIFY with the control as sender to its parent; the parent's answer.
LRESULT NotifyParent(WndState* s, UINT code, NMHDR* hdr);
// WM_COMMAND with the notification code to `to` (the parent when 0).
void CommandParent(WndState* s, WORD code, HWND to = 0);
// The brush and colours of WM_CTLCOLOR* from the parent (the default ones without a parent).
HBRUSH ParentCtlColor(WndState* s, UINT msg, HDC dc);
// The control whose WM_MEASUREITEM is being sent (MEASUREITEMSTRUCT names no window).
HWND MeasureSender();
LRESULT SendMeasureItem(WndState* s, MEASUREITEMSTRUCT* mis);
// Places the Qt scroll bars of a window after its client area changed.
void PlaceScrollBars(WndState* s);
// The new position a WM_HSCROLL / WM_VSCROLL asks for, within the bar's range.
int ScrollRequest(WndState* s, int bar, WPARAM wp, int line);
int ScrollBarExtent();
// A combo box's drop-down list reports to the combo box instead of a parent.
void SetListBoxNotify(HWND list, HWND to);

// Widgets.
QWidget* MakeWidget(WndState* s);
void SyncGeometry(WndState* s);         // widget geometry from rcWindow (and guests)
void ApplyWindowFlags(WndState* s);     // Qt window flags from styles
QPoint ClientOriginInWidget(const WndState* s);
POINT ScreenOrigin(const WndState* s);  // screen position of the window's (0,0)
void PaintWindow(WndState* s, QWidget* w, const QRegion& widgetRegion);
void RecalcClient(WndState* s, bool withParams);
void UpdateLayeredGuest(WndState* guest);
// Native Qt behaviour of edits (Qt's own event handling for the underlying widget).
struct NativeHooks {
  virtual ~NativeHooks() = default;
  virtual void BaseEvent(QEvent* e) = 0;
};
NativeHooks* Native(WndState* s);
QEvent* CurrentQtEvent();
// Hands e to the window's own Qt handling when it is a key, mouse or paint event.
void ForwardNativeInput(WndState* s, QEvent* e);
// SC_MOVE: the window follows the mouse until the button is released (wnd_bridge.cpp).
void BeginMoveLoop(WndState* s);

// Painting helpers shared by the DC and GDI+ code.
QColor QColorOf(COLORREF c);
COLORREF ColorRefOf(const QColor& c);
QFont QFontOf(HFONT f);
// The Qt family of a Windows face name, through the layer's one face table.
QString QtFamilyOf(std::u16string_view face);
HFONT DefaultGuiFont();

// The timer and posted-message machinery lives in ui_app.cpp.
void StartTimer(WndState* s, UINT_PTR id, UINT ms, TIMERPROC proc);
void StopTimer(WndState* s, UINT_PTR id);
void StopAllTimers(WndState* s);
void NoteHwndGone(HWND h);
void Post(const MSG& m);
int SuspendBlocked();
void ResumeBlocked(int n);
UINT_PTR StartThreadTimer(UINT ms, TIMERPROC proc);
bool TimerExists(HWND h, UINT_PTR id);
// Sends from other threads (thread_send.cpp): the sender's side, the GUI thread's joins
// (the blocking::Hooks join hooks: a join counts when it begins on the GUI thread, and that
// one ends as counted whatever became of the application since), and whether its message
// loop serves them.
LRESULT SendFromThread(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
bool BeginGuiJoin();
void EndGuiJoin();
void SetGuiServing(bool serving);
// Window creation and destruction (wnd_core.cpp).
HWND CreateCore(DWORD exStyle, const std::string& className, const std::u16string& text, DWORD style, RECT rc,
                HWND parent, UINT id, CWnd* obj);
void DestroyCore(WndState* s);
void SetFocusCore(HWND h, bool moveQtFocus);
// The paint target of a window while it paints, or null.
PaintTarget* CurrentPaint(WndState* s);
// Tells the modal hook (tests) that a modal loop runs now.
void NotifyModalStarted(CDialog* dlg);
// Ends every modal dialog on the stack with the result, the innermost first, also one whose
// loop has not begun yet (it is initialising); the number ended.
int EndModalStack(int result);
// Sets the stop signals' handlers again when they were installed (stop_signals.h): a
// library may have replaced them since.
void RenewStopSignals();
// Where every pixel of a window ends up: the surface for drawing outside painting.
std::shared_ptr<Surface> EnsureSurface(WndState* s);
void ScheduleFrame(HWND h);
// Renders the window's own pixels (without its children) in `part` of the window (empty: all
// of it) into img at `at`.
void RenderForSurface(WndState* s, QImage* img, QPoint at = QPoint(), QRect part = QRect());
bool Rendering();

}  // namespace ui

// ---- GDI objects' Qt data -------------------------------------------------------------------
struct FontData {
  QFont font;
};
struct BitmapData {
  QImage image;  // DIB sections: Format_ARGB32_Premultiplied (32 bpp) or Format_BGR888 (24 bpp); compatible bitmaps Format_RGB32
};

struct DcSaved;
struct DcData {
  enum Kind { Paint, Window, Memory, Screen } kind = Screen;
  HWND hwnd = 0;
  bool client = true;        // client DC (origin at the client area) or window DC
  ui::PaintTarget* target = nullptr;
  std::shared_ptr<ui::Surface> surface;  // window DCs outside painting (usable from any thread)
  QRect area;                            // client or whole window, in window coordinates
  HBITMAP bitmap = nullptr;  // memory DCs
  HBITMAP defaultBitmap = nullptr;
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  HFONT font = nullptr;
  COLORREF textColor = 0;
  COLORREF bkColor = 0xFFFFFF;
  int bkMode = OPAQUE;
  POINT pos{0, 0};
  POINT viewportOrg{0, 0};
  QRegion clip;              // DC coordinates; empty with hasClip false = no extra clip
  bool hasClip = false;
  std::vector<DcSaved> saved;
};
struct DcSaved {
  HPEN pen;
  HBRUSH brush;
  HFONT font;
  HBITMAP bitmap;
  COLORREF textColor, bkColor;
  int bkMode;
  POINT pos, viewportOrg;
  QRegion clip;
  bool hasClip;
};

// A QPainter on a DC's device with the DC's origin and clipping; locks a window surface and
// schedules its frame when drawing outside painting.
class DcPainter {
 public:
  explicit DcPainter(HDC dc);
  ~DcPainter();
  bool ok() const { return active_; }
  QPainter& p() { return painter_; }
  QImage* image() { return image_; }  // the pixels when the device is an image
  QPoint origin() const { return origin_; }

 private:
  QPainter painter_;
  bool active_ = false;
  HDC dc_;
  ui::Surface* surface_ = nullptr;
  QImage* image_ = nullptr;
  QPoint origin_;
  HWND hwnd_ = 0;
};
// The pixels of a DC for reading (memory bitmap or window surface); null when none.
const QImage* DcSourceImage(HDC dc, QPoint* origin, std::unique_lock<std::mutex>* lock);

namespace Gdiplus {
struct PathData {
  std::vector<PathSegment> segs;
  QPainterPath path;
  bool figureOpen = false;
  QPointF start;
};
struct ImageData {
  QImage image;
};
}  // namespace Gdiplus
