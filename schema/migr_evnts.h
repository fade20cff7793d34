// Main migrations of the common event table: 13 creates HW_EVNTS, 14 moves every device
// family's events into it and replaces each family table by a view of the same name whose
// insert trigger writes HW_EVNTS with the family's device type and the old column defaults,
// 15 adds its indices. Down of 14 and 13 turns everything back, events included.
// Registered in migration.cpp.
#pragma once

#include <string>
#include "migr_main.h"

VST_MAIN_MIGRATION(C_MAIN_0013_HW_EVNTS);
VST_MAIN_MIGRATION(C_MAIN_0014_HW_EVNTS_VIEWS);
VST_MAIN_MIGRATION(C_MAIN_0015_HW_EVNTS_IDX);

// Catalogue steps of migration 14 (exposed for tests).
// 0 no such relation, 1 a table, 2 a view.
bool Migr_RelationKind(FB_CONN* c, const char* name, std::int32_t* kind);
bool Migr_TriggerExists(FB_CONN* c, const char* name, bool* exists);
// The column's default expression ("0" for a source "DEFAULT 0"); empty when none.
bool Migr_ColumnDefault(FB_CONN* c, const char* table, const char* column, std::string* def);
// The trigger's values list: from the table's column defaults, or (table null) the defaults
// a family without a table assumes.
bool Migr_TriggerValues(FB_CONN* c, const char* table, bool flagged, std::string* values);
// The default that a trigger text gives the column ("COALESCE(NEW.<col>, <default>)").
std::string Migr_TriggerDefault(const std::string& trigger, const char* column);
