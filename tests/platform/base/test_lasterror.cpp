// The thread's last error, the errno mapping and the system message texts the log writes.
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "platform/base/lasterror.h"

// Each thread has its own code: a worker's failure must not change another thread's report.
TEST(LastError, IsPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  DWORD seenInWorker = 12345;
  std::thread worker([&] {
    seenInWorker = GetLastError();
    SetLastError(ERROR_FILE_NOT_FOUND);
  });
  worker.join();
  EXPECT_EQ(seenInWorker, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(LastError, ErrnoMapsToWindowsNumbers) {
  struct { int err; DWORD win; } cases[] = {
      {0, ERROR_SUCCESS},           {ENOENT, ERROR_FILE_NOT_FOUND},  {ENOTDIR, ERROR_PATH_NOT_FOUND},
      {EACCES, ERROR_ACCESS_DENIED}, {EPERM, ERROR_ACCESS_DENIED},    {EEXIST, ERROR_ALREADY_EXISTS},
      {ENOSPC, ERROR_DISK_FULL},     {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
      {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},                     {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
      {EBUSY, ERROR_BUSY},           {ETIMEDOUT, ERROR_TIMEOUT},      {EINVAL, ERROR_INVALID_PARAMETER},
      {ENOMEM, ERROR_NOT_ENOUGH_MEMORY}, {EBADF, ERROR_INVALID_HANDLE}, {EPIPE, ERROR_BROKEN_PIPE},
      {EADDRINUSE, 10048},           {ECONNREFUSED, 10061},
  };
  for (auto c : cases) EXPECT_EQ(WinErrFromErrno(c.err), c.win) << "errno " << c.err;
  EXPECT_EQ(SetLastErrorFromErrno(ENOENT), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(LastError, SystemTextsAreWindowsTexts) {
  EXPECT_EQ(SysErrText(2), "The system cannot find the file specified.\r\n");
  EXPECT_EQ(SysErrText(5), "Access is denied.\r\n");
  EXPECT_EQ(SysErrText(183), "Cannot create a file when that file already exists.\r\n");
  EXPECT_EQ(SysErrText(10048),
            "Only one usage of each socket address (protocol/network address/port) is normally permitted.\r\n");
  EXPECT_EQ(SysErrText(99999), "");
  EXPECT_EQ(SysErrText(9), "");
}

// The log's error entry keeps its shape only when every number the layer produces has a
// text that ends in its own CR LF.
TEST(LastError, EveryMappedErrnoHasATextEndingInCrLf) {
  for (int err = 0; err < 200; ++err) {
    std::string text = SysErrText(WinErrFromErrno(err));
    ASSERT_GE(text.size(), 3u) << "errno " << err;
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << "errno " << err;
    EXPECT_EQ(text.find("\r\n"), text.size() - 2) << "errno " << err;
  }
}

TEST(LastError, ErrnoTextComesFromTheCLibrary) {
  EXPECT_EQ(ErrnoText(ENOENT), "No such file or directory");
  EXPECT_EQ(ErrnoText(EACCES), "Permission denied");
  EXPECT_FALSE(ErrnoText(99999).empty());
}

// The log calls the C library between the caller's failure and its report of it.
TEST(LastError, KeeperRestoresBothCodes) {
  errno = EACCES;
  SetLastError(ERROR_SHARING_VIOLATION);
  {
    LastErrorKeeper keep;
    errno = ENOENT;
    SetLastError(ERROR_FILE_NOT_FOUND);
  }
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
}
