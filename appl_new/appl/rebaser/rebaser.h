// The converter's run: brings an installation of the oldest data generation to the current
// one, once, unattended, during an update (the installation library starts the program in
// <work>/Server without arguments). No window; every log line also goes to standard output.
//
// Nothing is written unless the installation still holds generation-0 data (its device list
// files, a database without the newer release's objects), the database is attached and
// every generation-0 read succeeded; then the nine list files, every group's CNT_PZ and
// LST_PZ with the newer release's first schema object (one transaction), the other schema
// objects and the marker of a complete conversion. A run that fails half-way puts the old
// files back; one that ended before it could (killed, the machine stopped) is undone and
// done again by the next run, or, when its rows' transaction was committed, completed.
#pragma once

// The seven schema statements, in the order they run.
constexpr int NUM_OF_REBASER_STMTS = 7;
extern const char* const RebaserSchemaStmts[NUM_OF_REBASER_STMTS];

// Exit codes of the run.
enum REBASER_EXIT : int {
  REBASER_DONE = 0,       // converted, or nothing to convert (converted already, current data)
  REBASER_NO_DB = 1,      // the database could not be attached: nothing written
  REBASER_NOT_READ = 2,   // a generation-0 read failed: nothing written
  REBASER_NOT_SAVED = 3,  // a write failed: the old files and rows are kept (or put back next run),
                          // or, the marker not written, the next run completes the conversion
};

// Runs every step against the work folder that InitWorkDirs finds (the parent of the
// program's folder); the log is opened here. Returns the exit code.
int RebaserRun();
// The steps after the log is open and the database path set (tests call it directly).
int RebaserConvert();
// Runs the seven statements (from `first` on), each in its own transaction, whatever became
// of the one before; the number that succeeded.
int RebaserSchema(int first = 0);

// The points of a conversion at which a test ends the run as a stop of the machine would
// (the hook does not return): the files replaced, the groups' rows committed; and the one at
// which a test changes Data as a member could meanwhile (the hook returns): the database
// held, not yet attached. Null: none.
enum REBASER_STEP : int {
  REBASER_STEP_FILES_REPLACED = 1,
  REBASER_STEP_ROWS_COMMITTED = 2,
  REBASER_STEP_DB_HELD = 3,
};
using REBASER_STEP_HOOK = void (*)(REBASER_STEP step);
void RebaserSetStepHook(REBASER_STEP_HOOK hook);
