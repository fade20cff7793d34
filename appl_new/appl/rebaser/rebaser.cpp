// The converter's run (see rebaser.h).
#include "rebaser.h"

#include <cstring>
#include <string>
#include <vector>

#include "appl_new/appl/funct/funct.h"
#include "conv_log.h"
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

// The database by its local path through the embedded engine of the installation's root,
// with the installation's password (never logged).
bool SetDatabase() {
  DB_SetEngineRoot(WorkRel(FB_ROOT_REL).c_str());
  const std::string db = WorkRel(DB_REL_PATH);
  if (db.size() >= static_cast<std::size_t>(DB_CONNECT_STRING_SIZE)) {
    LOG_MSSG("DB_Path too long: %s", db.c_str());
    return false;
  }
  std::memcpy(DB_ConnectString, db.c_str(), db.size() + 1);
  if (!DB_LoadPassword(WorkRel(DB_PASSWORD_FILE).c_str())) {
    LOG_MSSG("The database password is not read: %s", WorkRel(DB_PASSWORD_FILE).c_str());
    return false;
  }
  return true;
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

// The files to their temporary names, the groups' rows, then the files over the old ones.
bool SaveConverted() {
  if (!conv::SaveHW_Cnfg()) return false;
  if (!conv::WriteGroupsPZ(Groups())) {
    LOG_MSSG("The groups' zone lists are not written: the old files and rows are kept");
    conv::DropHW_Cnfg();
    return false;
  }
  return conv::ReplaceHW_Cnfg();
}

}  // namespace

int RebaserSchema() {
  int done = 0;
  for (const char* stmt : RebaserSchemaStmts)
    if (DB_Exe(stmt)) done++;
  return done;
}

int RebaserConvert() {
  if (conv::IsConverted()) {
    LOG_MSSG("The data are converted already: nothing is written");
    return REBASER_DONE;
  }
  if (!DB_Connect()) {
    LOG_MSSG("No database: nothing is written");
    return REBASER_NO_DB;
  }
  int rslt = REBASER_DONE;
  if (!LoadGen0()) {
    LOG_MSSG("The old data are not read whole: nothing is written");
    rslt = REBASER_NOT_READ;
  } else {
    Convert();
    if (SaveConverted())
      RebaserSchema();
    else
      rslt = REBASER_NOT_SAVED;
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
  LOG_MSSG("Exit code %i", rslt);
  ClearConverted();
  return rslt;
}
