// Diagnostics log: one file per process, rotated at the first stamped entry after local
// midnight, every entry composed under one recursive lock and written and flushed at once.
// Used by every module of every program. The file holds Windows-1251 text with CR LF ends.
//
// 8-bit texts given to the log (formats and their arguments) are the sources' UTF-8 or
// already Windows-1251: valid UTF-8 sequences are converted to 1251, other bytes are kept.
// Wide texts go in through LOG_TXTW (or LogAppendW) and are converted to 1251.
// Every entry form keeps errno and the thread's last error as the caller left them.
//
// Never pass a password or another secret to any of these forms.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include "platform/base/wintypes.h"

constexpr int LOG_LINE_SIZE = 10240;     // one entry is composed in this many bytes
constexpr int LOG_PATH_SIZE = 261;       // LogDir / LogPath, in characters with the terminator
constexpr int LOG_MERGE_SIZE = 8192;     // head of an earlier log copied into the named log
constexpr int LOG_WIDE_WINDOW = 260;     // bytes for one converted wide text and its terminator

// The log's lock: recursive, one per process, usable before any static constructor ran.
// Sites that chain several parts into one entry hold it around them:
//   { LogLocker hold; LogStart(); LogStamp(); LogAppend(...); ... LogWriteLine(); }
class LOG_LOCK {
 public:
  void lock();
  void unlock();
  bool try_lock();
  bool HeldByThisThread() const;
};
extern LOG_LOCK LogLock;

class LogLocker {
 public:
  LogLocker() { LogLock.lock(); }
  ~LogLocker() { LogLock.unlock(); }
  LogLocker(const LogLocker&) = delete;
  LogLocker& operator=(const LogLocker&) = delete;
};

// Process-wide state (guarded by LogLock).
extern WCHAR LogDir[LOG_PATH_SIZE];   // log folder ending with a separator; filled by InitWorkDirs
extern WCHAR LogPath[LOG_PATH_SIZE];  // path of the current log file
extern std::int32_t LogNamePos;       // where the file name starts in LogPath
extern std::int32_t LogSuffixPos;     // where the date-time suffix goes; 0 while no path is built
extern std::FILE* LogFile;            // the open log file, or nullptr
extern bool LogNamed;                 // a name was given to LogOpen once
extern char LogLine[LOG_LINE_SIZE];   // the entry being composed
extern std::int32_t LogLineLen;
extern std::int64_t LogNow;           // seconds since 1970 of the entry being composed
extern std::int64_t LogNextMidnight;  // when the next rotation is due; 0 = at the first check
// A log that is never named lies beside the program file (platform/fs ModuleFilePath).

// Version text of the release, written in every file's header line.
extern const char* const LOG_VERSION;

// What a program's log does differently from the system's form; set before the first
// LogOpen (LogResetState restores the system's form).
struct LOG_PROFILE {
  bool Header = true;            // every file begins with the version line
  bool EchoStdout = false;       // every entry written also goes to standard output, as UTF-8
  bool NameToFirstDot = false;   // an unnamed log: the program path up to the first '.' of
                                 // its file name (else up to the last)
  bool ErrnoWhereFirst = false;  // LOG_ERRNO: "<file>: <line> \r\n<function> \r\n" right after
                                 // the stamp, then "\t<text>\r\nErr. #n(0x........)   \r\n\t<error text>"
  bool AssertPlain = false;      // a failed check: "!!! <file>: <line> \r\n<function> \r\n<condition>"
};
void LogSetProfile(const LOG_PROFILE& profile);
const LOG_PROFILE& LogGetProfile();

// Creates the lock and reads the time zone; runs during static initialisation.
void LogInit();
// With a name, the first time: opens "<LogDir><name> dd.mm.yyyy hh-mm-ss.log" and merges an
// earlier unnamed log into it. Otherwise: a new file with the current date and time.
void LogOpen(const WCHAR* name, bool withDate);
// Closes the file; nothing is logged after it.
void LogClose();
// After threads that may have held the lock were stopped: takes the lock once and releases it.
// Threads are never killed here, so a held lock is only waited for, never re-created.
void LogLockReset();

// Entry forms. Formats are the MSVC printf dialect of platform/base/msprintf.h.
void LogMssg(const char* fmt, ...);
void LogMark(const char* fmt, ...);
void LogErr(const char* file, int line, const char* func, const char* fmt, ...);
void LogErrno(const char* file, int line, const char* func, const char* fmt, ...);
// Unstamped: the optional prefix (may be nullptr or ""), then the wide text converted.
void LogTxtW(const WCHAR* text, const char* prefixFmt = nullptr, ...);
// A hex dump of the block; the caller holds LogLock (LOG_HEX takes it).
void LogHexDump(const void* data, std::int32_t len);
void LogHex(const void* data, std::int32_t len);

#define LOG_MSSG(...) LogMssg(__VA_ARGS__)
#define LOG_MARK(...) LogMark(__VA_ARGS__)
#define LOG_ERR(...) LogErr(__FILE__, __LINE__, __func__, __VA_ARGS__)
#define LOG_ERRNO(...) LogErrno(__FILE__, __LINE__, __func__, __VA_ARGS__)
// LOG_TXTW(wideText) or LOG_TXTW(wideText, prefixFormat, args...)
#define LOG_TXTW(...) LogTxtW(__VA_ARGS__)
#define LOG_HEX(data, len) LogHex((data), (len))

// Steps of an entry, for sites that chain several parts under one taking of the lock
// (all need LogLock held).
void LogStart();                                   // LogLineLen = 0
bool LogStamp();                                   // takes LogNow, appends the time stamp
void LogAppend(const char* fmt, ...);
void LogAppendV(const char* fmt, std::va_list ap);
void LogAppendRaw(const char* bytes, std::size_t len);  // bytes already in Windows-1251
void LogAppendW(const WCHAR* text, int window = LOG_WIDE_WINDOW);
void LogMidnightCheck();                           // rotates when LogNow reached midnight
void LogAppendWhere(const char* file, int line, const char* func);  // the location lines
void LogWriteLine();                               // writes, flushes, LogLineLen = 0
void LogWriteLineNoEcho();                         // the same, never echoed by the profile

// The current local date and time; thread-local buffers that the next call overwrites.
const WCHAR* LogTimeStrW(char sep);
const char* LogTimeStrA(char sep, SYSTEMTIME** localTime = nullptr);

// Auxiliary writers: none takes LogLock; hold it when other threads log.
void LogPrintRaw(const char* fmt, ...);
void LogWriteRaw(const void* bytes, std::int32_t len);
void LogByteRows(const void* bytes, std::int32_t len, std::int32_t perRow);
void LogByteTable(const void* bytes, std::int32_t len, std::int32_t perRow);
void LogCharMatrix(const void* bytes, std::int32_t cols, std::int32_t rows);
void LogWideBytes(const WCHAR* text, std::int32_t count);
void LogTiming(const char* text);
void LogOpenPlain(const WCHAR* name);
std::int32_t LogOpenPath(const WCHAR* pathOrName, std::int32_t limitKB);
void LogWriteSized(const char* fmt, ...);

// Closes the file and returns the module to its state at process start (tests).
void LogResetState();

#include "u_logfile_win.h"
#include "dbg_assert.h"
