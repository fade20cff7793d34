// Window-manager vocabulary of the own windowing layer: window handles, messages,
// styles, virtual keys and the small records that travel with messages.
// Values are the Windows ones, so code and logs that print them read the same.
// HWND is a 32-bit number unique on the machine (see hwnd_id.h); it is not a pointer.
#pragma once

#include "platform/base/wintypes.h"

using HWND = std::uint32_t;
using HINSTANCE = void*;
using HMENU = std::uintptr_t;
using ATOM = WORD;
using ULONG_PTR = std::uintptr_t;

// The first four fields are the arguments of a WNDPROC in the same order, so a queued message can
// be handed on unchanged. ui::Post and ui::DeliverInput take messages in this form.
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

// The shift is done in int, so the high byte is not lost before the cast narrows the result. For
// example, lo 0x34 and hi 0x12 give 0x1234.
constexpr WORD MAKEWORD16(BYTE lo, BYTE hi) { return static_cast<WORD>(lo | (hi << 8)); }
// Goes through a signed 32-bit value, so a high word of 0x8000 or more makes the LPARAM negative
// instead of a large positive number. MAKELPARAM(0xFFFB, 0xFFFF) is -5. LOWORD and HIWORD still
// give both halves back, but a comparison with an unsigned 32-bit constant can fail when LPARAM is
// wider.
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) { return static_cast<LPARAM>(static_cast<std::int32_t>(MAKELONG(lo, hi))); }
// There is no signed 32-bit step here as in MAKELPARAM, so in a wider WPARAM the bits above 31
// depend on the type MAKELONG yields. Take the value apart with LOWORD and HIWORD rather than
// comparing it whole. An EN_CHANGE from control 5 packs to 0x03000005.
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) { return static_cast<WPARAM>(MAKELONG(lo, hi)); }
constexpr LRESULT MAKELRESULT(WORD lo, WORD hi) { return static_cast<LRESULT>(static_cast<std::int32_t>(MAKELONG(lo, hi))); }
// The cast to SHORT restores the sign: a low word of 0xFFFB reads as -5, where LOWORD alone gives
// 65531. Negative coordinates are normal, for instance while the mouse is captured and left of the
// client area, or on a monitor left of the primary one.
constexpr int GET_X_LPARAM(LPARAM lp) { return static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lp))); }
// Bits 16 to 31, signed like the x half. An lParam of 0xFFF60014 is x = 20, y = -10.
constexpr int GET_Y_LPARAM(LPARAM lp) { return static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(lp))); }

