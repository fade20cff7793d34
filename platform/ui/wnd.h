// Windows and their messages: the CWnd object with its virtual window procedure and
// message map, SendMessage (synchronous, re-entrant) and PostMessage, and the Win32
// window functions (geometry, styles, show, enable, focus, timers, z-order, layered
// windows). Each window is a Qt widget on the GUI thread; Qt events arrive as the
// messages the Windows code expects (see README.md). Only the GUI thread touches windows;
// PostMessage may be called from any thread.
#pragma once

#include <string>
#include <string_view>
#include "platform/ui/gdi.h"
#include "platform/ui/winuser.h"

// The thunk type below names only pointers to this class, so a forward declaration is enough here.
// The map macros cast and call through the full class, so they can be expanded only after its
// definition.
class CWnd;
class CDialog;

// ---- Message maps ----------------------------------------------------------------------
// A map is a table of {message, notification code, id range, thunk}; lookups go from the
// class's table to its base's. The thunks cast the window to the class that declared them.
using AFX_THUNK = LRESULT (*)(CWnd* wnd, WPARAM wParam, LPARAM lParam, bool* handled);
// One row of a map. `nCode` holds a notification code or 0, and `nID` to `nLastID` is an inclusive
// id range: ids 100 to 103 are written as 100, 103. Messages that carry no control id use 0 for
// both ends.
struct AFX_MSGMAP_ENTRY {
  UINT nMessage;
  UINT nCode;
  UINT nID;
  UINT nLastID;
  AFX_THUNK pfn;
};
struct AFX_MSGMAP {
  // A function rather than a pointer to the base's table. The tables are function-local statics,
  // built on the first call, so linking to a base in another translation unit does not depend on
  // static initialisation order.
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  // No row count is stored. A scan has to stop at the closing row whose `pfn` is null, which
  // END_MESSAGE_MAP adds.
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// The virtual GetMessageMap yields the map of the object's most derived class, where a lookup
// starts; the static GetThisMessageMap names one class's own map, so that a derived map can link
// to it without an object. The macro leaves the access level at `protected`, so members declared
// after it need their own access specifier.
#define DECLARE_MESSAGE_MAP()                   \
 protected:                                     \
  static const AFX_MSGMAP* GetThisMessageMap(); \
  const AFX_MSGMAP* GetMessageMap() const override;

// Leaves a function body and an array initialiser open, so only entry macros may stand between
// this and END_MESSAGE_MAP. The alias ThisClass is what AFX_ENTRY casts to. Because the rows'
// lambdas sit inside a member function, they may call private and protected handlers of the class.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                      \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
    using ThisClass = theClass;                                                     \
    using TheBaseClass = baseClass;                                                 \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
// Adds the null row that ends the scan, then closes the array and the function that
// BEGIN_MESSAGE_MAP opened. The base's map function is stored by address, not called, so the base
// table is not built until a lookup climbs to it.
#define END_MESSAGE_MAP()                                                   \
  { 0, 0, 0, 0, nullptr } };                                                \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, \
                                          &_messageEntries[0]};             \
    return &messageMap;                                                     \
  }

// One map entry: `body` runs with `self` (the declaring class), wParam and lParam.
#define AFX_ENTRY(msg, code, id, last, body)                                              \
  {msg, code, id, last, [](CWnd* w_, WPARAM wParam, LPARAM lParam, bool* h_) -> LRESULT { \
     (void)wParam;                                                                        \
     (void)lParam;                                                                        \
     (void)h_;                                                                            \
     auto* self = static_cast<ThisClass*>(w_);                                            \
     (void)self;                                                                          \
     body }},

// The arguments the handlers take, unpacked from wParam / lParam.
#define AFX_PT_LPARAM POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}
// This and the macros below name the `wParam` and `lParam` parameters of the thunk, so they work
// only inside an AFX_ENTRY body.
#define AFX_UINT_WPARAM static_cast<UINT>(wParam)
#define AFX_HDC_WPARAM reinterpret_cast<HDC>(wParam)
// HWND is an integer in this layer, hence static_cast where the HDC above needs reinterpret_cast.
// FromHandle may hand back a temporary object, so a handler should not assume that the pointer
// leads to an object of its own class.
#define AFX_WND_WPARAM CWnd::FromHandle(static_cast<HWND>(wParam))
#define AFX_WND_LPARAM CWnd::FromHandle(static_cast<HWND>(lParam))
// Unsigned halves, for counts, flags and codes: an lParam of 0x001E0001 gives 1 here and 30 from
// the high word. Coordinates go through AFX_PT_LPARAM instead, since -5 read this way would come
// out as 65531.
#define AFX_LOWORD_LPARAM LOWORD(static_cast<std::uintptr_t>(lParam))
#define AFX_HIWORD_LPARAM HIWORD(static_cast<std::uintptr_t>(lParam))
// A handler of (UINT flags, POINT point), the mouse messages' form.
#define AFX_MOUSE_ENTRY(msg, fn) AFX_ENTRY(msg, 0, 0, 0, self->fn(AFX_UINT_WPARAM, AFX_PT_LPARAM); return 0;)

