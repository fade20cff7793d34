// The installation library's log (see setup_log.h).
#include "setup_log.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>

#include "log.h"
#include "log_text.h"
#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/base/msprintf.h"
#include "platform/fs/path.h"
#include "setup_abi.h"

#ifndef SETUP_BUILD_ID
// Builds log entries in one shared buffer, Pending, as Windows-1251 bytes and writes them to the
// open file. A line gets its time head, its text and a line end, then the rotation check, then the
// flush, so an entry lands whole in one file. Setup_LogOpen fixes the path, the next rotation time
// and the version line. The public entry forms take Mtx and hand over to the internal helpers,
// which rely on the caller holding it; the step-by-step forms at the end take no lock themselves.
#define SETUP_BUILD_ID "unset"
#endif

__attribute__((visibility("default"))) std::FILE* Setup_LogFile = nullptr;
// extern is needed: a const at namespace level has internal linkage otherwise, and dlsym would not
// find it.
__attribute__((visibility("default"))) extern const char Setup_LogBuild[] = SETUP_BUILD_ID;

namespace {

constexpr char kBuildStamp[] = __DATE__ " " __TIME__;

// The lock is a process-lifetime object; "created" and "deleted" mark the time it guards
// an open log.
std::recursive_mutex Mtx;

// Holds folder, name and suffix in a row: the folder ends at NameStart, the name at SuffixPos, and
// an open rewrites what follows.
WCHAR SetupPath[SETUP_LOG_PATH_SIZE];
int NameStart = 0;
int SuffixPos = 0;
char Pending[SETUP_LOG_PENDING_SIZE];
int PendingLen = 0;
std::int64_t EntryTime = 0;
std::int64_t NextRotation = 0;
char AssertText[SETUP_LOG_ASSERT_SIZE];

// One byte is kept back for the terminator.
int Room() { return SETUP_LOG_PENDING_SIZE - 1 - PendingLen; }

// Appends bytes that are Windows-1251 already.
void AppendRaw(const char* bytes, std::size_t len) {
  const std::size_t room = static_cast<std::size_t>(Room());
  if (len > room) len = room;
  std::memcpy(Pending + PendingLen, bytes, len);
  PendingLen += static_cast<int>(len);
  Pending[PendingLen] = 0;
}

// Appends formatted text, the sources' UTF-8 turned into Windows-1251.
void AppendV(const char* fmt, std::va_list ap) {
  const int room = Room();
  if (room <= 0) return;
  int n = ms_vsnprintf(Pending + PendingLen, static_cast<std::size_t>(room) + 1, fmt, ap);
  if (n < 0) return;
  if (n > room) n = room;
  // Converted in place; a Cyrillic letter takes two bytes in UTF-8 and one in Windows-1251, so the
  // length is taken anew.
  n = static_cast<int>(LogTextTo1251(Pending + PendingLen, static_cast<std::size_t>(n)));
  PendingLen += n;
  Pending[PendingLen] = 0;
}

void Append(const char* fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  AppendV(fmt, ap);
  va_end(ap);
}

void Flush() {
  // Without an open file the pending text is dropped, not kept for later.
  if (Setup_LogFile && PendingLen > 0) {
    std::fwrite(Pending, 1, static_cast<std::size_t>(PendingLen), Setup_LogFile);
    // Flushed at once, so that a program reading the file beside the library finds the entry.
    std::fflush(Setup_LogFile);
  }
  PendingLen = 0;
  Pending[0] = 0;
}

// A new entry: empty pending text, the entry's time and its head.
void BeginEntry() {
  PendingLen = 0;
  // Kept for RotateIfDue, which judges by the entry's own time, not by the time of writing.
  EntryTime = Time64();
  SYSTEMTIME st;
  if (LocalTime64(EntryTime, &st)) {
    Append(" %02u.%02u.%i %02u:%02u:%02u   ", st.wDay, st.wMonth, st.wYear, st.wHour, st.wMinute,
           st.wSecond);
  } else {
    Append("Err. localtime_s: %s\r\n", std::strerror(errno));
    Append("\r\n");
  }
}

// The rotation check of an entry's first line: a new dated file takes the entry whole.
void RotateIfDue() {
  if (EntryTime < NextRotation) return;
  // The open writes its version line through the same buffer, so the entry is set aside and put
  // back, with its original time.
  std::string kept(Pending, static_cast<std::size_t>(PendingLen));
  const std::int64_t t = EntryTime;
  Setup_LogOpen(nullptr, true);
  EntryTime = t;
  PendingLen = 0;
  AppendRaw(kept.data(), kept.size());
}

void LineV(const char* fmt, std::va_list ap) {
  BeginEntry();
  AppendV(fmt, ap);
  AppendRaw("\r\n", 2);
  // Before the flush: an entry made just after midnight goes into the new file with its head.
  RotateIfDue();
  Flush();
}

void Line(const char* fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  LineV(fmt, ap);
  va_end(ap);
}

// "file: line function", of which only the part after the path's last separator.
void AppendWhere(const char* file, int line, const char* func) {
  char where[1024];
  int n = ms_snprintf(where, sizeof where, "%s: %i %s \r\n", file ? file : "", line, func ? func : "");
  if (n < 0) return;
  // When the text was cut, the returned length can exceed the buffer, so it is limited to what is
  // really there.
  std::size_t len = static_cast<std::size_t>(n) < sizeof where ? static_cast<std::size_t>(n) : sizeof where - 1;
  std::size_t base = len;
  while (base > 0 && !IsPathSep(where[base - 1])) --base;
  // "/a/b.cpp: 12 F" is logged as "b.cpp: 12 F".
  Append("%s \r\n", where + base);
}

void AppendText(const WCHAR* text) {
  if (!text) return;
  std::string t = Cp1251FromUtf16(std::u16string_view(text, wcslen16(text)));
  // A text over the limit is left out whole, not cut.
  if (t.size() <= static_cast<std::size_t>(SETUP_LOG_TEXT_MAX)) AppendRaw(t.data(), t.size());
}

void ErrV(bool sysError, const char* file, int line, const char* func, const char* fmt, std::va_list ap) {
  // Both codes are read before anything else, as the logging itself may change them, and are put
  // back at the end for the caller.
  const DWORD e = GetLastError();
  const int en = errno;
  LineV(fmt ? fmt : "", ap);
  // Written as a continuation without a rotation check, so it follows its first line into the same
  // file.
  AppendWhere(file, line, func);
  Flush();
  if (sysError) {
    Append("\t Err. #%u(0x%.08X)  \r\n\t ", e, e);
    std::string text = SysErrText(e);
    // 128 bytes stay free behind the system's text, so a long one cannot push out the line ends
    // that close the entry.
    const std::size_t room = static_cast<std::size_t>(Room() > 128 ? Room() - 128 : 0);
    AppendRaw(text.data(), text.size() < room ? text.size() : room);
    AppendRaw("\r\n", 2);
  } else {
    Append("\t Err. #%i(0x%.08X)   \r\n\t%s", en, static_cast<unsigned>(en), ErrnoText(en).c_str());
    AppendRaw("\r\n", 2);
  }
  AppendRaw("\r\n", 2);
  Flush();
  SetLastError(e);
  errno = en;
}

}  // namespace