// ---- Messages ------------------------------------------------------------------------
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETREDRAW = 0x000B;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_CTLCOLOR = 0x0019;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_ICONERASEBKGND = 0x0027;  // wParam: the DC; a minimised window's background
inline constexpr UINT WM_MOUSEACTIVATE = 0x0021;
inline constexpr UINT WM_DRAWITEM = 0x002B;
inline constexpr UINT WM_MEASUREITEM = 0x002C;
inline constexpr UINT WM_DELETEITEM = 0x002D;
inline constexpr UINT WM_VKEYTOITEM = 0x002E;
inline constexpr UINT WM_CHARTOITEM = 0x002F;
inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_GETFONT = 0x0031;
inline constexpr UINT WM_QUERYDRAGICON = 0x0037;
// On Windows lParam points to a WINDOWPOS that the handler may still alter before the change is
// made; WM_WINDOWPOSCHANGED reports the result, when altering it has no effect.
inline constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
inline constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr UINT WM_COPYDATA = 0x004A;  // wParam: sender's window, lParam: COPYDATASTRUCT*
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_GETICON = 0x007F;  // wParam: ICON_SMALL or ICON_BIG
inline constexpr UINT WM_SETICON = 0x0080;  // wParam: ICON_SMALL or ICON_BIG, lParam: HICON; the old one
inline constexpr UINT WM_NCCREATE = 0x0081;
// On Windows this is the last message a window gets, after WM_DESTROY and after its children are
// gone, so an object tied to the window can be released here but not earlier.
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_NCCALCSIZE = 0x0083;
inline constexpr UINT WM_NCHITTEST = 0x0084;
inline constexpr UINT WM_NCPAINT = 0x0085;
inline constexpr UINT WM_GETDLGCODE = 0x0087;
// Each of these seven non-client mouse messages is its client counterpart minus 0x160:
// WM_MOUSEMOVE 0x0200 becomes 0x00A0, WM_RBUTTONDBLCLK 0x0206 becomes 0x00A6. On Windows their
// lParam holds screen coordinates, not client ones, and wParam holds the hit-test code.
inline constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
inline constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr UINT WM_NCLBUTTONUP = 0x00A2;
inline constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
inline constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
inline constexpr UINT WM_NCRBUTTONUP = 0x00A5;
inline constexpr UINT WM_NCRBUTTONDBLCLK = 0x00A6;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
// The three system key messages are the plain ones plus 4, so WM_CHAR 0x0102 pairs with WM_SYSCHAR
// 0x0106. Code that handles only WM_KEYDOWN misses keys pressed together with Alt.
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCHAR = 0x0106;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
// Base of a run of seven consecutive values, indexed by the CTLCOLOR_ kinds below. Both lists must
// keep the same order.
inline constexpr UINT WM_CTLCOLORMSGBOX = 0x0132;
inline constexpr UINT WM_CTLCOLOREDIT = 0x0133;
inline constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
inline constexpr UINT WM_CTLCOLORBTN = 0x0135;
inline constexpr UINT WM_CTLCOLORDLG = 0x0136;
inline constexpr UINT WM_CTLCOLORSCROLLBAR = 0x0137;
inline constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;
inline constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
inline constexpr UINT WM_EXITSIZEMOVE = 0x0232;
inline constexpr UINT WM_MOUSEHWHEEL = 0x020E;
inline constexpr UINT WM_MOUSELEAVE = 0x02A3;
inline constexpr UINT WM_USER = 0x0400;
// WM_REFLECT_BASE lies inside the range that starts here: a reflected WM_COMMAND is 0xBC00 +
// 0x0111 = 0xBD11. Program messages therefore have to stay below WM_APP + 0x3C00, or a control
// could take one for a reflected message.
inline constexpr UINT WM_APP = 0x8000;

// Messages a control receives back from its parent (MFC's reflection).
inline constexpr UINT WM_REFLECT_BASE = 0xBC00;