// The handler is looked up by name in the declaring class at compile time. CWnd's own handlers are
// not virtual, so a derived class hides them by declaring the same name, and a class that declares
// none falls back to the base version, which calls Default().
#define ON_WM_PAINT() AFX_ENTRY(WM_PAINT, 0, 0, 0, self->OnPaint(); return 0;)
// The handler's value goes back to the sender, unlike for WM_PAINT. By the Win32 contract nonzero
// means that the background has been erased.
#define ON_WM_ERASEBKGND() AFX_ENTRY(WM_ERASEBKGND, 0, 0, 0, return self->OnEraseBkgnd(AFX_HDC_WPARAM);)
#define ON_WM_NCPAINT() AFX_ENTRY(WM_NCPAINT, 0, 0, 0, self->OnNcPaint(); return 0;)
#define ON_WM_TIMER() AFX_ENTRY(WM_TIMER, 0, 0, 0, self->OnTimer(static_cast<UINT_PTR>(wParam)); return 0;)
#define ON_WM_DESTROY() AFX_ENTRY(WM_DESTROY, 0, 0, 0, self->OnDestroy(); return 0;)
#define ON_WM_SHOWWINDOW()          \
  AFX_ENTRY(WM_SHOWWINDOW, 0, 0, 0, \
            self->OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)); return 0;)
#define ON_WM_WINDOWPOSCHANGED()          \
  AFX_ENTRY(WM_WINDOWPOSCHANGED, 0, 0, 0, \
            self->OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(lParam)); return 0;)
// The handler gets the sender's own structure, not a copy, so by the Win32 contract it can change
// the coming move or resize by editing the fields. The pointer is good only while the message is
// being handled.
#define ON_WM_WINDOWPOSCHANGING()          \
  AFX_ENTRY(WM_WINDOWPOSCHANGING, 0, 0, 0, \
            self->OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(lParam)); return 0;)
