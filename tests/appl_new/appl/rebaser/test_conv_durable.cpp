// The converter's save is on disk in the order a stop of the machine needs: every converted
// file synced before it takes its old file's name, the kept folder (the old files and the
// record of the new ones) synced under its name before the first old file is replaced, the
// new names synced before the marker, and the marker before the kept files go. The program
// records the syncs, renames, links and removals below the work folder as they reach the C
// library (its own definitions stand in for the library's and pass each call on), so the
// order shows without stopping a machine.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "appl_new/appl/funct/funct.h"
#include "convert.h"
#include "rebaser_test_support.h"

namespace {

bool g_recording = false;
std::vector<std::string> g_calls;

std::string PathOfFd(int fd) {
  char link[64], buf[4096];
  if (fd == AT_FDCWD) return ".";
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "?";
}
std::string At(int dirFd, const char* name) {
  if (name && name[0] == '/') return name;
  return PathOfFd(dirFd) + (name && *name ? std::string("/") + name : "");
}
void Note(const std::string& what) {
  if (g_recording) g_calls.push_back(what);
}
template <class F>
F Real(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {
int fsync(int fd) {
  Note("sync " + PathOfFd(fd));
  return Real<int (*)(int)>("fsync")(fd);
}
int fdatasync(int fd) {
  Note("sync " + PathOfFd(fd));
  return Real<int (*)(int)>("fdatasync")(fd);
}
int renameat(int od, const char* o, int nd, const char* n) {
  Note("rename " + At(od, o) + " > " + At(nd, n));
  return Real<int (*)(int, const char*, int, const char*)>("renameat")(od, o, nd, n);
}
int renameat2(int od, const char* o, int nd, const char* n, unsigned flags) {
  Note("rename " + At(od, o) + " > " + At(nd, n));
  return Real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(od, o, nd, n, flags);
}
int linkat(int od, const char* o, int nd, const char* n, int flags) {
  Note("link > " + At(nd, n));
  return Real<int (*)(int, const char*, int, const char*, int)>("linkat")(od, o, nd, n, flags);
}
int unlinkat(int d, const char* n, int flags) {
  Note("unlink " + At(d, n));
  return Real<int (*)(int, const char*, int)>("unlinkat")(d, n, flags);
}
}

namespace {

using namespace gen0;

class ConvDurable : public rbtest::Gen0Test {
 protected:
  void TearDown() override {
    g_recording = false;
    ClearConverted();
    Gen0Test::TearDown();
  }
  std::string Data(const std::string& name = "") const { return work_ + "/Data" + (name.empty() ? "" : "/" + name); }
  // The index of the first recorded call equal to `call` at or after `from`; npos when none.
  static std::size_t Find(const std::string& call, std::size_t from = 0) {
    for (std::size_t i = from; i < g_calls.size(); i++)
      if (g_calls[i] == call) return i;
    return std::string::npos;
  }
  static std::size_t FindLast(const std::string& prefix) {
    for (std::size_t i = g_calls.size(); i-- > 0;)
      if (g_calls[i].rfind(prefix, 0) == 0) return i;
    return std::string::npos;
  }
  static std::string Calls() {
    std::string all;
    for (const std::string& c : g_calls) all += c + "\n";
    return all;
  }
};

const char* const kNine[] = {"HW_COM", "HW_ETH",   "HW_QX_RS485", "HW_QX_UDP", "HW_PLX",
                             "HW_ZRG", "HW_MRVT1", "HW_MRVT2",    "HW_AO"};

TEST_F(ConvDurable, EachStepIsOnDiskBeforeTheNextTakesTheOldFilesAway) {
  // Old files of every name, as a generation-0 installation has some of them.
  for (const char* n : kNine) Write(std::string("Data/") + n + ".dat", "old " + std::string(n));
  g_calls.clear();
  g_recording = true;
  ASSERT_TRUE(conv::SaveHW_Cnfg());
  ASSERT_TRUE(conv::KeepOldFiles());
  ASSERT_TRUE(conv::ReplaceHW_Cnfg());
  conv::MarkConverted();
  g_recording = false;
  const std::string calls = Calls();
  ASSERT_TRUE(vsttest::fs::exists(Data("HW_CONV.done"))) << calls;
  ASSERT_FALSE(vsttest::fs::exists(Data("HW_GEN0"))) << calls;

  // The kept folder: its content synced, then its name, then Data, before the first replace.
  const std::size_t keptNamed = Find("rename " + Data("HW_GEN0.tmp") + " > " + Data("HW_GEN0"));
  ASSERT_NE(keptNamed, std::string::npos) << calls;
  const std::size_t firstReplace = Find("rename " + Data("HW_COM.dat.tmp") + " > " + Data("HW_COM.dat"));
  ASSERT_NE(firstReplace, std::string::npos) << calls;
  EXPECT_LT(Find("sync " + Data("HW_GEN0.tmp/new")), keptNamed) << calls;
  EXPECT_LT(Find("sync " + Data("HW_GEN0.tmp")), keptNamed) << calls;
  EXPECT_LT(Find("sync " + Data(), keptNamed), firstReplace) << calls;

  // Each converted file synced before it takes its name.
  std::size_t lastReplace = 0;
  for (const char* n : kNine) {
    SCOPED_TRACE(n);
    const std::string tmp = Data(std::string(n) + ".dat.tmp");
    const std::size_t replaced = Find("rename " + tmp + " > " + Data(std::string(n) + ".dat"));
    ASSERT_NE(replaced, std::string::npos) << calls;
    EXPECT_LT(Find("sync " + tmp), replaced) << calls;
    lastReplace = std::max(lastReplace, replaced);
  }
  // The new names synced before the marker is named; the marker and its name on disk before
  // the first kept file goes.
  const std::size_t marked = FindLast("link > " + Data("HW_CONV.done")) != std::string::npos
                                 ? FindLast("link > " + Data("HW_CONV.done"))
                                 : FindLast("rename ");
  ASSERT_NE(marked, std::string::npos) << calls;
  EXPECT_LT(Find("sync " + Data(), lastReplace), marked) << calls;
  const std::size_t markerOnDisk = Find("sync " + Data(), marked);
  ASSERT_NE(markerOnDisk, std::string::npos) << calls;
  std::size_t firstRemoval = std::string::npos;
  for (std::size_t i = 0; i < g_calls.size() && firstRemoval == std::string::npos; i++)
    if (g_calls[i].rfind("unlink " + Data("HW_GEN0/"), 0) == 0) firstRemoval = i;
  ASSERT_NE(firstRemoval, std::string::npos) << calls;
  EXPECT_LT(markerOnDisk, firstRemoval) << calls;
}

// The old files put back after a failure are on disk before the kept ones go.
TEST_F(ConvDurable, OldFilesPutBackAreOnDiskBeforeTheKeptOnesGo) {
  for (const char* n : kNine) Write(std::string("Data/") + n + ".dat", "old " + std::string(n));
  ASSERT_TRUE(conv::SaveHW_Cnfg());
  ASSERT_TRUE(conv::KeepOldFiles());
  ASSERT_TRUE(conv::ReplaceHW_Cnfg());
  g_calls.clear();
  g_recording = true;
  ASSERT_TRUE(conv::RestoreOldFiles());
  g_recording = false;
  const std::string calls = Calls();
  for (const char* n : kNine) EXPECT_EQ(vsttest::ReadBytes(Data(std::string(n) + ".dat")), "old " + std::string(n));
  const std::size_t lastPutBack = FindLast("rename " + Data("HW_GEN0/"));
  ASSERT_NE(lastPutBack, std::string::npos) << calls;
  std::size_t firstRemoval = std::string::npos;
  for (std::size_t i = 0; i < g_calls.size() && firstRemoval == std::string::npos; i++)
    if (g_calls[i].rfind("unlink " + Data("HW_GEN0"), 0) == 0) firstRemoval = i;
  ASSERT_NE(firstRemoval, std::string::npos) << calls;
  EXPECT_LT(Find("sync " + Data(), lastPutBack), firstRemoval) << calls;
}

}  // namespace