// ---- Window styles -------------------------------------------------------------------
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
// WS_OVERLAPPED is zero and cannot be found with a bit test; a window is overlapped when neither
// this bit nor WS_CHILD is set.
inline constexpr DWORD WS_POPUP = 0x80000000;
// WndState::IsChild tests this bit, and the bit also decides how rcWindow is read: in the parent's
// client coordinates with it, in screen coordinates without it.
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
// Two bits, WS_BORDER | WS_DLGFRAME. A window with only a border gives a non-zero result for style
// & WS_CAPTION, so a test for a title bar must compare the masked value with WS_CAPTION.
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
// Same bit as WS_GROUP, just as WS_MAXIMIZEBOX is the same bit as WS_TABSTOP. The bits mean boxes
// on a framed top-level window and keyboard grouping on a control, so look at WS_CHILD before
// reading them.
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
// The sum of WS_CAPTION, WS_SYSMENU, WS_THICKFRAME, WS_MINIMIZEBOX and WS_MAXIMIZEBOX: 0xC00000 +
// 0x80000 + 0x40000 + 0x20000 + 0x10000.
inline constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
inline constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
inline constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
inline constexpr DWORD WS_EX_STATICEDGE = 0x00020000;
inline constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
inline constexpr DWORD WS_EX_LAYERED = 0x00080000;
inline constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;
// Dialog styles.
inline constexpr DWORD DS_SETFONT = 0x40;
// The low 16 bits of a style belong to the window's class, and the same bit is reused by each:
// 0x80 is DS_MODALFRAME on a dialog, BS_BITMAP on a button and ES_AUTOHSCROLL on an edit. Know the
// class before testing one.
inline constexpr DWORD DS_MODALFRAME = 0x80;
inline constexpr DWORD DS_CENTER = 0x0800;
inline constexpr DWORD DS_CONTROL = 0x0400;
// Button styles.
inline constexpr DWORD BS_PUSHBUTTON = 0x0;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
inline constexpr DWORD BS_CHECKBOX = 0x2;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x3;
inline constexpr DWORD BS_RADIOBUTTON = 0x4;
inline constexpr DWORD BS_3STATE = 0x5;
inline constexpr DWORD BS_AUTO3STATE = 0x6;
inline constexpr DWORD BS_GROUPBOX = 0x7;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
inline constexpr DWORD BS_OWNERDRAW = 0xB;
// The button type is a number in these four bits, not a set of flags. BS_AUTOCHECKBOX (3) contains
// the bits of BS_CHECKBOX (2) and BS_DEFPUSHBUTTON (1), so mask first and then compare for
// equality.
inline constexpr DWORD BS_TYPEMASK = 0xF;
inline constexpr DWORD BS_LEFTTEXT = 0x20;
inline constexpr DWORD BS_BITMAP = 0x80;
// Both alignment bits together: on Windows 0x100 alone means left and 0x200 alone means right.
// Only a masked value equal to 0x300 is centred. BS_VCENTER is built the same way from 0x400 and
// 0x800.
inline constexpr DWORD BS_CENTER = 0x300;
inline constexpr DWORD BS_VCENTER = 0xC00;
inline constexpr DWORD BS_PUSHLIKE = 0x1000;
inline constexpr DWORD BS_MULTILINE = 0x2000;
inline constexpr DWORD BS_NOTIFY = 0x4000;
inline constexpr DWORD BS_FLAT = 0x8000;
// Static styles.
inline constexpr DWORD SS_LEFT = 0x0;
inline constexpr DWORD SS_CENTER = 0x1;
inline constexpr DWORD SS_RIGHT = 0x2;
inline constexpr DWORD SS_ICON = 0x3;
inline constexpr DWORD SS_BLACKRECT = 0x4;
inline constexpr DWORD SS_BLACKFRAME = 0x7;
inline constexpr DWORD SS_OWNERDRAW = 0xD;
inline constexpr DWORD SS_BITMAP = 0xE;  // the template text "#<id>" names the image resource
inline constexpr DWORD SS_ETCHEDHORZ = 0x10;
inline constexpr DWORD SS_ETCHEDVERT = 0x11;
inline constexpr DWORD SS_ETCHEDFRAME = 0x12;
// Static types take five bits, one more than button types. SS_NOTIFY | SS_BITMAP is 0x10E and
// masks to 0xE. With BS_TYPEMASK instead, SS_ETCHEDVERT (0x11) would shrink to 0x1 and be taken
// for SS_CENTER.
inline constexpr DWORD SS_TYPEMASK = 0x1F;
inline constexpr DWORD SS_NOTIFY = 0x100;
inline constexpr DWORD SS_CENTERIMAGE = 0x200;
// Edit styles.
inline constexpr DWORD ES_LEFT = 0x0;
inline constexpr DWORD ES_CENTER = 0x1;
inline constexpr DWORD ES_RIGHT = 0x2;
inline constexpr DWORD ES_MULTILINE = 0x4;
inline constexpr DWORD ES_PASSWORD = 0x20;
inline constexpr DWORD ES_AUTOVSCROLL = 0x40;
inline constexpr DWORD ES_AUTOHSCROLL = 0x80;
inline constexpr DWORD ES_READONLY = 0x800;
inline constexpr DWORD ES_WANTRETURN = 0x1000;
inline constexpr DWORD ES_NUMBER = 0x2000;