// Width and height are the two 16-bit halves of lParam, read as signed values, so the usable range
// ends at 32767. A client area of 800 by 600 arrives as 0x02580320.
#define ON_WM_SIZE()          \
  AFX_ENTRY(WM_SIZE, 0, 0, 0, \
            self->OnSize(AFX_UINT_WPARAM, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;)
#define ON_WM_MOUSEMOVE() AFX_MOUSE_ENTRY(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() AFX_MOUSE_ENTRY(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE_ENTRY(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_MOUSE_ENTRY(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_MOUSE_ENTRY(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_MOUSELEAVE() AFX_ENTRY(WM_MOUSELEAVE, 0, 0, 0, self->OnMouseLeave(); return 0;)
#define ON_WM_CHAR()          \
  AFX_ENTRY(WM_CHAR, 0, 0, 0, \
            self->OnChar(AFX_UINT_WPARAM, AFX_LOWORD_LPARAM, AFX_HIWORD_LPARAM); return 0;)
// The kind is fixed in the row, so one OnCtlColor can serve several messages and still tell them
// apart. The brush it returns travels back to the sender as the message result.
#define AFX_CTLCOLOR_ENTRY(msg, kind) \
  AFX_ENTRY(msg, 0, 0, 0,             \
            return reinterpret_cast<LRESULT>(self->OnCtlColor(AFX_HDC_WPARAM, AFX_WND_LPARAM, kind));)
// Expands to seven rows. AFX_ENTRY ends with its own comma, so the rows follow one another without
// separators, here and in a class's map.
#define ON_WM_CTLCOLOR()                                       \
  AFX_CTLCOLOR_ENTRY(WM_CTLCOLORMSGBOX, CTLCOLOR_MSGBOX)       \
  AFX_CTLCOLOR_ENTRY(WM_CTLCOLOREDIT, CTLCOLOR_EDIT)           \
  AFX_CTLCOLOR_ENTRY(WM_CTLCOLORLISTBOX, CTLCOLOR_LISTBOX)     \
  AFX_CTLCOLOR_ENTRY(WM_CTLCOLORBTN, CTLCOLOR_BTN)             \
  AFX_CTLCOLOR_ENTRY(WM_CTLCOLORDLG, CTLCOLOR_DLG)             \
  AFX_CTLCOLOR_ENTRY(WM_CTLCOLORSCROLLBAR, CTLCOLOR_SCROLLBAR) \
  AFX_CTLCOLOR_ENTRY(WM_CTLCOLORSTATIC, CTLCOLOR_STATIC)
// The argument is the other window in the change: the one losing the focus here, the one gaining
// it in ON_WM_KILLFOCUS.
#define ON_WM_SETFOCUS() AFX_ENTRY(WM_SETFOCUS, 0, 0, 0, self->OnSetFocus(AFX_WND_WPARAM); return 0;)
#define ON_WM_KILLFOCUS() AFX_ENTRY(WM_KILLFOCUS, 0, 0, 0, self->OnKillFocus(AFX_WND_WPARAM); return 0;)
#define ON_WM_CLOSE() AFX_ENTRY(WM_CLOSE, 0, 0, 0, self->OnClose(); return 0;)
// The handler's int is returned unchanged because it decides whether creation goes on: by the
// Win32 contract 0 continues and -1 abandons the window.
#define ON_WM_CREATE() AFX_ENTRY(WM_CREATE, 0, 0, 0, return self->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));)
// The signed reading matters for positions left of or above the origin: x = -10 is stored as
// 0xFFF6 and comes back as -10, not 65526.
#define ON_WM_MOVE() AFX_ENTRY(WM_MOVE, 0, 0, 0, self->OnMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;)
#define ON_WM_RBUTTONUP() AFX_MOUSE_ENTRY(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_KEYDOWN()          \
  AFX_ENTRY(WM_KEYDOWN, 0, 0, 0, \
            self->OnKeyDown(AFX_UINT_WPARAM, AFX_LOWORD_LPARAM, AFX_HIWORD_LPARAM); return 0;)
// fn(UINT keys, short delta, POINT screenPoint)
#define ON_WM_MOUSEWHEEL()                                                           \
  AFX_ENTRY(WM_MOUSEWHEEL, 0, 0, 0,                                                  \
            return self->OnMouseWheel(LOWORD(wParam), static_cast<short>(HIWORD(wParam)), \
                                      AFX_PT_LPARAM);)
// fn(CWnd* wnd, UINT hitTest, UINT mouseMessage)
#define ON_WM_SETCURSOR()          \
  AFX_ENTRY(WM_SETCURSOR, 0, 0, 0, \
            return self->OnSetCursor(AFX_WND_WPARAM, AFX_LOWORD_LPARAM, AFX_HIWORD_LPARAM);)
// fn(POINT screenPoint) -> HT* code
#define ON_WM_NCHITTEST() AFX_ENTRY(WM_NCHITTEST, 0, 0, 0, return self->OnNcHitTest(AFX_PT_LPARAM);)
// wParam is passed on whole. Win32 keeps its low four bits for internal use, so a handler should
// mask before comparing: 0xF012 & 0xFFF0 is 0xF010, which is SC_MOVE.
#define ON_WM_SYSCOMMAND() \
  AFX_ENTRY(WM_SYSCOMMAND, 0, 0, 0, self->OnSysCommand(static_cast<UINT>(wParam), lParam); return 0;)
// TRUE is returned whatever the handler did, so the sender takes the structure as filled in. An
// override that does not know the id should pass it to the base, which asks the control itself.
#define ON_WM_MEASUREITEM()                                                                              \
  AFX_ENTRY(WM_MEASUREITEM, 0, 0, 0,                                                                     \
            self->OnMeasureItem(static_cast<int>(wParam), reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)); \
            return TRUE;)

// Messages a control gets back from its parent (MFC's reflection macros).
#define ON_WM_DRAWITEM_REFLECT()                    \
  AFX_ENTRY(WM_REFLECT_BASE + WM_DRAWITEM, 0, 0, 0, \
            self->DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam)); return TRUE;)
// Adding WM_REFLECT_BASE keeps a control's own request, sent back by its parent, apart from a
// plain WM_MEASUREITEM that the control receives as the parent of other controls.
#define ON_WM_MEASUREITEM_REFLECT()                    \
  AFX_ENTRY(WM_REFLECT_BASE + WM_MEASUREITEM, 0, 0, 0, \
            self->MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)); return TRUE;)
// CtlColor takes no window argument, unlike OnCtlColor, because the control being coloured is
// `self`.
#define AFX_CTLCOLOR_REFLECT_ENTRY(msg, kind) \
  AFX_ENTRY(WM_REFLECT_BASE + msg, 0, 0, 0,   \
            return reinterpret_cast<LRESULT>(self->CtlColor(AFX_HDC_WPARAM, kind));)
