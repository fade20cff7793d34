// Started by the launcher tests: waits until the file "go" appears in its working folder
// (so the test sees that the launcher did not wait), then writes "probe.out" there: its
// user, group, supplementary groups, whether it leads its own session, its folder and its
// environment, one item a line.
#include <limits.h>
#include <unistd.h>

#include <cstdio>

extern char** environ;

int main() {
  for (int i = 0; i < 1000 && access("go", F_OK) != 0; i++) usleep(10000);
  std::FILE* f = std::fopen("probe.out.tmp", "w");
  if (!f) return 1;
  std::fprintf(f, "uid=%u\ngid=%u\n", static_cast<unsigned>(getuid()), static_cast<unsigned>(getgid()));
  gid_t groups[256];
  const int n = getgroups(256, groups);
  std::fprintf(f, "groups=");
  for (int i = 0; i < n; i++) std::fprintf(f, "%s%u", i ? "," : "", static_cast<unsigned>(groups[i]));
  std::fprintf(f, "\nleader=%d\n", getsid(0) == getpid() ? 1 : 0);
  char cwd[PATH_MAX];
  std::fprintf(f, "cwd=%s\n", getcwd(cwd, sizeof cwd) ? cwd : "");
  for (char** e = environ; *e; ++e) std::fprintf(f, "env %s\n", *e);
  std::fclose(f);
  return std::rename("probe.out.tmp", "probe.out") == 0 ? 0 : 1;
}
