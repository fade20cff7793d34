// Wardesk: the operator workstation program.
#include "prj/gui/client/appl.h"

int main(int argc, char** argv) { return WardeskMain(argc, argv); }