// ---- Window management ---------------------------------------------------------------
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
// Equal to SW_SHOWNORMAL, so a switch may list only one of the two; both as case labels do not
// compile.
inline constexpr int SW_NORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;
// The status of WM_SHOWWINDOW (lParam) sent to owned pop-ups when their owner is minimised
// or restored.
inline constexpr LPARAM SW_PARENTCLOSING = 1, SW_PARENTOPENING = 3;
// The SWP_NO... bits switch parts of the request off, so on Windows flags of 0 move, resize,
// reorder and activate all at once. A plain move is SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE,
// which is 0x15.
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline constexpr UINT SWP_NOCOPYBITS = 0x0100;
inline constexpr UINT SWP_NOOWNERZORDER = 0x0200;
// Special insert-after values of SetWindowPos.
constexpr HWND HWND_TOP = 0;
// These special values share the number space of real handles. A window numbered 1, 0xFFFFFFFE or
// 0xFFFFFFFF would be read as a placement when passed as insert-after, and 0, which is HWND_TOP
// here, stands for no window elsewhere.
constexpr HWND HWND_BOTTOM = 1;
// HWND is unsigned and 32 bits wide, so the Windows (HWND)-1 is spelled out in full. Widened to a
// 64-bit signed integer it becomes 4294967295, not -1.
constexpr HWND HWND_TOPMOST = 0xFFFFFFFFu;    // (HWND)-1
constexpr HWND HWND_NOTOPMOST = 0xFFFFFFFEu;  // (HWND)-2

// cx and cy are a size, not the right and bottom edges: x = 10 with cx = 100 ends at 110. On
// Windows x and y mean nothing when flags has SWP_NOMOVE, and cx and cy mean nothing with
// SWP_NOSIZE, so check flags before using them.
struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  UINT flags;
};
// Size comes before position and each pair is reversed: cy, cx, y, x. A brace initialiser written
// in the usual x, y, width, height order compiles and silently swaps them, since all four are int.
struct CREATESTRUCTW {
  void* lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  DWORD style;
  const WCHAR* lpszName;
  // An 8-bit string, unlike lpszName beside it; it matches the std::string class name that
  // ui::CreateCore takes.
  const char* lpszClass;
  DWORD dwExStyle;
};
using LPCREATESTRUCT = CREATESTRUCTW*;
// In the Windows protocol rgrc[0] is input and output: the proposed window rectangle comes in and
// the handler leaves the client rectangle there. This record is sent only when wParam is non-zero;
// otherwise lParam points to a single RECT, and touching rgrc[1], rgrc[2] or lppos would read past
// it.
struct NCCALCSIZE_PARAMS {
  RECT rgrc[3];
  WINDOWPOS* lppos;
};
inline constexpr LRESULT WVR_VALIDRECTS = 0x400;
inline constexpr LRESULT WVR_HREDRAW = 0x100;
inline constexpr LRESULT WVR_VREDRAW = 0x200;
// Most of these bits have an opposite, such as RDW_INVALIDATE and RDW_VALIDATE or RDW_ERASE and
// RDW_NOERASE. Giving neither is a third choice that leaves the state as it is.
inline constexpr UINT RDW_INVALIDATE = 0x0001;
inline constexpr UINT RDW_INTERNALPAINT = 0x0002;
inline constexpr UINT RDW_ERASE = 0x0004;
inline constexpr UINT RDW_VALIDATE = 0x0008;
inline constexpr UINT RDW_NOINTERNALPAINT = 0x0010;
inline constexpr UINT RDW_NOERASE = 0x0020;
inline constexpr UINT RDW_NOCHILDREN = 0x0040;
inline constexpr UINT RDW_ALLCHILDREN = 0x0080;
inline constexpr UINT RDW_UPDATENOW = 0x0100;
inline constexpr UINT RDW_ERASENOW = 0x0200;
inline constexpr UINT RDW_FRAME = 0x0400;
inline constexpr UINT RDW_NOFRAME = 0x0800;
// The indexes are negative because on Windows zero and up are byte offsets into the extra window
// memory a class asks for with cbWndExtra.
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_WNDPROC = -4;
inline constexpr int GWLP_ID = -12;
inline constexpr int GWLP_USERDATA = -21;
inline constexpr UINT GW_OWNER = 4, GW_CHILD = 5, GW_HWNDNEXT = 2;

// Hit-test codes and dialog codes.
inline constexpr LRESULT HTNOWHERE = 0, HTCLIENT = 1, HTCAPTION = 2, HTTRANSPARENT = -1, HTERROR = -2;
inline constexpr LRESULT DLGC_WANTARROWS = 0x1;
inline constexpr LRESULT DLGC_WANTTAB = 0x2;
inline constexpr LRESULT DLGC_WANTALLKEYS = 0x4;
inline constexpr LRESULT DLGC_WANTCHARS = 0x80;
// Dialog codes are flags and combine: a default push button answers DLGC_BUTTON |
// DLGC_DEFPUSHBUTTON, 0x2010.
inline constexpr LRESULT DLGC_BUTTON = 0x2000;
inline constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x10;
inline constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x20;
inline constexpr LRESULT DLGC_HASSETSEL = 0x8;
inline constexpr LRESULT DLGC_STATIC = 0x100;

