// Single files and folders: the Windows error codes the programs test for, moves and
// copies that keep modes and times, attributes, file times and streams, and the modes of
// what the installation's programs create.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <cstring>
#include "fs_test_util.h"
#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/fd.h"
#include "platform/fs/files.h"

// The error codes callers compare against: 183 decides "folder exists, go on", 2/3 are
// silent in the installer's merge, 145 and 5 stop a removal.
TEST(FileOps, ErrorCodesOfCreateRemoveDelete) {
  TempDir tmp;
  struct Case {
    const char* what;
    BOOL (*op)(const std::string&);
    std::string arg;
    BOOL ok;
    DWORD err;
  };
  auto mk = [](const std::string& p) { return CreateDirectoryA(p.c_str()); };
  auto rd = [](const std::string& p) { return RemoveDirectoryA(p.c_str()); };
  auto del = [](const std::string& p) { return DeleteFileA(p.c_str()); };
  WriteText(tmp / "file", "x");
  Case cases[] = {
      {"create", mk, tmp / "Data", TRUE, 0},
      {"create again", mk, tmp / "Data", FALSE, ERROR_ALREADY_EXISTS},
      {"create under missing", mk, tmp / "No\\Such", FALSE, ERROR_PATH_NOT_FOUND},
      {"create backslashed", mk, tmp.path() + "\\Data\\Backup", TRUE, 0},
      {"remove non-empty", rd, tmp / "Data", FALSE, ERROR_DIR_NOT_EMPTY},
      {"remove missing", rd, tmp / "Nope", FALSE, ERROR_FILE_NOT_FOUND},
      {"delete folder", del, tmp / "Data", FALSE, ERROR_ACCESS_DENIED},
      {"delete missing", del, tmp / "gone", FALSE, ERROR_FILE_NOT_FOUND},
      {"delete in missing folder", del, tmp / "No/gone", FALSE, ERROR_PATH_NOT_FOUND},
      {"delete file", del, tmp / "file", TRUE, 0},
      {"remove empty", rd, tmp / "Data/Backup", TRUE, 0},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(c.op(c.arg), c.ok) << c.what;
    if (!c.ok) {
      EXPECT_EQ(GetLastError(), c.err) << c.what;
    }
  }
  EXPECT_FALSE(PathExists(tmp / "file"));
  EXPECT_TRUE(CreateDirectoryW(Utf16FromUtf8(tmp / "Журнал").c_str()));
  EXPECT_TRUE(IsFolder(tmp / "Журнал"));
}

