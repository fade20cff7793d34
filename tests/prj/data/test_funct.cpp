// Work folder set-up, the raw configuration records (Client\ccnfg in its two forms),
// backups into dated folders, folder removal and the removal of old log files.
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <vector>

#include "data_test_support.h"
#include "platform/fs/files.h"
#include "prj/dataexch/datafiles.h"

using namespace datatest;

namespace {

class FunctTest : public DataFixture {};

std::string Str(const WCHAR* w) { return Utf8FromUtf16(std::u16string_view(w, wcslen16(w))); }

// ---- work folder -------------------------------------------------------------------------

// The parent of the program's folder is the work folder (trailing separator kept), the
// program's folder becomes current, and Log, Data and Data/Backup are created in it.
TEST_F(FunctTest, WorkFolderIsParentOfProgramFolder) {
  InitWorkDirs();
  std::string work = dir_.string() + "/";
  EXPECT_EQ(std::string(WorkDir, static_cast<std::size_t>(WorkDir_len)), work);
  EXPECT_EQ(WorkDir_len, static_cast<std::int32_t>(work.size()));
  EXPECT_EQ(fs::current_path(), dir_ / "Client");
  for (const char* sub : {"Log", "Data", "Data/Backup"}) EXPECT_TRUE(fs::is_directory(dir_ / sub)) << sub;
  EXPECT_EQ(Str(LogDirW), work + "Log\\");
  EXPECT_EQ(LogDirW_len, static_cast<std::int32_t>(work.size() + 4));
  EXPECT_EQ(std::string(GetDataFileWorkDir()), work);
  // Existing folders are no failure: a second start gives the same state.
  InitWorkDirs();
  EXPECT_EQ(WorkDir_len, static_cast<std::int32_t>(work.size()));
}

// Fewer than two separators in the program path leave WorkDir_len at 0: names are then
// relative to the current folder (the one set from the program path, if any).
TEST_F(FunctTest, ProgramPathWithoutTwoSeparatorsGivesRelativeNames) {
  struct Case {
    const char* program;
    const char* folders;  // the current folder afterwards, where Log and Data appear
  } cases[] = {{"Wardesk", ""}, {"Bin/Wardesk", "Bin"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    fs::create_directories(dir_ / c.folders);
    fs::current_path(dir_);
    OverrideModuleFilePath(c.program);
    InitWorkDirs();
    EXPECT_EQ(WorkDir_len, 0);
    EXPECT_EQ(fs::current_path(), *c.folders ? dir_ / c.folders : dir_);
    EXPECT_TRUE(fs::is_directory(dir_ / c.folders / "Data" / "Backup"));
    EXPECT_EQ(Str(LogDirW), "Log\\");
  }
}

// ---- configuration records -----------------------------------------------------------------

class CnfgTest : public FunctTest {
 protected:
  void SetUp() override {
    FunctTest::SetUp();
    InitWorkDirs();
    clCnfg = T_CL_CNFG();
    clCnfg.UseFP = 7;  // must be overwritten by every read
  }
  fs::path File() const { return dir_ / "Client" / "ccnfg"; }
};

// The three forms of Client\ccnfg the start-up meets: none, the older 8 bytes, 12 bytes or
// more; the first 12 bytes are the record, little-endian, address in network order.
TEST_F(CnfgTest, ClientRecordFromEachFileForm) {
  const std::string b12("\x0A\x00\x00\x05" "\x89\x13\x00\x00" "\x01\x00\x00\x00", 12);
  struct Case {
    const char* what;
    bool present;
    std::string bytes;
    bool ok;
    DWORD ip, port;
    BYTE useFP;
    const char* logged;
  } cases[] = {
      {"missing", false, "", false, 0, 0, 0, "clCnfg.ServerIP: 0.0.0.0"},
      {"older 8 bytes", true, b12.substr(0, 8), true, 0x0500000A, 5001, 0, "fread: 8 | 12"},
      {"12 bytes", true, b12, true, 0x0500000A, 5001, 1, "clCnfg.ServerIP: 10.0.0.5"},
      {"longer file", true, b12 + "\xFF\xFF", true, 0x0500000A, 5001, 1, "clCnfg.ServerIP: 10.0.0.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(File());
    if (c.present) WriteBytes(File(), c.bytes);
    clCnfg.UseFP = 7;
    EXPECT_EQ(LoadClCnfg(), c.ok);
    EXPECT_EQ(clCnfg.ServerIP, c.ip);
    EXPECT_EQ(clCnfg.Port, c.port);
    EXPECT_EQ(clCnfg.UseFP, c.useFP);
    EXPECT_TRUE(Logged(c.logged)) << LogText();
  }
  EXPECT_TRUE(Logged("LoadCnfgData. " + dir_.string() + "/Client\\ccnfg"));
  EXPECT_TRUE(Logged("fread. (Rslt != DataLen)"));
}

// A short read keeps the bytes read with zeros after them; a missing file leaves zeros
// and logs the relative name with the C library's error.
TEST_F(CnfgTest, ShortAndMissingFilesLeaveZerosAfterWhatWasRead) {
  BYTE rec[6];
  std::memset(rec, 0xAA, sizeof rec);
  WriteBytes(dir_ / "Data" / "x.bin", "\x01\x02\x03");
  EXPECT_FALSE(LoadCnfgData("Data\\x.bin", rec, 6));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rec), 6), std::string("\x01\x02\x03\0\0\0", 6));
  EXPECT_TRUE(Logged("fread: 3 | 6"));

