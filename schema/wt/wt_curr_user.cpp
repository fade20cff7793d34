// The logged-in user (see wt_curr_user.h).
#include "wt_curr_user.h"

T_CURR_USER CurrUser{};
std::int32_t CurrUserID = 0;
