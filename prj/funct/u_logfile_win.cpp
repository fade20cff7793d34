// Winsock, last-error and window-message loggers of the log (see u_logfile_win.h).
// The message, command and flag values are the Windows ones, kept here as facts so
// that traced values read as they would on Windows.
#include "log.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>

#include "platform/base/lasterror.h"
#include "platform/base/msprintf.h"
#include "platform/net/winsock.h"
#include "log_text.h"

namespace {

// ---- Winsock errors -------------------------------------------------------------------

struct WsaName {
  std::int32_t code;
  int err;  // the errno the socket layer translates into this code (0: none)
  // The name may carry a second line of explanation after CR LF, and it goes into the log with the
  // name.
  const char* name;
};

// The table is searched by code alone, so its order does not matter for lookups. It also maps a
// code back to an errno for WsaSysText; entries with 0 have no errno to take a text from.
constexpr WsaName WSA_NAMES[] = {
    {10004, EINTR, "WSAEINTR"},
    {10013, EACCES, "WSAEACCES"},
    {10014, EFAULT, "WSAEFAULT"},
    {10022, EINVAL, "WSAEINVAL"},
    {10024, EMFILE, "WSAEMFILE"},
    {10035, EWOULDBLOCK, "WSAEWOULDBLOCK"},
    {10036, EINPROGRESS, "WSAEINPROGRESS"},
    {10037, EALREADY, "WSAEALREADY"},
    {10038, ENOTSOCK, "WSAENOTSOCK"},
    {10040, EMSGSIZE, "WSAEMSGSIZE"},
    {10041, EPROTOTYPE, "WSAEPROTOTYPE"},
    {10043, EPROTONOSUPPORT, "WSAEPROTONOSUPPORT"},
    {10044, ESOCKTNOSUPPORT, "WSAESOCKTNOSUPPORT"},
    {10045, EOPNOTSUPP, "WSAEOPNOTSUPP"},
    {10047, EAFNOSUPPORT,
     "WSAEAFNOSUPPORT\r\nAddresses in the specified family cannot be used with this socket"},
    {10048, EADDRINUSE, "WSAEADDRINUSE"},
    {10049, EADDRNOTAVAIL, "WSAEADDRNOTAVAIL"},
    {10050, ENETDOWN, "WSAENETDOWN"},
    {10051, ENETUNREACH, "WSAENETUNREACH"},
    {10052, ENETRESET, "WSAENETRESET"},
    {10053, ECONNABORTED, "WSAECONNABORTED\r\nConnection was terminated by remote host"},
    {10054, ECONNRESET, "WSAECONNRESET"},
    {10055, ENOBUFS, "WSAENOBUFS"},
    {10056, EISCONN, "WSAEISCONN"},
    {10057, ENOTCONN, "WSAENOTCONN"},
    {10058, ESHUTDOWN, "WSAESHUTDOWN"},
    {10060, ETIMEDOUT, "WSAETIMEDOUT"},
    {10061, ECONNREFUSED, "WSAECONNREFUSED"},
    {10067, 0, "WSAEPROCLIM"},
    {10091, 0, "WSASYSNOTREADY"},
    {10092, 0, "WSAVERNOTSUPPORTED"},
    {10093, 0, "WSANOTINITIALISED"},
    {11001, 0, "WSAHOST_NOT_FOUND"},
    {11002, 0, "WSATRY_AGAIN"},
    {11003, 0, "WSANO_RECOVERY"},
    {11004, 0, "WSANO_DATA"},
};
// The fixed count stops the build when an entry is dropped or added by accident, so a deliberate
// change must update it too.
static_assert(sizeof WSA_NAMES / sizeof WSA_NAMES[0] == 36);

// The pointer leads into the constant table and stays valid for the whole run; an unknown code
// gives null.
const WsaName* FindWsa(std::int32_t code) {
  for (const auto& w : WSA_NAMES)
    if (w.code == code) return &w;
  return nullptr;
}

// The system's text for a Winsock code, ending in CR LF as the system's texts do. Where
// the system table has none, the C library's text of the errno behind the code: the one the
// socket layer translated (when the code is the thread's last one), else the usual one.
// *is1251 says whether the text is in Windows-1251 already.
std::string WsaSysText(std::int32_t code, bool* is1251) {
  std::string text = SysErrText(static_cast<DWORD>(code));
  *is1251 = true;
  if (!text.empty()) return text;
  // The thread's errno is used only when it belongs to this very code, since otherwise it may come
  // from another failure. For 10060 with no system text and a different last code, the table
  // supplies ETIMEDOUT.
  int err = code == WSAGetLastError() ? WSAGetLastErrno() : 0;
  if (err == 0) {
    const WsaName* w = FindWsa(code);
    err = w ? w->err : 0;
  }
  // Neither source has a text, as for 10093 when the system table lacks it and no errno was kept.
  // The empty result makes LogWSAErrCode leave out its text line, and *is1251 stays true.
  if (err == 0) return {};
  *is1251 = false;
  return ErrnoText(err) + "\r\n";
}

}  // namespace

