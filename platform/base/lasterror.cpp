#include "platform/base/lasterror.h"
