#include "platform/base/clock.h"
