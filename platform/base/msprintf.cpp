#include "platform/base/msprintf.h"