void Setup_LogOpen(const WCHAR* name, bool dated) {
  // Taken a second time when a rotation gets here from an entry that already holds it; hence the
  // recursive mutex.
  std::lock_guard<std::recursive_mutex> hold(Mtx);
  if (Setup_LogFile) {
    std::fclose(Setup_LogFile);
    Setup_LogFile = nullptr;
  }
  // The name is taken once; later opens, such as a rotation with a null name, reuse it.
  if (SuffixPos == 0 && name) {
    // Room for the longest suffix (" dd.mm.yyyy hh-mm-ss.log") stays behind the name.
    SuffixPos = static_cast<int>(wcsncpy16(SetupPath, SETUP_LOG_PATH_SIZE - 25, name));
    NameStart = SuffixPos;
    while (NameStart > 0 && !IsPathSep(SetupPath[NameStart - 1])) --NameStart;
  }
  const std::int64_t now = Time64();
  SYSTEMTIME st{};
  const bool haveLocal = LocalTime64(now, &st);
  std::u16string suffix = u".log";
  if (dated) {
    suffix = ms_wformat(u" %02u.%02u.%i %02u-%02u-%02u.log", st.wDay, st.wMonth, st.wYear, st.wHour,
                        st.wMinute, st.wSecond);
  }
  wcsncpy16(SetupPath + SuffixPos, static_cast<std::size_t>(SETUP_LOG_PATH_SIZE - SuffixPos), suffix);
  if (haveLocal) {
    SYSTEMTIME mid = st;
    mid.wHour = mid.wMinute = mid.wSecond = 0;
    mid.wMilliseconds = 0;
    // The midnight after the opening: a log opened at 14:30 rotates with the first entry from
    // 00:00 of the next day on.
    NextRotation = MkTime64(mid) + 86400;
  } else {
    // Without a local time the log rotates 24 hours after the opening.
    NextRotation = now + 86400;
  }
  const std::string path = NativePath(std::u16string_view(SetupPath, wcslen16(SetupPath)));
  // "w+" empties an existing file of that name. If the open fails the stream is null and Flush
  // drops the entries.
  Setup_LogFile = std::fopen(path.c_str(), "w+");
  // The version line goes in first; an entry in progress (a rotation) waits for it.
  std::string kept(Pending, static_cast<std::size_t>(PendingLen));
  const std::int64_t entryTime = EntryTime;
  // NextRotation must be set by now: this line runs through RotateIfDue too and would otherwise
  // open the log again.
  Line("Ver.%s   %s", SETUP_PRODUCT_VERSION, kBuildStamp);
  EntryTime = entryTime;
  PendingLen = 0;
  AppendRaw(kept.data(), kept.size());
}

