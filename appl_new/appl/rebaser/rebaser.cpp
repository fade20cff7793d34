// The converter's run (see rebaser.h).
#include "rebaser.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "appl_new/appl/funct/funct.h"
#include "conv_log.h"
#include "data_dir.h"
#include "convert.h"
#include "funct_0.h"
#include "platform/fs/path.h"
#include "prj/data/funct.h"
#include "prj/funct/log.h"
#include "prj/funct/u_db.h"

// The columns of the two terminal event tables, each as the statements give it: four blanks,
// the name padded to 13 characters, the type; the list ends in four blanks.
#define EVNT_TABLE_COLUMNS                                   \
  "    ID_DEV       INTEGER,"                                \
  "    T            INTEGER,"                                \
  "    SN           INTEGER,"                                \
  "    ID_CARD      INTEGER,"                                \
  "    EVNT_GROUP   SMALLINT,"                               \
  "    EVNT_TYPE    SMALLINT,"                               \
  "    EVNT_STATE   SMALLINT,"                               \
  "    I_OBJ        SMALLINT,"                               \
  "    IS_HW_STATE  CHAR(1) CHARACTER SET OCTETS DEFAULT 0," \
  "    IS_NA_PASS   CHAR(1) CHARACTER SET OCTETS DEFAULT 0," \
  "    IS_PASS      CHAR(1) CHARACTER SET OCTETS DEFAULT 0," \
  "    ID_EVNT      INTEGER,"                                \
  "    IS_FP        CHAR(1) CHARACTER SET OCTETS DEFAULT 0"  \
  "    )"

const char* const RebaserSchemaStmts[NUM_OF_REBASER_STMTS] = {
    "CREATE TABLE HW_EVNTS_MRVT1_UDP (" EVNT_TABLE_COLUMNS,
    "CREATE TABLE HW_EVNTS_MRVT2_UDP (" EVNT_TABLE_COLUMNS,
    "ALTER TABLE STAFF ADD ID_FP INTEGER DEFAULT 0",
    "ALTER TABLE hw_evnts_QX_RS485 ADD IS_FP CHAR(1) CHARACTER SET OCTETS DEFAULT 0",
    "ALTER TABLE hw_evnts_QX_UDP ADD IS_FP CHAR(1) CHARACTER SET OCTETS DEFAULT 0",
    "ALTER TABLE hw_evnts_PLX_UDP ADD IS_FP CHAR(1) CHARACTER SET OCTETS DEFAULT 0",
    "ALTER TABLE hw_evnts_ZRG_UDP ADD IS_FP CHAR(1) CHARACTER SET OCTETS DEFAULT 0",
};

