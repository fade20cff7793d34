// The descriptor hand-over is part of the platform layer now; this name stays for the
// sources that still include it.
#pragma once

#include "platform/net/fd_pass.h"
