// The thread's last-error code, the errno -> Windows number table, and the system message
// texts (English, as Windows gives them) for the numbers this layer produces. Used by every
// platform area that reports a failure and by the log, which writes the texts.
#include "platform/base/lasterror.h"

#include <cerrno>
#include <cstring>

namespace {

// One slot per thread, so a failure on one thread never overwrites the code another thread is
// about to read. A new thread starts at ERROR_SUCCESS. SetLastError, SetLastErrorFromErrno and the
// LastErrorKeeper destructor write it; the lookup functions leave it alone. It has internal
// linkage, so other files can reach it only through those functions.
thread_local DWORD t_lastError = ERROR_SUCCESS;

// One row of kErrnoMap. WinErrFromErrno scans the rows from the top and stops at the first match,
// so the order of rows is free, but a second row with the same err would never be reached.
struct ErrnoMap {
  int err;
  // A plain DWORD rather than a named constant's type, because the socket rows hold bare Winsock
  // numbers that have no ERROR_ name in lasterror.h.
  DWORD win;
};

// errno has no file/path distinction: ENOENT is "file not found" (what a missing last
// component gives); ENOTDIR, a file used as a folder, is "path not found". EEXIST is
// "already exists" (folders, named objects); the file layer reports ERROR_FILE_EXISTS
// itself for an exclusive create. EISDIR: opening a folder as a file is "access denied"
// on Windows. ENXIO/ENODEV: a device that is not there, as a missing COM port gives.
// Socket errors take the Winsock numbers, which GetLastError also returns there.
constexpr ErrnoMap kErrnoMap[] = {
    {0, ERROR_SUCCESS},
    {EPERM, ERROR_ACCESS_DENIED},
    {EACCES, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENXIO, ERROR_FILE_NOT_FOUND},
    {ENODEV, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EBADF, ERROR_INVALID_HANDLE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EROFS, ERROR_WRITE_PROTECT},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EEXIST, ERROR_ALREADY_EXISTS},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {E2BIG, ERROR_INVALID_PARAMETER},
    {EPIPE, ERROR_BROKEN_PIPE},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {ERANGE, ERROR_INSUFFICIENT_BUFFER},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {EBUSY, ERROR_BUSY},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ETIMEDOUT, ERROR_TIMEOUT},
    {EILSEQ, ERROR_NO_UNICODE_TRANSLATION},
    {ENOSYS, ERROR_NOT_SUPPORTED},
    {ENOTSUP, ERROR_NOT_SUPPORTED},
    {ENOTTY, ERROR_INVALID_FUNCTION},
    {EXDEV, ERROR_NOT_SAME_DEVICE},
    {EIO, ERROR_IO_DEVICE},
    {EFAULT, ERROR_NOACCESS},
    {EFBIG, ERROR_FILE_TOO_LARGE},
    {ESPIPE, ERROR_SEEK_ON_DEVICE},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
    {ECANCELED, ERROR_OPERATION_ABORTED},
    {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044},
    {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},
    {ENETUNREACH, 10051},
    {ENETRESET, 10052},
    {ECONNABORTED, 10053},
    {ECONNRESET, 10054},
    {ENOBUFS, 10055},
    {EISCONN, 10056},
    {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},
    {ECONNREFUSED, 10061},
    {EHOSTUNREACH, 10065},
    {EINPROGRESS, 10036},
    {EALREADY, 10037},
};
// ENOTSUP and EOPNOTSUPP are one value on Linux; a second entry would be dead.
static_assert(ENOTSUP == EOPNOTSUPP);

// One row of kSysTexts. The rows are not in strict numeric order (17 stands after 21), which is
// fine for the linear scan in SysErrText but would break a binary search.
struct ErrText {
  DWORD code;
  // Points to a string literal, so it stays valid for the whole run and needs no freeing. The CR
  // LF is part of the text: a caller that writes its own line end has to strip it first.
  const char* text;
};

