// Single-instance marks in place of the programs' "Global\..._MTX" mutexes that are only
// created, tested and held: an exclusive open-file-description lock (flock-like, but it
// can be tested without being taken) on "<run folder>/<name>.lock", held while the handle
// stays open (normally the life of the process) and dropped by the kernel when the
// process ends, crashed or not. Not given: waiting on the mark.
//
// The run folder is $VESTRAL_ROOT/run/vestral (created 0700 on first use). Without
// VESTRAL_ROOT (root "/") and when /run/vestral cannot be made, $XDG_RUNTIME_DIR/vestral.
#pragma once

#include <string>
#include "handle.h"

// The run folder, created when missing; empty with the last error set when it cannot be had.
std::string KernelRunDir();

// Takes the mark: a handle holding it, or null with ERROR_ALREADY_EXISTS when another
// holder (another process, or another handle of this one) has it, or another error.
HANDLE CreateInstanceMark(const char* name);
// Whether somebody holds the mark now (the installer's running-program check). Takes
// nothing and creates no file.
bool InstanceMarkHeld(const char* name);
