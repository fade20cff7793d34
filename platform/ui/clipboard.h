// The clipboard (Qt's clipboard underneath) and the movable memory blocks that carry data
// to it. A block handed over with SetClipboardData belongs to the clipboard afterwards;
// one that was not handed over stays the caller's to free.
#pragma once

#include "platform/ui/winuser.h"

using HGLOBAL = void*;
inline constexpr UINT GMEM_FIXED = 0x0, GMEM_MOVEABLE = 0x2, GMEM_ZEROINIT = 0x40;
inline constexpr UINT CF_TEXT = 1, CF_UNICODETEXT = 13;

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
void* GlobalLock(HGLOBAL mem);
BOOL GlobalUnlock(HGLOBAL mem);
HGLOBAL GlobalFree(HGLOBAL mem);  // null on success
std::size_t GlobalSize(HGLOBAL mem);

BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// CF_UNICODETEXT: a block holding zero-terminated UTF-16 text; null when it fails.
HGLOBAL SetClipboardData(UINT format, HGLOBAL mem);
BOOL IsClipboardFormatAvailable(UINT format);

namespace ui {
// Tests: makes the next clipboard operations fail (open, or the hand-over of data).
void SetClipboardFailures(bool failOpen, bool failSet);
}  // namespace ui