#define ON_WM_CTLCOLOR_REFLECT()                                       \
  AFX_CTLCOLOR_REFLECT_ENTRY(WM_CTLCOLORMSGBOX, CTLCOLOR_MSGBOX)       \
  AFX_CTLCOLOR_REFLECT_ENTRY(WM_CTLCOLOREDIT, CTLCOLOR_EDIT)           \
  AFX_CTLCOLOR_REFLECT_ENTRY(WM_CTLCOLORLISTBOX, CTLCOLOR_LISTBOX)     \
  AFX_CTLCOLOR_REFLECT_ENTRY(WM_CTLCOLORBTN, CTLCOLOR_BTN)             \
  AFX_CTLCOLOR_REFLECT_ENTRY(WM_CTLCOLORDLG, CTLCOLOR_DLG)             \
  AFX_CTLCOLOR_REFLECT_ENTRY(WM_CTLCOLORSCROLLBAR, CTLCOLOR_SCROLLBAR) \
  AFX_CTLCOLOR_REFLECT_ENTRY(WM_CTLCOLORSTATIC, CTLCOLOR_STATIC)
// WM_NOTIFY reflected by code: fn(NMHDR*, LRESULT* result); the parent does not see it.
#define ON_NOTIFY_REFLECT(code, fn)                          \
  AFX_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, code, 0, 0,         \
            LRESULT r_ = 0;                                  \
            self->fn(reinterpret_cast<NMHDR*>(lParam), &r_); \
            return r_;)
// Passes both parameters raw and returns the handler's LRESULT, so it suits private messages that
// have no macro of their own. The handler does its own unpacking.
#define ON_MESSAGE(msg, fn) AFX_ENTRY(msg, 0, 0, 0, return self->fn(wParam, lParam);)
// WM_COMMAND carries the id in the low word of wParam and the code in the high word. Code 0 marks
// a menu command, but BN_CLICKED is also 0 in Win32, so this row and ON_BN_CLICKED match the same
// button click.
#define ON_COMMAND(id, fn) AFX_ENTRY(WM_COMMAND, 0, id, id, self->fn(); return 0;)
// The row needs both the code and the id to match. An edit with id 1001 reporting EN_CHANGE
// (0x0300) sends wParam 0x030003E9, which splits into code 0x0300 and id 0x03E9. The handler gets
// no arguments.
#define ON_CONTROL(code, id, fn) AFX_ENTRY(WM_COMMAND, code, id, id, self->fn(); return 0;)
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_STN_CLICKED(id, fn) ON_CONTROL(STN_CLICKED, id, fn)
// Range forms: fn(UINT id) for every id from `id` to `idLast`.
#define ON_COMMAND_RANGE(id, idLast, fn) \
  AFX_ENTRY(WM_COMMAND, 0, id, idLast, self->fn(static_cast<UINT>(LOWORD(wParam))); return 0;)
// The low word of wParam is the id of the control that sent the notification, which lets one
// handler serve a row of controls: with a range of 100 to 103, the third control calls fn(102).
#define ON_CONTROL_RANGE(code, id, idLast, fn) \
  AFX_ENTRY(WM_COMMAND, code, id, idLast, self->fn(static_cast<UINT>(LOWORD(wParam))); return 0;)
// Notifications of edits, combo boxes and list boxes to their parent.
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(EN_SETFOCUS, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_UPDATE(id, fn) ON_CONTROL(EN_UPDATE, id, fn)
#define ON_EN_MAXTEXT(id, fn) ON_CONTROL(EN_MAXTEXT, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_CBN_DBLCLK(id, fn) ON_CONTROL(CBN_DBLCLK, id, fn)
#define ON_CBN_SETFOCUS(id, fn) ON_CONTROL(CBN_SETFOCUS, id, fn)
#define ON_CBN_KILLFOCUS(id, fn) ON_CONTROL(CBN_KILLFOCUS, id, fn)
#define ON_CBN_EDITCHANGE(id, fn) ON_CONTROL(CBN_EDITCHANGE, id, fn)
#define ON_CBN_EDITUPDATE(id, fn) ON_CONTROL(CBN_EDITUPDATE, id, fn)
#define ON_CBN_DROPDOWN(id, fn) ON_CONTROL(CBN_DROPDOWN, id, fn)
#define ON_CBN_CLOSEUP(id, fn) ON_CONTROL(CBN_CLOSEUP, id, fn)
#define ON_CBN_SELENDOK(id, fn) ON_CONTROL(CBN_SELENDOK, id, fn)
#define ON_CBN_SELENDCANCEL(id, fn) ON_CONTROL(CBN_SELENDCANCEL, id, fn)
// List box and combo box codes overlap in Win32 (LBN_SELCHANGE and CBN_SELCHANGE are both 1), so
// the id is what tells the two rows apart. Controls under one parent therefore need distinct ids.
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)
#define ON_LBN_SELCANCEL(id, fn) ON_CONTROL(LBN_SELCANCEL, id, fn)
#define ON_LBN_SETFOCUS(id, fn) ON_CONTROL(LBN_SETFOCUS, id, fn)
#define ON_LBN_KILLFOCUS(id, fn) ON_CONTROL(LBN_KILLFOCUS, id, fn)
// WM_NOTIFY from a child, found by (code, id) after the child's own reflection:
// fn(NMHDR*, LRESULT* result), the range form fn(UINT id, NMHDR*, LRESULT* result).
#define ON_NOTIFY(code, id, fn)                              \
  AFX_ENTRY(WM_NOTIFY, static_cast<UINT>(code), id, id,     \
            LRESULT r_ = 0;                                  \
            self->fn(reinterpret_cast<NMHDR*>(lParam), &r_); \
            return r_;)