  std::memset(rec, 0xAA, sizeof rec);
  EXPECT_FALSE(LoadCnfgData("Data\\none.bin", rec, 6));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rec), 6), std::string(6, '\0'));
  EXPECT_TRUE(Logged("Data\\none.bin")) << LogText();
  EXPECT_TRUE(Logged("Err. #2(0x00000002)"));
}

// Saving writes the whole record, replacing a longer file; a folder that does not exist
// fails with the error line; a name that would overflow the path buffer writes nothing.
TEST_F(CnfgTest, SaveWritesExactlyTheRecord) {
  WriteBytes(File(), std::string(40, 'x'));
  clCnfg.ServerIP = 0x0100007F;
  clCnfg.Port = 5001;
  clCnfg.UseFP = 1;
  EXPECT_TRUE(SaveClCnfg());
  EXPECT_EQ(ReadBytes(File()), std::string("\x7F\x00\x00\x01\x89\x13\x00\x00\x01\x00\x00\x00", 12));
  EXPECT_TRUE(Logged("SaveCnfgData. " + dir_.string() + "/Client\\ccnfg"));

  T_CL_CNFG back;
  EXPECT_TRUE(LoadCnfgData(CL_CNFG_FILE, &back, CL_CNFG_SIZE));
  EXPECT_EQ(std::memcmp(&back, &clCnfg, sizeof back), 0);

  EXPECT_FALSE(SaveCnfgData("NoSuchDir\\ccnfg", &clCnfg, CL_CNFG_SIZE));
  EXPECT_TRUE(Logged("NoSuchDir\\ccnfg"));

  std::string longName(WORK_DIR_SIZE, 'n');
  EXPECT_FALSE(SaveCnfgData(longName.c_str(), &clCnfg, CL_CNFG_SIZE));
  EXPECT_FALSE(LoadCnfgData(longName.c_str(), &back, CL_CNFG_SIZE));
  EXPECT_EQ(std::string(WorkDir), dir_.string() + "/NoSuchDir\\ccnfg");  // the last name stays
}

// A write that fails part way (here the file-size limit stops it after 4 bytes, as a full
// disk would) leaves the old record whole and no stray file beside it.
TEST_F(CnfgTest, FailedSaveKeepsTheOldRecord) {
  const std::string old("\x0A\x00\x00\x05\x89\x13\x00\x00\x01\x00\x00\x00", 12);
  WriteBytes(File(), old);
  clCnfg.ServerIP = 0x0100007F;
  const pid_t child = fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit lim{4, 4};
    setrlimit(RLIMIT_FSIZE, &lim);
    _exit(SaveClCnfg() ? 1 : 0);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the cut write was reported as done";
  EXPECT_EQ(ReadBytes(File()), old);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_ / "Client")) names.push_back(e.path().filename().string());
  EXPECT_EQ(std::count(names.begin(), names.end(), "ccnfg"), 1);
  for (const std::string& n : names) EXPECT_EQ(n.find("ccnfg."), std::string::npos) << n;
  // Without the limit the new record replaces the old one whole.
  EXPECT_TRUE(SaveClCnfg());
  EXPECT_EQ(ReadBytes(File()).substr(0, 4), std::string("\x7F\x00\x00\x01", 4));
}

