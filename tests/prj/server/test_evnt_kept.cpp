// The file of the events waiting for the database on real files in a temporary folder: its
// exact bytes, the records read back in order after a stop or a kill (done records left
// out), a tail a kill cut short, damaged records before intact ones, a write a full disk
// cut short, a file of another format, and the cut back to the header once nothing waits.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hw_evnt_kept.h"
#include "log.h"
#include "platform/fs/files.h"
#include "tests/support/common/test_common.h"

namespace {

using vsttest::ReadBytes;
using vsttest::WriteBytes;

HW_EVNT_DATA Evnt(DWORD id) {
  HW_EVNT_DATA e;
  e.D_TYPE = 3;
  e.ID_EVNT = id;
  e.T = 1767225600u + id;
  e.SN = 0xA1F30500u;
  e.ID_CARD = 0x00C0FFEEu;
  e.IS_PASS = 6;
  return e;
}

std::vector<DWORD> Ids(const std::deque<HW_EVNT_DATA>& d) {
  std::vector<DWORD> ids;
  for (const HW_EVNT_DATA& e : d) ids.push_back(e.ID_EVNT);
  return ids;
}

constexpr std::size_t HDR = sizeof(T_EVNT_KEPT_HDR), REC = sizeof(T_EVNT_KEPT_REC);

class EvntKept : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = vsttest::MakeTempDir("/tmp/vst_evntkept_XXXXXX");
    ASSERT_FALSE(dir_.empty());
    path_ = dir_ + "/HW_EVNTS_KEPT.dat";
    vsttest::LogInto(dir_ + "/log", u"Server.log");
  }
  void TearDown() override {
    LogResetState();
    vsttest::RemoveDir(dir_);
  }
  // What a start finds in the file.
  std::vector<DWORD> Reopen() {
    EVNT_KEPT_FILE f;
    std::deque<HW_EVNT_DATA> waiting;
    EXPECT_TRUE(f.Open(path_, &waiting));
    return Ids(waiting);
  }
  std::string Log() { return vsttest::LogFolderText(dir_ + "/log"); }

  std::string dir_, path_;
};

// A new file is the 16-byte header; each waiting record is 56 bytes with its check, the
// event in host order; the file is the installation's group's to read and write (another
// member's Server goes on with it), nothing for other users.
TEST_F(EvntKept, ExactBytes) {
  EVNT_KEPT_FILE f;
  std::deque<HW_EVNT_DATA> waiting;
  ASSERT_TRUE(f.Open(path_, &waiting));
  EXPECT_TRUE(waiting.empty());
  EXPECT_EQ(ReadBytes(path_), std::string("VKEV\x01\x00\x38\x00", 8) + std::string(8, '\0'));
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);

  const HW_EVNT_DATA e = Evnt(77);
  ASSERT_TRUE(f.Append(e));
  ASSERT_TRUE(f.Done(1));
  const std::string b = ReadBytes(path_);
  ASSERT_EQ(b.size(), HDR + 2 * REC);
  EXPECT_EQ(b.substr(HDR, 8), std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8));
  EXPECT_EQ(b.substr(HDR + 8, 44), std::string(reinterpret_cast<const char*>(&e), 44));
  DWORD crc;
  std::memcpy(&crc, b.data() + HDR + 52, 4);
  EXPECT_EQ(crc, EvntKeptCrc(b.data() + HDR, 52));
  EXPECT_EQ(b.substr(HDR + REC, 8), std::string("\x02\x00\x00\x00\x01\x00\x00\x00", 8));
  EXPECT_EQ(b.substr(HDR + REC + 8, 44), std::string(44, '\0'));
  EXPECT_EQ(EvntKeptCrc("123456789", 9), 0xCBF43926u);  // the standard check value
}

// Records left by a stop or a kill come back in order without those done; the start writes
// the file anew with only them; once nothing waits the file is its header again.
TEST_F(EvntKept, WaitingRecordsComeBackAfterARestart) {
  {
    EVNT_KEPT_FILE f;
    std::deque<HW_EVNT_DATA> waiting;
    ASSERT_TRUE(f.Open(path_, &waiting));
    for (DWORD id = 1; id <= 5; ++id) ASSERT_TRUE(f.Append(Evnt(id)));
    ASSERT_TRUE(f.Done(2));
  }  // no orderly end: the file is all there is
  EXPECT_EQ(Reopen(), (std::vector<DWORD>{3, 4, 5}));
  EXPECT_EQ(ReadBytes(path_).size(), HDR + 3 * REC);
  EXPECT_EQ(Reopen(), (std::vector<DWORD>{3, 4, 5}));

  EVNT_KEPT_FILE f;
  std::deque<HW_EVNT_DATA> waiting;
  ASSERT_TRUE(f.Open(path_, &waiting));
  ASSERT_EQ(waiting.size(), 3u);
  EXPECT_EQ(DWORD{waiting[0].SN}, 0xA1F30500u);
  ASSERT_TRUE(f.Clear());
  EXPECT_EQ(ReadBytes(path_).size(), HDR);
  ASSERT_TRUE(f.Append(Evnt(9)));
  f.Close();
  EXPECT_EQ(Reopen(), (std::vector<DWORD>{9}));
}