// The cast lets a negative code, as the Win32 NM_ codes are, initialise the unsigned `nCode`
// inside braces, where an implicit conversion would be a narrowing error. The result starts at 0,
// so a handler that leaves it alone returns 0.
#define ON_NOTIFY_RANGE(code, id, idLast, fn)                                \
  AFX_ENTRY(WM_NOTIFY, static_cast<UINT>(code), id, idLast,                 \
            LRESULT r_ = 0;                                                  \
            auto* nm_ = reinterpret_cast<NMHDR*>(lParam);                    \
            self->fn(static_cast<UINT>(nm_->idFrom), nm_, &r_);              \
            return r_;)
// Reflected notification; the handler's TRUE keeps the parent from seeing it.
#define ON_CONTROL_REFLECT_EX(code, fn) \
  AFX_ENTRY(WM_REFLECT_BASE + WM_COMMAND, code, 0, 0, return self->fn() ? 1 : 0;)
// Returns a fixed 1, so the notification stops at the control. Use the EX form when the parent has
// to see it in some cases.
#define ON_CONTROL_REFLECT(code, fn) \
  AFX_ENTRY(WM_REFLECT_BASE + WM_COMMAND, code, 0, 0, self->fn(); return 1;)

// ---- The window object ------------------------------------------------------------------

class CWnd {
 public:
  CWnd();
  virtual ~CWnd();
  // Not copyable: two objects holding the same `m_hWnd` would both claim to be the window's
  // object.
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // 0 while the object has no window. The object and its window have separate lifetimes: the
  // constructor makes only the object.
  HWND m_hWnd = 0;
  // Returns 0 for an object without a window. It reads a member, so the object itself must exist;
  // calling it through a null pointer is not allowed.
  HWND GetSafeHwnd() const { return m_hWnd; }
  // Lets a CWnd object be passed straight to the Win32 functions below, and makes a test such as
  // `if (wnd)` on an object ask whether it has a handle.
  operator HWND() const { return m_hWnd; }
  static CWnd* FromHandle(HWND h);          // the window's object (a temporary one for bare windows)
  static CWnd* FromHandlePermanent(HWND h); // the object only when code attached one

  // Creation and destruction.
  virtual BOOL CreateEx(DWORD exStyle, const char* className, const WCHAR* text, DWORD style, const RECT& rc,
                        CWnd* parent, UINT id);
  BOOL Create(const char* className, const WCHAR* text, DWORD style, const RECT& rc, CWnd* parent, UINT id);
  virtual BOOL DestroyWindow();
  BOOL SubclassWindow(HWND h);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  HWND UnsubclassWindow();
  BOOL Attach(HWND h);
  HWND Detach();

  // The window procedure and its parts.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Takes its arguments explicitly, so an override or a handler can pass on changed values.
  // Default() offers no way to do that.
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL PreTranslateMessage(MSG* pMsg);
  // A hook for setup. By the MFC convention it runs for windows that are created and for existing
  // ones that are subclassed, which makes it a better place than OnCreate for a control used both
  // ways.
  virtual void PreSubclassWindow() {}
  // Called by CreateEx before the window exists; may change class, styles and position.
  virtual BOOL PreCreateWindow(CREATESTRUCTW&) { return TRUE; }
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  // The return value says only whether the notification was handled; the answer for the sender
  // goes through `pResult`, because 0 is a valid answer too.
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  // Does nothing by default, so the C++ object outlives its window. By the MFC convention this is
  // the last call for a window, and the place where an object that owns itself may delete itself.
  virtual void PostNcDestroy() {}
  virtual void CalcWindowRect(RECT* rc, UINT adjust);
  // Handled or not is the return value and the message's result is `*pResult`. The two are kept
  // apart because a handled message often has the result 0.
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  LRESULT Default();
  // Sends the current message to the child's own handler (reflection); true when handled.
  static BOOL ReflectLastMsg(HWND child, LRESULT* pResult = nullptr);
  // The message being handled on this thread (MFC's GetCurrentMessage).
  static const MSG* GetCurrentMessage();