// System commands.
inline constexpr WPARAM SC_CLOSE = 0xF060, SC_MINIMIZE = 0xF020, SC_RESTORE = 0xF120, SC_MOVE = 0xF010;

// ---- Dialog results and standard ids ---------------------------------------------------
inline constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
// The icon is a number in bits 4 to 7, not a flag. 0x30 contains the bits of both MB_ICONERROR and
// MB_ICONQUESTION, so mask with 0xF0 and compare. The buttons sit in the low four bits: MB_YESNO |
// MB_ICONWARNING is 0x34.
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONINFORMATION = 0x40;

// ---- Notifications ----------------------------------------------------------------------
inline constexpr WORD BN_CLICKED = 0;
inline constexpr WORD BN_DOUBLECLICKED = 5;
inline constexpr WORD BN_SETFOCUS = 6;
inline constexpr WORD BN_KILLFOCUS = 7;
inline constexpr WORD EN_SETFOCUS = 0x100;
inline constexpr WORD EN_KILLFOCUS = 0x200;
inline constexpr WORD EN_CHANGE = 0x300;
inline constexpr WORD EN_UPDATE = 0x400;
inline constexpr WORD EN_MAXTEXT = 0x501;
// Zero like BN_CLICKED, so the code in a WM_COMMAND does not tell a label from a button; the
// control's id or handle does.
inline constexpr WORD STN_CLICKED = 0;
inline constexpr WORD STN_DBLCLK = 1;
// On Windows a notification with more data has this record as its first member, and the receiver
// casts lParam to the larger type once code has told it which one it is. Such records must
// therefore keep NMHDR first.
struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};

// Button messages and states.
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr UINT BM_GETSTATE = 0x00F2;
inline constexpr UINT BM_SETSTATE = 0x00F3;
inline constexpr UINT BM_SETSTYLE = 0x00F4;
inline constexpr UINT BM_CLICK = 0x00F5;
inline constexpr int BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2;
// These are flags above the check state, which is a number from 0 to 2 in the low two bits. A
// BM_GETSTATE answer of 0x5 is checked and pushed; mask with 0x3 before comparing with
// BST_CHECKED.
inline constexpr UINT BST_PUSHED = 0x4, BST_FOCUS = 0x8, BST_HOT = 0x200;
inline constexpr UINT EM_SETSEL = 0x00B1, EM_LIMITTEXT = 0x00C5, EM_SETREADONLY = 0x00CF;
inline constexpr UINT EM_GETSEL = 0x00B0;

// Owner draw.
inline constexpr UINT ODT_MENU = 1, ODT_LISTBOX = 2, ODT_COMBOBOX = 3, ODT_BUTTON = 4, ODT_STATIC = 5;
inline constexpr UINT ODT_HEADER = 100, ODT_TAB = 101, ODT_LISTVIEW = 102;
inline constexpr UINT ODA_DRAWENTIRE = 1, ODA_SELECT = 2, ODA_FOCUS = 4;
inline constexpr UINT ODS_SELECTED = 0x1;
inline constexpr UINT ODS_GRAYED = 0x2;
inline constexpr UINT ODS_DISABLED = 0x4;
inline constexpr UINT ODS_CHECKED = 0x8;
inline constexpr UINT ODS_FOCUS = 0x10;
inline constexpr UINT ODS_DEFAULT = 0x20;
inline constexpr UINT ODS_HOTLIGHT = 0x40;
inline constexpr UINT ODS_NOFOCUSRECT = 0x200;
class CDC;
using HDC = CDC*;
// itemID is unsigned, so the -1 that Windows uses for no item, as in an empty list with the focus,
// arrives as 0xFFFFFFFF. Test for it before using itemID as an index.
struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  std::uintptr_t itemData;
};
// The receiver answers by writing itemWidth and itemHeight into the sender's record. No window is
// named here, so a handler that needs the control asks ui::MeasureSender while the message is
// being sent.
struct MEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  UINT itemHeight;
  std::uintptr_t itemData;
};

