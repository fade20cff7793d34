// The current overlap rule set.
#include "wt_settings.h"

#include "wtd_type.h"

T_WTD_RULES WTD_CurrRules;

const T_WTD_RULES& WTD_Rules_Get() {
  if (WTD_CurrRules.Tags.size() != WTD_GetTypes().size()) WTD_Rules_Default(WTD_TypeTags(), WTD_CurrRules);
  return WTD_CurrRules;
}