  // Handlers of the base (each passes the message to the default procedure).
  void OnPaint() { Default(); }
  // The base handlers drop their arguments and forward the current message as it arrived, so
  // changing a parameter before calling the base has no effect. They are also meant for their own
  // message only: calling OnPaint() from a timer handler would forward WM_TIMER.
  BOOL OnEraseBkgnd(HDC) { return static_cast<BOOL>(Default()); }
  void OnNcPaint() { Default(); }
  void OnTimer(UINT_PTR) { Default(); }
  void OnDestroy() { Default(); }
  void OnShowWindow(BOOL, UINT) { Default(); }
  void OnWindowPosChanged(WINDOWPOS*) { Default(); }
  void OnSize(UINT, int, int) { Default(); }
  void OnMouseMove(UINT, POINT) { Default(); }
  void OnLButtonDown(UINT, POINT) { Default(); }
  void OnLButtonUp(UINT, POINT) { Default(); }
  void OnMouseLeave() { Default(); }
  void OnChar(UINT, UINT, UINT) { Default(); }
  void OnSetFocus(CWnd*) { Default(); }
  void OnKillFocus(CWnd*) { Default(); }
  void OnLButtonDblClk(UINT, POINT) { Default(); }
  void OnRButtonDown(UINT, POINT) { Default(); }
  // Here edits do reach the default procedure, although the argument is dropped: the current
  // message's lParam still points to the same structure.
  void OnWindowPosChanging(WINDOWPOS*) { Default(); }
  void OnClose() { Default(); }
  int OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
  void OnMove(int, int) { Default(); }
  void OnRButtonUp(UINT, POINT) { Default(); }
  void OnKeyDown(UINT, UINT, UINT) { Default(); }
  BOOL OnMouseWheel(UINT, short, POINT) { return static_cast<BOOL>(Default()); }
  BOOL OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
  LRESULT OnNcHitTest(POINT) { return Default(); }
  void OnSysCommand(UINT, LPARAM) { Default(); }
  // Hands the measure request to the control that sent it (reflection).
  void OnMeasureItem(int id, MEASUREITEMSTRUCT* mis);
  HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT kind);
  void OnDrawItem(int id, DRAWITEMSTRUCT* dis);

  // Messages.
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // Returns before the message is handled, so a pointer in the parameters has to stay valid until
  // then; the address of a local is fine for SendMessage but not here. Inside CWnd classes these
  // member names hide the free functions, which must be written as ::PostMessage(hwnd, ...).
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  // Attributes.
  DWORD GetStyle() const;
  DWORD GetExStyle() const;
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT swpFlags = 0);
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags = 0);
  int GetDlgCtrlID() const;
  CWnd* GetParent() const;
  CWnd* SetParent(CWnd* parent);
  CWnd* GetOwner() const;
  CWnd* GetDlgItem(int id) const;
  void SetWindowText(const WCHAR* text);
  // Passes a bare pointer without a length, so the text ends at the first embedded zero character.
  void SetWindowText(const std::u16string& text) { SetWindowText(text.c_str()); }
  int GetWindowText(WCHAR* buf, int max) const;
  int GetWindowTextA(char* buf, int max) const;  // Windows-1251
  std::u16string GetWindowTextW() const;
  // By the Win32 contract the count leaves out the terminating zero, while `max` in GetWindowText
  // includes it: a text of 5 characters needs a buffer of 6.
  int GetWindowTextLength() const;
  void SetFont(HFONT font, BOOL redraw = TRUE);
  HFONT GetFont() const;
  // The window's big or small icon (WM_SETICON); the previous one. The window does not own it.
  HICON SetIcon(HICON icon, BOOL bigIcon);
  HICON GetIcon(BOOL bigIcon) const;
  // A dialog's button by id: BM_SETCHECK / BM_GETCHECK.
  void CheckDlgButton(int id, UINT check);
  UINT IsDlgButtonChecked(int id) const;

  // Geometry.
  void GetWindowRect(RECT* rc) const;
  void GetClientRect(RECT* rc) const;
  void ScreenToClient(RECT* rc) const;
  void ScreenToClient(POINT* pt) const;
  void ClientToScreen(RECT* rc) const;
  void ClientToScreen(POINT* pt) const;
  BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
  // A child's position is relative to its parent's client area, while GetWindowRect gives screen
  // coordinates. Convert with the parent's ScreenToClient first: with the client origin at (100,
  // 200), a child at screen (130, 250) is moved with (30, 50).
  void MoveWindow(int x, int y, int cx, int cy, BOOL repaint = TRUE);
  // A RECT holds edges, not sizes: {10, 20, 110, 70} means the same as MoveWindow(10, 20, 100,
  // 50).
  void MoveWindow(const RECT* rc, BOOL repaint = TRUE);

  // State.
  BOOL ShowWindow(int cmd);
  BOOL IsWindowVisible() const;
  BOOL IsIconic() const;
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  void Invalidate(BOOL erase = TRUE);
  void InvalidateRect(const RECT* rc, BOOL erase = TRUE);
  void UpdateWindow();
  // The default flags include RDW_UPDATENOW, which asks for painting before the call returns;
  // Invalidate only marks the area for a later paint. Avoid the defaults in code that a paint
  // handler can reach.
  BOOL RedrawWindow(const RECT* rc = nullptr, HRGN rgn = nullptr, UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  CWnd* SetFocus();
  static CWnd* GetFocus();
  CWnd* SetCapture();
  // With no `proc` the ticks arrive as WM_TIMER, and OnTimer tells timers apart by this id, so ids
  // must differ within a window. Pass the same id to KillTimer.
  UINT_PTR SetTimer(UINT_PTR id, UINT ms, TIMERPROC proc = nullptr);
  BOOL KillTimer(UINT_PTR id);
  // Pair with ReleaseDC on the same window, also on early returns.
  HDC GetDC();
  HDC GetWindowDC();
  int ReleaseDC(HDC dc);
  void BringWindowToTop();
  int GetScrollPos(int bar) const;
  int SetScrollPos(int bar, int pos, BOOL redraw = TRUE);
  // Accepts the MFC call and does nothing, so a resized dialog has to place its controls itself.
  void EnableDynamicLayout(BOOL) {}
  BOOL IsWindow() const;

  // Declared by hand rather than with DECLARE_MESSAGE_MAP: that macro writes `override`, and CWnd
  // has no base class to override.
  virtual const AFX_MSGMAP* GetMessageMap() const;
  static const AFX_MSGMAP* GetThisMessageMap();

  bool m_bTemporary = false;  // made by FromHandle for a window nobody attached
};

