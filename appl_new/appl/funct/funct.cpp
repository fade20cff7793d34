// The converter's data module (see funct.h).
#include "appl_new/appl/funct/funct.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "prj/data/funct.h"
#include "prj/data/hw_cnfg.h"
#include "prj/data/pg_tree.h"
#include "prj/dataexch/datafiles.h"
#include "prj/funct/log.h"
#include "prj/funct/u_db.h"

namespace conv {

namespace {

// The files in the order they are written; the last one is the access-object tree.
struct T_SAVE_STEP {
  const char* name;
  DEV_LIST* list;  // null: Tree_AO
  DWORD type;
};
const T_SAVE_STEP SaveSteps[] = {
    {"Data\\HW_COM.dat", &DevList_COM_PORT, DEV_TYPE_COM_PORT},
    {"Data\\HW_ETH.dat", &DevList_ETH, DEV_TYPE_ETH_UDP},
    {"Data\\HW_QX_RS485.dat", &DevList_QX_RS485, DEV_TYPE_QX_RS485},
    {"Data\\HW_QX_UDP.dat", &DevList_QX_UDP, DEV_TYPE_QX_UDP},
    {"Data\\HW_PLX.dat", &DevList_PLX, DEV_TYPE_PLX_UDP},
    {"Data\\HW_ZRG.dat", &DevList_ZRG, DEV_TYPE_ZRG_UDP},
    {"Data\\HW_MRVT1.dat", &DevList_MRVT1, DEV_TYPE_MRVT1_UDP},
    {"Data\\HW_MRVT2.dat", &DevList_MRVT2, DEV_TYPE_MRVT2_UDP},
    {"Data\\HW_AO.dat", nullptr, 0},
};
constexpr int NUM_OF_SAVE_STEPS = 9;
constexpr int NUM_OF_DEV_STEPS = 8;
static_assert(sizeof SaveSteps / sizeof SaveSteps[0] == NUM_OF_SAVE_STEPS);

// The generation-0 device list files and their types, for the form check.
struct T_GEN0_FILE {
  const char* name;
  DWORD type;
};
const T_GEN0_FILE Gen0Files[] = {
    {"Data\\HW_COM.dat", DEV_TYPE_COM_PORT},      {"Data\\HW_ETH.dat", DEV_TYPE_ETH_UDP},
    {"Data\\HW_QX_RS485.dat", DEV_TYPE_QX_RS485}, {"Data\\HW_QX_UDP.dat", DEV_TYPE_QX_UDP},
    {"Data\\HW_PLX.dat", DEV_TYPE_PLX_UDP},       {"Data\\HW_ZRG.dat", DEV_TYPE_ZRG_UDP},
};

char TmpNames[NUM_OF_SAVE_STEPS][DATA_FILE_TMP_NAME_SIZE];

std::string DataPath(const char* name) {
  char path[DATA_FILE_PATH_SIZE];
  return DataFilePath(path, sizeof path, name) ? NativePath(path) : std::string();
}

void DropTmp(int i) {
  if (!TmpNames[i][0]) return;
  const std::string path = DataPath(TmpNames[i]);
  if (!path.empty()) DeleteFileA(path.c_str());
  TmpNames[i][0] = 0;
}

// One step: its temporary file written whole and closed.
bool SaveStep(int i) {
  const T_SAVE_STEP& s = SaveSteps[i];
  std::FILE* pF = CreateDataFileTmp(s.name, TmpNames[i], sizeof TmpNames[i]);
  if (!pF) {
    TmpNames[i][0] = 0;
    LogErrno(__FILE__, __LINE__, i < NUM_OF_DEV_STEPS ? "SaveHW_list" : "SaveHW_Cnfg", "%s", s.name);
    return false;
  }
  // The list writers close the file themselves when they fail.
  const bool written =
      s.list ? s.list->SaveDat(pF, s.type) : Tree_AO.SaveToFile(pF, sizeof(T_ELEM_AO), OnSaveAO_AP_Dat);
  if (!written) return false;
  if (std::fflush(pF) != 0 || std::ferror(pF)) {
    LogErrno(__FILE__, __LINE__, "SaveHW_Cnfg", "%s", s.name);
    std::fclose(pF);
    return false;
  }
  return std::fclose(pF) == 0;
}

// The first three words of a list file: count, next id and the first record's size word.
bool FirstWords(const char* name, std::array<DWORD, 3>* w) {
  const std::string path = DataPath(name);
  std::FILE* pF = path.empty() ? nullptr : FileOpen(path.c_str(), "rb");
  if (!pF) return false;
  unsigned char b[12];
  const bool got = std::fread(b, 1, sizeof b, pF) == sizeof b;
  std::fclose(pF);
  for (int k = 0; got && k < 3; k++)
    (*w)[k] = b[4 * k] | b[4 * k + 1] << 8 | b[4 * k + 2] << 16 | static_cast<DWORD>(b[4 * k + 3]) << 24;
  return got;
}

constexpr const char* KEPT_DIR = "Data\\HW_GEN0";
constexpr const char* KEPT_DIR_TMP = "Data\\HW_GEN0.tmp";
// Beside the old files, second names of the converted ones that go over them: the record
// of what the conversion itself put in place.
constexpr const char* KEPT_NEW_DIR = "Data\\HW_GEN0\\new";
constexpr const char* KEPT_NEW_DIR_TMP = "Data\\HW_GEN0.tmp\\new";
constexpr const char* CONV_MARKER = "Data\\HW_CONV.done";

// The file name of a step's target (behind "Data\").
const char* BareName(const char* name) { return name + 5; }

std::string KeptPath(const char* dir, const char* name) { return DataPath(dir) + "/" + BareName(name); }

bool IsRegular(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec));
}

