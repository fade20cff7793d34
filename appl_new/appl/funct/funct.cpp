// The converter's data module (see funct.h).
#include "appl_new/appl/funct/funct.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "data_dir.h"
#include "platform/fs/atomic_file.h"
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
// The temporary files as made: what is kept, moved or removed is checked against them.
Fd TmpFds[NUM_OF_SAVE_STEPS];

// The file name of a data file (behind "Data\").
const char* BareName(const char* name) { return name + 5; }

Fd DataDir() {
  Fd d = OpenDataDir(GetDataFileWorkDir());
  if (!d) LogErrno(__FILE__, __LINE__, "OpenDataDir", "Data");
  return d;
}

// The temporary file of step `i` under its name in Data, still the one made.
bool IsTmpFile(int data, int i) {
  struct stat named {}, made {};
  return TmpFds[i] && StatAt(data, BareName(TmpNames[i]), &named) && ::fstat(TmpFds[i].get(), &made) == 0 &&
         S_ISREG(named.st_mode) && named.st_dev == made.st_dev && named.st_ino == made.st_ino;
}

void DropTmp(int data, int i) {
  if (TmpNames[i][0] && data >= 0 && IsTmpFile(data, i)) ::unlinkat(data, BareName(TmpNames[i]), 0);
  TmpNames[i][0] = 0;
  TmpFds[i].Reset();
}