// An unknown code gives null, and each caller puts its own wording in place of the name.
const char* WSAErrName(std::int32_t code) {
  const WsaName* w = FindWsa(code);
  return w ? w->name : nullptr;
}

// Writes the symbolic name, then a line with the code in decimal and hex, the caller's text,
// socket and port, and last the system's text if there is one. The code is a parameter, so a
// caller can pass an error it saved earlier.
void LogWSAErrCode(const char* text, std::int32_t sock, std::int32_t port, std::int32_t e) {
  // Keeps the thread's last error across the logging calls, so the caller can still examine it
  // afterwards.
  LastErrorKeeper keep;
  // One lock covers all the writes, so the parts of this entry stay together in the log.
  LogLocker hold;
  LogStart();
  if (const char* name = WSAErrName(e))
    LogAppendRaw(name, std::strlen(name));
  else
    LogAppend("Unknown WSA Error: %i (0x%.8X)", e, static_cast<unsigned>(e));
  LogWriteLine();

  bool is1251 = true;
  std::string sys = WsaSysText(e, &is1251);
  LogAppend(" \t -Err #%i(0x%.08X)   %s   Sock: %i   Port: %i   ", e, static_cast<unsigned>(e),
            text ? text : "", sock, port);
  LogAppendRaw("\r\n", 2);
  LogWriteLine();
  if (!sys.empty()) {
    LogAppendRaw(" \t ", 3);
    // Text already in Windows-1251 is appended byte for byte; the errno text is in another
    // encoding and takes the formatted route instead.
    if (is1251) LogAppendRaw(sys.data(), sys.size());
    else LogAppend("%s", sys.c_str());
    // The text already ends in CR LF, so this second one leaves a blank line after the entry.
    LogAppendRaw("\r\n", 2);
    LogWriteLine();
  }
}

void LogWSAErr(const char* text, std::int32_t sock, std::int32_t port) {
  // The last error is read while the arguments are evaluated, before any logging can disturb it.
  LogWSAErrCode(text, sock, port, WSAGetLastError());
}

void LogWSA(const char* file, int line, const char* func, const char* text, std::int32_t sock,
            std::int32_t port) {
  // Saved first, because the stamp and location lines are written before the error itself is
  // logged.
  std::int32_t e = WSAGetLastError();
  LastErrorKeeper keep;
  // Held across the nested LogWSAErrCode, which takes the lock again on the same thread, so
  // LogLocker has to allow nesting. The location and the error then form one uninterrupted entry.
  LogLocker hold;
  LogStart();
  LogStamp();
  LogAppend("%s", text ? text : "");
  LogAppendRaw("\r\n", 2);
  LogMidnightCheck();
  LogAppendWhere(file, line, func);
  LogWriteLine();
  LogWSAErrCode(text, sock, port, e);
}

void LogWSAErrText(const char* text, std::int32_t sock) {
  // The code is taken before the lookups and both messages, so they all describe the same error.
  std::int32_t e = WSAGetLastError();
  LastErrorKeeper keep;
  const char* name = WSAErrName(e);
  bool is1251 = true;
  std::string sys = WsaSysText(e, &is1251);
  LogMssg("%s: sock: %i %s", text ? text : "", sock, name ? name : "Unknown WSA Error");
  LogMssg("%s\n\t -Err #%i(0x%.08X) ____%s \n", "", e, static_cast<unsigned>(e), sys.c_str());
}

// ---- last error and WinInet -----------------------------------------------------------

