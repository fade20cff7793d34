// Single-instance marks in place of the programs' "Global\..._MTX" mutexes that are only
// created, tested and held: an exclusive open-file-description lock (flock-like, but it
// can be tested without being taken) on "<run folder>/<name>.lock", held while the handle
// stays open (normally the life of the process) and dropped by the kernel when the
// process ends, crashed or not. Not given: waiting on the mark.
//
// One run folder serves root (the installer's running-program check) and every user of the
// installation (Server, Wardesk): /run/vestral, which the installation has the system make
// at boot (a tmpfiles.d entry: root and the installation's group, 2770). When it is missing
// and can be made (root), it is made so: 2770, group "vestral" where that group exists.
// When it is missing and cannot be made (a user on a computer without the installation),
// $XDG_RUNTIME_DIR/vestral, private to the user. Under a test root, $VESTRAL_ROOT/run/vestral
// (2770 as well). Lock files are 0660 whatever the process's umask, so that any member of the
// folder's group can take a mark whoever created its file.
#pragma once

#include <string>
#include "handle.h"

// The run folder, created when missing; empty with the last error set when it cannot be had.
std::string KernelRunDir();
// The shared run folder's path (/run/vestral, or the test root's), whether it exists or not:
// what a program names when it cannot have its mark.
std::string SharedRunDir();

// Takes the mark: a handle holding it, or null with ERROR_ALREADY_EXISTS when another
// holder (another process, or another handle of this one) has it, or another error.
HANDLE CreateInstanceMark(const char* name);
// Whether somebody holds the mark now (the installer's running-program check). Takes
// nothing and creates no file.
bool InstanceMarkHeld(const char* name);
