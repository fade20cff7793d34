// The database engine's configuration file (Firebird_5_0/firebird.conf) as the workstation
// reads it: only the port of the engine's service.
#pragma once

#include <string_view>

// The port the text's last "RemoteServicePort = N" line sets (blanks around the name and the
// "=" optional; N from 1 to 65535, what follows its digits ignored), or `port` when no line
// sets a valid one. Lines end at LF; a line of any length is one line.
int DbEnginePortOfConf(std::string_view text, int port);
