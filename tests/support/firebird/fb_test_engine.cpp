// The test engine: scripts/firebird/fb-root and fb-start in a temporary work folder, the
// embedded engine of this process on the same root, fb-stop at the end (see the header).
#include "fb_test_engine.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "db_schema.h"
#include "platform/kernel/process.h"
#include "u_db.h"

namespace fs = std::filesystem;

// The client library keeps process-wide state that it never frees (its authentication
// plugin's big numbers, ICU and iconv tables of the embedded engine): not leaks of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfbclient.so\nleak:libtommath.so\nleak:libicuuc.so\nleak:libEngine12.so\n";
}

namespace {

// A TCP port on loopback that nobody listens on right now.
int FreeLoopbackPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

std::string ReadFirstLine(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::string line;
  std::getline(f, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

FbTestEngine& FbTestEngine::Get() {
  static FbTestEngine engine;
  return engine;
}

std::string FbTestEngine::ScriptDir() { return VESTRAL_FB_SCRIPTS; }

bool FbTestEngine::Fail(const std::string& why) {
  ok_ = false;
  error_ = why;
  return false;
}

int FbTestEngine::Run(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env, std::string* out) {
  PROCESS_START ps;
  ps.Program = program;
  ps.Args = args;
  ps.Env = env;
  ps.CaptureOut = true;
  ps.CaptureErr = true;
  ps.NullStdin = true;
  HANDLE h = StartProcess(ps);
  if (!h) return -1;
  WaitForSingleObject(h, 0xFFFFFFFF);
  DWORD code = 0;
  GetExitCodeProcess(h, &code);
  if (out) *out = ProcessOutput(h) + ProcessErrors(h);
  CloseHandle(h);
  return static_cast<int>(code);
}

void FbTestEngine::Start() {
  if (started_) return;
  started_ = true;
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/vst_fb_XXXXXX";
  if (!::mkdtemp(tmpl.data())) {
    Fail("mkdtemp failed");
    return;
  }
  work_ = tmpl;
  root_ = work_ + "/Firebird_5_0";
  passFile_ = work_ + "/Data/DB/SYSDBA.password";
  port_ = FreeLoopbackPort();
  if (!port_) {
    Fail("no free loopback port");
    return;
  }
  std::string out;
  if (Run(ScriptDir() + "/fb-root", {work_, "--port", std::to_string(port_)}, {}, &out) != 0) {
    Fail("fb-root failed: " + out);
    return;
  }
  // This process's embedded engine shares the root and its lock tables with the service;
  // set before the first call into the client library.
  DB_SetEngineRoot(root_.c_str());
  if (Run(ScriptDir() + "/fb-start",
          {work_, "--owner", std::to_string(::getpid()), "--timeout", "60"}, {}, &out) != 0) {
    Fail("fb-start failed: " + out);
    return;
  }
  password_ = ReadFirstLine(passFile_);
  if (password_.empty() || !DB_SetPassword(password_.c_str())) {
    Fail("no password in " + passFile_);
    return;
  }
  ok_ = true;
}

void FbTestEngine::Stop() {
  if (!started_ || work_.empty()) return;
  std::string out;
  if (fs::exists(root_)) Run(ScriptDir() + "/fb-stop", {work_}, {}, &out);
  if (std::getenv("VESTRAL_KEEP_FB")) {
    std::cerr << "Firebird test work folder kept: " << work_ << "\n";
  } else {
    std::error_code ec;
    fs::remove_all(work_, ec);
  }
  work_.clear();
  ok_ = false;
}

std::string FbTestEngine::NewBaseDb(const std::string& name) {
  if (!ok_) return "";
  const std::string dir = work_ + "/Data/DB";
  std::error_code ec;
  fs::create_directories(dir, ec);
  const std::string path = dir + "/" + name + ".FDB";
  fs::remove(path, ec);
  if (DbSchema_CreateBase(path.c_str(), "SYSDBA", password_.c_str()) != 0) {
    error_ = std::string("DbSchema_CreateBase: ") + DbSchema_LastErr();
    return "";
  }
  return path;
}

std::string FbTestEngine::Remote(const std::string& path) const {
  return "localhost/" + std::to_string(port_) + ":" + path;
}
