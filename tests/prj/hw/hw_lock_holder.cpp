// Test helper: the other process holding a family mutex.
//   hw_lock_holder <mutex name> hold <file>  takes it, prints "held", keeps it until the file
//                                            exists (30 s at most), releases
//   hw_lock_holder <mutex name> die          takes it, prints "held", ends without releasing
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/base/clock.h"
#include "platform/kernel/named_mutex.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  HANDLE h = CreateMutexA(nullptr, FALSE, argv[1]);
  if (h == nullptr || WaitForSingleObject(h, 10000) != WAIT_OBJECT_0) return 3;
  std::printf("held\n");
  std::fflush(stdout);
  if (std::strcmp(argv[2], "die") == 0) _exit(0);
  for (int i = 0; argc > 3 && i < 3000 && ::access(argv[3], F_OK) != 0; i++) ::usleep(10000);
  ReleaseMutex(h);
  CloseHandle(h);
  return 0;
}