// ---- Win32 window functions ---------------------------------------------------------------
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
ATOM RegisterClassExW(const WNDCLASSEXW* wc);
BOOL UnregisterClassW(const WCHAR* name, HINSTANCE inst);
BOOL GetClassInfoExW(HINSTANCE inst, const WCHAR* name, WNDCLASSEXW* wc);
HWND CreateWindowExW(DWORD exStyle, const WCHAR* className, const WCHAR* title, DWORD style, int x, int y, int cx,
                     int cy, HWND parent, HMENU menu, HINSTANCE inst, void* param);
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y, int cx,
                     int cy, HWND parent, HMENU menu, HINSTANCE inst, void* param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
BOOL ShowWindow(HWND hwnd, int cmd);
BOOL UpdateWindow(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL InvalidateRect(HWND hwnd, const RECT* rc, BOOL erase);
BOOL RedrawWindow(HWND hwnd, const RECT* rc, HRGN rgn, UINT flags);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint);
BOOL BringWindowToTop(HWND hwnd);
BOOL SetForegroundWindow(HWND hwnd);
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL CloseWindow(HWND hwnd);  // minimises
BOOL GetWindowRect(HWND hwnd, RECT* rc);
BOOL GetClientRect(HWND hwnd, RECT* rc);
BOOL ScreenToClient(HWND hwnd, POINT* pt);
BOOL ClientToScreen(HWND hwnd, POINT* pt);
// In Win32 a handle of 0 stands for the screen, and a RECT can be converted as two points with a
// count of 2.
int MapWindowPoints(HWND from, HWND to, POINT* pts, UINT count);
HWND GetParent(HWND hwnd);
HWND SetParent(HWND hwnd, HWND parent);
HWND GetWindow(HWND hwnd, UINT cmd);
HWND GetDlgItem(HWND dlg, int id);
BOOL CheckDlgButton(HWND dlg, int id, UINT check);
UINT IsDlgButtonChecked(HWND dlg, int id);
int GetDlgCtrlID(HWND hwnd);
HWND GetDesktopWindow();
HWND GetFocus();
HWND SetFocus(HWND hwnd);
HWND GetCapture();
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme);
BOOL GetCursorPos(POINT* pt);
BOOL SetCursorPos(int x, int y);
HWND WindowFromPoint(POINT pt);
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
int GetClassNameW(HWND hwnd, WCHAR* buf, int max);
int GetClassNameA(HWND hwnd, char* buf, int max);
BOOL SetWindowTextW(HWND hwnd, const WCHAR* text);
int GetWindowTextW(HWND hwnd, WCHAR* buf, int max);
int GetWindowTextA(HWND hwnd, char* buf, int max);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT ms, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
// By the Win32 contract the top bit means that the key is down, which makes the SHORT negative, so
// test for < 0. The lowest bit is the toggle state of keys such as Caps Lock; a plain nonzero test
// would mix the two.
SHORT GetKeyState(int vk);
SHORT GetAsyncKeyState(int vk);
int GetSystemMetrics(int index);
BOOL SystemParametersInfoW(UINT action, UINT param, void* out, UINT winIni);
HMONITOR MonitorFromRect(const RECT* rc, DWORD flags);
// Win32 callers set `mi->cbSize` before the call, since it tells which form of the structure is
// passed.
BOOL GetMonitorInfoW(HMONITOR mon, MONITORINFO* mi);
// The window rectangle that holds a client rectangle for the styles (the borders this layer
// draws: WS_BORDER 1, WS_EX_CLIENTEDGE 2, WS_EX_STATICEDGE 1 and WS_EX_DLGMODALFRAME 3 pixels;
// captioned top-levels carry the desktop's frame outside their window rectangle).
BOOL AdjustWindowRectEx(RECT* rc, DWORD style, BOOL menu, DWORD exStyle);
// Hides the window's text caret (the edit keeps taking input).
BOOL HideCaret(HWND hwnd);
BOOL ShowCaret(HWND hwnd);
// The window's own scroll bars; a bar shows while its range exceeds its page.
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* si, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* si);
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
// `flags` selects which of `key` and `alpha` applies. Alpha runs from 0, invisible, to 255,
// opaque.
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags);
BOOL UpdateLayeredWindow(HWND hwnd, HDC dst, POINT* pos, SIZE* size, HDC src, POINT* srcPos, COLORREF key,
                         BLENDFUNCTION* blend, DWORD flags);
