// The merge of the installation library's log "Inst_1.log" (in the current folder) into the
// program's own log: after each library command the lines added since the last merge are
// copied; at the end the library's log is closed through the library, the rest copied and
// the file deleted. Runs on the dialog's thread only.
#pragma once

#include <cstdint>

extern bool DllLogActive;
extern std::int32_t DllLogOffset;

// Opens a merge pass (before library command 1 or 4).
void ResetDllLogMerge();
// Copies the library's new lines, without the library's version line at the file's start.
void MergeDllLog();
// Closes the log of every loaded copy of the library that is of this program's build; a
// copy of another build is left alone and logged.
void CloseDllLog();
// Ends the pass: close, last merge, delete "Inst_1.log".
void FinishDllLog();