// FormatMessage(FROM_SYSTEM) texts, English, each ending in CR LF as Windows gives them.
constexpr ErrText kSysTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully.\r\n"},
    {ERROR_INVALID_FUNCTION, "Incorrect function.\r\n"},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified.\r\n"},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file.\r\n"},
    {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
    {ERROR_INVALID_HANDLE, "The handle is invalid.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command.\r\n"},
    {ERROR_INVALID_DATA, "The data is invalid.\r\n"},
    {ERROR_OUTOFMEMORY, "Not enough memory resources are available to complete this operation.\r\n"},
    {ERROR_NO_MORE_FILES, "There are no more files.\r\n"},
    {ERROR_WRITE_PROTECT, "The media is write protected.\r\n"},
    {ERROR_NOT_READY, "The device is not ready.\r\n"},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive.\r\n"},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning.\r\n"},
    {ERROR_SHARING_VIOLATION,
     "The process cannot access the file because it is being used by another process.\r\n"},
    {ERROR_LOCK_VIOLATION,
     "The process cannot access the file because another process has locked a portion of the "
     "file.\r\n"},
    {ERROR_HANDLE_EOF, "Reached the end of the file.\r\n"},
    {ERROR_NOT_SUPPORTED, "The request is not supported.\r\n"},
    {ERROR_FILE_EXISTS, "The file exists.\r\n"},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect.\r\n"},
    {ERROR_BROKEN_PIPE, "The pipe has been ended.\r\n"},
    {ERROR_BUFFER_OVERFLOW, "The file name is too long.\r\n"},
    {ERROR_DISK_FULL, "There is not enough space on the disk.\r\n"},
    {ERROR_SEM_TIMEOUT, "The semaphore timeout period has expired.\r\n"},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small.\r\n"},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect.\r\n"},
    {ERROR_SEEK_ON_DEVICE, "The file pointer cannot be set on the specified device or file.\r\n"},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty.\r\n"},
    {ERROR_BAD_PATHNAME, "The specified path is invalid.\r\n"},
    {ERROR_BUSY, "The requested resource is in use.\r\n"},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists.\r\n"},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long.\r\n"},
    {ERROR_FILE_TOO_LARGE, "The file size exceeds the limit allowed and cannot be saved.\r\n"},
    {ERROR_NO_DATA, "The pipe is being closed.\r\n"},
    {ERROR_MORE_DATA, "More data is available.\r\n"},
    {ERROR_WAIT_TIMEOUT, "The wait operation timed out.\r\n"},
    {ERROR_DIRECTORY, "The directory name is invalid.\r\n"},
    {ERROR_NOT_OWNER, "Attempt to release mutex not owned by caller.\r\n"},
    {ERROR_OPERATION_ABORTED,
     "The I/O operation has been aborted because of either a thread exit or an application "
     "request.\r\n"},
    {ERROR_IO_PENDING, "Overlapped I/O operation is in progress.\r\n"},
    {ERROR_NOACCESS, "Invalid access to memory location.\r\n"},
    {ERROR_NO_UNICODE_TRANSLATION,
     "No mapping for the Unicode character exists in the target multi-byte code page.\r\n"},
    {ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error.\r\n"},
    {ERROR_NOT_FOUND, "Element not found.\r\n"},
    {ERROR_NOT_ALL_ASSIGNED, "Not all privileges or groups referenced are assigned to the caller.\r\n"},
    {ERROR_NO_SUCH_PRIVILEGE, "A specified privilege does not exist.\r\n"},
    {ERROR_INVALID_WINDOW_HANDLE, "Invalid window handle.\r\n"},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired.\r\n"},
    {ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system.\r\n"},
    // Winsock: the log writes these after the error's name.
    {10004, "A blocking operation was interrupted by a call to WSACancelBlockingCall.\r\n"},
    {10009, "The file handle supplied is not valid.\r\n"},
    {10013, "An attempt was made to access a socket in a way forbidden by its access permissions.\r\n"},
    {10014,
     "The system detected an invalid pointer address in attempting to use a pointer argument in "
     "a call.\r\n"},
    {10022, "An invalid argument was supplied.\r\n"},
    {10024, "Too many open sockets.\r\n"},
    {10035, "A non-blocking socket operation could not be completed immediately.\r\n"},
    {10036, "A blocking operation is currently executing.\r\n"},
    {10037,
     "An operation was attempted on a non-blocking socket that already had an operation in "
     "progress.\r\n"},
    {10038, "An operation was attempted on something that is not a socket.\r\n"},
    {10039, "A required address was omitted from an operation on a socket.\r\n"},
    {10040,
     "A message sent on a datagram socket was larger than the internal message buffer or some "
     "other network limit, or the buffer used to receive a datagram into was smaller than the "
     "datagram itself.\r\n"},
    {10041,
     "A protocol was specified in the socket function call that does not support the semantics "
     "of the socket type requested.\r\n"},
    {10042,
     "An unknown, invalid, or unsupported option or level was specified in a getsockopt or "
     "setsockopt call.\r\n"},
    {10043,
     "The requested protocol has not been configured into the system, or no implementation for "
     "it exists.\r\n"},
    {10044, "The support for the specified socket type does not exist in this address family.\r\n"},
    {10045, "The attempted operation is not supported for the type of object referenced.\r\n"},
    {10046,
     "The protocol family has not been configured into the system or no implementation for it "
     "exists.\r\n"},
    {10047, "An address incompatible with the requested protocol was used.\r\n"},
    {10048,
     "Only one usage of each socket address (protocol/network address/port) is normally "
     "permitted.\r\n"},
    {10049, "The requested address is not valid in its context.\r\n"},
    {10050, "A socket operation encountered a dead network.\r\n"},
    {10051, "A socket operation was attempted to an unreachable network.\r\n"},
    {10052,
     "The connection has been broken due to keep-alive activity detecting a failure while the "
     "operation was in progress.\r\n"},
    {10053, "An established connection was aborted by the software in your host machine.\r\n"},
    {10054, "An existing connection was forcibly closed by the remote host.\r\n"},
    {10055,
     "An operation on a socket could not be performed because the system lacked sufficient "
     "buffer space or because a queue was full.\r\n"},
    {10056, "A connect request was made on an already connected socket.\r\n"},
    {10057,
     "A request to send or receive data was disallowed because the socket is not connected and "
     "(when sending on a datagram socket using a sendto call) no address was supplied.\r\n"},
    {10058,
     "A request to send or receive data was disallowed because the socket had already been shut "
     "down in that direction with a previous shutdown call.\r\n"},
    {10060,
     "A connection attempt failed because the connected party did not properly respond after a "
     "period of time, or established connection failed because connected host has failed to "
     "respond.\r\n"},
    {10061, "No connection could be made because the target machine actively refused it.\r\n"},
    {10065, "A socket operation was attempted to an unreachable host.\r\n"},
    {10091,
     "WSAStartup cannot function at this time because the underlying system it uses to provide "
     "network services is currently unavailable.\r\n"},
    {10092, "The Windows Sockets version requested is not supported.\r\n"},
    {10093, "Either the application has not called WSAStartup, or WSAStartup failed.\r\n"},
    {11001, "No such host is known.\r\n"},
    {11002,
     "This is usually a temporary error during hostname resolution and means that the local "
     "server did not receive a response from an authoritative server.\r\n"},
    {11003, "A non-recoverable error occurred during a database lookup.\r\n"},
    {11004, "The requested name is valid, but no data of the requested type was found.\r\n"},
};

// strerror_r comes in a GNU form (returns the text) and an XSI form (fills the buffer);
// these overloads take whichever the C library declares.
[[maybe_unused]] const char* StrErrResult(const char* text, const char*) { return text; }
// The XSI form returns 0 on success and an error number otherwise. A failure becomes a null
// pointer, so ErrnoText can test both forms in the same way. The GNU overload ignores the buffer
// because its text may be a static string elsewhere. Only one of the two overloads is called in a
// given build, hence maybe_unused.
[[maybe_unused]] const char* StrErrResult(int rc, const char* buf) { return rc == 0 ? buf : nullptr; }

}  // namespace

