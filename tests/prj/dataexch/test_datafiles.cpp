// The one-time migration of the older ".dat" list files: hand-built 32-bit images read,
// written as JSON and removed; damaged images failing without losing the file; a failed
// JSON write keeping the ".dat" for the next start; the busy wait while another process
// migrates; and two processes racing for the same files. Also the name limits of the
// file primitives.
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "hwfiles_test_support.h"
#include "platform/fs/exclusive_file.h"

using namespace hwtest;

namespace {

class DataFilesTest : public HwFilesFixture {};

constexpr std::uint32_t kEnd = 0xFFFFFFFFu;
constexpr std::uint32_t kSn = 0x0005F3A1;  // 390049

// A PLX record image of 232 bytes as the 32-bit program wrote it: link slots hold that
// process's values, which must never be followed.
std::string PlxImage(std::uint32_t iE) {
  std::string r(232, '\0');
  SetU32(r, 0, iE);
  SetU32(r, 4, DEV_TYPE_PLX_UDP);
  SetU32(r, 8, 0xDEADBEEF);  // pNE
  SetU32(r, 44, 1);          // iAP
  SetU32(r, 48, kSn);
  SetU32(r, 52, DEV_TYPE_PLX_UDP);
  SetU32(r, 56, 1);          // Reader_1
  SetU32(r, 68, 1000);       // PZ_type
  r[80] = 1;                 // attached mark
  SetU32(r, 84, 2);          // iAO
  SetU32(r, 92, 0x12345678); // pE_AP
  for (std::size_t off = 96; off < 232; off += 4) SetU32(r, off, kEnd);
  SetU32(r, 96, 0x0102);     // Vals.SW_VER.Val
  SetU32(r, 176, kSn);       // Vals_PLX_CONN.SN.Val
  SetU32(r, 184, DEV_IPV4(192, 168, 1, 77));
  SetU32(r, 208, 7001);      // IP_PORT.Val
  return r;
}

std::string ListFile(const std::vector<std::string>& images, std::uint32_t nextId) {
  std::string f;
  PutU32(f, static_cast<std::uint32_t>(images.size()));
  PutU32(f, nextId);
  for (const std::string& img : images) {
    PutU32(f, static_cast<std::uint32_t>(img.size()));
    f += img;
  }
  for (int i = 0; i < 4; i++) PutU32(f, kEnd);
  return f;
}

// An installation's older file is read once: the list holds its records (links dropped),
// the JSON file has them, the ".dat" file is gone; the next load reads the JSON file.
TEST_F(DataFilesTest, DatListIsMigratedOnceToJson) {
  WriteBytes(Data("HW_PLX.dat"), ListFile({PlxImage(3)}, 4));
  ASSERT_EQ(LoadDevListFile(HW_DATA_FILE_HW_PLX, &DevList_PLX), 1);
  EXPECT_FALSE(fs::exists(Data("HW_PLX.dat")));
  ASSERT_EQ(DevList_PLX.GetCnt(), 1u);
  EXPECT_EQ(DevList_PLX.GetNextId(), 4u);
  auto* d = static_cast<T_DEV_DATA_PLX*>(DevList_PLX.GetFirst());
  EXPECT_EQ(d->pE_AP.get(), nullptr);
  EXPECT_EQ(d->pNE.get(), nullptr);

  std::string json = ReadBytes(Data("HW_PLX.json"));
  for (const char* part : {"\"Ind\": 4,", "\"iE\": 3,", "\"SN\": 390049,", "\"SW_VER\": 258,",
                           "\"IP_ADDR\": \"192.168.1.77\",", "\"IP_PORT\": 7001,", "\"iAO\": 2,"})
    EXPECT_NE(json.find(part), std::string::npos) << part;

  DevList_PLX.Clear();
  ASSERT_EQ(LoadDevListFile(HW_DATA_FILE_HW_PLX, &DevList_PLX), 1);
  d = static_cast<T_DEV_DATA_PLX*>(DevList_PLX.GetFirst());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Data.SN, kSn);
  EXPECT_EQ(d->DevData.Vals_PLX_CONN.IP_ADDR.Val, DEV_IPV4(192, 168, 1, 77));
  EXPECT_EQ(d->DevData.Vals_PLX_CONN.IP_ADDR.NewVal, kEnd);
  EXPECT_EQ(d->Data.bAttached, 0);  // the mark is not part of the configuration files
}

