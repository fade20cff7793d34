// vst_test_data: applies or rolls back test-data group 1 on a developer's database.
//   vst_test_data stand|apply|rollback <database>
// "stand" brings the database to the program's schema and adds the stand's turnstile;
// "apply" also does that first. The SYSDBA password comes from ISC_PASSWORD, never from the
// command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "test_data.h"

namespace {

int Run(const std::string& cmd, const std::string& db, const char* pw) {
  std::string err;
  std::int32_t n = 0;
  int rc = 0;
  if (cmd == "stand" || cmd == "apply") {
    if (!TestData_PrepareStand(db, pw, &err)) rc = 1;
    if (!rc && cmd == "apply") rc = TestData_ApplyGroup1(db, pw, &n, &err);
  } else if (cmd == "rollback") {
    rc = TestData_RollbackGroup1(db, pw, &n, &err);
  } else {
    std::fprintf(stderr, "vst_test_data: unknown command %s\n", cmd.c_str());
    return 2;
  }
  if (rc) {
    std::fprintf(stderr, "vst_test_data: %s\n", err.c_str());
    return 1;
  }
  std::printf("%s: %i\n", cmd.c_str(), int(n));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vst_test_data stand|apply|rollback <database>\n");
    return 2;
  }
  const char* pw = std::getenv("ISC_PASSWORD");
  if (!pw || !*pw) {
    std::fprintf(stderr, "vst_test_data: ISC_PASSWORD is not set\n");
    return 2;
  }
  return Run(argv[1], argv[2], pw);
}