void LogLastErr(const char* fmt, ...) {
  // Read before anything else runs, since formatting the message could replace the last error.
  DWORD e = GetLastError();
  LastErrorKeeper keep;
  char buf[2048];
  std::va_list ap;
  va_start(ap, fmt);
  // A null format gives length 0, and the unfilled buffer is then never read.
  int n = fmt ? ms_vsnprintf(buf, sizeof buf, fmt, ap) : 0;
  va_end(ap);
  // With no error pending nothing is logged, not even the caller's message. The test stands after
  // va_end because every va_start needs its va_end before the function returns.
  if (e == 0) return;
  // Brings the count down to what the buffer holds: a failure gives 0, and a message of 3000
  // characters gives 2047.
  std::size_t len = n < 0 ? 0 : (static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n) : sizeof buf - 1);
  // The conversion changes the text in place and may change its length. It has to happen before
  // LogAppendRaw, which is given the bytes as they are.
  len = LogTextTo1251(buf, len);
  std::string sys = SysErrText(e);
  LogLocker hold;
  LogStart();
  LogAppendRaw(buf, len);
  LogAppend("\n\t -Err #%i(0x%.08X)\t    ____", static_cast<int>(e), e);
  LogAppendRaw(sys.data(), sys.size());
  LogAppendRaw(" \n\r\n", 4);
  LogWriteLine();
}

// There is no WinInet here: the entry is the LOG_ERR form with the system's text, located
// at this function as the logger's other entries are.
void LogWinINetErr(const char* text) {
  // The text travels as an argument of "%s", so percent signs in it are not taken for a format.
  LogErr(__FILE__, __LINE__, "LogWinINetErr", "%s", text ? text : "");
}

// ---- window messages ------------------------------------------------------------------

