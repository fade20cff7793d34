// Tipscan: the program's entry (see tipscan.h).
#include "appl_new/appl/fps/tipscan.h"

int main() {
  theApp.InitInstance();
  return 0;
}