HCURSOR LoadCursorW(HINSTANCE inst, std::uintptr_t id);
HCURSOR SetCursor(HCURSOR cursor);
BOOL MessageBeep(UINT type);
// The system's own message box (Windows-1251 or UTF-16 texts); returns IDOK, IDYES or IDNO.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
int MessageBoxW(HWND owner, const WCHAR* text, const WCHAR* caption, UINT type);
DWORD GetMessageTime();
// By the Win32 contract the result is 0 for WM_QUIT and -1 on an error, so a loop should run while
// it is greater than 0, not while it is nonzero.
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT min, UINT max);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
void PostQuitMessage(int code);

// Inverted rectangles count as empty too, as does one with no width: {5, 5, 5, 20} is empty
// although it is 15 high.
inline bool IsRectEmpty(const RECT* r) { return r->right <= r->left || r->bottom <= r->top; }
// Stores the edges as given and does not swap them when they are reversed. The right edge is `rr`
// because `r` is the rectangle.
inline void SetRect(RECT* r, int l, int t, int rr, int b) { *r = RECT{l, t, rr, b}; }
inline void OffsetRect(RECT* r, int dx, int dy) { r->left += dx; r->right += dx; r->top += dy; r->bottom += dy; }
// Moves both opposite edges, so the size changes by twice the amount: {10, 10, 20, 20} grown by
// (2, 3) becomes {8, 7, 22, 23}. Negative values shrink and may invert a small rectangle: {0, 0,
// 4, 4} by -3 gives {3, 3, 1, 1}, which IsRectEmpty reports as empty.
inline void InflateRect(RECT* r, int dx, int dy) { r->left -= dx; r->right += dx; r->top -= dy; r->bottom += dy; }
// The right and bottom edges are outside: {0, 0, 10, 10} holds (9, 9) but not (10, 9). Rectangles
// that share an edge therefore do not both claim a point on it, and an empty rectangle holds no
// point.
inline bool PtInRect(const RECT* r, POINT p) { return p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom; }
// Compares the four edges, not the areas, so two empty rectangles at different places are unequal.
inline bool EqualRect(const RECT* a, const RECT* b) {
  return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
