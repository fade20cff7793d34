// Windows-shaped diagnostic aids of the log: the Winsock error entry (LOG_WSA), the plain
// last-error logger, the WinInet logger and the window-message, system-command,
// window-position and insert-after naming used when tracing window traffic.
// Included by log.h; every form writes through the log's buffer, file and lock.
#pragma once

#include <cstdint>
#include "platform/base/wintypes.h"

// Winsock error entry: stamped text, source location, then the Winsock error name, number,
// system text, socket and port of the thread's last Winsock error.
void LogWSA(const char* file, int line, const char* func, const char* text, std::int32_t sock,
            std::int32_t port);
#define LOG_WSA(text, sock, port) LogWSA(__FILE__, __LINE__, __func__, (text), (sock), (port))
// The Winsock error lines for the thread's last Winsock error; LogLock held, location written.
void LogWSAErr(const char* text, std::int32_t sock, std::int32_t port);
// The same lines for a given Winsock error code.
void LogWSAErrCode(const char* text, std::int32_t sock, std::int32_t port, std::int32_t code);
// Two stamped entries naming the last Winsock error.
void LogWSAErrText(const char* text, std::int32_t sock);
// The symbolic name of a Winsock error code (with its second line for two codes), or
// nullptr for a code outside the table.
const char* WSAErrName(std::int32_t code);

// One unstamped entry with the text and the last system error; nothing when that is 0.
void LogLastErr(const char* fmt, ...);
// An error entry for the last error of an internet call (no WinInet here: system text only).
void LogWinINetErr(const char* text);

// Window-position record as LogWndMsgShort reads it from lParam of WM_WINDOWPOSCHANGING/ED.
struct LOG_WNDPOS {
  std::uint32_t hwnd;
  std::uint32_t hwndInsertAfter;
  std::int32_t x;
  std::int32_t y;
  std::int32_t cx;
  std::int32_t cy;
  std::uint32_t flags;
};

void LogWndMsg(std::uint32_t id, std::uint32_t wParam, std::uint32_t lParam);
// For the two window-position messages lParam is the address of a LOG_WNDPOS.
const char* LogWndMsgShort(std::uint32_t id, std::uintptr_t wParam, std::intptr_t lParam);
// Naming functions; each returns a thread-local buffer that its next call overwrites.
const char* SysCmdName(std::uint32_t cmd);
const char* SwpFlagsText(std::uint32_t flags);
const char* InsertAfterName(std::uint32_t hwnd);
