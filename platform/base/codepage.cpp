#include "platform/base/codepage.h"