namespace {

constexpr const char* DB_REL_PATH = "Data\\DB\\VESTRAL.FDB";
constexpr const char* FB_ROOT_REL = "Firebird_5_0";

std::string WorkRel(const char* rel) { return NativePath(std::string(WorkDir, WorkDir_len) + rel); }

// Data/DB below a descriptor of Data, neither reached through a link (Data is the group's
// to write, and the run is root's); a link is logged. Invalid when it cannot be opened.
conv::Fd DbDir() {
  const std::string work(WorkDir, WorkDir_len);
  conv::Fd data = conv::OpenDataDir(work.c_str());
  conv::Fd db = data ? conv::OpenDirAt(data.get(), "DB") : conv::Fd();
  if (!db && errno == ELOOP) conv::LogRefused("Data\\DB", errno);
  return db;
}

// The password file of `db`, read through the descriptor of what was opened: a regular
// file of one name.
bool LoadPassword(int db) {
  conv::Fd pw;
  const conv::DATA_OPEN got = conv::OpenDataFileAt(db, "SYSDBA.password", O_RDONLY, &pw);
  if (got == conv::DATA_OPEN::REFUSED) conv::LogRefused(DB_PASSWORD_FILE, errno);
  return got == conv::DATA_OPEN::OPENED && DB_LoadPassword(("/proc/self/fd/" + std::to_string(pw.get())).c_str());
}

// The database file, held open for the run: the engine is given the path of the open file,
// never a name in Data, so a link a member puts in Data cannot lead root's engine to another
// database (its folder setting lets even a link to its own security database through).
conv::Fd DbFile;

// VESTRAL.FDB of `db` opened without following a link: a regular file of one name. False
// when it is refused (logged); an absent one leaves the engine no path to attach.
bool HoldDatabase(int db) {
  DB_ConnectString[0] = '\0';
  DbFile = conv::Fd();
  const conv::DATA_OPEN got = conv::OpenDataFileAt(db, "VESTRAL.FDB", O_RDONLY, &DbFile);
  if (got == conv::DATA_OPEN::REFUSED) {
    conv::LogRefused(DB_REL_PATH, errno);
    return false;
  }
  if (got == conv::DATA_OPEN::OPENED)
    std::snprintf(DB_ConnectString, DB_CONNECT_STRING_SIZE, "/proc/self/fd/%d", DbFile.get());
  return true;
}

REBASER_STEP_HOOK StepHook = nullptr;

void Step(REBASER_STEP step) {
  if (StepHook) StepHook(step);
}

// The database through the embedded engine of the installation's root, with the
// installation's password (never logged).
bool SetDatabase() {
  DB_SetEngineRoot(WorkRel(FB_ROOT_REL).c_str());
  const conv::Fd db = DbDir();
  if (!db || !LoadPassword(db.get())) {
    LOG_MSSG("The database password is not read: %s", WorkRel(DB_PASSWORD_FILE).c_str());
    return false;
  }
  if (!HoldDatabase(db.get())) {
    LOG_MSSG("The database is not attached: %s", WorkRel(DB_REL_PATH).c_str());
    return false;
  }
  Step(REBASER_STEP_DB_HELD);
  return true;
}

// Whether the engine has the held database open. It is given the path of the open file, but
// it resolves that to the file's name and opens the name, and Data/DB is the group's to
// write: what the name leads to may have changed meanwhile. The engine opens the file in this
// process, so one of our descriptors shows which file it took. True when nothing is held
// (a database attached by its path).
bool EngineHasTheHeldFile() {
  struct stat held {};
  if (!DbFile) return true;
  if (::fstat(DbFile.get(), &held) != 0) return false;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
    const int fd = std::atoi(it->path().filename().c_str());
    struct stat st {};
    if (fd != DbFile.get() && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == held.st_dev &&
        st.st_ino == held.st_ino)
      return true;
  }
  return false;
}

// DB_Connect, kept only when the engine attached the held database.
bool ConnectHeld() {
  if (!DB_Connect()) return false;
  if (EngineHasTheHeldFile()) return true;
  LOG_MSSG("%s: the engine opened another file than the one held: not attached", DB_REL_PATH);
  DB_Disconnect();
  return false;
}

bool LoadGen0() {
  // Each reader runs even after an earlier one failed, so the log names every failure.
  const bool hw = LoadHW_Cnfg_0();
  const bool pz = LoadPZ_0();
  const bool pg = LoadPG_0();
  return hw && pz && pg;
}

std::vector<T_ELEM_PG*> Groups() {
  std::vector<T_ELEM_PG*> g;
  for (auto& p : ConvGroups) g.push_back(p.get());
  return g;
}

// The first schema statement makes the newer release's event table. Run in the groups'
// rows' transaction it is the database's own mark that the rows are converted: a run cut
// short after that commit must not convert them a second time.
constexpr int ROWS_MARK_STMT = 0;

// The rest of the schema, then the marker: the conversion is complete. False (logged) when
// the marker is not written: the next run completes the conversion.
bool Complete() {
  RebaserSchema(ROWS_MARK_STMT + 1);
  if (conv::MarkConverted()) return true;
  LOG_MSSG("The conversion is not marked complete: the next run completes it");
  return false;
}

