// Window messages to windows of another process of the same user, as SendMessage and
// PostMessage deliver them on Windows. A window's handle names its owner process (the
// handle table, hwnd_id.h); every process that owns windows serves one abstract local
// socket "vestral-wnd.<pid>" from its GUI thread (in every event loop, modal dialogs'
// included). Both sides check the peer's credentials (SO_PEERCRED): the same user, and
// on the sending side the process that owns the handle.
//
// Send: the sender waits until the owner's window procedure has returned and gets its
// result; a window that is gone (or an owner that is gone or serves nothing) answers 0 at
// once with ERROR_INVALID_WINDOW_HANDLE. While the owner's GUI thread is blocked
// (ui::BlockedScope) its incoming messages wait, as a sent message waits for a Windows
// thread that does not pump. Post: queued at the owner like its own posted messages.
// wParam and lParam travel as values; WM_COPYDATA carries its data (sent only).
//
// The sending side needs no Qt application and no window (vst_ui_xproc has no Qt).
// Not given: a sender's GUI thread does not serve its own incoming messages while it
// waits (two GUI threads sending to each other at the same time would wait for ever).
#pragma once

#include <cstdint>
#include "platform/ui/winuser.h"

namespace ui {

// Frames on the socket (little-endian, this machine's processes only).
enum : std::uint32_t {
  XPROC_MAGIC = 0x57585056u,  // "VPXW"
  XPROC_SEND = 1,
  XPROC_POST = 2,
  XPROC_DONE = 0,      // reply: the window procedure ran; Result holds its value
  XPROC_NO_WINDOW = 1,  // reply: no such window in that process
  XPROC_MAX_DATA = 16u << 20,
};
#pragma pack(push, 1)
struct XPROC_FRAME {
  std::uint32_t Magic;
  std::uint32_t Kind;  // XPROC_SEND or XPROC_POST
  std::uint32_t Hwnd;
  std::uint32_t Msg;
  std::uint64_t WParam;
  std::uint64_t LParam;  // WM_COPYDATA: dwData
  std::uint32_t DataLen;  // bytes after the frame (WM_COPYDATA only)
  std::uint32_t Reserved;
};
struct XPROC_REPLY {
  std::uint32_t Magic;
  std::uint32_t Status;  // XPROC_DONE or XPROC_NO_WINDOW
  std::int64_t Result;
};
#pragma pack(pop)
static_assert(sizeof(XPROC_FRAME) == 40 && sizeof(XPROC_REPLY) == 16);

// True for a handle another process owns (per the handle table).
bool IsForeignHwnd(HWND h);
// The abstract socket name (without its leading zero byte) of a process's windows.
void XprocSocketName(std::int32_t pid, char* buf, std::size_t size);

// The sending side (any thread). A handle of this process (its window is gone) or of
// nobody answers 0 with ERROR_INVALID_WINDOW_HANDLE.
LRESULT XprocSend(HWND h, UINT msg, WPARAM wp, LPARAM lp);
BOOL XprocPost(HWND h, UINT msg, WPARAM wp, LPARAM lp);
// Closes the cached connections (tests; a process need not call it).
void XprocDisconnectAll();

// The serving side (vst_ui, GUI thread): starts listening once; called when the process
// creates its first window. False when the socket cannot be made.
bool XprocServe();

}  // namespace ui
