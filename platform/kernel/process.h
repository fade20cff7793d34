// Child processes started from an argument vector (posix_spawn, or fork and exec for one
// that ends with its parent; never a shell), so no argument is ever re-parsed: spaces,
// quotes, empty strings and Cyrillic arrive as given.
// The child inherits nothing but its standard streams (every other descriptor is closed),
// gets our environment with the additions, and may have its output collected through
// pipes. The handle waits (WaitForSingleObject) until the child ends and gives its exit
// code. Not given: console windows, process groups, inheritance of other handles.
#pragma once

#include <string>
#include <vector>
#include "handle.h"

struct PROCESS_START {
  std::string Program;            // the program file; a relative path is taken from our current
                                  // folder, a bare name is looked up in PATH
  std::vector<std::string> Args;  // the arguments after argv[0] (argv[0] is Program)
  std::vector<std::string> Env;   // "NAME=value" sets or replaces, "NAME" removes
  std::string Dir;                // the child's current folder; empty: ours
  bool CaptureOut = false;        // collect standard output (ProcessOutput)
  bool CaptureErr = false;        // collect standard error (ProcessErrors)
  bool NullStdin = false;         // standard input from /dev/null instead of ours
  // The child is killed when the thread that started it ends, and so when our process ends
  // or crashes (a helper must not outlive its owner). Start it from a thread that lives as
  // long as the child should: the main thread ties it to the process.
  bool EndWithParent = false;
};

// Starts the child; a process handle, or null with the last error set (the program file
// missing: ERROR_FILE_NOT_FOUND). *pPid: its process id.
HANDLE StartProcess(const PROCESS_START& ps, DWORD* pPid = nullptr);
// STILL_ACTIVE while it runs; its exit status after; 128 + signal number when a signal
// ended it (the code given to TerminateProcess when that ended it).
BOOL GetExitCodeProcess(HANDLE hProcess, DWORD* lpExitCode);
DWORD GetProcessId(HANDLE hProcess);
// Kills the child (SIGKILL); its exit code becomes uExitCode.
BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode);
// What the child wrote so far; complete once a wait has seen it end. Lines as written.
std::string ProcessOutput(HANDLE hProcess);
std::string ProcessErrors(HANDLE hProcess);

DWORD GetCurrentProcessId();
// Whether a process of that id exists (a child that ended but was not waited for counts;
// for a child of ours the handle's wait tells more).
bool IsProcessAlive(DWORD pid);
