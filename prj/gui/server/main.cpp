// Server: the access-control server program (the control window and the server core).
#include "prj/gui/server/appl.h"

int main() { return ServerMain(); }