// The serial port list migrates the same way (1264-byte elements, UTF-16 names).
TEST_F(DataFilesTest, SerialPortDatIsMigrated) {
  std::string r(1264, '\0');
  SetU32(r, 0, 1);
  SetU32(r, 4, DEV_TYPE_COM_PORT);
  SetU32(r, 44, 5);
  const char16_t name[] = u"COM5 : Адаптер";
  std::memcpy(&r[48], name, sizeof name);
  for (int i = 0; i < 16; i++) {
    SetU32(r, 1072 + 12 * i, i == 0 ? 0x1234 : kEnd);
    SetU32(r, 1076 + 12 * i, i == 0 ? 2 : kEnd);
    SetU32(r, 1080 + 12 * i, 0xCAFEBABE);
  }
  WriteBytes(Data("HW_COM.dat"), ListFile({r}, 2));
  ASSERT_EQ(LoadDevListFile(HW_DATA_FILE_HW_COM, &DevList_COM_PORT), 1);
  EXPECT_FALSE(fs::exists(Data("HW_COM.dat")));
  std::string json = ReadBytes(Data("HW_COM.json"));
  EXPECT_NE(json.find("\"FullName\": \"COM5 : Адаптер\","), std::string::npos);
  EXPECT_NE(json.find("        { \"SN\": 4660, \"iDev\": 2 },\n        { \"SN\": null, \"iDev\": null },"),
            std::string::npos);
  auto* com = static_cast<T_ELEM_COM*>(DevList_COM_PORT.GetFirst());
  EXPECT_EQ(com->arr_QX_Dev[0].pDevData.get(), nullptr);
}

