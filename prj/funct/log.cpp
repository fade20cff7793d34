// Diagnostics log: process-wide state, opening and daily rotation, the entry forms and
// the auxiliary writers. Every module logs through it; all state is guarded by LogLock.
#include "log.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/base/msprintf.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "log_text.h"

// ---- process-wide state ---------------------------------------------------------------

LOG_LOCK LogLock;
WCHAR LogDir[LOG_PATH_SIZE];
WCHAR LogPath[LOG_PATH_SIZE];
// Index into LogPath; 0 when the path holds no separator, because NamePosOf then scans back to its
// start.
std::int32_t LogNamePos = 0;
std::int32_t LogSuffixPos = 0;
std::FILE* LogFile = nullptr;
bool LogNamed = false;
char LogLine[LOG_LINE_SIZE];
std::int32_t LogLineLen = 0;
std::int64_t LogNow = 0;
std::int64_t LogNextMidnight = 0;

const char* const LOG_VERSION = "2.1.3.0";

namespace {

constexpr int LOG_WHERE_SIZE = 388;
constexpr std::int64_t SECONDS_PER_DAY = 86400;
constexpr char HEADER_FORMAT[] = "Ver.%s   %s";
constexpr char BUILD_STAMP[] = __DATE__ " " __TIME__;

char SaveBuf[LOG_LINE_SIZE];     // the entry in progress while LogOpen rotates
char MergeBuf[LOG_MERGE_SIZE];   // head of an earlier log being merged
char WhereBuf[LOG_WHERE_SIZE];   // source location while its base name is cut out
char OutBuf[2 * LOG_LINE_SIZE];  // text with lone LFs made CR LF
char LastByteWritten = 0;        // so that a CR LF split over two writes stays one pair

// In bytes; 0 means no limit, and LogWriteSized then keeps writing to the same file.
std::uint64_t SizeLimit = 0;     // LogOpenPath / LogWriteSized
std::uint64_t SizeWritten = 0;
// Milliseconds since local midnight at the previous LogTiming call; 0 stands for no previous call,
// so the first interval is printed as 0.
std::int32_t TimingLastMs = 0;   // LogTiming
LOG_PROFILE Profile;             // LogSetProfile

// Created on first use, so that entries written by other static constructors find it.
std::recursive_mutex& LockObject() {
  // Recursive because LogOpen, already holding the lock, writes its header through LogMssg, which
  // locks again. A function-local static is initialised once even when several threads arrive
  // together.
  static std::recursive_mutex m;
  return m;
}

struct LogStartup {
  LogStartup() { LogInit(); }
} logStartup;

std::int32_t Room() { return LOG_LINE_SIZE - LogLineLen; }
// Texts leave room for the entry's closing CR LF, so that a cut entry still ends its line.
constexpr std::int32_t LINE_END_RESERVE = 2;
std::int32_t TextRoom() { return Room() - LINE_END_RESERVE; }

// Writes text to the file with every LF that does not follow a CR written as CR LF.
void WriteText(const char* p, std::size_t n) {
  // The test for n == 0 also protects the last line of this function, which reads p[n - 1].
  if (!LogFile || n == 0) return;
  bool lone = false;
  // Looks for the first LF without a CR before it. Text that has none is written in one piece, and
  // the copy through OutBuf is made just for text that needs it.
  for (const char* lf = static_cast<const char*>(std::memchr(p, '\n', n)); lf;
       lf = static_cast<const char*>(std::memchr(lf + 1, '\n', n - (lf + 1 - p)))) {
    char prev = lf == p ? LastByteWritten : lf[-1];
    if (prev != '\r') {
      lone = true;
      break;
    }
  }
  if (!lone) {
    std::fwrite(p, 1, n, LogFile);
  } else {
    std::size_t out = 0;
    char prev = LastByteWritten;
    for (std::size_t i = 0; i < n; ++i) {
      // One input byte can become two output bytes, so the buffer is emptied as soon as fewer than
      // two places are left.
      if (out + 2 > sizeof OutBuf) {
        std::fwrite(OutBuf, 1, out, LogFile);
        out = 0;
      }
      // For example "a\nb\r\n" becomes "a\r\nb\r\n": the first LF gains a CR, the second already
      // has one.
      if (p[i] == '\n' && prev != '\r') OutBuf[out++] = '\r';
      OutBuf[out++] = p[i];
      prev = p[i];
    }
    std::fwrite(OutBuf, 1, out, LogFile);
  }
  LastByteWritten = p[n - 1];
}

// Bytes go out unchanged, but the last one is still remembered, so a WriteText that follows and
// starts with LF knows whether a CR came before it.
void WriteRaw(const void* p, std::size_t n) {
  if (!LogFile || n == 0) return;
  std::fwrite(p, 1, n, LogFile);
  LastByteWritten = static_cast<const char*>(p)[n - 1];
}

void WriteCrLf() { WriteRaw("\r\n", 2); }

// Formats into buf (MSVC dialect), cut at the buffer, converted to Windows-1251.
std::size_t FormatText(char* buf, std::size_t cap, const char* fmt, std::va_list ap) {
  if (cap == 0 || !fmt) return 0;
  int n = ms_vsnprintf(buf, cap, fmt, ap);
  if (n < 0) {
    buf[0] = 0;
    return 0;
  }
  // A result of cap or more means the text was cut; the buffer then holds cap - 1 characters and
  // the terminator.
  std::size_t len = static_cast<std::size_t>(n) < cap ? static_cast<std::size_t>(n) : cap - 1;
  return LogTextTo1251(buf, len);
}

std::string NativeLogPath() {
  return NativePath(std::u16string_view(LogPath, wcslen16(LogPath)));
}

// Overwrites LogPath from pos and ends the path there, so a longer earlier suffix leaves nothing
// behind. A negative pos counts as 0, and text beyond 260 characters is dropped to keep room for
// the terminator.
void SetPathText(std::int32_t pos, std::u16string_view text) {
  if (pos < 0) pos = 0;
  std::size_t i = static_cast<std::size_t>(pos);
  for (char16_t c : text) {
    if (i >= LOG_PATH_SIZE - 1) break;
    LogPath[i++] = c;
  }
  LogPath[i < LOG_PATH_SIZE ? i : LOG_PATH_SIZE - 1] = 0;
}

std::int32_t NamePosOf(std::int32_t len) {
  std::int32_t i = len;
  while (i > 0 && !IsPathSep(LogPath[i - 1])) --i;
  return i;
}

// Room left for a suffix of this many characters: the suffix never gets cut, the name may.
std::int32_t FitSuffixPos(std::int32_t pos, std::int32_t suffixLen) {
  // With the 24-character dated suffix the latest start is 261 - 1 - 24 = 236; a longer path loses
  // its tail there instead of its date.
  std::int32_t maxPos = LOG_PATH_SIZE - 1 - suffixLen;
  return pos > maxPos ? maxPos : pos;
}

constexpr std::int32_t DATED_SUFFIX_LEN = 24;  // " dd.mm.yyyy hh-mm-ss.log"

void BuildNamedPath(const WCHAR* name) {
  // Folder and name are joined with nothing between them, so LogDir must already end with a
  // separator.
  std::u16string path(LogDir, wcslen16(LogDir));
  path.append(name, wcslen16(name));
  SetPathText(0, path);
  std::int32_t len = static_cast<std::int32_t>(wcslen16(LogPath));
  LogSuffixPos = FitSuffixPos(len, DATED_SUFFIX_LEN);
  LogNamePos = NamePosOf(len);
}

// The program file less its extension; a file without one keeps its whole name.
void BuildProgramPath() {
  std::u16string exe = Utf16FromUtf8(ModuleFilePath());
  SetPathText(0, exe);
  std::int32_t len = static_cast<std::int32_t>(wcslen16(LogPath));
  LogNamePos = NamePosOf(len);
  std::int32_t dot = -1;
  // Scans from the end of the file name and not past its start, so dots in folder names don't
  // count. For "app.v2.exe" it stops at the last dot and keeps "app.v2"; with NameToFirstDot it
  // goes on and keeps "app".
  for (std::int32_t i = len - 1; i >= LogNamePos; --i) {
    if (LogPath[i] == u'.') {
      dot = i;
      if (!Profile.NameToFirstDot) break;
    }
  }
  if (LogSuffixPos == 0) LogSuffixPos = FitSuffixPos(dot > 0 ? dot : len, DATED_SUFFIX_LEN);
}

void WriteSuffix(const char* fmt, const SYSTEMTIME& st) {
  char buf[64];
  // The arguments are passed as day, month, year, hour, minute, second, so a format given to
  // WriteSuffix must use all six in that order.
  std::snprintf(buf, sizeof buf, fmt, unsigned{st.wDay}, unsigned{st.wMonth}, int{st.wYear},
                unsigned{st.wHour}, unsigned{st.wMinute}, unsigned{st.wSecond});
  std::u16string w(buf, buf + std::strlen(buf));
  SetPathText(LogSuffixPos, w);
}

// Creates (or empties) the file at LogPath; closes a file still open.
void CreateLogFile() {
  if (LogFile) std::fclose(LogFile);
  // Opened for reading too, because LogOpen reads the head of an unnamed log back when it merges
  // it. Binary mode keeps the CR LF pairs as written. LogFile can be null afterwards, and the
  // writers test for that.
  LogFile = FileOpenW(LogPath, u"w+b");
  LastByteWritten = 0;
}

void WriteHeader() {
  // Goes through LogMssg and so overwrites LogLine and runs the midnight check again. LogOpen
  // therefore saves the entry in progress and sets LogNextMidnight before it calls this.
  if (Profile.Header) LogMssg(HEADER_FORMAT, LOG_VERSION, BUILD_STAMP);
}

// The entry's copy on standard output; the console takes UTF-8.
void EchoLine(const char* p, std::size_t n) {
  const std::string text = Utf8FromCp1251(std::string_view(p, n));
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// Copies the earlier log's head (without its header line) into the new file.
bool WriteMerged(std::size_t len) {
  std::size_t from = 0;
  const char* lf = static_cast<const char*>(std::memchr(MergeBuf, '\n', len));
  if (lf) {
    std::size_t firstLen = static_cast<std::size_t>(lf - MergeBuf);
    std::string_view first(MergeBuf, firstLen);
    // The first line is skipped only when it contains "Ver."; a log written without a header keeps
    // its first line. When there is no LF at all, the whole head is copied.
    if (first.find("Ver.") != std::string_view::npos) from = firstLen + 1;
  }
  if (len > from) WriteText(MergeBuf + from, len - from);
  // True only when the text was flushed without an error; LogOpen relies on this before it deletes
  // the earlier file.
  return std::fflush(LogFile) == 0 && !std::ferror(LogFile);
}

}  // namespace

// ---- lock -----------------------------------------------------------------------------

namespace {
thread_local int LockDepth = 0;  // how often this thread holds LogLock
}  // namespace

void LOG_LOCK::lock() {
  LockObject().lock();
  ++LockDepth;
}
void LOG_LOCK::unlock() {
  --LockDepth;
  LockObject().unlock();
}
bool LOG_LOCK::try_lock() {
  if (!LockObject().try_lock()) return false;
  ++LockDepth;
  return true;
}
bool LOG_LOCK::HeldByThisThread() const { return LockDepth > 0; }

void LogInit() {
  // Called for its side effect: the first call constructs the mutex.
  LockObject();
  tzset();
}

void LogLockReset() {
  // This is a try, so the call returns at once and leaves the lock alone while another thread
  // holds it.
  if (LogLock.try_lock()) LogLock.unlock();
}

// ---- opening and closing --------------------------------------------------------------

void LogOpen(const WCHAR* name, bool withDate) {
  LastErrorKeeper keep;
  LogLocker hold;
  // When the midnight check brings us here, LogLine holds a composed entry that is not yet
  // written. It is set aside because the new file's header is composed in the same buffer, and it
  // is put back at the end so that the caller writes it to the new file.
  std::int32_t saved = (LogLineLen > 0 && LogLineLen <= LOG_LINE_SIZE) ? LogLineLen : 0;
  std::memcpy(SaveBuf, LogLine, static_cast<std::size_t>(saved));

  // Just the first name counts. Once LogNamed is set, a later name is ignored and the call merely
  // starts a new file on the existing base path.
  bool firstNamed = name && !LogNamed;
  std::size_t mergeLen = 0;
  std::string earlier;  // deleted once its whole text is in the new file
  if (firstNamed && LogFile) {
    // A stream opened for update needs a flush or a seek between writing and reading.
    std::fflush(LogFile);
    std::fseek(LogFile, 0, SEEK_SET);
    mergeLen = std::fread(MergeBuf, 1, sizeof MergeBuf, LogFile);
    // A full buffer of 8192 bytes may be only part of the file, so its path is then not noted and
    // the earlier log stays on disk. A shorter read means that the whole text is in MergeBuf.
    if (std::ferror(LogFile)) mergeLen = 0;
    else if (mergeLen < sizeof MergeBuf) earlier = NativeLogPath();
  }
  if (LogFile) {
    std::fclose(LogFile);
    LogFile = nullptr;
  }

  // The base path is built once and rebuilt for the first name. Plain rotations skip this and just
  // replace what stands from LogSuffixPos on.
  if (LogSuffixPos == 0 || firstNamed) {
    if (firstNamed) BuildNamedPath(name);
    else BuildProgramPath();
  }
  if (name) LogNamed = true;

  std::int64_t now = Time64();
  SYSTEMTIME st{};
  bool local = LocalTime64(now, &st);
  if (withDate) WriteSuffix(" %02u.%02u.%i %02u-%02u-%02u.log", st);
  else SetPathText(LogSuffixPos, u".log");

  // A fallback of 24 hours from now, replaced below when local midnight can be worked out: a file
  // opened at 10:00 then rotates 14 hours later. It has to be in the future before WriteHeader
  // runs, or the header's own check would open yet another file.
  LogNextMidnight = now + SECONDS_PER_DAY;
  if (local) {
    SYSTEMTIME day = st;
    day.wHour = day.wMinute = day.wSecond = day.wMilliseconds = 0;
    std::int64_t midnight = MkTime64(day);
    // A failed conversion must not make the header's own check rotate again.
    if (midnight != -1 && midnight + SECONDS_PER_DAY > now) LogNextMidnight = midnight + SECONDS_PER_DAY;
  }

  CreateLogFile();
  WriteHeader();
  if (mergeLen > 0 && LogFile) {
    // The earlier file is removed only after its text has reached the new one, so a failed write
    // loses nothing.
    if (WriteMerged(mergeLen) && !earlier.empty()) DeleteFileA(earlier.c_str());
  }

  std::memcpy(LogLine, SaveBuf, static_cast<std::size_t>(saved));
  LogLineLen = saved;
}

void LogClose() {
  {
    // The inner block releases the lock before LogLockReset is called.
    LogLocker hold;
    if (LogFile) std::fclose(LogFile);
    LogFile = nullptr;
    // Nothing is logged after the close: no midnight check may open a file again.
    LogNextMidnight = INT64_MAX;
  }
  LogLockReset();
}

void LogResetState() {
  LogLocker hold;
  if (LogFile) std::fclose(LogFile);
  LogFile = nullptr;
  LogDir[0] = 0;
  LogPath[0] = 0;
  LogNamePos = LogSuffixPos = 0;
  LogNamed = false;
  LogLineLen = 0;
  // With LogNextMidnight at 0, the next entry that makes the midnight check opens a file by
  // itself.
  LogNow = LogNextMidnight = 0;
  LastByteWritten = 0;
  SizeLimit = SizeWritten = 0;
  TimingLastMs = 0;
  Profile = LOG_PROFILE{};
}

void LogSetProfile(const LOG_PROFILE& profile) {
  LogLocker hold;
  Profile = profile;
}

// Returns the live object without taking the lock, so a later LogSetProfile shows through the same
// reference.
const LOG_PROFILE& LogGetProfile() { return Profile; }

// ---- composing steps ------------------------------------------------------------------

void LogStart() { LogLineLen = 0; }

bool LogStamp() {
  LogNow = Time64();
  SYSTEMTIME st;
  // Cleared so that a value found after a failed conversion comes from that conversion; if none
  // was set, EINVAL is reported. A site that chains the steps itself must read errno before this
  // call.
  errno = 0;
  if (LocalTime64(LogNow, &st)) {
    if (Room() <= 1) return true;
    int n = std::snprintf(LogLine + LogLineLen, static_cast<std::size_t>(Room()),
                          " %02u.%02u.%i %02u:%02u:%02u   ", unsigned{st.wDay},
                          unsigned{st.wMonth}, int{st.wYear}, unsigned{st.wHour},
                          unsigned{st.wMinute}, unsigned{st.wSecond});
    // snprintf returns the length the full text would have had, so a cut stamp counts as Room() -
    // 1 characters.
    if (n > 0) LogLineLen += n < Room() ? n : Room() - 1;
    return true;
  }
  int err = errno ? errno : EINVAL;
  LogAppend("Err. localtime_s: %s\r\n", ErrnoText(err).c_str());
  LogAppendRaw("\r\n", 2);
  return false;
}

void LogAppendV(const char* fmt, std::va_list ap) {
  if (TextRoom() <= 1) return;
  LogLineLen += static_cast<std::int32_t>(
      FormatText(LogLine + LogLineLen, static_cast<std::size_t>(TextRoom()), fmt, ap));
}

void LogAppend(const char* fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  LogAppendV(fmt, ap);
  va_end(ap);
}

void LogAppendRaw(const char* bytes, std::size_t len) {
  if (!bytes || len == 0 || Room() <= 1) return;
  // May use the two bytes that LogAppendV leaves free. Formatted text stops at 10237 bytes at the
  // latest; Room() is then 3 and n can be 2, exactly the closing CR LF.
  std::size_t n = len < static_cast<std::size_t>(Room() - 1) ? len : static_cast<std::size_t>(Room() - 1);
  std::memcpy(LogLine + LogLineLen, bytes, n);
  LogLineLen += static_cast<std::int32_t>(n);
}

void LogAppendW(const WCHAR* text, int window) {
  if (!text || TextRoom() <= 1) return;
  // The smaller of the window and the space left; both include the terminator, so the default
  // window of 260 yields at most 259 bytes.
  int cap = window < TextRoom() ? window : TextRoom();
  LogLineLen += static_cast<std::int32_t>(LogWideTo1251(text, LogLine + LogLineLen, cap));
}

void LogMidnightCheck() {
  // Compares the time taken by LogStamp, not the current time, so LogStamp has to run first. A
  // value of 0 in LogNextMidnight makes the first check open the log.
  if (LogNow >= LogNextMidnight) {
    LogNextMidnight += SECONDS_PER_DAY;
    LogOpen(nullptr, true);
  }
}

void LogAppendWhere(const char* file, int line, const char* func) {
  int n = ms_snprintf(WhereBuf, sizeof WhereBuf, "%s: %i %s \r\n", file ? file : "", line,
                      func ? func : "");
  if (n < 0) return;
  std::size_t len = static_cast<std::size_t>(n) < sizeof WhereBuf ? static_cast<std::size_t>(n)
                                                                   : sizeof WhereBuf - 1;
  std::size_t base = len;
  while (base > 0 && WhereBuf[base - 1] != '\\' && WhereBuf[base - 1] != '/') --base;
  // With "src/net.cpp", 42 and "Send", the buffer holds "src/net.cpp: 42 Send \r\n" and the part
  // from "net.cpp" on is appended. The buffer's own line end and the one in this format together
  // leave a line with a single blank after it.
  LogAppend("%s \r\n", WhereBuf + base);
}

void LogWriteLineNoEcho() {
  if (LogFile && LogLineLen > 0) {
    WriteText(LogLine, static_cast<std::size_t>(LogLineLen));
    std::fflush(LogFile);
  }
  // Emptied even when no file is open; the entry is then dropped and not kept for a later file.
  LogLineLen = 0;
}

void LogWriteLine() {
  // Echoed also while no file is open: the console then shows the run alone.
  if (Profile.EchoStdout && LogLineLen > 0) EchoLine(LogLine, static_cast<std::size_t>(LogLineLen));
  LogWriteLineNoEcho();
}

// ---- entry forms ----------------------------------------------------------------------

namespace {

// Steps 1 to 5 of a stamped entry; the caller holds the lock.
void StampedText(const char* mark, const char* fmt, std::va_list ap, bool midnightCheck) {
  LogStart();
  LogStamp();
  if (mark) LogAppendRaw(mark, std::strlen(mark));
  LogAppendV(fmt, ap);
  LogAppendRaw("\r\n", 2);
  // Checked after the text is complete but before it is written, so the first entry after midnight
  // lands in the new file. LogOpen carries the composed line across.
  if (midnightCheck) LogMidnightCheck();
}

// A stamped entry with the source place behind its text, written; the caller holds the lock.
void StampedWhere(const char* file, int line, const char* func, const char* fmt, std::va_list ap) {
  StampedText(nullptr, fmt, ap, true);
  LogAppendWhere(file, line, func);
  LogWriteLine();
}

}  // namespace

void LogMssg(const char* fmt, ...) {
  // Declared before the locker and so destroyed after it: the saved error values are put back when
  // the lock has already been released.
  LastErrorKeeper keep;
  LogLocker hold;
  std::va_list ap;
  va_start(ap, fmt);
  StampedText(nullptr, fmt, ap, true);
  va_end(ap);
  LogWriteLine();
}

void LogMark(const char* fmt, ...) {
  LastErrorKeeper keep;
  LogLocker hold;
  std::va_list ap;
  va_start(ap, fmt);
  // Without the midnight check a mark neither rotates nor opens a file; while none is open it is
  // not written to any.
  StampedText(" _____ ", fmt, ap, false);
  va_end(ap);
  LogWriteLine();
}

void LogErr(const char* file, int line, const char* func, const char* fmt, ...) {
  // Read before anything else runs, since later calls may change the thread's last error.
  DWORD e = GetLastError();
  LastErrorKeeper keep;
  LogLocker hold;
  std::va_list ap;
  va_start(ap, fmt);
  // Writes the stamped text and its location and empties LogLine. The error lines below form a
  // second, unstamped write under the same lock, so no other thread's stamped entry comes between
  // them.
  StampedWhere(file, line, func, fmt, ap);
  va_end(ap);

  char head[64];
  int n = std::snprintf(head, sizeof head, "\t Err. #%u(0x%.08X)  \r\n\t ", e, e);
  LogAppendRaw(head, static_cast<std::size_t>(n));
  std::string text = SysErrText(e);
  // Keeps 128 bytes free behind the system's text, more than the closing CR LF needs; a longer
  // text is cut.
  std::int32_t room = Room() - 128;
  if (room > 0) LogAppendRaw(text.data(), text.size() < static_cast<std::size_t>(room) ? text.size() : static_cast<std::size_t>(room));
  LogAppendRaw("\r\n", 2);
  LogWriteLine();
}

namespace {

// The profile's error entry: the location lines right after the stamp, then the site's text
// and the error; the caller holds the lock.
void ErrnoWhereFirst(int err, const char* file, int line, const char* func, const char* fmt,
                     std::va_list ap) {
  char text[1024];
  // Formatted into its own buffer because the location has to come first in the line; the text is
  // cut at 1023 bytes.
  FormatText(text, sizeof text, fmt, ap);
  LogStart();
  LogStamp();
  // Rotates while LogLine holds just the stamp; LogOpen restores it, and the rest is appended
  // afterwards.
  LogMidnightCheck();
  int n = ms_snprintf(WhereBuf, sizeof WhereBuf, "%s: %i \r\n%s \r\n", file ? file : "", line,
                      func ? func : "");
  if (n > 0) {
    std::size_t len = static_cast<std::size_t>(n) < sizeof WhereBuf ? static_cast<std::size_t>(n)
                                                                     : sizeof WhereBuf - 1;
    std::size_t base = len;
    while (base > 0 && WhereBuf[base - 1] != '\\' && WhereBuf[base - 1] != '/') --base;
    LogAppendRaw(WhereBuf + base, len - base);
  }
  LogAppendRaw("\t", 1);
  LogAppendRaw(text, std::strlen(text));  // already Windows-1251
  LogAppend("\r\nErr. #%i(0x%.08X)   \r\n\t%s", err, static_cast<unsigned>(err),
            ErrnoText(err).c_str());
  LogAppendRaw("\r\n", 2);
  LogWriteLine();
}

}  // namespace

void LogErrno(const char* file, int line, const char* func, const char* fmt, ...) {
  // Taken first, because LogStamp sets errno to 0 while the entry is composed.
  int err = errno;
  LastErrorKeeper keep;
  LogLocker hold;
  std::va_list ap;
  va_start(ap, fmt);
  if (Profile.ErrnoWhereFirst) {
    ErrnoWhereFirst(err, file, line, func, fmt, ap);
    va_end(ap);
    return;
  }
  StampedWhere(file, line, func, fmt, ap);
  va_end(ap);

  LogAppend("\t Err. #%i(0x%.08X)   \r\n\t%s", err, static_cast<unsigned>(err),
            ErrnoText(err).c_str());
  LogAppendRaw("\r\n", 2);
  LogWriteLine();
}

void LogTxtW(const WCHAR* text, const char* prefixFmt, ...) {
  LastErrorKeeper keep;
  LogLocker hold;
  // No stamp and no midnight check: the text goes to the file that is open, whatever the hour, and
  // opens none itself.
  LogStart();
  if (prefixFmt && *prefixFmt) {
    std::va_list ap;
    va_start(ap, prefixFmt);
    LogAppendV(prefixFmt, ap);
    va_end(ap);
  }
  LogAppendW(text);
  LogAppendRaw("\r\n", 2);
  LogWriteLine();
}

void LogHexDump(const void* data, std::int32_t len) {
  // The dump goes straight to the file and not through LogLine, so its size is not bound by
  // LOG_LINE_SIZE and the profile's echo does not show it.
  if (!LogFile || !data || len <= 0) return;
  LastErrorKeeper keep;
  char head[32];
  int n = std::snprintf(head, sizeof head, "Data len: %i\r\n", len);
  WriteRaw(head, static_cast<std::size_t>(n));
  std::fflush(LogFile);
  static const char HEX[] = "0123456789ABCDEF";
  const auto* p = static_cast<const unsigned char*>(data);
  char row[96];
  for (std::int32_t o = 0; o < len; o += 16) {
    // 88 bytes; an offset beyond 0xFFFF takes more digits and lengthens its row.
    int rowLen = std::snprintf(row, sizeof row, "%.4X %80s \r\n", static_cast<unsigned>(o), " ");
    for (std::int32_t k = 0; k < 16 && o + k < len; ++k) {
      unsigned char b = p[o + k];
      // Each byte fills three places from column 8, and its character goes to column 59 + k. The
      // byte 0x41 at k = 2 puts "41" in columns 14 and 15 and "A" in column 61.
      row[8 + 3 * k] = HEX[b >> 4];
      row[9 + 3 * k] = HEX[b & 15];
      row[10 + 3 * k] = ' ';
      // Values from 0 to 25, CR and LF among them, appear as a backtick so that they cannot break
      // the row.
      row[59 + k] = b <= 25 ? '`' : static_cast<char>(b);
    }
    WriteRaw(row, static_cast<std::size_t>(rowLen));
  }
  std::fflush(LogFile);
}

void LogHex(const void* data, std::int32_t len) {
  LogLocker hold;
  LogHexDump(data, len);
}

// ---- time texts -----------------------------------------------------------------------

namespace {

// "dd.mm.yyyy hh:mm:ss" with `sep` between the time's parts (':' for 0); with `withMs` and
// no separator given, ":mmm" milliseconds follow.
void TimeText(char* buf, std::size_t cap, const SYSTEMTIME& st, char sep, bool withMs) {
  if (sep == 0 && withMs)
    std::snprintf(buf, cap, "%02u.%02u.%i %02u:%02u:%02u:%03u", unsigned{st.wDay},
                  unsigned{st.wMonth}, int{st.wYear}, unsigned{st.wHour}, unsigned{st.wMinute},
                  unsigned{st.wSecond}, unsigned{st.wMilliseconds});
  else
    std::snprintf(buf, cap, "%02u.%02u.%i %02u%c%02u%c%02u", unsigned{st.wDay},
                  unsigned{st.wMonth}, int{st.wYear}, unsigned{st.wHour}, sep ? sep : ':',
                  unsigned{st.wMinute}, sep ? sep : ':', unsigned{st.wSecond});
}

}  // namespace

const WCHAR* LogTimeStrW(char sep) {
  // The returned pointer stays usable until this thread calls again; a caller that needs the text
  // longer must copy it.
  thread_local WCHAR buf[32];
  SYSTEMTIME st{};
  LocalTime64(Time64(), &st);
  char a[64];
  TimeText(a, sizeof a, st, sep, false);
  std::size_t i = 0;
  for (; a[i] && i < 31; ++i) buf[i] = static_cast<unsigned char>(a[i]);
  buf[i] = 0;
  return buf;
}

const char* LogTimeStrA(char sep, SYSTEMTIME** localTime) {
  thread_local char buf[64];
  thread_local SYSTEMTIME st;
  GetLocalTime(&st);
  TimeText(buf, sizeof buf, st, sep, true);
  // Points to this thread's own copy, which the next call overwrites together with the text.
  if (localTime) *localTime = &st;
  return buf;
}

// ---- auxiliary writers ----------------------------------------------------------------

namespace {

// Formats into `buf` and writes the text with CR LF at the end of the file (unflushed);
// returns the text's length.
std::size_t WriteFormatted(char* buf, std::size_t cap, const char* fmt, std::va_list ap) {
  const std::size_t n = FormatText(buf, cap, fmt, ap);
  std::fseek(LogFile, 0, SEEK_END);
  WriteText(buf, n);
  WriteCrLf();
  return n;
}

}  // namespace

void LogPrintRaw(const char* fmt, ...) {
  if (!LogFile) return;
  LastErrorKeeper keep;
  char buf[1024] = {};
  std::va_list ap;
  va_start(ap, fmt);
  WriteFormatted(buf, sizeof buf, fmt, ap);
  va_end(ap);
  std::fflush(LogFile);
}

void LogWriteRaw(const void* bytes, std::int32_t len) {
  if (!LogFile) return;
  LastErrorKeeper keep;
  // A null block, a length of 0 or less, or a first byte of 0 writes just an empty line.
  if (bytes && len > 0 && *static_cast<const char*>(bytes) != 0)
    WriteText(static_cast<const char*>(bytes), static_cast<std::size_t>(len));
  WriteCrLf();
  std::fflush(LogFile);
}

namespace {

void ByteItems(const unsigned char* p, std::int32_t len, std::int32_t perRow) {
  char item[8];
  for (std::int32_t i = 0; i < len; ++i) {
    int n = std::snprintf(item, sizeof item, "0x%02X ", unsigned{p[i]});
    WriteRaw(item, static_cast<std::size_t>(n));
    // Ends a row after perRow items and after the last one, with a single line end when both fall
    // together: 5 bytes in rows of 2 give 2, 2 and 1. perRow must not be 0, which the callers
    // ensure by replacing it with len.
    if ((i + 1) % perRow == 0 || i + 1 == len) WriteCrLf();
  }
}

void ColumnNumbers(std::int32_t count) {
  char item[16];
  for (std::int32_t c = 0; c < count; ++c) {
    // Five characters wide up to column 0xFF, the same as an item of ByteItems, so the numbers
    // stand above their bytes.
    int n = std::snprintf(item, sizeof item, "0x%.2X ", static_cast<unsigned>(c));
    WriteRaw(item, static_cast<std::size_t>(n));
  }
}

}  // namespace

void LogByteRows(const void* bytes, std::int32_t len, std::int32_t perRow) {
  if (!LogFile || !bytes || len <= 0) return;
  LastErrorKeeper keep;
  if (perRow <= 0) perRow = len;
  WriteCrLf();
  ByteItems(static_cast<const unsigned char*>(bytes), len, perRow);
  std::fflush(LogFile);
}

void LogByteTable(const void* bytes, std::int32_t len, std::int32_t perRow) {
  if (!LogFile || !bytes || len <= 0) return;
  LastErrorKeeper keep;
  if (perRow <= 0) perRow = len;
  WriteCrLf();
  ColumnNumbers(perRow);
  WriteCrLf();
  ByteItems(static_cast<const unsigned char*>(bytes), len, perRow);
  std::fflush(LogFile);
}

void LogCharMatrix(const void* bytes, std::int32_t cols, std::int32_t rows) {
  if (!LogFile) return;
  LastErrorKeeper keep;
  WriteCrLf();
  ColumnNumbers(cols);
  WriteCrLf();
  for (std::int32_t c = 0; c < cols; ++c) {
    char cell[8] = "     ";
    // Columns up to 32 keep the blank cell, because their characters would be control codes or a
    // space.
    if (c > 32) std::snprintf(cell, sizeof cell, "%c    ", static_cast<char>(c));
    WriteRaw(cell, 5);
  }
  WriteCrLf();
  const auto* p = static_cast<const char*>(bytes);
  // The block is read row by row, cols bytes each, so it must hold rows * cols bytes. A null block
  // leaves just the two heading lines.
  for (std::int32_t r = 0; p && r < rows; ++r) {
    for (std::int32_t c = 0; c < cols; ++c) {
      WriteRaw(p + r * cols + c, 1);
      WriteRaw("    ", 4);
    }
    WriteCrLf();
  }
  std::fflush(LogFile);
}

void LogWideBytes(const WCHAR* text, std::int32_t count) {
  if (!LogFile || !text) return;
  LastErrorKeeper keep;
  // At least one character is written; an empty text stops at its terminator.
  std::int32_t i = 0;
  do {
    // Takes the low byte without converting: U+0041 gives 0x41 and U+0414 gives 0x14.
    char b = static_cast<char>(text[i] & 0xFF);
    WriteRaw(&b, 1);
    ++i;
  } while (i < count && text[i - 1] != 0 && text[i] != 0);
  WriteCrLf();
  std::fflush(LogFile);
}

void LogTiming(const char* text) {
  if (!LogFile) return;
  LastErrorKeeper keep;
  SYSTEMTIME st;
  GetLocalTime(&st);
  // At most 86399999, which fits in 32 bits.
  std::int32_t ms = ((st.wHour * 60 + st.wMinute) * 60 + st.wSecond) * 1000 + st.wMilliseconds;
  std::int32_t interval = 0;
  if (TimingLastMs != 0) {
    interval = ms - TimingLastMs;
    // From 86399500 to 250 the difference is -86399250, and adding 86400000 gives 750 ms. Whole
    // days between two calls do not show.
    if (interval < 0) interval += static_cast<std::int32_t>(SECONDS_PER_DAY * 1000);  // midnight passed
  }
  TimingLastMs = ms;
  char line[512];
  // The first column is whole seconds and the second the same interval in milliseconds: 1234 ms
  // prints 1 and 1234.
  int n = std::snprintf(line, sizeof line, "%3u %6u    %02u.%02u.%i %02u:%02u:%02u:%03u",
                        static_cast<unsigned>(interval / 1000), static_cast<unsigned>(interval),
                        unsigned{st.wDay}, unsigned{st.wMonth}, int{st.wYear}, unsigned{st.wHour},
                        unsigned{st.wMinute}, unsigned{st.wSecond}, unsigned{st.wMilliseconds});
  std::size_t len = static_cast<std::size_t>(n);
  if (text) {
    int m = std::snprintf(line + len, sizeof line - len, "    %s", text);
    if (m > 0) len += static_cast<std::size_t>(m) < sizeof line - len ? static_cast<std::size_t>(m) : sizeof line - len - 1;
    len = LogTextTo1251(line, len);
  }
  std::fseek(LogFile, 0, SEEK_END);
  WriteText(line, len);
  WriteCrLf();
  std::fflush(LogFile);
}

void LogOpenPlain(const WCHAR* name) {
  LastErrorKeeper keep;
  LogLocker hold;
  if (!name) return;
  // Unlike LogOpen, this writes no header, merges nothing and leaves LogNamed and LogNextMidnight
  // as they are.
  BuildNamedPath(name);
  SYSTEMTIME st{};
  LocalTime64(Time64(), &st);
  WriteSuffix(" %02u.%02u.%i %02u %02u %02u.log", st);
  CreateLogFile();
}

std::int32_t LogOpenPath(const WCHAR* pathOrName, std::int32_t limitKB) {
  LastErrorKeeper keep;
  LogLocker hold;
  if (!pathOrName) return 0;
  std::size_t len = wcslen16(pathOrName);
  // A colon in second place or a leading separator marks a full path, which is used as given;
  // other text is a name placed in LogDir.
  bool whole = (len > 1 && pathOrName[1] == u':') || (len > 0 && IsPathSep(pathOrName[0]));
  if (whole) {
    SetPathText(0, std::u16string_view(pathOrName, len));
    std::int32_t end = static_cast<std::int32_t>(wcslen16(LogPath));
    LogNamePos = NamePosOf(end);
    std::int32_t dot = end;
    for (std::int32_t i = end - 1; i >= LogNamePos; --i)
      if (LogPath[i] == u'.') {
        dot = i;
        break;
      }
    // Points at the extension, or at the end when there is none, so a later dated suffix replaces
    // the extension: "run.txt" is followed by "run dd.mm.yyyy hh-mm-ss.log".
    LogSuffixPos = dot;
  } else {
    BuildNamedPath(pathOrName);
    SetPathText(LogSuffixPos, u".log");
  }
  CreateLogFile();
  if (!LogFile) return 0;
  WriteHeader();
  SizeWritten = 0;
  SizeLimit = static_cast<std::uint64_t>(limitKB > 0 ? limitKB : 0) * 1024u;
  // The limit in bytes, 65536 for 64 KB. It is 0 both when no limit was asked for and when the
  // file could not be opened, so callers that must tell these apart have to look at LogFile.
  return static_cast<std::int32_t>(SizeLimit);
}

void LogWriteSized(const char* fmt, ...) {
  if (!LogFile) return;
  LastErrorKeeper keep;
  char buf[2048];
  std::va_list ap;
  va_start(ap, fmt);
  const std::size_t n = WriteFormatted(buf, sizeof buf, fmt, ap);
  va_end(ap);
  // Counts the text and its closing CR LF; CRs that WriteText inserts are not included.
  SizeWritten += n + 2;
  std::fflush(LogFile);
  // Tested after the write, so a text is not split between files and a file may end somewhat above
  // the limit.
  if (SizeLimit != 0 && SizeWritten >= SizeLimit) {
    std::fclose(LogFile);
    LogFile = nullptr;
    SizeWritten = 0;
    std::u16string suffix = u" ";
    // The separator is '-' because Windows does not allow ':' in file names.
    suffix += LogTimeStrW('-');
    suffix += u".log";
    SetPathText(FitSuffixPos(LogSuffixPos, static_cast<std::int32_t>(suffix.size())), suffix);
    // The new file gets no header line, and LogSuffixPos is unchanged, so the next change of file
    // replaces this suffix and does not add to it.
    CreateLogFile();
  }
}