// Kinds of WM_CTLCOLOR (MFC's CTLCOLOR_* numbering, message = WM_CTLCOLORMSGBOX + kind).
inline constexpr UINT CTLCOLOR_MSGBOX = 0;
inline constexpr UINT CTLCOLOR_EDIT = 1;
inline constexpr UINT CTLCOLOR_LISTBOX = 2;
inline constexpr UINT CTLCOLOR_BTN = 3;
inline constexpr UINT CTLCOLOR_DLG = 4;
inline constexpr UINT CTLCOLOR_SCROLLBAR = 5;
// Added to WM_CTLCOLORMSGBOX this gives 0x0132 + 6 = 0x0138, WM_CTLCOLORSTATIC.
inline constexpr UINT CTLCOLOR_STATIC = 6;

// ---- Keyboard and mouse -------------------------------------------------------------------
inline constexpr UINT VK_LBUTTON = 0x01;
inline constexpr UINT VK_RBUTTON = 0x02;
inline constexpr UINT VK_BACK = 0x08;
inline constexpr UINT VK_TAB = 0x09;
inline constexpr UINT VK_CLEAR = 0x0C;
inline constexpr UINT VK_RETURN = 0x0D;
inline constexpr UINT VK_SHIFT = 0x10;
inline constexpr UINT VK_CONTROL = 0x11;
inline constexpr UINT VK_MENU = 0x12;
inline constexpr UINT VK_PAUSE = 0x13;
inline constexpr UINT VK_CAPITAL = 0x14;
inline constexpr UINT VK_ESCAPE = 0x1B;
inline constexpr UINT VK_SPACE = 0x20;
inline constexpr UINT VK_PRIOR = 0x21;
inline constexpr UINT VK_NEXT = 0x22;
inline constexpr UINT VK_END = 0x23;
inline constexpr UINT VK_HOME = 0x24;
inline constexpr UINT VK_LEFT = 0x25;
inline constexpr UINT VK_UP = 0x26;
inline constexpr UINT VK_RIGHT = 0x27;
inline constexpr UINT VK_DOWN = 0x28;
inline constexpr UINT VK_INSERT = 0x2D;
// Key codes and character codes overlap: 0x2E is Delete in WM_KEYDOWN but a full stop in WM_CHAR,
// whose key is VK_OEM_PERIOD. Never compare the wParam of one message with the constants of the
// other.
inline constexpr UINT VK_DELETE = 0x2E;
// Function keys are consecutive, Fn being VK_F1 + n - 1, so F10 is 0x79. The range also covers
// lower-case letters: 'p' is 0x70, so letter keys in WM_KEYDOWN must be compared with upper-case
// codes.
inline constexpr UINT VK_F1 = 0x70;
inline constexpr UINT VK_F2 = 0x71;
inline constexpr UINT VK_F3 = 0x72;
inline constexpr UINT VK_F4 = 0x73;
inline constexpr UINT VK_F5 = 0x74;
inline constexpr UINT VK_F10 = 0x79;
inline constexpr UINT VK_F12 = 0x7B;
// Digits follow in order, so numeric pad 5 is 0x65. These codes differ from the main row, whose
// keys carry the character codes '0' to '9'.
inline constexpr UINT VK_NUMPAD0 = 0x60;
inline constexpr UINT VK_MULTIPLY = 0x6A;
inline constexpr UINT VK_ADD = 0x6B;
inline constexpr UINT VK_SUBTRACT = 0x6D;
inline constexpr UINT VK_DECIMAL = 0x6E;
inline constexpr UINT VK_DIVIDE = 0x6F;
inline constexpr UINT VK_OEM_1 = 0xBA;
inline constexpr UINT VK_OEM_PLUS = 0xBB;
inline constexpr UINT VK_OEM_COMMA = 0xBC;
inline constexpr UINT VK_OEM_MINUS = 0xBD;
inline constexpr UINT VK_OEM_PERIOD = 0xBE;
inline constexpr UINT VK_OEM_2 = 0xBF;
inline constexpr UINT VK_OEM_3 = 0xC0;
inline constexpr UINT VK_OEM_4 = 0xDB;
inline constexpr UINT VK_OEM_5 = 0xDC;
inline constexpr UINT VK_OEM_6 = 0xDD;
inline constexpr UINT VK_OEM_7 = 0xDE;
// Bit 29 of a key message's lParam: the Alt key was down.
constexpr LPARAM KF_ALTDOWN_LPARAM = 1 << 29;
// Not interchangeable with the VK_ codes: VK_SHIFT is 0x10, which here is MK_MBUTTON, so testing a
// mouse message's wParam with it would ask about the middle button.
inline constexpr WPARAM MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8, MK_MBUTTON = 0x10;

