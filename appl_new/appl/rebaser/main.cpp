// Rebaser: the data converter the installation library runs once during an update.
#include "rebaser.h"

int main() { return RebaserRun(); }
