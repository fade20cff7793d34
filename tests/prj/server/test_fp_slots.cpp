// The fingerprint slot file Server/ID_FP.dat on real files in a temporary work folder: its
// creation and 12008-byte image, files shorter than the image, the state changes, the full
// file (slot 0 is never handed out and nothing is written outside the slot words), a file
// that could not be opened, and allocation from several threads at once.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "f_server.h"
#include "log.h"
#include "platform/base/codepage.h"

namespace fs = std::filesystem;

namespace {

class FpSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vst_fpslots_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    work_ = std::string(tmpl) + "/";
    fs::create_directories(work_ + "Server");
    file_ = work_ + "Server/ID_FP.dat";
    LogResetState();
    wcsncpy16(LogDir, LOG_PATH_SIZE, Utf16FromUtf8(work_));
    LogOpen(u"Server.log", false);
  }
  void TearDown() override {
    FP_SlotsClose();
    LogResetState();
    std::error_code ec;
    fs::remove_all(work_, ec);
  }

  std::string Bytes() const {
    std::ifstream f(file_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // The state word of slot n as the file holds it.
  std::uint32_t FileSlot(DWORD n) const {
    const std::string b = Bytes();
    const std::size_t off = 8 + 4 * (n - 1);
    if (b.size() < off + 4) return 0xFFFFFFFF;
    std::uint32_t v;
    std::memcpy(&v, b.data() + off, 4);
    return v;
  }
  void WriteImage(const T_FP_SLOTS& img, std::size_t len = sizeof(T_FP_SLOTS)) const {
    std::ofstream(file_, std::ios::binary).write(reinterpret_cast<const char*>(&img),
                                                 static_cast<std::streamsize>(len));
  }

  std::string work_, file_;
};

}  // namespace

// The first enrolment of a new installation: the file is created, slot 1 reserved, then
// used; the file has its full size with the first change.
TEST_F(FpSlots, FirstAllocationCreatesTheFile) {
  ASSERT_TRUE(FP_SlotsOpen(work_.c_str()));
  EXPECT_TRUE(fs::exists(file_));
  EXPECT_EQ(fs::file_size(file_), 0u);
  EXPECT_TRUE(FP_SlotsOpen(work_.c_str()));  // a second call changes nothing

  EXPECT_EQ(FP_SlotAlloc(), 1u);
  EXPECT_EQ(fs::file_size(file_), 12008u);
  EXPECT_EQ(FileSlot(1), FP_SLOT_RESERVED);
  EXPECT_TRUE(FP_SlotUse(1));
  EXPECT_EQ(FileSlot(1), FP_SLOT_USED);
  EXPECT_EQ(FP_SlotAlloc(), 2u);
  EXPECT_TRUE(FP_SlotFree(2));  // the terminals refused the template
  EXPECT_EQ(FileSlot(2), FP_SLOT_FREE);
  EXPECT_EQ(FP_SlotAlloc(), 2u);

  // After a restart the states are read back; a reserved slot stays taken.
  FP_SlotsClose();
  ASSERT_TRUE(FP_SlotsOpen(work_.c_str()));
  EXPECT_EQ(FP_SlotState(1), FP_SLOT_USED);
  EXPECT_EQ(FP_SlotState(2), FP_SLOT_RESERVED);
  EXPECT_EQ(FP_SlotAlloc(), 3u);
}

// A short file fills the image as far as it goes, the missing slots count as free, and the
// reserved first 8 bytes are kept as read when the image is written back.
TEST_F(FpSlots, ShortFileIsReadAsFarAsItGoes) {
  T_FP_SLOTS img{};
  std::memcpy(img.Rsrv, "VST-FP01", 8);
  img.Slot[0] = FP_SLOT_USED, img.Slot[1] = FP_SLOT_USED, img.Slot[2] = FP_SLOT_RESERVED;
  img.Slot[4] = FP_SLOT_USED;          // slot 5 lies beyond the bytes written
  WriteImage(img, 8 + 3 * 4 + 2);      // three words and half of the fourth
  ASSERT_TRUE(FP_SlotsOpen(work_.c_str()));
  EXPECT_EQ(FP_SlotState(3), FP_SLOT_RESERVED);
  EXPECT_EQ(FP_SlotState(5), FP_SLOT_FREE);
  EXPECT_EQ(FP_SlotAlloc(), 4u);
  EXPECT_EQ(FP_SlotAlloc(), 5u);
  EXPECT_EQ(fs::file_size(file_), 12008u);
  EXPECT_EQ(Bytes().substr(0, 8), "VST-FP01");
}