// Mouse leave tracking.
inline constexpr DWORD TME_LEAVE = 0x2, TME_CANCEL = 0x80000000;
// On Windows a leave request is used up by the WM_MOUSELEAVE it produces, so a window that wants
// the next one asks again after the mouse has come back.
struct TRACKMOUSEEVENT {
  DWORD cbSize;
  DWORD dwFlags;
  HWND hwndTrack;
  DWORD dwHoverTime;
};

// Mouse wheel.
inline constexpr int WHEEL_DELTA = 120;
// The high word is signed: 0xFF880000 gives -120, one notch towards the user. The low word carries
// the MK_ flags. Fine-grained wheels may report less than WHEEL_DELTA, so dividing each delta by
// 120 alone would lose small movements.
constexpr short GET_WHEEL_DELTA_WPARAM(WPARAM wp) { return static_cast<short>(HIWORD(static_cast<std::uintptr_t>(wp))); }

// ---- Scroll bars -------------------------------------------------------------------------
inline constexpr int SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3;
// Horizontal and vertical names share values, so one switch can serve both bars but may list only
// one name of each pair.
inline constexpr int SB_LINEUP = 0, SB_LINELEFT = 0, SB_LINEDOWN = 1, SB_LINERIGHT = 1, SB_PAGEUP = 2,
                     SB_PAGELEFT = 2, SB_PAGEDOWN = 3, SB_PAGERIGHT = 3, SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5,
                     SB_TOP = 6, SB_LEFT = 6, SB_BOTTOM = 7, SB_RIGHT = 7, SB_ENDSCROLL = 8;
// SIF_ALL is 0x1 + 0x2 + 0x4 + 0x10 and leaves out SIF_DISABLENOSCROLL, which has to be added
// separately.
inline constexpr UINT SIF_RANGE = 0x1, SIF_PAGE = 0x2, SIF_POS = 0x4, SIF_DISABLENOSCROLL = 0x8, SIF_TRACKPOS = 0x10,
                      SIF_ALL = 0x17;
// By the Windows convention nMax is inclusive and the last reachable position is nMax - nPage + 1:
// 100 lines (0 to 99) with a page of 10 stop at 90. nPage is unsigned, so cast it before
// subtracting. ui::ScrollState keeps one record each for SB_HORZ and SB_VERT; SB_CTL and SB_BOTH
// are past the end of its arrays.
struct SCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  UINT nPage;
  int nPos;
  int nTrackPos;
};

// ---- System metrics and parameters ------------------------------------------------------
inline constexpr int SM_CXVSCROLL = 2, SM_CYHSCROLL = 3;
inline constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXSMICON = 49, SM_CYSMICON = 50;
inline constexpr int SM_CXICON = 11, SM_CYICON = 12;
inline constexpr int SM_CXMENUCHECK = 71, SM_CYMENUCHECK = 72;  // the check mark of a menu item  // the size of a window's big icon (32)
// Window icons (WM_SETICON, WM_GETICON).
inline constexpr WPARAM ICON_SMALL = 0, ICON_BIG = 1;
// The system's icons by id (LoadIconW with any instance): drawn by this layer.
inline constexpr std::uintptr_t IDI_APPLICATION_ID = 32512, IDI_ERROR_ID = 32513, IDI_QUESTION_ID = 32514,
                                IDI_WARNING_ID = 32515, IDI_INFORMATION_ID = 32516;