// Two names of one regular file (no link followed).
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && S_ISREG(sa.st_mode) &&
         S_ISREG(sb.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsDir(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(std::filesystem::symlink_status(path, ec));
}

bool AnyJsonFile() {
  const std::string dir = DataPath("Data");
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    if (n.size() > 8 && n.compare(0, 3, "HW_") == 0 && n.compare(n.size() - 5, 5, ".json") == 0) {
      LOG_MSSG("Data\\%s: the hardware configuration is of the current form", n.c_str());
      return true;
    }
  }
  return false;
}

}  // namespace

bool IsConverted() {
  if (PathExists(DataPath(CONV_MARKER))) {
    LOG_MSSG("%s: the conversion is complete", CONV_MARKER);
    return true;
  }
  if (ConversionBegun()) {
    LOG_MSSG("%s: a conversion was begun and not completed", KEPT_DIR);
    return false;
  }
  if (PathExists(DataPath(KEPT_DIR)))
    LOG_MSSG("%s: no record of a conversion in it: left as it is, the data decide", KEPT_DIR);
  if (PathExists(DataPath("Data\\HW_AO.dat"))) {
    LOG_MSSG("Data\\HW_AO.dat: the hardware configuration is of the current form");
    return true;
  }
  if (AnyJsonFile()) return true;
  for (const T_GEN0_FILE& f : Gen0Files) {
    std::array<DWORD, 3> w{};
    if (!FirstWords(f.name, &w) || w[0] == 0 || w[2] != DevRecSize(f.type)) continue;
    LOG_MSSG("%s: records of %u bytes, the current form", f.name, w[2]);
    return true;
  }
  return false;
}

bool HasGen0Files() {
  for (const T_GEN0_FILE& f : Gen0Files)
    if (PathExists(DataPath(f.name))) return true;
  return false;
}

// Only a folder with the record of the converted files is a conversion's: any other
// Data\HW_GEN0 (members of the group can write Data) is not touched.
bool ConversionBegun() { return IsDir(DataPath(KEPT_NEW_DIR)) && !PathExists(DataPath(CONV_MARKER)); }

// Each existing file gets a second name in a folder of its own, and so does each temporary
// file that goes over it; the folder takes its place only when it holds them all: a kept
// folder is always whole.
bool KeepOldFiles() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string tmp = DataPath(KEPT_DIR_TMP), kept = DataPath(KEPT_DIR);
  if (PathExists(kept)) {
    LOG_MSSG("%s: there already, not of this conversion: nothing is replaced", KEPT_DIR);
    return false;
  }
  fs::remove_all(tmp, ec);
  bool ok = fs::create_directory(tmp, ec) && fs::create_directory(DataPath(KEPT_NEW_DIR_TMP), ec);
  for (int i = 0; ok && i < NUM_OF_SAVE_STEPS; i++) {
    const std::string path = DataPath(SaveSteps[i].name);
    if (!TmpNames[i][0]) {
      ec = std::make_error_code(std::errc::no_such_file_or_directory);
      ok = false;
      break;
    }
    fs::create_hard_link(DataPath(TmpNames[i]), KeptPath(KEPT_NEW_DIR_TMP, SaveSteps[i].name), ec);
    ok = !ec;
    if (!ok || !IsRegular(path)) continue;
    fs::create_hard_link(path, KeptPath(KEPT_DIR_TMP, SaveSteps[i].name), ec);
    ok = !ec;
  }
  if (ok) {
    fs::rename(tmp, kept, ec);
    ok = !ec;
  }
  if (!ok) {
    LOG_MSSG("%s: the old files are not kept (%s): nothing is replaced", KEPT_DIR, ec.message().c_str());
    fs::remove_all(tmp, ec);
  }
  return ok;
}