// The installation's Server folder is sticky and the group's: the file one member's Server
// made is another member's to go on with. Its start finds the waiting records and, as it may
// not replace the file, keeps it as it reads (a write a kill cut short at its end cut off)
// and appends to it; the file stays the first member's.
TEST_F(EvntKept, AnotherMembersFileInTheStickyFolderIsKeptAndAppendedTo) {
  if (::geteuid() != 0) GTEST_SKIP() << "two members of a group are made by root";
  const gid_t group = 65534;
  ASSERT_EQ(::chown(dir_.c_str(), 0, group), 0);
  ASSERT_EQ(::chmod(dir_.c_str(), 03770), 0);
  auto asMember = [&](uid_t uid, auto work) {
    const pid_t child = fork();
    if (child == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(uid) != 0) _exit(9);
      UseInstallationModes();
      _exit(work());
    }
    int status = -1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  ASSERT_EQ(asMember(65534, [&] {
              EVNT_KEPT_FILE f;
              std::deque<HW_EVNT_DATA> waiting;
              if (!f.Open(path_, &waiting)) return 1;
              for (DWORD id = 1; id <= 5; ++id)
                if (!f.Append(Evnt(id))) return 2;
              return f.Done(2) ? 0 : 3;
            }),
            0);
  const std::string before = ReadBytes(path_);
  ASSERT_EQ(before.size(), HDR + 6 * REC);
  std::ofstream(path_, std::ios::binary | std::ios::app) << "cut short";
  EXPECT_EQ(asMember(54321, [&] {
              EVNT_KEPT_FILE f;
              std::deque<HW_EVNT_DATA> waiting;
              if (!f.Open(path_, &waiting)) return 1;
              if (Ids(waiting) != std::vector<DWORD>{3, 4, 5}) return 2;
              return f.Append(Evnt(6)) ? 0 : 3;
            }),
            0);
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  // Kept as it was and appended to: a kill at any moment leaves records that read as they
  // did (written over in place, the new records before the old tail would have had the
  // old DONE record count a waiting one as stored).
  const std::string after = ReadBytes(path_);
  EXPECT_EQ(after.size(), HDR + 7 * REC);
  EXPECT_EQ(after.substr(0, before.size()), before);
  EXPECT_EQ(Reopen(), (std::vector<DWORD>{3, 4, 5, 6}));
}

