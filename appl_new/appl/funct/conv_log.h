// The converter's log: the system's log core (prj/funct/log.h) in the converter's profile.
// One file beside the program, named like the program up to the first '.' of its file name
// with ".log" ("Rebaser.log"), emptied at every run, no header line, every entry echoed to
// standard output; after local midnight the next entry opens "<name> dd.mm.yyyy hh-mm-ss.log".
// The forms its sites use are the core's: LOG_MSSG; LOG_ERRNO, whose entry in this profile
// is "<file>: <line> \r\n<function> \r\n\t<text>\r\nErr. #n(0x........)   \r\n\t<error text>";
// DBG_ASSERT, which logs "!!! <file>: <line> \r\n<function> \r\n<condition>" and goes on (no box
// is ever shown: the converter runs unattended); LOG_TXTW(name, "%u: ", id) for one element
// of a list, without a time stamp.
// The lists and the database layer of prj/funct write into the same file, the database
// failures in the converter's report form.
#pragma once

#include <ibase.h>
#include "log.h"
#include "platform/base/wintypes.h"

// Sets the profile and the database report forms; before the first LogOpen.
void ConvLogSetup();

// The failure report of a blob read or write step: the entries `first` and `step`, then
// "\t <func>. "<call>"" and an empty line, then the status lines of `status`.
void LogBlobStepReport(const char* first, const char* step, const char* func, const char* call,
                       const ISC_STATUS* status);
