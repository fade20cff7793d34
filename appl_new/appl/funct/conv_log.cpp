// The converter's profile of the log core and its database report forms.
#include "conv_log.h"

#include <cstring>
#include "dbg_assert.h"
#include "u_db.h"

namespace {

// A time-stamped entry whose text is `stmt` as sent (Windows-1251), then the line
// "\t <op>. <call>" and an empty line, then the status lines; every line echoed.
void DbFailure(const char* op, const char* call, bool, const char* stmt, const ISC_STATUS* status) {
  LogStart();
  LogStamp();
  LogMidnightCheck();
  LogAppendRaw(stmt, std::strlen(stmt));
  LogAppendRaw("\r\n", 2);
  LogWriteLine();
  LogAppend("\t %s. %s\r\n\r\n", op, call);
  LogWriteLine();
  DB_LogStatusLines(status);
}

// The attach failure names the database and goes to the file only; its status lines are
// echoed as every line.
void DbConnectFailure(const char* dbName, const ISC_STATUS* status) {
  LogStart();
  LogStamp();
  LogMidnightCheck();
  LogAppend("DB_Connect. isc_attach_database\r\n");
  LogAppendRaw(dbName, strnlen(dbName, DB_CONNECT_STRING_SIZE - 1));
  LogAppendRaw("\r\n", 2);
  LogWriteLineNoEcho();
  DB_LogStatusLines(status);
}

}  // namespace

void ConvLogSetup() {
  LOG_PROFILE p;
  p.Header = false;
  p.EchoStdout = true;
  p.NameToFirstDot = true;
  p.ErrnoWhereFirst = true;
  p.AssertPlain = true;
  LogSetProfile(p);
  DbgSetAssertBox(nullptr);  // unattended: a failed check logs and the run goes on
  static const DB_REPORT_FORMS forms{DbFailure, DbConnectFailure};
  DB_SetReportForms(&forms);
}

void LogBlobStepReport(const char* first, const char* step, const char* func, const char* call,
                       const ISC_STATUS* status) {
  LogLocker hold;
  LOG_MSSG("%s", first);
  LOG_MSSG("%s", step);
  LogStart();
  LogAppend("\t %s. \"%s\"\r\n\r\n", func, call);
  LogWriteLine();
  DB_LogStatusLines(status);
}