// May be called repeatedly; the path stays, so a later open can go on with the same name.
extern "C" __attribute__((visibility("default"))) void Setup_LogClose() {
  std::lock_guard<std::recursive_mutex> hold(Mtx);
  if (Setup_LogFile) {
    std::fclose(Setup_LogFile);
    Setup_LogFile = nullptr;
  }
}

void SetupLogLine(const char* fmt, ...) {
  std::lock_guard<std::recursive_mutex> hold(Mtx);
  std::va_list ap;
  va_start(ap, fmt);
  LineV(fmt, ap);
  va_end(ap);
}

void SetupLogErr(bool sysError, const char* file, int line, const char* func, const char* fmt, ...) {
  std::lock_guard<std::recursive_mutex> hold(Mtx);
  std::va_list ap;
  va_start(ap, fmt);
  ErrV(sysError, file, line, func, fmt, ap);
  va_end(ap);
}

void SetupLogText(const WCHAR* text, const char* label) {
  std::lock_guard<std::recursive_mutex> hold(Mtx);
  PendingLen = 0;
  const int before = PendingLen;
  if (label && *label) Append("%s", label);
  AppendText(text);
  // With no label and no text nothing is written, not even an empty line. These lines carry no
  // time head and cause no rotation.
  if (PendingLen > before) AppendRaw("\r\n", 2);
  Flush();
}

