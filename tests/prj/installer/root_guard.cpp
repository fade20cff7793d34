// Linked into every test program of the installation (labels setuplet and install): no test
// acts on the machine's own installation. The program starts under a root of its own
// (VESTRAL_ROOT, a fresh folder), and every test starts under a fresh root inside it, whatever
// the test before it left in the environment; a fixture that sets a root of its own keeps
// it. A test that changes what an installation leaves on the real root all the same (the
// work and program folders, the registry store and the firewall rules, the desktop link, the
// autostart entries, the run folder and its boot-time entry, the service unit) fails, naming
// what changed.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What an installation writes on the real root.
const char* const kHostPaths[] = {
    "/var/lib/VESTRAL_ACS", "/opt/VESTRAL_ACS", "/etc/vestral", "/etc/vestral/registry", "/etc/vestral/firewall",
    "/etc/vestral/firewall.conf", "/usr/share/applications/VESTRAL ACS.desktop", "/etc/xdg/autostart",
    "/etc/tmpfiles.d/vestral.conf", "/run/vestral", "/etc/systemd/system/vestral-firebird.service"};

// A path as a test could have changed it: missing, a file's content, a folder's names (its
// content's own changes are looked at through the paths above), or a link's target.
std::string Trace(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return "missing";
  std::error_code ec;
  if (S_ISLNK(st.st_mode)) return "link to " + fs::read_symlink(p, ec).string();
  if (S_ISDIR(st.st_mode)) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(p, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string t = "folder:";
    for (const std::string& n : names) t += " " + n;
    return t;
  }
  std::ifstream in(p, std::ios::binary);
  return "file: " + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::map<std::string, std::string> HostTraces() {
  std::map<std::string, std::string> m;
  for (const char* p : kHostPaths) m[p] = Trace(p);
  return m;
}

class RootGuard : public ::testing::EmptyTestEventListener {
 public:
  RootGuard() {
    char tmpl[] = "/tmp/vst_test_root_XXXXXX";
    if (::mkdtemp(tmpl)) programRoot_ = tmpl;
    Enter(programRoot_);
    before_ = HostTraces();
  }
  ~RootGuard() override {
    std::error_code ec;
    // Only by the program itself: a child it forked that ends through exit() leaves it.
    if (!programRoot_.empty() && ::getpid() == pid_) fs::remove_all(programRoot_, ec);
  }
  void OnTestStart(const ::testing::TestInfo&) override {
    testRoot_ = programRoot_ / std::to_string(++tests_);
    std::error_code ec;
    fs::create_directories(testRoot_, ec);
    Enter(testRoot_);
  }
  void OnTestEnd(const ::testing::TestInfo& info) override {
    const std::map<std::string, std::string> now = HostTraces();
    for (const auto& [path, trace] : now) {
      if (trace == before_[path]) continue;
      // A failure of its own, after the test's: the test ran, and touched the host.
      ADD_FAILURE_AT(info.file(), info.line())
          << info.test_suite_name() << "." << info.name() << " changed " << path
          << " on the machine's own root (no installer test may act there)\nbefore: " << before_[path]
          << "\nafter: " << trace;
    }
    before_ = now;
    Enter(programRoot_);
    std::error_code ec;
    fs::remove_all(testRoot_, ec);
  }

 private:
  void Enter(const fs::path& root) {
    if (!root.empty()) ::setenv("VESTRAL_ROOT", root.c_str(), 1);
  }
  fs::path programRoot_, testRoot_;
  const pid_t pid_ = ::getpid();
  int tests_ = 0;
  std::map<std::string, std::string> before_;
};

// Before main and before any global environment of the program (the test engine) starts.
struct Install {
  Install() { ::testing::UnitTest::GetInstance()->listeners().Append(new RootGuard); }
} install;

}  // namespace
