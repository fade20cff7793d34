// Pieces the tests on the real payload share: a tool run to its end with its output, a free
// loopback port and whether somebody listens on one, the test program's own module.
#pragma once

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel/process.h"

namespace setuptest {

inline std::intptr_t Self() { return reinterpret_cast<std::intptr_t>(dlopen(nullptr, RTLD_NOW)); }

inline bool Has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

struct RUN {
  DWORD code = 0xFFFFFFFF;
  std::string out;
};

inline RUN RunTool(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env = {}) {
  PROCESS_START ps;
  ps.Program = program;
  ps.Args = args;
  ps.Env = env;
  ps.CaptureOut = ps.CaptureErr = ps.NullStdin = true;
  RUN r;
  HANDLE h = StartProcess(ps);
  if (!h) return r;
  WaitForSingleObject(h, INFINITE);
  GetExitCodeProcess(h, &r.code);
  r.out = ProcessOutput(h) + ProcessErrors(h);
  CloseHandle(h);
  return r;
}

// A TCP port on loopback that nobody listens on now.
inline int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

inline bool PortOpen(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool open = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return open;
}

}  // namespace setuptest