// A damaged ".dat" file fails the load, stays where it is and leaves no JSON file and no
// half-read list behind.
TEST_F(DataFilesTest, DamagedDatFailsAndIsKept) {
  std::string good = ListFile({PlxImage(1), PlxImage(2)}, 3);
  std::string wrongSize = good;
  SetU32(wrongSize, 8 + 4 + 232, 200);  // the second record's size
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {{"cut inside the second record", good.substr(0, 8 + 236 + 100)},
               {"a record of another size", wrongSize},
               {"no end marks", good.substr(0, good.size() - 16)},
               {"shorter than its head", good.substr(0, 6)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(Data("HW_PLX.dat"), c.bytes);
    EXPECT_EQ(LoadDevListFile(HW_DATA_FILE_HW_PLX, &DevList_PLX), -1);
    EXPECT_EQ(ReadBytes(Data("HW_PLX.dat")), c.bytes);
    EXPECT_FALSE(fs::exists(Data("HW_PLX.json")));
    EXPECT_EQ(DevList_PLX.GetCnt(), 0u);
  }
}

// A JSON file that cannot be written keeps the ".dat" file, so the next start migrates
// again; the records were loaded all the same.
TEST_F(DataFilesTest, FailedJsonWriteKeepsTheDatFile) {
  WriteBytes(Data("HW_PLX.dat"), ListFile({PlxImage(3)}, 4));
  fs::create_directories(Data("HW_PLX.json") / "in the way");
  EXPECT_EQ(LoadDevListFile(HW_DATA_FILE_HW_PLX, &DevList_PLX), 1);
  EXPECT_EQ(DevList_PLX.GetCnt(), 1u);
  EXPECT_TRUE(fs::exists(Data("HW_PLX.dat")));

  fs::remove_all(Data("HW_PLX.json"));
  DevList_PLX.Clear();
  EXPECT_EQ(LoadDevListFile(HW_DATA_FILE_HW_PLX, &DevList_PLX), 1);
  EXPECT_FALSE(fs::exists(Data("HW_PLX.dat")));
  EXPECT_TRUE(fs::is_regular_file(Data("HW_PLX.json")));
}

// While another holder has the ".dat" file, the JSON file is awaited: its appearance ends
// the wait at once; without it the load gives up after 50 tries 100 ms apart.
TEST_F(DataFilesTest, BusyDatWaitsForTheOtherProcessesJson) {
  WriteBytes(Data("HW_PLX.dat"), ListFile({PlxImage(3)}, 4));
  std::FILE* other = OpenFileExclusive(Data("HW_PLX.dat").c_str(), "rb");
  ASSERT_NE(other, nullptr);

  std::uint64_t t0 = clock_.MonotonicMs();
  EXPECT_EQ(LoadDevListFile(HW_DATA_FILE_HW_PLX, &DevList_PLX), -1);
  EXPECT_GE(clock_.MonotonicMs() - t0, 5000u);
  EXPECT_TRUE(Logged("Data\\HW_PLX.dat: файл занят другим процессом"));
  EXPECT_TRUE(fs::exists(Data("HW_PLX.dat")));

  T_DEV_DATA_PLX p;
  p.iE = 8;
  DEV_LIST tmp;
  tmp.AddKeepId(&p, sizeof p);
  ASSERT_TRUE(SaveHW_Json(HW_DATA_FILE_HW_PLX, &tmp));
  t0 = clock_.MonotonicMs();
  EXPECT_EQ(LoadDevListFile(HW_DATA_FILE_HW_PLX, &DevList_PLX), 1);
  EXPECT_EQ(clock_.MonotonicMs(), t0);
  EXPECT_EQ(DevList_PLX.GetFirst()->iE, 8u);
  std::fclose(other);
}

// Two programs starting together on an older installation: one migrates, the other waits
// for (or finds) the JSON file; both end with the whole list and the ".dat" file is gone.
TEST_F(DataFilesTest, TwoProcessesMigratingTogether) {
  SetClock(nullptr);  // the waiting process must really wait
  std::vector<std::string> images;
  for (std::uint32_t i = 1; i <= 3000; i++) images.push_back(PlxImage(i));
  WriteBytes(Data("HW_PLX.dat"), ListFile(images, 3001));

  int go[2];
  ASSERT_EQ(pipe(go), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char c;
    close(go[1]);
    bool ok = read(go[0], &c, 1) == 1 && LoadDevListFile(HW_DATA_FILE_HW_PLX, &DevList_PLX) == 1 &&
              DevList_PLX.GetCnt() == 3000;
    _exit(ok ? 0 : 1);
  }
  close(go[0]);
  ASSERT_EQ(write(go[1], "g", 1), 1);
  close(go[1]);
  int mine = LoadDevListFile(HW_DATA_FILE_HW_PLX, &DevList_PLX);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(mine, 1);
  EXPECT_EQ(DevList_PLX.GetCnt(), 3000u);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(fs::exists(Data("HW_PLX.dat")));
  DevList_PLX.Clear();
  EXPECT_EQ(LoadDevList_Json(GetDevListDesc(HW_DATA_FILE_HW_PLX), &DevList_PLX), 1);
  EXPECT_EQ(DevList_PLX.GetCnt(), 3000u);
}

// Names: the temporary name must stay below 64 characters, every full path within 260.
TEST_F(DataFilesTest, NameLimitsOfTheFilePrimitives) {
  char tmp[DATA_FILE_TMP_NAME_SIZE];
  std::string ok59(59, 'a'), long60(60, 'a');
  std::FILE* pF = CreateDataFileTmp(ok59.c_str(), tmp, sizeof tmp);
  ASSERT_NE(pF, nullptr);
  EXPECT_EQ(std::string(tmp), ok59 + ".tmp");
  std::fclose(pF);
  EXPECT_EQ(CreateDataFileTmp(long60.c_str(), tmp, sizeof tmp), nullptr);

  char path[DATA_FILE_PATH_SIZE];
  std::string base = dir_.string() + "/";
  std::string fits(260 - base.size(), 'n');
  EXPECT_NE(DataFilePath(path, sizeof path, fits.c_str()), nullptr);
  EXPECT_EQ(DataFilePath(path, sizeof path, (fits + "n").c_str()), nullptr);

  SetDataFileWorkDir((std::string(250, 'w') + "/").c_str());
  EXPECT_EQ(LoadDevListFile(HW_DATA_FILE_HW_PLX, &DevList_PLX), -1);
  EXPECT_FALSE(SaveHW_Json(HW_DATA_FILE_HW_PLX, &DevList_PLX));
}

}  // namespace