// A target goes back only when it is still the converted file that the conversion moved
// there (the same file as its record): one not replaced yet is the old file itself, and any
// other (written since, or never the conversion's) stays as it is.
bool RestoreOldFiles() {
  namespace fs = std::filesystem;
  const std::string kept = DataPath(KEPT_DIR);
  if (!ConversionBegun()) return true;
  std::error_code ec;
  for (int i = 0; i < NUM_OF_SAVE_STEPS; i++) {
    const std::string path = DataPath(SaveSteps[i].name), old = KeptPath(KEPT_DIR, SaveSteps[i].name);
    const std::string conv = KeptPath(KEPT_NEW_DIR, SaveSteps[i].name), tmp = path + ".tmp";
    if (SameFile(tmp, conv)) fs::remove(tmp, ec);  // not moved yet
    if (!SameFile(path, conv)) {
      if (PathExists(path) && !SameFile(path, old))
        LOG_MSSG("%s: not the conversion's file: left as it is", SaveSteps[i].name);
      continue;
    }
    if (IsRegular(old)) {
      fs::rename(old, path, ec);
    } else {
      fs::remove(path, ec);
    }
    if (ec) {
      LOG_MSSG("%s: not put back (%s): the conversion is done again at the next run", SaveSteps[i].name,
               ec.message().c_str());
      return false;
    }
  }
  fs::remove_all(kept, ec);
  if (ec) {
    LOG_MSSG("%s: not removed (%s)", KEPT_DIR, ec.message().c_str());
    return false;
  }
  LOG_MSSG("%s: the files are as before the conversion", KEPT_DIR);
  return true;
}

// The marker's existence is what counts: its text is only for whoever looks.
void MarkConverted() {
  const std::string marker = DataPath(CONV_MARKER);
  std::FILE* pF = marker.empty() ? nullptr : FileOpen(marker.c_str(), "wb");
  if (pF) {
    std::fputs("converted\n", pF);
    std::fclose(pF);
  } else {
    LogErrno(__FILE__, __LINE__, "MarkConverted", "%s", CONV_MARKER);
  }
  std::error_code ec;
  std::filesystem::remove_all(DataPath(KEPT_DIR), ec);
  if (ec) LOG_MSSG("%s: not removed (%s)", KEPT_DIR, ec.message().c_str());
}

bool SaveHW_list() {
  for (int i = 0; i < NUM_OF_DEV_STEPS; i++)
    if (!SaveStep(i)) return false;
  return true;
}

bool SaveHW_Cnfg() {
  if (SaveHW_list() && SaveStep(NUM_OF_SAVE_STEPS - 1)) return true;
  DropHW_Cnfg();
  return false;
}

bool ReplaceHW_Cnfg() {
  for (int i = 0; i < NUM_OF_SAVE_STEPS; i++) {
    if (!TmpNames[i][0] || !ReplaceDataFile(TmpNames[i], SaveSteps[i].name)) {
      LOG_MSSG("%s: not replaced", SaveSteps[i].name);
      DropHW_Cnfg();
      return false;
    }
    TmpNames[i][0] = 0;
  }
  return true;
}

void LogSaved() {
  LOG_MSSG("Saved:");
  LOG_MSSG("ETH: %u", DevList_ETH.GetCnt());
  LOG_MSSG("QX_UDP: %u", DevList_QX_UDP.GetCnt());
  LOG_MSSG("PLX_UDP: %u", DevList_PLX.GetCnt());
  LOG_MSSG("ZRG_UDP: %u", DevList_ZRG.GetCnt());
  LOG_MSSG("AO: %u", Tree_AO.GetCnt());
}

void DropHW_Cnfg() {
  for (int i = 0; i < NUM_OF_SAVE_STEPS; i++) DropTmp(i);
}

bool WriteGroupsPZ(const std::vector<T_ELEM_PG*>& groups, const char* mark) {
  std::vector<std::array<T_DB_TBL_FIELD, 2>> params(groups.size());
  std::vector<DB_ROW_BLOB> rows(groups.size());
  for (std::size_t i = 0; i < groups.size(); i++) {
    T_PG_DATA& d = groups[i]->Data;
    // As the permission editor's save: the count is the list's (workstations read the blob by it).
    d.cnt_AO = static_cast<LONG>(d.list_AO.GetCnt());
    params[i][0].SetVal_32(d.cnt_AO);
    params[i][1].SetVal_32(static_cast<std::int32_t>(d.Id));
    rows[i] = DB_ROW_BLOB{static_cast<std::int32_t>(d.Id), params[i].data(), 2, groups[i]};
  }
  return DB_WriteRowBlobs("PG", "LST_PZ", "UPDATE PG SET CNT_PZ=? WHERE ID=?", rows.data(),
                          static_cast<int>(rows.size()), WritePG_PZ_Data, mark);
}

}  // namespace conv