void SetupAssertFailed(const char* cond, const char* file, int line, const char* func) {
  std::string report;
  {
    // Held for the buffer and the log line, not for the box below, so other threads can log while
    // the user has yet to answer.
    std::lock_guard<std::recursive_mutex> hold(Mtx);
    int n = ms_snprintf(AssertText, sizeof AssertText, "%s: %i    %s \r\n\t %s", file ? file : "",
                        line, func ? func : "", cond ? cond : "");
    if (n < 0) n = 0;
    if (n >= static_cast<int>(sizeof AssertText)) n = sizeof AssertText - 1;
    // The file's path up to its last separator gives way to "!!! ".
    int sep = -1;
    // The search stops at the first colon, so separators in the condition's text do not count.
    // Without a separator sep stays -1 and the text is taken from its start.
    for (int i = 0; i < n && AssertText[i] != ':'; i++)
      if (IsPathSep(AssertText[i])) sep = i;
    report = std::string("!!! ") + (AssertText + sep + 1);
    Line("%s", report.c_str());
  }
  std::fprintf(stderr, "%s\n", report.c_str());
  // Looked up by name at run time; when nothing exports it, the report goes to the log and stderr
  // alone.
  auto box = reinterpret_cast<SETUP_ASSERT_BOX>(dlsym(RTLD_DEFAULT, SETUP_ASSERT_BOX_NAME));
  if (box) box(report.c_str(), "Dbg Info");
}

void SetupLogFolder(WCHAR* out, int cap) {
  std::lock_guard<std::recursive_mutex> hold(Mtx);
  // The folder keeps its closing separator and is cut to cap - 1 characters; cap must be at least
  // 1.
  const int n = NameStart < cap ? NameStart : cap - 1;
  std::memcpy(out, SetupPath, static_cast<std::size_t>(n) * sizeof(WCHAR));
  out[n] = 0;
}

SetupLogLocker::SetupLogLocker() { Mtx.lock(); }
SetupLogLocker::~SetupLogLocker() { Mtx.unlock(); }

void SetupLogResetState() {
  std::lock_guard<std::recursive_mutex> hold(Mtx);
  Setup_LogClose();
  SetupPath[0] = 0;
  // With SuffixPos at 0 the next Setup_LogOpen accepts a new name.
  NameStart = SuffixPos = 0;
  PendingLen = 0;
  NextRotation = 0;
}

// ---- log.h's entry forms, for the modules the library shares with the programs --------

LOG_LOCK LogLock;
// The same mutex as the library's own forms use, so both kinds of entry exclude each other.
void LOG_LOCK::lock() { Mtx.lock(); }
void LOG_LOCK::unlock() { Mtx.unlock(); }
bool LOG_LOCK::try_lock() { return Mtx.try_lock(); }

void LogMssg(const char* fmt, ...) {
  std::lock_guard<std::recursive_mutex> hold(Mtx);
  std::va_list ap;
  va_start(ap, fmt);
  LineV(fmt, ap);
  va_end(ap);
}

void LogErr(const char* file, int line, const char* func, const char* fmt, ...) {
  std::lock_guard<std::recursive_mutex> hold(Mtx);
  std::va_list ap;
  va_start(ap, fmt);
  // true reports the GetLastError code; LogErrno passes false for errno.
  ErrV(true, file, line, func, fmt, ap);
  va_end(ap);
}

void LogErrno(const char* file, int line, const char* func, const char* fmt, ...) {
  std::lock_guard<std::recursive_mutex> hold(Mtx);
  std::va_list ap;
  va_start(ap, fmt);
  ErrV(false, file, line, func, fmt, ap);
  va_end(ap);
}

void LogTxtW(const WCHAR* text, const char* prefixFmt, ...) {
  std::string label;
  if (prefixFmt) {
    std::va_list ap;
    va_start(ap, prefixFmt);
    label = ms_vformat(prefixFmt, ap);
    va_end(ap);
  }
  // SetupLogText takes the lock; a null prefix gives an empty label, which it skips.
  SetupLogText(text, label.c_str());
}

// Start, append and write work on the shared buffer without locking, so the caller has to hold
// LogLock from the first step to the last, or another entry would empty the text in between.
void LogStart() { PendingLen = 0; }

void LogAppend(const char* fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  AppendV(fmt, ap);
  va_end(ap);
}

void LogAppendV(const char* fmt, std::va_list ap) { AppendV(fmt, ap); }

void LogWriteLine() { Flush(); }
