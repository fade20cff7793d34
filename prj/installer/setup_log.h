// The installation library's own log "Inst_1.log" in the current folder of the process that
// loaded it. The carrying program reads it while it is open (every write is flushed) and
// merges its lines into its own log; it closes it through the exported Setup_LogClose.
//
// Windows-1251 text with CR LF line ends, like the programs' logs. Sources' UTF-8 texts
// are converted; wide texts go in through the text line. Entries are composed under one
// recursive lock and written piecewise, no other entry between the pieces. At the first
// entry at or after the local midnight the log goes on in a new file named after the first
// one with the date and time ("Inst_1 dd.mm.yyyy hh-mm-ss.log").
//
// The library also links the process runner, which writes through log.h's entry forms:
// this module provides those forms over the same file.
#pragma once

#include <cstdint>
#include <cstdio>
#include "platform/base/wintypes.h"

constexpr int SETUP_LOG_PATH_SIZE = 262;
constexpr int SETUP_LOG_PENDING_SIZE = 10240;
constexpr int SETUP_LOG_ASSERT_SIZE = 8192;
constexpr int SETUP_LOG_TEXT_MAX = 259;  // bytes of one converted wide text

extern "C" {
// The open log file, or nullptr.
extern std::FILE* Setup_LogFile;
// Closes the log file (when open) and ends the lock's life.
void Setup_LogClose();
// The build identity the carriers compare before they close the log.
extern const char Setup_LogBuild[];
}

// Opens the log (again): the first name given stays for the library's life; dated adds
// the date and time to the file name. An existing file is emptied; the version line first.
void Setup_LogOpen(const WCHAR* name, bool dated);

// One log line: time stamp head, the formatted text, line end.
void SetupLogLine(const char* fmt, ...);
// An error entry: the log line of the step text (may be empty), the location line, the
// system error line (sysError, the thread's last error) or the run-time error line
// (errno); then the text lines the caller adds while it holds SetupLogLocker.
void SetupLogErr(bool sysError, const char* file, int line, const char* func, const char* fmt, ...);
// A text line: the label (may be nullptr), the wide text in Windows-1251, a line end. A
// text over SETUP_LOG_TEXT_MAX bytes adds nothing (the label stays).
void SetupLogText(const WCHAR* text, const char* label = nullptr);
// The assertion report: logged, written to stderr and shown by the carrier's box.
void SetupAssertFailed(const char* cond, const char* file, int line, const char* func);

// The folder of the log file (the part of its path before the file name).
void SetupLogFolder(WCHAR* out, int cap);

// Holds the log's lock, so that several forms make one entry.
class SetupLogLocker {
 public:
  SetupLogLocker();
  ~SetupLogLocker();
  SetupLogLocker(const SetupLogLocker&) = delete;
  SetupLogLocker& operator=(const SetupLogLocker&) = delete;
};

#define SETUP_LOG_ERR(...) SetupLogErr(true, __FILE__, __LINE__, __func__, __VA_ARGS__)
#define SETUP_LOG_ERRNO(...) SetupLogErr(false, __FILE__, __LINE__, __func__, __VA_ARGS__)
#define SETUP_ASSERT(cond)                                               \
  do {                                                                   \
    if (!(cond)) SetupAssertFailed(#cond, __FILE__, __LINE__, __func__); \
  } while (0)

// Back to the state at load (tests).
void SetupLogResetState();
