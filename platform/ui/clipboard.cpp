// The clipboard over QClipboard, and movable memory blocks (a size header before the bytes).
#include "platform/ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

#include "platform/base/lasterror.h"

namespace {

// An HGLOBAL points at this header, not at the data, so the bytes are reached only through
// GlobalLock. The alignment of `bytes` makes the payload fit to hold an object of any ordinary
// type.
struct Block {
  std::size_t size;
  alignas(std::max_align_t) unsigned char bytes[1];
};

// One flag for the whole process; no owner window is kept, so a second OpenClipboard fails until
// CloseClipboard.
bool g_open = false;
bool g_failOpen = false;
bool g_failSet = false;

Block* BlockOf(HGLOBAL mem) { return static_cast<Block*>(mem); }

}  // namespace

void ui::SetClipboardFailures(bool failOpen, bool failSet) {
  g_failOpen = failOpen;
  g_failSet = failSet;
}

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) {
  // Only GMEM_ZEROINIT changes the result. The extra byte gives a request for 0 bytes a payload
  // byte too, while GlobalSize still reports the size asked for.
  void* p = (flags & GMEM_ZEROINIT) ? std::calloc(1, offsetof(Block, bytes) + bytes + 1)
                                    : std::malloc(offsetof(Block, bytes) + bytes + 1);
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  BlockOf(p)->size = bytes;
  return p;
}

void* GlobalLock(HGLOBAL mem) { return mem ? BlockOf(mem)->bytes : nullptr; }
BOOL GlobalUnlock(HGLOBAL mem) { return mem ? TRUE : FALSE; }
HGLOBAL GlobalFree(HGLOBAL mem) {
  std::free(mem);
  return nullptr;
}
std::size_t GlobalSize(HGLOBAL mem) { return mem ? BlockOf(mem)->size : 0; }

BOOL OpenClipboard(HWND) {
  if (g_failOpen || g_open || !QGuiApplication::instance()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  g_open = true;
  return TRUE;
}

BOOL CloseClipboard() {
  if (!g_open) return FALSE;
  g_open = false;
  return TRUE;
}

BOOL EmptyClipboard() {
  if (!g_open) return FALSE;
  QGuiApplication::clipboard()->clear();
  return TRUE;
}

HGLOBAL SetClipboardData(UINT format, HGLOBAL mem) {
  // On this path the block stays the caller's to free.
  if (!g_open || g_failSet || format != CF_UNICODETEXT || !mem) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const auto* text = static_cast<const char16_t*>(GlobalLock(mem));
  // An odd trailing byte is dropped: 7 bytes count as 3 characters. The limit ends the scan when
  // the block holds no terminator.
  const std::size_t cap = GlobalSize(mem) / sizeof(char16_t);
  std::size_t n = 0;
  while (n < cap && text[n]) ++n;
  QGuiApplication::clipboard()->setText(QString::fromUtf16(text, static_cast<qsizetype>(n)));
  GlobalFree(mem);  // the clipboard keeps its own copy
  return mem;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  if (!QGuiApplication::instance()) return FALSE;
  // The clipboard need not be open for this question.
  return (format == CF_UNICODETEXT || format == CF_TEXT) && !QGuiApplication::clipboard()->text().isEmpty();
}