// A new file of the name, made where the old temporary file of that name was.
std::FILE* CreateTmp(int data, int i) {
  const T_SAVE_STEP& s = SaveSteps[i];
  if (std::strlen(s.name) + 4 >= sizeof TmpNames[i]) return nullptr;
  std::snprintf(TmpNames[i], sizeof TmpNames[i], "%s.tmp", s.name);
  const char* bare = BareName(TmpNames[i]);
  struct stat st {};
  if (StatAt(data, bare, &st) && !S_ISDIR(st.st_mode)) ::unlinkat(data, bare, 0);
  Fd fd(::openat(data, bare, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd) return nullptr;
  TmpFds[i].Reset(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
  std::FILE* pF = TmpFds[i] ? ::fdopen(fd.get(), "wb") : nullptr;
  if (pF) fd.release();
  return pF;
}

// One step: its temporary file written whole and closed.
bool SaveStep(int i) {
  const T_SAVE_STEP& s = SaveSteps[i];
  Fd data = DataDir();
  std::FILE* pF = data ? CreateTmp(data.get(), i) : nullptr;
  if (!pF) {
    LogErrno(__FILE__, __LINE__, i < NUM_OF_DEV_STEPS ? "SaveHW_list" : "SaveHW_Cnfg", "%s", s.name);
    TmpNames[i][0] = 0;
    TmpFds[i].Reset();
    return false;
  }
  // The list writers close the file themselves when they fail.
  const bool written =
      s.list ? s.list->SaveDat(pF, s.type) : Tree_AO.SaveToFile(pF, sizeof(T_ELEM_AO), OnSaveAO_AP_Dat);
  if (!written) return false;
  // On disk before it can replace an old file: a stop of the machine afterwards must not leave
  // an empty file under the name the marker counts as converted.
  if (std::fflush(pF) != 0 || std::ferror(pF) || ::fsync(::fileno(pF)) != 0) {
    LogErrno(__FILE__, __LINE__, "SaveHW_Cnfg", "%s", s.name);
    std::fclose(pF);
    return false;
  }
  return std::fclose(pF) == 0;
}

// The names made or changed in the folder on disk (what was renamed, linked or removed).
bool SyncDir(int dirFd) { return ::fsync(dirFd) == 0; }

// The first three words of a list file: count, next id and the first record's size word.
bool FirstWords(int data, const char* name, std::array<DWORD, 3>* w) {
  Fd fd;
  if (OpenDataFileAt(data, BareName(name), O_RDONLY, &fd) != DATA_OPEN::OPENED) return false;
  std::FILE* pF = ::fdopen(fd.get(), "rb");
  if (!pF) return false;
  fd.release();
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
constexpr const char* KEPT_NEW = "new";
constexpr const char* CONV_MARKER = "Data\\HW_CONV.done";

bool Exists(int data, const char* name) {
  struct stat st {};
  return StatAt(data, BareName(name), &st);
}

bool AnyJsonFile(int data) {
  std::error_code ec;
  const std::string dir = "/proc/self/fd/" + std::to_string(data);
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    if (n.size() > 8 && n.compare(0, 3, "HW_") == 0 && n.compare(n.size() - 5, 5, ".json") == 0) {
      LOG_MSSG("Data\\%s: the hardware configuration is of the current form", n.c_str());
      return true;
    }
  }
  return false;
}

// Only a folder with the record of the converted files is a conversion's: any other
// Data\HW_GEN0 (members of the group can write Data) is not touched.
bool Begun(int data, Fd* kept, Fd* record) {
  if (Exists(data, CONV_MARKER)) return false;
  *kept = OpenDirAt(data, BareName(KEPT_DIR));
  if (*kept) *record = OpenDirAt(kept->get(), KEPT_NEW);
  return *kept && *record;
}

// The existing target of a step gets a second name in the folder `keptFd`. Only a regular
// file of one name is kept; a link or a second name of another file stops it all.
bool KeepTarget(int data, int keptFd, const char* name) {
  struct stat st {};
  if (!StatAt(data, BareName(name), &st)) return true;  // nothing to keep
  if (S_ISLNK(st.st_mode)) {
    LogRefused(name, ELOOP);
    errno = ELOOP;
    return false;
  }
  if (!S_ISREG(st.st_mode)) return true;  // no file: what the rename meets decides
  Fd old;
  const DATA_OPEN got = OpenDataFileAt(data, BareName(name), O_RDONLY, &old);
  if (got == DATA_OPEN::REFUSED) LogRefused(name, errno);
  return got == DATA_OPEN::OPENED && LinkOpenFile(old.get(), keptFd, BareName(name));
}

bool KeepAll(int data) {
  if (::mkdirat(data, BareName(KEPT_DIR_TMP), 0777) != 0) return false;
  Fd tmp = OpenDirAt(data, BareName(KEPT_DIR_TMP));
  struct stat st {};
  if (!tmp || ::fstat(tmp.get(), &st) != 0) return false;
  if (st.st_uid != ::geteuid()) {
    errno = EPERM;  // not the folder just made
    return false;
  }
  if (::mkdirat(tmp.get(), KEPT_NEW, 0777) != 0) return false;
  Fd record = OpenDirAt(tmp.get(), KEPT_NEW);
  if (!record) return false;
  for (int i = 0; i < NUM_OF_SAVE_STEPS; i++) {
    if (!TmpNames[i][0] || !IsTmpFile(data, i)) {
      errno = ENOENT;
      return false;
    }
    if (!LinkOpenFile(TmpFds[i].get(), record.get(), BareName(SaveSteps[i].name))) return false;
    errno = 0;
    if (!KeepTarget(data, tmp.get(), SaveSteps[i].name)) return false;
  }
  // The kept folder whole on disk, under its name, before any old file is replaced.
  return SyncDir(record.get()) && SyncDir(tmp.get()) &&
         ::renameat2(data, BareName(KEPT_DIR_TMP), data, BareName(KEPT_DIR), RENAME_NOREPLACE) == 0 && SyncDir(data);
}

}  // namespace

bool IsConverted() {
  Fd data = DataDir();
  if (!data) return false;
  if (Exists(data.get(), CONV_MARKER)) {
    LOG_MSSG("%s: the conversion is complete", CONV_MARKER);
    return true;
  }
  Fd kept, record;
  if (Begun(data.get(), &kept, &record)) {
    LOG_MSSG("%s: a conversion was begun and not completed", KEPT_DIR);
    return false;
  }
  if (Exists(data.get(), KEPT_DIR))
    LOG_MSSG("%s: no record of a conversion in it: left as it is, the data decide", KEPT_DIR);
  if (Exists(data.get(), "Data\\HW_AO.dat")) {
    LOG_MSSG("Data\\HW_AO.dat: the hardware configuration is of the current form");
    return true;
  }
  if (AnyJsonFile(data.get())) return true;
  for (const T_GEN0_FILE& f : Gen0Files) {
    std::array<DWORD, 3> w{};
    if (!FirstWords(data.get(), f.name, &w) || w[0] == 0 || w[2] != DevRecSize(f.type)) continue;
    LOG_MSSG("%s: records of %u bytes, the current form", f.name, w[2]);
    return true;
  }
  return false;
}

bool HasGen0Files() {
  Fd data = DataDir();
  for (const T_GEN0_FILE& f : Gen0Files)
    if (data && Exists(data.get(), f.name)) return true;
  return false;
}

bool ConversionBegun() {
  Fd data = DataDir(), kept, record;
  return data && Begun(data.get(), &kept, &record);
}

// Each existing file gets a second name in a folder of its own, and so does each temporary
// file that goes over it; the folder takes its place only when it holds them all: a kept
// folder is always whole.
bool KeepOldFiles() {
  Fd data = DataDir();
  if (!data) return false;
  if (Exists(data.get(), KEPT_DIR)) {
    LOG_MSSG("%s: there already, not of this conversion: nothing is replaced", KEPT_DIR);
    return false;
  }
  RemoveTreeAt(data.get(), BareName(KEPT_DIR_TMP));
  if (KeepAll(data.get())) return true;
  if (errno != 0) LOG_MSSG("%s: the old files are not kept (%s): nothing is replaced", KEPT_DIR, std::strerror(errno));
  else LOG_MSSG("%s: the old files are not kept: nothing is replaced", KEPT_DIR);
  RemoveTreeAt(data.get(), BareName(KEPT_DIR_TMP));
  return false;
}

// A target goes back only when it is still the converted file that the conversion moved
// there (the same file as its record): one not replaced yet is the old file itself, and any
// other (written since, or never the conversion's) stays as it is.
bool RestoreOldFiles() {
  Fd data = DataDir(), kept, record;
  if (!data) return false;
  if (!Begun(data.get(), &kept, &record)) return true;
  for (int i = 0; i < NUM_OF_SAVE_STEPS; i++) {
    const char* name = BareName(SaveSteps[i].name);
    const std::string tmp = std::string(name) + ".tmp";
    if (SameFileAt(data.get(), tmp.c_str(), record.get(), name)) ::unlinkat(data.get(), tmp.c_str(), 0);  // not moved yet
    if (!SameFileAt(data.get(), name, record.get(), name)) {
      if (Exists(data.get(), SaveSteps[i].name) && !SameFileAt(data.get(), name, kept.get(), name))
        LOG_MSSG("%s: not the conversion's file: left as it is", SaveSteps[i].name);
      continue;
    }
    struct stat old {};
    int rc = 0;
    if (!StatAt(kept.get(), name, &old)) {
      rc = ::unlinkat(data.get(), name, 0);
    } else if (!S_ISREG(old.st_mode) || old.st_nlink != 1) {
      const std::string label = std::string(KEPT_DIR) + "\\" + name;
      LogRefused(label.c_str(), S_ISLNK(old.st_mode) ? ELOOP : S_ISREG(old.st_mode) ? EMLINK : EINVAL);
      errno = EPERM;
      rc = -1;
    } else {
      rc = ::renameat(kept.get(), name, data.get(), name);
    }
    if (rc != 0) {
      LOG_MSSG("%s: not put back (%s): the conversion is done again at the next run", SaveSteps[i].name,
               std::strerror(errno));
      return false;
    }
  }
  kept.Reset();
  record.Reset();
  // The old files back on disk before the kept ones go.
  if (!SyncDir(data.get())) {
    LOG_MSSG("Data: not synced (%s): the conversion is done again at the next run", std::strerror(errno));
    return false;
  }
  if (!RemoveTreeAt(data.get(), BareName(KEPT_DIR))) {
    LOG_MSSG("%s: not removed (%s)", KEPT_DIR, std::strerror(errno));
    return false;
  }
  LOG_MSSG("%s: the files are as before the conversion", KEPT_DIR);
  return true;
}

// The marker's existence is what counts: its text is only for whoever looks. It is a new
// file that takes its name: whatever had the name is replaced, never written through.
bool MarkConverted() {
  Fd data = DataDir();
  if (!data) return false;
  AtomicFile marker;
  static const char kText[] = "converted\n";
  // Commit puts the marker on disk under its name (and its folder) before it returns; only
  // then the kept files go. Without the marker they stay: the next run completes the
  // conversion (the database holds the rows) and marks it.
  if (!marker.OpenAt(data.get(), BareName(CONV_MARKER)) || !marker.Write(kText, sizeof kText - 1) ||
      !marker.Commit()) {
    LogErrno(__FILE__, __LINE__, "MarkConverted", "%s", CONV_MARKER);
    return false;
  }
  if (!RemoveTreeAt(data.get(), BareName(KEPT_DIR))) LOG_MSSG("%s: not removed (%s)", KEPT_DIR, std::strerror(errno));
  return true;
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
  Fd data = DataDir();
  for (int i = 0; i < NUM_OF_SAVE_STEPS; i++) {
    if (!data || !TmpNames[i][0] || !IsTmpFile(data.get(), i) ||
        ::renameat(data.get(), BareName(TmpNames[i]), data.get(), BareName(SaveSteps[i].name)) != 0) {
      if (data) LogErrno(__FILE__, __LINE__, "ReplaceHW_Cnfg", "%s", TmpNames[i]);
      LOG_MSSG("%s: not replaced", SaveSteps[i].name);
      DropHW_Cnfg();
      return false;
    }
    TmpNames[i][0] = 0;
    TmpFds[i].Reset();
  }
  // The new names on disk before the rows and the marker say the files are converted.
  if (!SyncDir(data.get())) {
    LogErrno(__FILE__, __LINE__, "ReplaceHW_Cnfg", "Data");
    return false;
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
  Fd data = OpenDataDir(GetDataFileWorkDir());
  for (int i = 0; i < NUM_OF_SAVE_STEPS; i++) DropTmp(data.get(), i);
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
