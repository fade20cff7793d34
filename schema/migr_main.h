// Main migrations of the baseline and the working-time tables: 1 (fingerprint columns and
// the terminals' event tables), 4 and 5 (deviation types and their seed rows), 6 (deviation
// documents), 7 (their history), 10 (settings), 11 (default overlap rules), 12 (arrival and
// departure corrections), 16 (the type "SICK_UNPAID"). Every Up repeats safely over partial
// work; every Down undoes it. Registered in migration.cpp.
#pragma once

#include "migration.h"

#define VST_MAIN_MIGRATION(cls)                 \
  class cls : public C_MIGRATION {              \
   public:                                      \
    cls();                                      \
    bool Up(FB_CONN* c) override;               \
    bool Down(FB_CONN* c) override;             \
    bool CanRollback() override { return true; } \
  };                                            \
  extern cls Migr_##cls

VST_MAIN_MIGRATION(C_MAIN_0001_BASELINE);
VST_MAIN_MIGRATION(C_MAIN_0004_WTD_TYPES);
VST_MAIN_MIGRATION(C_MAIN_0005_WTD_TYPES_SEED);
VST_MAIN_MIGRATION(C_MAIN_0006_WTD_EXTEND);
VST_MAIN_MIGRATION(C_MAIN_0007_WTD_HIST);
VST_MAIN_MIGRATION(C_MAIN_0010_SYS_PARAM);
VST_MAIN_MIGRATION(C_MAIN_0011_WTD_RULES_SEED);
VST_MAIN_MIGRATION(C_MAIN_0012_WT_FIX);
VST_MAIN_MIGRATION(C_MAIN_0016_WTD_TYPE_SICK_UNPAID);

// The default overlap rules text that migration 11 stores (four lines ended by LF).
extern const char* const WTD_RULES_DEFAULT_TEXT;
// The ID of the deviation type with that tag, 0 when there is none.
bool Migr_TypeId(FB_CONN* c, const char* tag, std::int32_t* id);