namespace {

struct MsgName {
  std::uint32_t id;
  const char* name;
};

// Only exact values have names. WM_USER and WM_APP match 0x0400 and 0x8000 alone, so a private
// message such as 0x0401 is logged as unknown.
constexpr MsgName WM_NAMES[] = {
    {0x0000, "WM_NULL"}, {0x0001, "WM_CREATE"}, {0x0002, "WM_DESTROY"}, {0x0003, "WM_MOVE"},
    {0x0005, "WM_SIZE"}, {0x0006, "WM_ACTIVATE"}, {0x0007, "WM_SETFOCUS"},
    {0x0008, "WM_KILLFOCUS"}, {0x000A, "WM_ENABLE"}, {0x000B, "WM_SETREDRAW"},
    {0x000C, "WM_SETTEXT"}, {0x000D, "WM_GETTEXT"}, {0x000E, "WM_GETTEXTLENGTH"},
    {0x000F, "WM_PAINT"}, {0x0010, "WM_CLOSE"}, {0x0011, "WM_QUERYENDSESSION"},
    {0x0012, "WM_QUIT"}, {0x0013, "WM_QUERYOPEN"}, {0x0014, "WM_ERASEBKGND"},
    {0x0015, "WM_SYSCOLORCHANGE"}, {0x0016, "WM_ENDSESSION"}, {0x0018, "WM_SHOWWINDOW"},
    {0x001A, "WM_WININICHANGE"}, {0x001B, "WM_DEVMODECHANGE"}, {0x001C, "WM_ACTIVATEAPP"},
    {0x001D, "WM_FONTCHANGE"}, {0x001E, "WM_TIMECHANGE"}, {0x001F, "WM_CANCELMODE"},
    {0x0020, "WM_SETCURSOR"}, {0x0021, "WM_MOUSEACTIVATE"}, {0x0022, "WM_CHILDACTIVATE"},
    {0x0023, "WM_QUEUESYNC"}, {0x0024, "WM_GETMINMAXINFO"}, {0x0026, "WM_PAINTICON"},
    {0x0027, "WM_ICONERASEBKGND"}, {0x0028, "WM_NEXTDLGCTL"}, {0x002A, "WM_SPOOLERSTATUS"},
    {0x002B, "WM_DRAWITEM"}, {0x002C, "WM_MEASUREITEM"}, {0x002D, "WM_DELETEITEM"},
    {0x002E, "WM_VKEYTOITEM"}, {0x002F, "WM_CHARTOITEM"}, {0x0030, "WM_SETFONT"},
    {0x0031, "WM_GETFONT"}, {0x0032, "WM_SETHOTKEY"}, {0x0033, "WM_GETHOTKEY"},
    {0x0037, "WM_QUERYDRAGICON"}, {0x0039, "WM_COMPAREITEM"}, {0x003D, "WM_GETOBJECT"},
    {0x0041, "WM_COMPACTING"}, {0x0044, "WM_COMMNOTIFY"}, {0x0046, "WM_WINDOWPOSCHANGING"},
    {0x0047, "WM_WINDOWPOSCHANGED"}, {0x0048, "WM_POWER"}, {0x004A, "WM_COPYDATA"},
    {0x004B, "WM_CANCELJOURNAL"}, {0x004E, "WM_NOTIFY"}, {0x0050, "WM_INPUTLANGCHANGEREQUEST"},
    {0x0051, "WM_INPUTLANGCHANGE"}, {0x0052, "WM_TCARD"}, {0x0053, "WM_HELP"},
    {0x0054, "WM_USERCHANGED"}, {0x0055, "WM_NOTIFYFORMAT"}, {0x007B, "WM_CONTEXTMENU"},
    {0x007C, "WM_STYLECHANGING"}, {0x007D, "WM_STYLECHANGED"}, {0x007E, "WM_DISPLAYCHANGE"},
    {0x007F, "WM_GETICON"}, {0x0080, "WM_SETICON"}, {0x0081, "WM_NCCREATE"},
    {0x0082, "WM_NCDESTROY"}, {0x0083, "WM_NCCALCSIZE"}, {0x0084, "WM_NCHITTEST"},
    {0x0085, "WM_NCPAINT"}, {0x0086, "WM_NCACTIVATE"}, {0x0087, "WM_GETDLGCODE"},
    {0x0088, "WM_SYNCPAINT"}, {0x00A0, "WM_NCMOUSEMOVE"}, {0x00A1, "WM_NCLBUTTONDOWN"},
    {0x00A2, "WM_NCLBUTTONUP"}, {0x00A3, "WM_NCLBUTTONDBLCLK"}, {0x00A4, "WM_NCRBUTTONDOWN"},
    {0x00A5, "WM_NCRBUTTONUP"}, {0x00A6, "WM_NCRBUTTONDBLCLK"}, {0x00A7, "WM_NCMBUTTONDOWN"},
    {0x00A8, "WM_NCMBUTTONUP"}, {0x00A9, "WM_NCMBUTTONDBLCLK"}, {0x0100, "WM_KEYDOWN"},
    {0x0101, "WM_KEYUP"}, {0x0102, "WM_CHAR"}, {0x0103, "WM_DEADCHAR"},
    {0x0104, "WM_SYSKEYDOWN"}, {0x0105, "WM_SYSKEYUP"}, {0x0106, "WM_SYSCHAR"},
    {0x0107, "WM_SYSDEADCHAR"}, {0x0108, "WM_KEYLAST"}, {0x010D, "WM_IME_STARTCOMPOSITION"},
    {0x010E, "WM_IME_ENDCOMPOSITION"}, {0x010F, "WM_IME_COMPOSITION"},
    {0x0110, "WM_INITDIALOG"}, {0x0111, "WM_COMMAND"}, {0x0112, "WM_SYSCOMMAND"},
    {0x0113, "WM_TIMER"}, {0x0114, "WM_HSCROLL"}, {0x0115, "WM_VSCROLL"},
    {0x0116, "WM_INITMENU"}, {0x0117, "WM_INITMENUPOPUP"}, {0x011F, "WM_MENUSELECT"},
    {0x0120, "WM_MENUCHAR"}, {0x0121, "WM_ENTERIDLE"}, {0x0122, "WM_MENURBUTTONUP"},
    {0x0123, "WM_MENUDRAG"}, {0x0124, "WM_MENUGETOBJECT"}, {0x0125, "WM_UNINITMENUPOPUP"},
    {0x0126, "WM_MENUCOMMAND"}, {0x0132, "WM_CTLCOLORMSGBOX"}, {0x0133, "WM_CTLCOLOREDIT"},
    {0x0134, "WM_CTLCOLORLISTBOX"}, {0x0135, "WM_CTLCOLORBTN"}, {0x0136, "WM_CTLCOLORDLG"},
    {0x0137, "WM_CTLCOLORSCROLLBAR"}, {0x0138, "WM_CTLCOLORSTATIC"},
    {0x0200, "WM_MOUSEMOVE"}, {0x0201, "WM_LBUTTONDOWN"}, {0x0202, "WM_LBUTTONUP"},
    {0x0203, "WM_LBUTTONDBLCLK"}, {0x0204, "WM_RBUTTONDOWN"}, {0x0205, "WM_RBUTTONUP"},
    {0x0206, "WM_RBUTTONDBLCLK"}, {0x0207, "WM_MBUTTONDOWN"}, {0x0208, "WM_MBUTTONUP"},
    {0x0209, "WM_MBUTTONDBLCLK"}, {0x020A, "WM_MOUSEWHEEL"}, {0x0210, "WM_PARENTNOTIFY"},
    {0x0211, "WM_ENTERMENULOOP"}, {0x0212, "WM_EXITMENULOOP"}, {0x0213, "WM_NEXTMENU"},
    {0x0214, "WM_SIZING"}, {0x0215, "WM_CAPTURECHANGED"}, {0x0216, "WM_MOVING"},
    {0x0218, "WM_POWERBROADCAST"}, {0x0219, "WM_DEVICECHANGE"}, {0x0220, "WM_MDICREATE"},
    {0x0221, "WM_MDIDESTROY"}, {0x0222, "WM_MDIACTIVATE"}, {0x0223, "WM_MDIRESTORE"},
    {0x0224, "WM_MDINEXT"}, {0x0225, "WM_MDIMAXIMIZE"}, {0x0226, "WM_MDITILE"},
    {0x0227, "WM_MDICASCADE"}, {0x0228, "WM_MDIICONARRANGE"}, {0x0229, "WM_MDIGETACTIVE"},
    {0x0230, "WM_MDISETMENU"}, {0x0231, "WM_ENTERSIZEMOVE"}, {0x0232, "WM_EXITSIZEMOVE"},
    {0x0233, "WM_DROPFILES"}, {0x0234, "WM_MDIREFRESHMENU"}, {0x0281, "WM_IME_SETCONTEXT"},
    {0x0282, "WM_IME_NOTIFY"}, {0x0283, "WM_IME_CONTROL"}, {0x0284, "WM_IME_COMPOSITIONFULL"},
    {0x0285, "WM_IME_SELECT"}, {0x0286, "WM_IME_CHAR"}, {0x0288, "WM_IME_REQUEST"},
    {0x0290, "WM_IME_KEYDOWN"}, {0x0291, "WM_IME_KEYUP"}, {0x02A1, "WM_MOUSEHOVER"},
    {0x02A3, "WM_MOUSELEAVE"}, {0x0300, "WM_CUT"}, {0x0301, "WM_COPY"}, {0x0302, "WM_PASTE"},
    {0x0303, "WM_CLEAR"}, {0x0304, "WM_UNDO"}, {0x0305, "WM_RENDERFORMAT"},
    {0x0306, "WM_RENDERALLFORMATS"}, {0x0307, "WM_DESTROYCLIPBOARD"},
    {0x0308, "WM_DRAWCLIPBOARD"}, {0x0309, "WM_PAINTCLIPBOARD"},
    {0x030A, "WM_VSCROLLCLIPBOARD"}, {0x030B, "WM_SIZECLIPBOARD"},
    {0x030C, "WM_ASKCBFORMATNAME"}, {0x030D, "WM_CHANGECBCHAIN"},
    {0x030E, "WM_HSCROLLCLIPBOARD"}, {0x030F, "WM_QUERYNEWPALETTE"},
    {0x0310, "WM_PALETTEISCHANGING"}, {0x0311, "WM_PALETTECHANGED"}, {0x0312, "WM_HOTKEY"},
    {0x0317, "WM_PRINT"}, {0x0318, "WM_PRINTCLIENT"}, {0x0358, "WM_HANDHELDFIRST"},
    {0x035F, "WM_HANDHELDLAST"}, {0x0400, "WM_USER"}, {0x8000, "WM_APP"},
};
// As with the Winsock table, the count has to change together with the entries.
static_assert(sizeof WM_NAMES / sizeof WM_NAMES[0] == 193);

// LogWndMsg also names the bounds of the framework's and the pen extensions' ranges.
constexpr MsgName RANGE_BOUNDS[] = {
    {0x0360, "WM_AFXFIRST"}, {0x037F, "WM_AFXLAST"},
    {0x0380, "WM_PENWINFIRST"}, {0x038F, "WM_PENWINLAST"},
};

// These messages get their own layout in LogWndMsgShort, because their parameters carry more than
// plain numbers.
constexpr std::uint32_t MSG_WINDOWPOSCHANGING = 0x0046;
constexpr std::uint32_t MSG_WINDOWPOSCHANGED = 0x0047;
constexpr std::uint32_t MSG_SYSCOMMAND = 0x0112;

// Taking the array by reference lets the compiler work out N, so the tables need no end marker.
// The first matching entry wins, and null means the value is not listed.
template <std::size_t N>
const char* FindName(const MsgName (&table)[N], std::uint32_t id) {
  for (const auto& m : table)
    if (m.id == id) return m.name;
  return nullptr;
}

// The low four bits of every value are zero, which is why SysCmdName clears them before the
// search. The blank at the end belongs to the name and shows up in the logged text.
constexpr MsgName SC_NAMES[] = {
    {0xF000, "SC_SIZE "}, {0xF010, "SC_MOVE "}, {0xF020, "SC_MINIMIZE "},
    {0xF030, "SC_MAXIMIZE "}, {0xF040, "SC_NEXTWINDOW "}, {0xF050, "SC_PREVWINDOW "},
    {0xF060, "SC_CLOSE "}, {0xF070, "SC_VSCROLL "}, {0xF080, "SC_HSCROLL "},
    {0xF090, "SC_MOUSEMENU "}, {0xF100, "SC_KEYMENU "}, {0xF120, "SC_RESTORE "},
    {0xF130, "SC_TASKLIST "}, {0xF140, "SC_SCREENSAVE "}, {0xF150, "SC_HOTKEY "},
    {0xF160, "SC_DEFAULT "}, {0xF170, "SC_MONITORPOWER "}, {0xF180, "SC_CONTEXTHELP "},
};

// The values are single bits, tested one by one in table order. 0x0020 and 0x0200 each appear
// twice under two names, so setting either bit prints both of its names.
constexpr MsgName SWP_NAMES[] = {
    {0x0001, "SWP_NOSIZE "}, {0x0002, "SWP_NOMOVE "}, {0x0004, "SWP_NOZORDER "},
    {0x0008, "SWP_NOREDRAW "}, {0x0010, "SWP_NOACTIVATE "}, {0x0020, "SWP_FRAMECHANGED "},
    {0x0040, "SWP_SHOWWINDOW "}, {0x0080, "SWP_HIDEWINDOW "}, {0x0100, "SWP_NOCOPYBITS "},
    {0x0200, "SWP_NOOWNERZORDER "}, {0x0400, "SWP_NOSENDCHANGING "},
    {0x0020, "SWP_DRAWFRAME "}, {0x0200, "SWP_NOREPOSITION "}, {0x2000, "SWP_DEFERERASE "},
    {0x4000, "SWP_ASYNCWINDOWPOS"},
};

// snprintf that reports the length actually kept in the buffer.
std::size_t Put(char* buf, std::size_t cap, std::size_t at, const char* fmt, ...) {
  // Returns at once when only the terminator's place is left. The test also keeps cap - at from
  // wrapping round to a huge size.
  if (at + 1 >= cap) return at;
  std::va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf + at, cap - at, fmt, ap);
  va_end(ap);
  if (n < 0) return at;
  std::size_t end = at + static_cast<std::size_t>(n);
  // Calls can be chained because the result is where the text really ends. With cap 256, at 250
  // and 10 characters to add, the end would be 260, so 255 is returned and the next call adds
  // nothing.
  return end < cap ? end : cap - 1;
}

}  // namespace

