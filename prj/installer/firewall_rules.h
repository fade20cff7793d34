// The programs' firewall rules: an inbound and an outbound allow rule per program and
// protocol, on fixed local ports, in the group "ACS_VESTRal Rule Group". Install gives
// Server its UDP and TCP rules and Wardesk its UDP rules. The rules go to the firewall
// layer's store (and to ufw where it is active); no failure is logged or shown.
#pragma once

#include "platform/base/wintypes.h"

// `ports`: extra local ports (UDP: added behind the fixed list; TCP: in place of 30550), or
// null. `replace`: a rule found by its name is removed and added anew; else left alone.
// True when no step failed.
bool EnableUDP(const WCHAR* program, const WCHAR* ports, bool replace);
bool EnableTCP(const WCHAR* program, const WCHAR* ports, bool replace);
