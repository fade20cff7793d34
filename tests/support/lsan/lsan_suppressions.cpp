/*
 * Defines the hook LeakSanitizer finds by its unmangled C name.
 */
#include "tests/support/lsan/lsan_suppressions.h"

extern "C" const char* __lsan_default_suppressions() { return kLsanSuppressions; }