const char* SysCmdName(std::uint32_t cmd) {
  // Each thread has its own buffer, so the returned text lasts until the same thread calls this
  // function again. The same holds for the other functions here that return such a buffer.
  thread_local char buf[32];
  // Windows uses the low four bits of a system command internally, so 0xF012 is looked up as
  // 0xF010 and gives SC_MOVE. The mask also drops everything above 16 bits.
  const char* name = FindName(SC_NAMES, cmd & 0xFFF0);
  std::snprintf(buf, sizeof buf, "%s", name ? name : " ");
  return buf;
}

const char* SwpFlagsText(std::uint32_t flags) {
  thread_local char buf[256];
  // The hex value comes first, so bits without a name can still be read from the log. For flags 3
  // the text goes on with SWP_NOSIZE and SWP_NOMOVE. The prefix and all the names together take
  // 240 characters, which fits the buffer.
  std::size_t at = Put(buf, sizeof buf, 0, "\t 0x%.8X: ", flags);
  for (const auto& f : SWP_NAMES)
    if (flags & f.id) at = Put(buf, sizeof buf, at, "%s", f.name);
  return buf;
}

const char* InsertAfterName(std::uint32_t hwnd) {
  thread_local char buf[40];
  // The special handles are small signed numbers on Windows: as 32-bit values, -1 is 0xFFFFFFFF
  // and -2 is 0xFFFFFFFE. Any other value is a real window and is shown as custom beside its
  // number.
  const char* name = hwnd == 0            ? " HWND_TOP"
                     : hwnd == 1          ? " HWND_BOTTOM"
                     : hwnd == 0xFFFFFFFF ? " HWND_TOPMOST"
                     : hwnd == 0xFFFFFFFE ? " HWND_NOTOPMOST"
                                          : " custom";
  std::snprintf(buf, sizeof buf, "\t 0x%.8X: %s", hwnd, name);
  return buf;
}