// A write a kill cut short, or damaged records at the end, end the reading there:
// everything before is taken, the rest is dropped and logged. A damaged record or an unknown
// kind with intact records after it hides none of them: they are taken (a DONE record
// after it still counts it), the file is set aside as .bad and the log says so.
TEST_F(EvntKept, DamagedRecordsLoseNoIntactOne) {
  // The file's records: an event of that id, or (negative) the oldest n done.
  auto write = [&](const std::vector<int>& ops) {
    vsttest::RemoveDir(path_);
    vsttest::RemoveDir(path_ + ".bad");
    EVNT_KEPT_FILE f;
    std::deque<HW_EVNT_DATA> waiting;
    ASSERT_TRUE(f.Open(path_, &waiting));
    for (int op : ops) ASSERT_TRUE(op > 0 ? f.Append(Evnt(static_cast<DWORD>(op))) : f.Done(static_cast<DWORD>(-op)));
  };
  const std::vector<int> three = {1, 2, 3};
  struct Case {
    const char* what;
    std::vector<int> ops;
    std::size_t at;    // byte changed, or the new length when cut
    bool cut;
    std::vector<DWORD> expect;
    bool setAside;
    const char* line;
  } cases[] = {
      {"cut in the last record", three, HDR + 2 * REC + 30, true, {1, 2}, false, "Конец файла не прочитан"},
      {"cut after the header", three, HDR + 3, true, {}, false, "Конец файла не прочитан"},
      {"damaged check of the last", three, HDR + 2 * REC + 53, false, {1, 2}, false, "Конец файла не прочитан"},
      {"damaged event in the middle", three, HDR + REC + 20, false, {1, 3}, true,
       "Повреждённых записей в файле: 1 (из них ждали записи в БД: 1)"},
      {"unknown kind of the first", three, HDR, false, {2, 3}, true, "Повреждённых записей в файле: 1"},
      {"damaged event before a done", {1, 2, 3, -2}, HDR + REC + 20, false, {3}, true,
       "Повреждённых записей в файле: 1 (из них ждали записи в БД: 0)"},
      // A damaged DONE record still marks the oldest record done, whichever of its fields
      // the damage hit; it was no waiting record.
      {"damaged count of a done", {1, 2, -1, 3}, HDR + 2 * REC + 4, false, {2, 3}, true,
       "Повреждённых записей в файле: 1 (из них ждали записи в БД: 0)"},
      {"damaged kind of a done", {1, 2, -1, 3}, HDR + 2 * REC, false, {2, 3}, true,
       "Повреждённых записей в файле: 1 (из них ждали записи в БД: 0)"},
      {"damaged check of a done", {1, -1, 2, -1, 3}, HDR + 3 * REC + 53, false, {3}, true,
       "Повреждённых записей в файле: 1 (из них ждали записи в БД: 0)"},
      {"damaged kind of an event", {1, 2, -1, 3}, HDR + REC, false, {3}, true,
       "Повреждённых записей в файле: 1 (из них ждали записи в БД: 1)"},
      {"damaged done at the end", {1, 2, -1}, HDR + 2 * REC + 4, false, {1, 2}, false, "Конец файла не прочитан"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    write(k.ops);
    std::string b = ReadBytes(path_);
    if (k.cut) {
      b.resize(k.at);
    } else {
      b[k.at] = static_cast<char>(b[k.at] ^ 0x5A);
      if (k.at == HDR) {  // a kind nobody writes, with a good check
        b[HDR] = 7;
        const DWORD crc = EvntKeptCrc(b.data() + HDR, 52);
        std::memcpy(b.data() + HDR + 52, &crc, 4);
      }
    }
    WriteBytes(path_, b);
    const std::size_t logged = Log().size();
    EXPECT_EQ(Reopen(), k.expect);
    EXPECT_EQ(ReadBytes(path_).size(), HDR + k.expect.size() * REC);
    EXPECT_NE(Log().find(k.line, logged), std::string::npos) << k.line;
    if (k.setAside)
      EXPECT_EQ(ReadBytes(path_ + ".bad"), b);
    else
      EXPECT_FALSE(std::filesystem::exists(path_ + ".bad"));
  }
}

// A write that fails part way (the file-size limit stops it inside the record, as a full
// disk would) is reported and cut back off the file: the records written after it stay
// in step, and the next start takes them all.
TEST_F(EvntKept, ShortWriteLeavesLaterRecordsInStep) {
  EVNT_KEPT_FILE f;
  std::deque<HW_EVNT_DATA> waiting;
  ASSERT_TRUE(f.Open(path_, &waiting));
  ASSERT_TRUE(f.Append(Evnt(1)));
  ASSERT_TRUE(f.Append(Evnt(2)));
  {
    vsttest::FileSizeLimit full(HDR + 2 * REC + 20);
    EXPECT_FALSE(f.Append(Evnt(3)));
    EXPECT_FALSE(f.Done(1));
  }
  EXPECT_EQ(ReadBytes(path_).size(), HDR + 2 * REC);
  ASSERT_TRUE(f.Append(Evnt(4)));
  ASSERT_TRUE(f.Done(1));
  ASSERT_TRUE(f.Append(Evnt(5)));
  f.Close();
  EXPECT_EQ(Reopen(), (std::vector<DWORD>{2, 4, 5}));
  EXPECT_EQ(Log().find("Конец файла не прочитан"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(path_ + ".bad"));
}

// A file of another format or version is set aside untouched and a new one started.
TEST_F(EvntKept, ForeignFileIsSetAside) {
  for (const std::string& foreign : {std::string("not a kept file at all"),
                                     std::string("VKEV\x02\x00\x38\x00", 8) + std::string(8, '\0'),
                                     std::string("VKE")}) {
    vsttest::RemoveDir(path_ + ".bad");
    WriteBytes(path_, foreign);
    EXPECT_EQ(Reopen(), std::vector<DWORD>{});
    EXPECT_EQ(ReadBytes(path_ + ".bad"), foreign);
    EXPECT_EQ(ReadBytes(path_).size(), HDR);
  }
}

}  // namespace
