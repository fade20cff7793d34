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
#include "platform/base/codepage.h"
#include "platform/kernel/process.h"
#include "tests/support/common/test_common.h"
#include "u_db.h"

namespace fs = std::filesystem;

// Binds to port 0 so that the kernel picks a free port, then reads the number back with
// getsockname. The socket is closed before the return, so nothing reserves the port for the
// caller.
int FbTestEngine::FreeLoopbackPort() {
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

namespace {

// Binary mode keeps a Windows line end intact, and the '\r' is then cut here. A file that is
// missing or empty gives "", which Start reports as having no password.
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

// Returns the exit code, with the child's output and errors both captured so that a failure text
// can quote them.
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
  // The wait has no time limit, which is why Start passes fb-start a --timeout of its own.
  WaitForSingleObject(h, 0xFFFFFFFF);
  DWORD code = 0;
  GetExitCodeProcess(h, &code);
  // Standard output comes first and the errors after it, whatever order they were written in. Both
  // are read through the handle, so this must come before CloseHandle.
  if (out) *out = ProcessOutput(h) + ProcessErrors(h);
  CloseHandle(h);
  return static_cast<int>(code);
}

void FbTestEngine::Start() {
  if (started_) return;
  // Set before any step can fail: a failed start is not tried again by a later call, and Stop
  // still cleans up what was made.
  started_ = true;
  const char* tmp = std::getenv("TMPDIR");
  // An unset and an empty TMPDIR both give /tmp. mkdtemp writes the real name over the six X
  // characters, so the string must be modifiable.
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/vst_fb_XXXXXX";
  if (!::mkdtemp(tmpl.data())) {
    Fail("mkdtemp failed");
    return;
  }
  work_ = tmpl;
  root_ = work_ + "/Firebird_5_0";
  passFile_ = work_ + "/Data/DB/SYSDBA.password";
  // This process's embedded engine shares the root and its lock tables with the service;
  // set before the first call into the client library.
  DB_SetEngineRoot(root_.c_str());
  // The port is free when chosen, but another test process may take it before the service
  // listens on it: then the start fails and is tried again on another port.
  std::string out;
  bool running = false;
  for (int attempt = 0; attempt < 3 && !running; attempt++) {
    port_ = FreeLoopbackPort();
    if (!port_) {
      Fail("no free loopback port");
      return;
    }
    // The root is set up again on each attempt because the port is passed to it. A failure here
    // ends the start at once; only a failing fb-start leads to another attempt.
    if (Run(ScriptDir() + "/fb-root", {work_, "--port", std::to_string(port_)}, {}, &out) != 0) {
      Fail("fb-root failed: " + out);
      return;
    }
    running = Run(ScriptDir() + "/fb-start",
                  {work_, "--owner", std::to_string(::getpid()), "--timeout", "60"}, {}, &out) == 0;
  }
  if (!running) {
    Fail("fb-start failed: " + out);
    return;
  }
  password_ = ReadFirstLine(passFile_);
  if (password_.empty() || !DB_SetPassword(password_.c_str())) {
    Fail("no password in " + passFile_);
    return;
  }
  // Reached only with the service running and the password handed to the database layer, so Ok()
  // covers both.
  ok_ = true;
}

void FbTestEngine::Stop() {
  // work_ is cleared at the end, which makes a second call do nothing.
  if (!started_ || work_.empty()) return;
  std::string out;
  // The service is stopped before its files are removed. Without a root there is nothing to stop,
  // as when fb-root failed early.
  if (fs::exists(root_)) Run(ScriptDir() + "/fb-stop", {work_}, {}, &out);
  // Only the presence of the variable counts: even an empty value or 0 keeps the folder.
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
  // With the error code passed, a file that does not exist yet is no error and nothing is thrown.
  fs::remove(path, ec);
  if (DbSchema_CreateBase(path.c_str(), "SYSDBA", password_.c_str()) != 0) {
    error_ = std::string("DbSchema_CreateBase: ") + DbSchema_LastErr();
    return "";
  }
  return path;
}

std::string FbTestEngine::NewMainDb(const std::string& name, int buildKind) {
  const std::string path = NewBaseDb(name);
  if (path.empty()) return "";
  std::int32_t version = 0;
  // On failure the base database made above stays on disk; the next call with the same name
  // removes it first.
  if (DbSchema_ApplyMain(path.c_str(), "SYSDBA", password_.c_str(), buildKind, &version) != 0) {
    error_ = std::string("DbSchema_ApplyMain: ") + DbSchema_LastErr();
    return "";
  }
  return path;
}

void FbTestEngine::OpenLog(const std::string& name) {
  vsttest::LogInto(work_, Utf16FromUtf8(name.empty() ? TestName() : name).c_str());
}

std::string FbTestEngine::TestName() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return info ? info->name() : "test";
}

// With port 3051 and path /tmp/w/T.FDB this gives localhost/3051:/tmp/w/T.FDB.
std::string FbTestEngine::Remote(const std::string& path) const {
  return "localhost/" + std::to_string(port_) + ":" + path;
}