// The files to their temporary names; the old ones kept; the files over the old ones, then
// the groups' rows with the database's mark; the rest of the schema; the marker. A failure
// after the old files were kept puts them back (the rows are the last write that can undo
// it: committed, they make the conversion done, and a marker not written only fails the run).
bool SaveConverted() {
  if (!conv::SaveHW_Cnfg()) return false;
  if (!conv::KeepOldFiles()) {
    conv::DropHW_Cnfg();
    return false;
  }
  bool saved = conv::ReplaceHW_Cnfg();
  if (saved) Step(REBASER_STEP_FILES_REPLACED);
  if (saved && !conv::WriteGroupsPZ(Groups(), RebaserSchemaStmts[ROWS_MARK_STMT])) {
    LOG_MSSG("The groups' zone lists are not written: the old files and rows are kept");
    saved = false;
  }
  if (saved) {
    Step(REBASER_STEP_ROWS_COMMITTED);
    const bool marked = Complete();
    conv::LogSaved();
    return marked;
  }
  conv::RestoreOldFiles();
  return false;
}

void OnRowCount(T_DB_TBL_FIELD* f, void* user) { *static_cast<DWORD*>(user) = f[0].ToU32(); }

// Whether the database holds the newer release's event table; false when it cannot be asked.
bool AskNewerTable(bool* holds) {
  DWORD n = 0;
  if (!DB_Select("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'HW_EVNTS_MRVT1_UDP'", 1,
                 OnRowCount, &n))
    return false;
  *holds = n != 0;
  return true;
}

// The newer release's event table in the database: its data are not of generation 0.
bool DbOfNewerRelease() {
  bool holds = false;
  if (!AskNewerTable(&holds)) return false;
  if (holds) LOG_MSSG("The database holds HW_EVNTS_MRVT1_UDP: it is not of generation 0");
  return holds;
}

// A conversion that a run began and did not complete: with the rows' transaction committed
// every file had been replaced before it, and only the rest is done; else the converted
// files go back and the run converts anew. -1: the run goes on.
int ResumeBegun() {
  if (!ConnectHeld()) {
    LOG_MSSG("No database: nothing is written");
    return REBASER_NO_DB;
  }
  bool rowsIn = false;
  int rslt = -1;
  if (!AskNewerTable(&rowsIn)) {
    LOG_MSSG("The database is not read: nothing is written");
    rslt = REBASER_NOT_READ;
  } else if (rowsIn) {
    LOG_MSSG("The groups' rows are converted already: the conversion is completed");
    rslt = Complete() ? REBASER_DONE : REBASER_NOT_SAVED;
  } else if (!conv::RestoreOldFiles()) {
    rslt = REBASER_NOT_SAVED;
  }
  DB_Disconnect();
  return rslt;
}

}  // namespace

void RebaserSetStepHook(REBASER_STEP_HOOK hook) { StepHook = hook; }

int RebaserSchema(int first) {
  int done = 0;
  for (int i = first; i < NUM_OF_REBASER_STMTS; i++)
    if (DB_Exe(RebaserSchemaStmts[i])) done++;
  return done;
}

int RebaserConvert() {
  if (conv::ConversionBegun()) {
    const int rslt = ResumeBegun();
    if (rslt >= 0) return rslt;
  }
  if (conv::IsConverted()) {
    LOG_MSSG("The data are converted already: nothing is written");
    return REBASER_DONE;
  }
  if (!conv::HasGen0Files()) {
    LOG_MSSG("No hardware files of generation 0: nothing to convert");
    return REBASER_DONE;
  }
  if (!ConnectHeld()) {
    LOG_MSSG("No database: nothing is written");
    return REBASER_NO_DB;
  }
  int rslt = REBASER_DONE;
  if (DbOfNewerRelease()) {
    LOG_MSSG("Nothing to convert");
  } else if (!LoadGen0()) {
    LOG_MSSG("The old data are not read whole: nothing is written");
    rslt = REBASER_NOT_READ;
  } else {
    Convert();
    if (!SaveConverted()) rslt = REBASER_NOT_SAVED;
  }
  DB_Disconnect();
  return rslt;
}

int RebaserRun() {
  InitWorkDirs();
  ConvLogSetup();
  LogOpen(nullptr, false);
  LOG_MSSG("RB.log");
  const int rslt = SetDatabase() ? RebaserConvert() : REBASER_NO_DB;
  DbFile = conv::Fd();
  LOG_MSSG("Exit code %i", rslt);
  ClearConverted();
  return rslt;
}