// Reading does not clear the code. It stays until something on this thread stores another one, so
// read it right after the failing call, before any other call that might set it.
DWORD GetLastError() { return t_lastError; }

// Stores the number as given, without checking it against either table, and leaves errno
// untouched. A code that has no row in kSysTexts is still kept; SysErrText then just has no text
// for it.
void SetLastError(DWORD code) { t_lastError = code; }

// A pure lookup: it takes the errno value as an argument and changes neither errno nor the last
// error. Zero matches the first row and gives ERROR_SUCCESS.
DWORD WinErrFromErrno(int err) {
  for (const ErrnoMap& m : kErrnoMap) {
    if (m.err == err) return m.win;
  }
  // An errno without a row, such as ECHILD, ends here. The fallback is nonzero, so an unlisted
  // failure can't be mistaken for success. ENOTTY gives the same number through its own row, so
  // the errno can't be recovered from the result.
  return ERROR_INVALID_FUNCTION;
}

// Pass the errno value saved straight after the failed call, since a later library call may change
// errno. For example, ENOENT stores and returns 2. Passing 0 stores ERROR_SUCCESS and so wipes an
// earlier code.
DWORD SetLastErrorFromErrno(int err) {
  DWORD code = WinErrFromErrno(err);
  t_lastError = code;
  return code;
}