// The installed layout, as root's rights script leaves it (Client and Server sticky, their
// files root's, the group's to read and write): a member saves both configuration records
// (the server's address, the server's settings with its state word) over root's files, which
// stay root's, and still cannot replace a program there.
TEST_F(CnfgTest, MemberSavesOverRootsRecordsInTheInstalledLayout) {
  if (::geteuid() != 0) GTEST_SKIP() << "the installed layout (root's files, a member) is made by root";
  const gid_t group = 65534;  // nogroup: the installation's group; nobody is its member
  ::chmod(dir_.c_str(), 0755);
  for (const char* f : {"Client/ccnfg", "Server/ccnfg"}) WriteBytes(dir_ / f, std::string(12, '\0'));
  WriteBytes(dir_ / "Client/Wardesk", "root's program\n");
  ::chmod((dir_ / "Client/Wardesk").c_str(), 0755);
  for (const char* folder : {"Client", "Server"}) {
    const std::string cmd = "VESTRAL_ROOT='" + dir_.string() + "' VESTRAL_GROUP=nogroup /bin/sh '" VESTRAL_RIGHTS_SCRIPT
                            "' '" + (dir_ / folder).string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << folder;
  }
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "Client").c_str(), &st), 0);
  ASSERT_EQ(st.st_mode & 07777, 03770u);
  clCnfg.ServerIP = 0x0100007F;
  clCnfg.Port = 5001;
  clCnfg.UseFP = 0;
  const std::string srv("\x05\x00\x00\x00" "\x01\x02\x03\x04" "\x05\x06\x07\x08", 12);
  const pid_t child = fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(65534) != 0) _exit(9);
    UseInstallationModes();
    const bool saved = SaveClCnfg() && SaveCnfgData("Server\\ccnfg", srv.data(), static_cast<std::int32_t>(srv.size()));
    const bool replaced = ::rename((dir_ / "Client/ccnfg").c_str(), (dir_ / "Client/Wardesk").c_str()) == 0;
    _exit(!saved ? 1 : replaced ? 2 : 0);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << (WEXITSTATUS(status) == 1 ? "the member could not save" : "") << LogText();
  EXPECT_EQ(ReadBytes(File()), std::string("\x7F\x00\x00\x01\x89\x13\x00\x00\x00\x00\x00\x00", 12));
  EXPECT_EQ(ReadBytes(dir_ / "Server/ccnfg"), srv);
  EXPECT_EQ(ReadBytes(dir_ / "Client/Wardesk"), "root's program\n");
  for (const char* f : {"Client/ccnfg", "Server/ccnfg"}) {
    ASSERT_EQ(::stat((dir_ / f).c_str(), &st), 0) << f;
    EXPECT_EQ(st.st_uid, 0u) << f;
    EXPECT_EQ(st.st_mode & 07777, 0660u) << f;
  }
}

// ---- backups -------------------------------------------------------------------------------

TEST_F(FunctTest, BackupFolderNamesPutTheMonthFirst) {
  struct Case {
    WORD y, m, d;
    const char* name;
  } cases[] = {{2026, 12, 14, "Data\\Backup\\12.14.2026"},
               {2027, 1, 1, "Data\\Backup\\01.01.2027"},
               {2027, 1, 2, "Data\\Backup\\01.02.2027"}};
  for (const Case& c : cases) {
    SYSTEMTIME st{};
    st.wYear = c.y;
    st.wMonth = c.m;
    st.wDay = c.d;
    char buf[64];
    BackupDirName(st, buf, sizeof buf);
    EXPECT_STREQ(buf, c.name);
  }
}