TEST(FileOps, MoveReplacesOnlyWhenAsked) {
  TempDir tmp;
  WriteText(tmp / "new.tmp", "new");
  WriteText(tmp / "target.json", "old");
  EXPECT_FALSE(MoveFileExA((tmp / "new.tmp").c_str(), (tmp / "target.json").c_str(), 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(ReadText(tmp / "target.json"), "old");
  EXPECT_TRUE(MoveFileExA((tmp / "new.tmp").c_str(), (tmp / "target.json").c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  EXPECT_EQ(ReadText(tmp / "target.json"), "new");
  EXPECT_FALSE(PathExists(tmp / "new.tmp"));

  EXPECT_FALSE(MoveFileExA((tmp / "new.tmp").c_str(), (tmp / "x").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(MoveFileExA((tmp / "target.json").c_str(), (tmp / "no/x").c_str(), MOVEFILE_COPY_ALLOWED));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  std::u16string from = Utf16FromUtf8(tmp / "target.json"), to = Utf16FromUtf8(tmp / "Файл.json");
  EXPECT_TRUE(MoveFileExW(from.c_str(), to.c_str(), 0));
  EXPECT_EQ(ReadText(tmp / "Файл.json"), "new");
}

// xcopy /D and the installer's date rule read the copy's time: a copy must keep it.
TEST(FileOps, CopyKeepsModeAndTimesAndHonoursFailIfExists) {
  TempDir tmp;
  std::string src = tmp / "run.sh", dst = tmp / "copy.sh";
  WriteText(src, "#!/bin/sh\necho hi\n");
  ::chmod(src.c_str(), 0751);
  SetMtime(src, 1700000000, 123456700);
  ASSERT_TRUE(CopyFileA(src.c_str(), dst.c_str(), FALSE));
  EXPECT_EQ(ReadText(dst), ReadText(src));
  EXPECT_EQ(ModeOf(dst), 0751u);
  EXPECT_EQ(MtimeOf(dst).tv_sec, 1700000000);
  EXPECT_EQ(MtimeOf(dst).tv_nsec, 123456700);

  WriteText(src, "changed");
  EXPECT_FALSE(CopyFileA(src.c_str(), dst.c_str(), TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(ReadText(dst), "#!/bin/sh\necho hi\n");
  EXPECT_TRUE(CopyFileA(src.c_str(), dst.c_str(), FALSE));
  EXPECT_EQ(ReadText(dst), "changed");

  EXPECT_FALSE(CopyFileA((tmp / "missing").c_str(), dst.c_str(), FALSE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(CopyFileA(src.c_str(), (tmp / "no/dir/x").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(CopyFileA(tmp.path().c_str(), (tmp / "dircopy").c_str(), FALSE));
  EXPECT_FALSE(PathExists(tmp / "dircopy"));
}

// The two folders of a copy between opened folders, made in tmp and open.
struct CopyFolders {
  explicit CopyFolders(const TempDir& tmp) {
    if (CreateDirectoryA((tmp / "from").c_str()) && CreateDirectoryA((tmp / "to").c_str())) {
      From.Reset(::open((tmp / "from").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      To.Reset(::open((tmp / "to").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
  }
  bool Ok() const { return From && To; }
  UniqueFd From, To;
};

// The copy between opened folders: what it keeps as CopyFileA does, and no link on either side
// (nor a pipe as the source, which would hold the copy) is followed.
TEST(FileOps, CopyFileAtFollowsNoLinkOnEitherSide) {
  TempDir tmp;
  const CopyFolders dirs(tmp);
  ASSERT_TRUE(dirs.Ok());
  const int from = dirs.From.get(), to = dirs.To.get();
  const std::string src = tmp / "from/db", elsewhere = tmp / "elsewhere";
  WriteText(src, "data");
  ::chmod(src.c_str(), 0640);
  SetMtime(src, 1700000000, 5);
  WriteText(elsewhere, "not to be touched");
  ASSERT_EQ(0, ::symlink(elsewhere.c_str(), (tmp / "to/copy").c_str()));
  ASSERT_EQ(0, ::symlink(elsewhere.c_str(), (tmp / "from/link").c_str()));
  ASSERT_EQ(0, ::mkfifo((tmp / "from/pipe").c_str(), 0600));

  EXPECT_TRUE(CopyFileAt(from, "db", to, "copy", false, true));  // the link in its place replaced
  EXPECT_EQ(ReadText(tmp / "to/copy"), "data");
  EXPECT_EQ(ModeOf(tmp / "to/copy"), 0640u);
  EXPECT_EQ(MtimeOf(tmp / "to/copy").tv_sec, 1700000000);
  EXPECT_EQ(ReadText(elsewhere), "not to be touched");

  WriteText(src, "changed");
  EXPECT_FALSE(CopyFileAt(from, "db", to, "copy", true, false));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(ReadText(tmp / "to/copy"), "data");
  for (const char* name : {"link", "pipe", "missing"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(CopyFileAt(from, name, to, std::string(name) + ".copy", false, false));
    EXPECT_FALSE(PathExists(tmp / ("to/" + std::string(name) + ".copy")));
  }
  EXPECT_FALSE(CopyFileAt(from, "db", to, "../out", false, false));
  EXPECT_FALSE(PathExists(tmp / "out"));
}

// The installer copies as root out of folders the installation's group writes: a hard link
// there gives a file of elsewhere a second name, and its copy would give the group what lies
// elsewhere. A source of more than one name fails, as a link does.
TEST(FileOps, CopyFileAtRefusesASourceOfMoreThanOneName) {
  TempDir tmp;
  const CopyFolders dirs(tmp);
  ASSERT_TRUE(dirs.Ok());
  const int from = dirs.From.get(), to = dirs.To.get();
  const std::string elsewhere = tmp / "elsewhere";
  WriteText(elsewhere, "not the group's");
  ASSERT_EQ(0, ::link(elsewhere.c_str(), (tmp / "from/db").c_str()));
  EXPECT_FALSE(CopyFileAt(from, "db", to, "copy", false, true));
  EXPECT_FALSE(PathExists(tmp / "to/copy"));
  // Its one name again: copied.
  ASSERT_EQ(0, ::unlink(elsewhere.c_str()));
  EXPECT_TRUE(CopyFileAt(from, "db", to, "copy", false, true));
  EXPECT_EQ(ReadText(tmp / "to/copy"), "not the group's");
}

TEST(FileOps, AttributesSizeAndTimes) {
  TempDir tmp;
  std::string f = tmp / "a.dat";
  WriteText(f, std::string(5000, 'z'));
  EXPECT_EQ(GetFileAttributesA(f.c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesA(tmp.path().c_str()), FILE_ATTRIBUTE_DIRECTORY);
  ::chmod(f.c_str(), 0444);
  EXPECT_EQ(GetFileAttributesA(f.c_str()), FILE_ATTRIBUTE_READONLY);
  WriteText(tmp / ".hidden", "");
  EXPECT_EQ(GetFileAttributesA((tmp / ".hidden").c_str()) & FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(GetFileAttributesA((tmp / "none").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  ULONGLONG size = 0;
  EXPECT_TRUE(GetFileSize64(f, &size));
  EXPECT_EQ(size, 5000u);

  // 2024-01-02 03:04:05.1234567 UTC, at FILETIME's full precision.
  FILETIME write = FileTimeFromUnixNs(1704164645123456700LL);
  EXPECT_EQ(UnixNsFromFileTime(write), 1704164645123456700LL);
  EXPECT_TRUE(SetFileTimes(f, nullptr, nullptr, &write));
  WIN32_FILE_ATTRIBUTE_DATA d{};
  ASSERT_TRUE(GetFileAttributesExW(Utf16FromUtf8(f).c_str(), GetFileExInfoStandard, &d));
  EXPECT_EQ(d.ftLastWriteTime.dwLowDateTime, write.dwLowDateTime);
  EXPECT_EQ(d.ftLastWriteTime.dwHighDateTime, write.dwHighDateTime);
  EXPECT_EQ(d.nFileSizeLow, 5000u);
  EXPECT_EQ(d.nFileSizeHigh, 0u);
  EXPECT_EQ(d.dwFileAttributes, FILE_ATTRIBUTE_READONLY);
  EXPECT_NE(d.ftCreationTime.dwHighDateTime, 0u);

  FILETIME c{}, a{}, w{};
  EXPECT_TRUE(GetFileTimes(f, &c, &a, &w));
  EXPECT_EQ(w.dwLowDateTime, write.dwLowDateTime);
  EXPECT_FALSE(GetFileTimes(tmp / "none", &c, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // 1601-01-01 itself and the Unix epoch.
  EXPECT_EQ(FileTimeFromUnixNs(0).dwHighDateTime, 0x019DB1DEu);
  EXPECT_EQ(FileTimeFromUnixNs(0).dwLowDateTime, 0xD53E8000u);
}

// Free space of the file system that holds a folder, as the system counts it; a folder that
// is not there fails with its error.
TEST(FileOps, DiskFreeSpaceOfAFolder) {
  TempDir tmp;
  ULONGLONG avail = 0, total = 0, free = 0;
  ASSERT_TRUE(GetDiskFreeSpaceExA(tmp.path().c_str(), &avail, &total, &free));
  struct statvfs v {};
  ASSERT_EQ(::statvfs(tmp.path().c_str(), &v), 0);
  EXPECT_EQ(total, static_cast<ULONGLONG>(v.f_blocks) * v.f_frsize);
  EXPECT_GT(total, 0u);
  EXPECT_LE(avail, free);
  EXPECT_LE(free, total);
  EXPECT_TRUE(GetDiskFreeSpaceExA(tmp.path().c_str(), nullptr, nullptr, nullptr));
  EXPECT_FALSE(GetDiskFreeSpaceExA((tmp / "none").c_str(), &avail, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(FileOps, StreamsTakeMappedPathsAndAreNotInherited) {
  TempDir tmp;
  ASSERT_TRUE(CreateDirectoryA((tmp / "Data").c_str()));
  std::string rel = tmp.path() + "\\Data\\x.json";
  std::FILE* f = FileOpen(rel.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_NE(::fcntl(::fileno(f), F_GETFD) & FD_CLOEXEC, 0);
  std::fputs("{}", f);
  std::fclose(f);
  EXPECT_EQ(ReadText(tmp / "Data/x.json"), "{}");
  std::FILE* r = FileOpenW(Utf16FromUtf8(rel).c_str(), u"rb");
  ASSERT_NE(r, nullptr);
  std::fclose(r);
  EXPECT_EQ(FileOpen((tmp / "Data\\none").c_str(), "rb"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// After UseInstallationModes, whatever the layer creates (streams, folders, folder trees,
// replaced files) is the installation's group's to read and write (another member's programs
// go on with it), nothing for other users.
TEST(FileOps, InstallationModesKeepOthersOut) {
  TempDir tmp;
  const mode_t before = ::umask(022);
  UseInstallationModes();
  ASSERT_TRUE(CreateDirectoryA((tmp / "Log").c_str()));
  ASSERT_TRUE(CreateDirectoryTree((tmp / "Data/DB").c_str()));
  std::FILE* f = FileOpen((tmp / "Log/Server.log").c_str(), "w+b");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  const std::string text = "{}";
  ASSERT_TRUE(WriteFileAtomic(tmp / "Data/HW_PLX.json", text.data(), text.size()));
  ::umask(before);
  struct Case { const char* path; mode_t mode; };
  for (const Case& c : {Case{"Log", 0770}, Case{"Data", 0770}, Case{"Data/DB", 0770}, Case{"Log/Server.log", 0660},
                        Case{"Data/HW_PLX.json", 0660}}) {
    struct stat st{};
    ASSERT_EQ(::stat((tmp / c.path).c_str(), &st), 0) << c.path;
    EXPECT_EQ(st.st_mode & 07777, c.mode) << c.path;
  }
}