// With every slot taken nothing is handed out (0 is no slot), and no slot number outside
// 1 to 3000 changes a byte of the file (slot 0 would be the reserved word at offset 4).
TEST_F(FpSlots, FullFileRefusesAndNeverTouchesOutsideTheSlots) {
  T_FP_SLOTS img{};
  std::memcpy(img.Rsrv, "ABCDEFGH", 8);
  for (DWORD& s : img.Slot) s = FP_SLOT_USED;
  img.Slot[2999] = FP_SLOT_RESERVED;
  WriteImage(img);
  ASSERT_TRUE(FP_SlotsOpen(work_.c_str()));
  const std::string before = Bytes();

  EXPECT_EQ(FP_SlotAlloc(), 0u);
  for (DWORD n : {0u, 3001u, 0xFFFFFFFFu}) {
    EXPECT_FALSE(FP_SlotUse(n)) << n;
    EXPECT_FALSE(FP_SlotFree(n)) << n;
  }
  EXPECT_EQ(Bytes(), before);

  // One freed slot is the next one handed out; then the file is full again.
  EXPECT_TRUE(FP_SlotFree(1234));
  EXPECT_EQ(FP_SlotAlloc(), 1234u);
  EXPECT_EQ(FP_SlotAlloc(), 0u);
  EXPECT_EQ(Bytes().substr(0, 8), "ABCDEFGH");
}

// Bytes that are no slot file (random ones, or a single word that is no state): the file is
// logged, set aside as ".bad" (an older one replaced) and a new one starts, from which
// slots are handed out again; without the fix every slot counted as taken.
TEST_F(FpSlots, DamagedFileIsSetAsideAndANewOneStarts) {
  std::mt19937 rng(37);
  std::string noise(12008, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  T_FP_SLOTS oneBad{};
  oneBad.Slot[0] = FP_SLOT_USED;
  oneBad.Slot[2999] = 3;
  const std::string one(reinterpret_cast<const char*>(&oneBad), sizeof oneBad);
  for (const std::string& bytes : {noise, one}) {
    SCOPED_TRACE(bytes == noise ? "random bytes" : "one bad word");
    std::ofstream(file_ + ".bad", std::ios::binary) << "older";
    std::ofstream(file_, std::ios::binary) << bytes;
    ASSERT_TRUE(FP_SlotsOpen(work_.c_str()));
    const std::string logPath = Utf8FromUtf16(LogPath);
    LogClose();
    std::ifstream lf(logPath, std::ios::binary);
    const std::string log = Utf8FromCp1251(std::string(std::istreambuf_iterator<char>(lf), {}));
    EXPECT_NE(log.find("FP_SlotsOpen. Файл номеров отпечатков повреждён"), std::string::npos) << log;
    EXPECT_NE(log.find("отложен как " + work_ + "Server\\ID_FP.dat.bad; начат новый"), std::string::npos) << log;
    LogOpen(u"Server.log", false);
    std::ifstream bad(file_ + ".bad", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(bad), {}), bytes);
    EXPECT_EQ(fs::file_size(file_), 0u);
    EXPECT_EQ(FP_SlotState(1), FP_SLOT_FREE);
    EXPECT_EQ(FP_SlotAlloc(), 1u);
    EXPECT_EQ(FileSlot(1), FP_SLOT_RESERVED);
    FP_SlotsClose();
    // The new file is read back as it is.
    ASSERT_TRUE(FP_SlotsOpen(work_.c_str()));
    EXPECT_EQ(FP_SlotState(1), FP_SLOT_RESERVED);
    FP_SlotsClose();
  }
}

// Without an open file nothing is handed out and nothing is written.
TEST_F(FpSlots, NoFileNoSlot) {
  fs::remove_all(work_ + "Server");  // neither open nor creatable
  EXPECT_FALSE(FP_SlotsOpen(work_.c_str()));
  EXPECT_EQ(FP_SlotAlloc(), 0u);
  EXPECT_FALSE(FP_SlotUse(1));
  EXPECT_FALSE(FP_SlotFree(1));
  EXPECT_FALSE(fs::exists(file_));
}

// A file that exists but cannot be opened is not replaced by an empty one.
TEST_F(FpSlots, UnreadableFileIsNotRecreated) {
  if (geteuid() == 0) GTEST_SKIP() << "file modes do not stop root";
  T_FP_SLOTS img{};
  img.Slot[0] = FP_SLOT_USED;
  WriteImage(img);
  fs::permissions(file_, fs::perms::none);
  EXPECT_FALSE(FP_SlotsOpen(work_.c_str()));
  fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::file_size(file_), 12008u);
  EXPECT_EQ(FileSlot(1), FP_SLOT_USED);
}

// Workers allocate at the same time: every slot handed out once, all reserved on disk.
TEST_F(FpSlots, ConcurrentAllocationsAreDistinct) {
  ASSERT_TRUE(FP_SlotsOpen(work_.c_str()));
  std::mutex m;
  std::vector<DWORD> got;
  std::vector<std::thread> workers;
  for (int t = 0; t < 8; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < 40; ++i) {
        const DWORD n = FP_SlotAlloc();
        std::lock_guard<std::mutex> hold(m);
        got.push_back(n);
      }
    });
  }
  for (std::thread& w : workers) w.join();
  const std::set<DWORD> distinct(got.begin(), got.end());
  EXPECT_EQ(distinct.size(), got.size());
  EXPECT_EQ(*distinct.begin(), 1u);
  EXPECT_EQ(*distinct.rbegin(), 320u);
  EXPECT_EQ(FileSlot(320), FP_SLOT_RESERVED);
  EXPECT_EQ(FileSlot(321), FP_SLOT_FREE);
}