// The .dat and .json files of Data (no others, no folders) are copied into the day's
// folder with their contents, modes and times; a second backup on the same day refreshes
// the same folder. The work folder's path holds a blank.
TEST_F(FunctTest, BackupCopiesDataFilesIntoTheDaysFolder) {
  InitWorkDirs();
  fs::path data = dir_ / "Data";
  WriteBytes(data / "HW_ZRG.json", "{json}");
  WriteBytes(data / "HW_AO.DAT", std::string("\x00\x01\x02", 3));
  WriteBytes(data / "notes.txt", "no");
  fs::create_directories(data / "sub.json");
  fs::permissions(data / "HW_ZRG.json", fs::perms(0640));
  FILETIME old = FileTimeFromUnixNs(1600000000LL * 1000000000);
  ASSERT_TRUE(SetFileTimes((data / "HW_ZRG.json").string(), nullptr, &old, &old));

  clock_.SetUtcMs(LocalMs(2026, 12, 14, 9, 0, 0));
  BackupData();
  fs::path day = data / "Backup" / "12.14.2026";
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(day)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"HW_AO.DAT", "HW_ZRG.json"}));
  EXPECT_EQ(ReadBytes(day / "HW_AO.DAT"), std::string("\x00\x01\x02", 3));
  EXPECT_EQ(fs::status(day / "HW_ZRG.json").permissions(), fs::perms(0640));
  FILETIME copied{};
  ASSERT_TRUE(GetFileTimes((day / "HW_ZRG.json").string(), nullptr, nullptr, &copied));
  EXPECT_EQ(UnixNsFromFileTime(copied), 1600000000LL * 1000000000);

  WriteBytes(data / "HW_ZRG.json", "{newer}");
  clock_.SetUtcMs(LocalMs(2026, 12, 14, 18, 0, 0));
  BackupData();
  EXPECT_EQ(ReadBytes(day / "HW_ZRG.json"), "{newer}");
  EXPECT_EQ(std::string(WorkDir), dir_.string() + "/");  // cut back to the bare work folder
}

// ---- folders and old logs ------------------------------------------------------------------

// A folder whose name holds a blank goes with everything in it; a sibling named like its
// first word stays (a command line would have removed it). A missing folder is logged.
TEST_F(FunctTest, RmDirRemovesExactlyTheNamedTree) {
  WriteBytes(dir_ / "A B" / "x" / "f.txt", "1");
  WriteBytes(dir_ / "A" / "keep.txt", "2");
  EXPECT_TRUE(RmDirW(Utf16FromUtf8((dir_ / "A B").string()).c_str()));
  EXPECT_FALSE(fs::exists(dir_ / "A B"));
  EXPECT_TRUE(fs::exists(dir_ / "A" / "keep.txt"));
  EXPECT_FALSE(RmDir((dir_ / "gone").c_str()));
  EXPECT_TRUE(Logged("RmDir: " + (dir_ / "gone").string()));
}

TEST_F(FunctTest, OldLogFilesAreThoseDatedBeforeTheKeptDays) {
  InitWorkDirs();
  fs::path log = dir_ / "Log";
  const char* files[] = {"Appl 27.10.2026 10-00-00.log", "Appl 28.10.2026 00-00-01.log",
                         "Server 01.01.2020 00-00-00.log", "Server 25.10.2026 23-59-59.log",
                         "notes.txt", "Appl.log", "Appl 1.10.2026 10-00-00.log"};
  for (const char* f : files) WriteBytes(log / f, "x");
  LogKeepDays = 2;
  EXPECT_EQ(DelOldLogFiles(), 2);  // 2020 and 25.10 (before 26.10)
  EXPECT_FALSE(fs::exists(log / "Server 01.01.2020 00-00-00.log"));
  EXPECT_TRUE(fs::exists(log / "Appl 27.10.2026 10-00-00.log"));
  LogKeepDays = 0;
  EXPECT_EQ(DelOldLogFiles(), 1);  // yesterday's; today's and the undated stay
  for (const char* keep : {"Appl 28.10.2026 00-00-01.log", "notes.txt", "Appl.log", "Appl 1.10.2026 10-00-00.log"})
    EXPECT_TRUE(fs::exists(log / keep)) << keep;
}

}  // namespace