// A number dressed as a pointer, to be tested with IS_INTRESOURCE and never read through. It is
// const and not constexpr because reinterpret_cast is not allowed in a constant expression.
inline const WCHAR* const IDI_APPLICATION = reinterpret_cast<const WCHAR*>(IDI_APPLICATION_ID);
inline const WCHAR* const IDI_ERROR = reinterpret_cast<const WCHAR*>(IDI_ERROR_ID);
inline const WCHAR* const IDI_QUESTION = reinterpret_cast<const WCHAR*>(IDI_QUESTION_ID);
inline const WCHAR* const IDI_WARNING = reinterpret_cast<const WCHAR*>(IDI_WARNING_ID);
inline const WCHAR* const IDI_INFORMATION = reinterpret_cast<const WCHAR*>(IDI_INFORMATION_ID);
inline constexpr UINT SPI_GETWORKAREA = 0x0030;
inline constexpr int COLOR_SCROLLBAR = 0;
inline constexpr int COLOR_BACKGROUND = 1;
inline constexpr int COLOR_ACTIVECAPTION = 2;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_ACTIVEBORDER = 10;
inline constexpr int COLOR_BTNFACE = 15;
// The 3D names repeat the button colours, so COLOR_3DFACE and COLOR_BTNFACE cannot both be case
// labels in one switch.
inline constexpr int COLOR_3DFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_3DSHADOW = 16;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_3DHIGHLIGHT = 20;
inline constexpr int COLOR_3DDKSHADOW = 21;
inline constexpr int COLOR_3DLIGHT = 22;
// DrawEdge: the borders (outer and inner, raised or sunken), their edges and the sides drawn.
inline constexpr UINT BDR_RAISEDOUTER = 0x1, BDR_SUNKENOUTER = 0x2, BDR_RAISEDINNER = 0x4, BDR_SUNKENINNER = 0x8;
// Each edge joins one outer and one inner border: raised is 0x5, sunken 0xA, etched 0x6 and bump
// 0x9.
inline constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER, EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER,
                      EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER, EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
// BF_RECT is the four sides together. On Windows BF_ADJUST also shrinks the caller's rectangle to
// the area inside the edge, so drawing can go on there.
inline constexpr UINT BF_LEFT = 0x1, BF_TOP = 0x2, BF_RIGHT = 0x4, BF_BOTTOM = 0x8, BF_RECT = 0xF, BF_ADJUST = 0x2000;
inline constexpr DWORD MONITOR_DEFAULTTONULL = 0, MONITOR_DEFAULTTOPRIMARY = 1, MONITOR_DEFAULTTONEAREST = 2;
using HMONITOR = std::uintptr_t;
// On Windows rcWork is rcMonitor without the task bar. Both are in screen coordinates, which can
// be negative on a monitor left of or above the primary one, so do not clamp positions to zero.
struct MONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
};

// The data of WM_COPYDATA; valid in the receiver only while it handles the message.
struct COPYDATASTRUCT {
  UINT_PTR dwData;
  // A count of bytes, not characters: five 16-bit characters with their terminator are 12. The
  // receiver needs to check it before casting lpData to a record.
  DWORD cbData;
  void* lpData;
};

// Cursors.
using HCURSOR = std::uintptr_t;
// Cursor ids reuse the numbers of icon ids: 32512 is also IDI_APPLICATION_ID and 32514 is also
// IDI_QUESTION_ID. Only the call they go to tells them apart.
inline constexpr std::uintptr_t IDC_ARROW = 32512, IDC_WAIT = 32514, IDC_HAND = 32649;

// Errors of the window manager that callers compare against.
// (ERROR_INVALID_WINDOW_HANDLE, 1400, is in platform/base/lasterror.h.)
inline constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410, ERROR_CANNOT_FIND_WND_CLASS = 1407;

// Window classes.
struct WNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  void* hIcon;
  HCURSOR hCursor;
  void* hbrBackground;
  const WCHAR* lpszMenuName;
  // A 16-bit string, while WndState::className and CREATESTRUCTW::lpszClass are 8-bit, so the name
  // has to be converted before it is compared with either.
  const WCHAR* lpszClassName;
  void* hIconSm;
};
