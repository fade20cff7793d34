// The program's working-time settings held in memory: the current overlap rule set.
// It is replaced by the rules load and, when the deviation types changed in number, by the
// default set for the new tag list; every user of the rules takes them through
// WTD_Rules_Get. GUI thread only.
#pragma once

#include "wtd_rules.h"

// The current rule set; empty (built for no tags) at program start.
extern T_WTD_RULES WTD_CurrRules;

// The current rule set, first replaced by the default set for the loaded tags when it was
// built for another number of types.
const T_WTD_RULES& WTD_Rules_Get();
