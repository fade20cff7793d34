// Test helper: the other process holding a family mutex.
//   hw_lock_holder <mutex name> hold <ms>   takes it, prints "held", keeps it for ms, releases
//   hw_lock_holder <mutex name> die         takes it, prints "held", ends without releasing
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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
  if (argc > 3) ::usleep(static_cast<useconds_t>(std::atoi(argv[3])) * 1000u);
  ReleaseMutex(h);
  CloseHandle(h);
  return 0;
}