void LogWndMsg(std::uint32_t id, std::uint32_t wParam, std::uint32_t lParam) {
  const char* name = FindName(WM_NAMES, id);
  // Only the four bounds themselves are found here. An identifier inside a range, such as 0x0361,
  // is logged as unknown, while LogWndMsgShort recognizes the whole range.
  if (!name) name = FindName(RANGE_BOUNDS, id);
  if (name)
    LogMssg("%s\n0x%.8X\t0x%.8X\t0x%.8X\n", name, id, wParam, lParam);
  else
    LogMssg("unknown %i %i\t%i\n", static_cast<int>(id), static_cast<int>(wParam),
            static_cast<int>(lParam));
}

// Builds one line, logs it and also returns it. The result points to a buffer of this thread and
// is overwritten by its next call.
const char* LogWndMsgShort(std::uint32_t id, std::uintptr_t wParam, std::intptr_t lParam) {
  thread_local char buf[256];
  // The 32-bit copies are for printing only; lParam keeps its full width because it may hold a
  // pointer.
  auto w = static_cast<std::uint32_t>(wParam);
  auto l = static_cast<std::uint32_t>(lParam);
  const char* name = FindName(WM_NAMES, id);
  if (id >= 0x360 && id <= 0x37F) {
    Put(buf, sizeof buf, 0, " WM_AFX 0x%.8X 0x%.8X 0x%.8X", id, w, l);
  } else if (id >= 0x380 && id <= 0x38F) {
    Put(buf, sizeof buf, 0, "WM_PENWIN 0x%.8X 0x%.8X 0x%.8X", id, w, l);
  } else if ((id == MSG_WINDOWPOSCHANGING || id == MSG_WINDOWPOSCHANGED) && lParam != 0) {
    // For the two position messages lParam is the address of a LOG_WNDPOS, which must be valid
    // during the call. When it is zero, the message falls through to the general form with its
    // name.
    const auto* wp = reinterpret_cast<const LOG_WNDPOS*>(lParam);
    std::string after = InsertAfterName(wp->hwndInsertAfter);
    // The name cannot be null here, as both identifiers are in WM_NAMES. The helper texts live in
    // buffers of their own, so writing to buf does not disturb them; a line that is too long is
    // cut by Put.
    Put(buf, sizeof buf, 0, "%s\t %s\t %i\t %i\t %i\t %i \t %s", name, after.c_str(), wp->x,
        wp->y, wp->cx, wp->cy, SwpFlagsText(wp->flags));
  } else if (id == MSG_SYSCOMMAND) {
    // The two halves of lParam are printed separately: 0x00640032 gives 50 and 100.
    Put(buf, sizeof buf, 0, "WM_SYSCOMMAND\t Cmmnd: 0x%.8X (%s)\t %i\t %i", w, SysCmdName(w),
        static_cast<int>(l & 0xFFFF), static_cast<int>(l >> 16));
  } else if (name) {
    // Has to come after the special layouts, because those messages have names too and would
    // otherwise end up here.
    Put(buf, sizeof buf, 0, "%s 0x%.8X 0x%.8X 0x%.8X", name, id, w, l);
  } else {
    Put(buf, sizeof buf, 0, "unknown 0x%.8X 0x%.8X 0x%.8X", id, w, l);
  }
  // Passed as an argument rather than as the format, so the finished line is not interpreted a
  // second time.
  LogMssg("%s", buf);
  return buf;
}