// Together with WinErrFromErrno this leads from an errno to a Windows message: ECONNREFUSED
// becomes 10061, whose row holds "No connection could be made because the target machine actively
// refused it." The result is a copy the caller owns, and the last error is not changed by the
// lookup.
std::string SysErrText(DWORD code) {
  for (const ErrText& t : kSysTexts) {
    if (t.code == code) return t.text;
  }
  // An empty string means only that the code has no row. ERROR_SUCCESS does have a text, so
  // callers can use empty() to decide whether to print the bare number instead.
  return {};
}

// Uses strerror_r with a buffer on the stack rather than strerror, whose shared buffer another
// thread could overwrite. Unlike SysErrText, it gives the C library's own wording and takes an
// errno value, not a Windows number.
std::string ErrnoText(int err) {
  char buf[256];
  // The GNU form may return a static string and never touch buf, and a failing call may leave it
  // unfilled. Terminating it first keeps it a valid, empty string in those cases.
  buf[0] = '\0';
  // Overload resolution on the return type of strerror_r picks the right StrErrResult, so no
  // preprocessor test for the C library is needed.
  const char* text = StrErrResult(strerror_r(err, buf, sizeof buf), buf);
  // Covers both a failed call (null) and an empty message, so the result is never empty. If the
  // call fails for 9999, the caller gets "Unknown error 9999".
  if (text == nullptr || *text == '\0') return "Unknown error " + std::to_string(err);
  // The conversion to std::string copies the characters before buf goes out of scope; returning
  // the pointer itself would leave it dangling.
  return text;
}

// Takes a snapshot without clearing anything, so code inside the block still sees the old values
// until it changes them.
LastErrorKeeper::LastErrorKeeper() : saved_errno_(errno), saved_last_(t_lastError) {}

// Runs on every way out of the scope, including an early return or an exception, and discards any
// error set inside the block. A function that wants to report a failure must therefore set it
// after the keeper is gone. Both values belong to a thread, so the keeper must be destroyed on the
// thread that created it. It also has to be a named local: a temporary would restore at the end of
// its own statement and protect nothing after it.
LastErrorKeeper::~LastErrorKeeper() {
  errno = saved_errno_;
  t_lastError = saved_last_;
}
