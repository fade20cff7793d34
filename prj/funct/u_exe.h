// External command runner: starts other programs. Server uses ExeCmmnd for the database tool
// gfix and ExeSysCmmnd for the file commands of the configuration export and import; the
// installation library runs the payload's scripts and its file commands with ExeBatFile and
// ExeSysCmmnd. Failures go to the log of whatever program or library links the module
// (log.h's entry forms).
//
// On this system nothing goes through a command interpreter or a command line: programs get
// an argument vector (spaces, quotes and Cyrillic arrive as given), and the interpreter's
// copy, xcopy, rmdir and del are file operations of our own that keep file times and modes.
// Secrets never go into an argument (another local user can read a process's arguments):
// the database tools take their account from the environment additions (DbToolEnv), which
// are never logged. A "-password" argument is still masked in the log.
//
// Every failure is logged; nothing throws, nothing shows a message. ExeCmmnd and ExeBatFile
// wait for the program without a limit. Not reentrant: ExeCmmnd keeps its output in one
// process-wide buffer (each caller uses the module from one thread only).
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include "platform/base/wintypes.h"

using EXE_PARAMS = std::vector<std::u16string>;
using EXE_ENV = std::vector<std::string>;  // "NAME=value" (UTF-8) added to our environment

constexpr int EXE_OUT_BUFF_LEN = 1024;
// What the latest ExeCmmnd captured: the first 1023 bytes of the program's standard output
// followed by its standard error, zero-terminated.
extern char ExeCmmndOut[EXE_OUT_BUFF_LEN];

// Runs the program (a path, or a bare name looked up in PATH) with the parameters and the
// environment additions, standard input empty, standard output and error captured; waits
// until it ends. The exit code; -1 when it could not be started, -2 when its output pipes
// could not be made. A non-zero exit code is logged with the program, the parameters and
// the output.
std::int32_t ExeCmmnd(const WCHAR* program, const EXE_PARAMS& params, const EXE_ENV& env = {});

// The interpreter's file commands, done in place:
//   copy  FROM TO    files matching FROM (a wildcard in its name part) into the folder TO
//                    under their own names, or to the file TO; existing files replaced;
//                    false when nothing matched
//   xcopy FROM TO [/S] [/E] [/Y] [/D]   the folder FROM into TO; /S skips folders without
//                    files, /E keeps them (the default), /D copies only newer files; files
//                    are always replaced (there is nobody to ask), as new files renamed
//                    into place; a link in TO is never followed: one in place of a folder
//                    stops the copy (logged with its path), one in place of a file is
//                    replaced
//   rmdir PATH [/S] [/Q]   an empty folder, or with /S the whole tree (links are removed,
//                    never followed)
//   del   PATH [/Q] [/F]   the files matching PATH; false when nothing matched
// True when the command did it all; a failure is logged with the command.
bool ExeSysCmmnd(const WCHAR* cmd, const EXE_PARAMS& params);

// Runs the file in the working folder (empty: ours) and waits until it ends: a script
// ("*.sh") through /bin/sh, anything else as a program. Its exit code; -1 when it could not
// be started. What it writes to its standard output and error goes into the log (after
// "Output of <file>:", a line each), and a non-zero exit code is logged.
std::int32_t ExeBatFile(const WCHAR* file, const EXE_PARAMS& params, const WCHAR* folder);

// Starts the program without waiting for it; 0 started, -1 not.
std::int32_t Run(const WCHAR* program, const EXE_PARAMS& params);

// Starts the file without waiting, as the user this process runs as (on this system the
// programs run as the logged-on user, never elevated, so nothing is borrowed from the
// desktop). Only the verb "open" (or none) is known; a failure is logged. `showCmd` has no
// meaning here.
void ShellExecAsUser(const WCHAR* file, const EXE_PARAMS& params, const WCHAR* folder,
                     const WCHAR* verb, int showCmd);

// The environment additions that give a database tool (gfix, nbackup) its account.
EXE_ENV DbToolEnv(const char* user, const char* password);
