// bench_startup: the programs' start-up time (see CMakeLists.txt and README.md).
//   Wardesk: from launch to its login window ("VESTRAL") mapped on a private Xvfb;
//   the same for a bare Qt window on the same server (bench_bare_window), and their ratio;
//   Server: from launch to its first answer to a PING on 127.0.0.1.
// Each is run --runs times; the table gives the first run, the median and the range.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "prj/funct/u_db.h"
#include "prj/funct/udp_link.h"
#include "prj/funct/udp_socket.h"
#include "tests/support/ui/x_server.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kGiveUpSeconds = 120;
constexpr BYTE kPingType = 0;    // the PING request
constexpr BYTE kPingAnswer = 15;  // Server's result byte in its answer

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct Options {
  std::string server, wardesk, bare;
  int runs = 5;
  int port = 5001;
  std::string title = "VESTRAL";
};

bool Arg(const char* a, const char* name, std::string* v) {
  const std::size_t n = std::strlen(name);
  if (std::strncmp(a, name, n) != 0) return false;
  *v = a + n;
  return true;
}

// The program on its own, its output dropped, with the given environment additions; it ends
// with this one at the latest.
pid_t Launch(const std::string& path, const std::vector<std::pair<std::string, std::string>>& env,
             const std::vector<std::string>& args = {}) {
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) ::_exit(127);
  for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
  const int devnull = ::open("/dev/null", O_RDWR);
  if (devnull >= 0) {
    ::dup2(devnull, 0);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
  }
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(path.c_str(), argv.data());
  ::_exit(127);
}

// Asks the program to end; one that has not ended within 30 s is killed.
void Stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  const Clock::time_point t0 = Clock::now();
  while (::waitpid(pid, nullptr, WNOHANG) == 0) {
    if (Seconds(t0, Clock::now()) > 30) {
      std::fprintf(stderr, "bench_startup: pid %i did not end on SIGTERM, killed\n", static_cast<int>(pid));
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return;
    }
    ::usleep(20000);
  }
}

// Reaps it when it has ended (Stop then finds nothing to wait for).
bool Exited(pid_t pid) {
  int st = 0;
  return ::waitpid(pid, &st, WNOHANG) == pid;
}

// Seconds from launch to Server's first PING answer, or -1. The PING is sealed as a
// workstation seals its greeting (the key comes from the installation's password file); any
// verified answer counts, whichever of the PINGs it answers. The Server is left running in
// *pid.
double ServerToPing(const Options& o, pid_t* pid) {
  UDP_SOCKET s;
  if (!s.Init()) return -1;
  sockaddr_in to{};
  UDP_SOCKET::InitSockAddr(htonl(INADDR_LOOPBACK), o.port, &to);
  LINK_CLIENT link;
  const Clock::time_point t0 = Clock::now();
  *pid = Launch(o.server, {{"QT_QPA_PLATFORM", "offscreen"}});
  double got = -1;
  while (got < 0 && Seconds(t0, Clock::now()) < kGiveUpSeconds && !Exited(*pid)) {
    MSSG_HDR ping;
    ping.Type = kPingType;
    LINK_SENT sent;
    if (!LinkSendRqst(link, s, &ping, LINK_KIND_RQST, &sent, true, &to)) return -1;
    pollfd p{s.m_Sock, POLLIN, 0};
    if (::poll(&p, 1, 10) != 1) continue;
    alignas(4) BYTE buf[UDP_MAX_BUFF_LEN + LINK_TRAILER_LEN];
    const ssize_t n = ::recv(s.m_Sock, buf, sizeof buf, 0);
    LINK_TRAILER t;
    MSSG_HDR r;
    if (n <= 0 || LinkOpen(buf, static_cast<int>(n), &t) != static_cast<int>(sizeof r)) continue;
    std::memcpy(&r, buf, sizeof r);
    if (r.Magic == MSSG_MAGIC && r.Type == kPingType && r.Data == kPingAnswer) got = Seconds(t0, Clock::now());
  }
  return got;
}

// The window's title (_NET_WM_NAME, else WM_NAME).
std::string Title(xcb_connection_t* c, xcb_window_t w, xcb_atom_t netName, xcb_atom_t utf8) {
  const xcb_atom_t wmName = XCB_ATOM_WM_NAME, any = XCB_GET_PROPERTY_TYPE_ANY;
  for (auto [prop, type] : {std::pair{netName, utf8}, std::pair{wmName, any}}) {
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, type, 0, 1024), nullptr);
    if (!r) continue;
    std::string t(static_cast<const char*>(xcb_get_property_value(r)),
                  static_cast<std::size_t>(xcb_get_property_value_length(r)));
    std::free(r);
    if (!t.empty()) return t;
  }
  return {};
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

// Whether the window covers the whole screen (Wardesk's main window, of the same title as
// its login window, fills the screen behind it and is mapped first).
bool CoversScreen(xcb_connection_t* c, xcb_window_t w, const xcb_screen_t* screen) {
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
  if (!g) return false;
  const bool all = g->width >= screen->width_in_pixels && g->height >= screen->height_in_pixels;
  std::free(g);
  return all;
}

// Seconds from launch to a top-level window of that title mapped on the display, one that
// does not cover the whole screen, or -1; the program is ended afterwards.
double LaunchToMapped(const std::string& display, const std::string& path, const std::string& title,
                      const std::vector<std::string>& args) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return -1;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t root = screen->root;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
  const xcb_atom_t netName = Atom(c, "_NET_WM_NAME"), utf8 = Atom(c, "UTF8_STRING");
  xcb_flush(c);
  const Clock::time_point t0 = Clock::now();
  const pid_t pid = Launch(path, {{"DISPLAY", display}, {"QT_QPA_PLATFORM", "xcb"}}, args);
  double got = -1;
  const int fd = xcb_get_file_descriptor(c);
  while (got < 0 && Seconds(t0, Clock::now()) < kGiveUpSeconds && !Exited(pid)) {
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, 50);
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      if ((e->response_type & 0x7F) == XCB_MAP_NOTIFY) {
        const auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
        const Clock::time_point at = Clock::now();
        if (got < 0 && Title(c, m->window, netName, utf8) == title && !CoversScreen(c, m->window, screen))
          got = Seconds(t0, at);
      }
      std::free(e);
    }
    if (xcb_connection_has_error(c)) break;
  }
  Stop(pid);
  xcb_disconnect(c);
  return got;
}

struct Row {
  const char* what;
  std::vector<double> s;
  double Median() const {
    std::vector<double> v = s;
    std::sort(v.begin(), v.end());
    if (v.empty()) return -1;
    const std::size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
  }
  void Print() const {
    if (s.empty() || std::find(s.begin(), s.end(), -1.0) != s.end()) {
      std::printf("%-40s  failed (no answer or window within %.0f s)\n", what, kGiveUpSeconds);
      return;
    }
    std::printf("%-40s  first %7.3f s  median %7.3f s  range %7.3f .. %7.3f s\n", what, s[0], Median(),
                *std::min_element(s.begin(), s.end()), *std::max_element(s.begin(), s.end()));
  }
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string v;
    if (Arg(argv[i], "--server=", &o.server) || Arg(argv[i], "--wardesk=", &o.wardesk) ||
        Arg(argv[i], "--bare=", &o.bare) || Arg(argv[i], "--title=", &o.title))
      continue;
    if (Arg(argv[i], "--runs=", &v)) o.runs = std::max(1, std::atoi(v.c_str()));
    else if (Arg(argv[i], "--port=", &v)) o.port = std::atoi(v.c_str());
    else {
      std::fprintf(stderr, "usage: %s --server=PATH --wardesk=PATH --bare=PATH [--runs=5] [--port=5001]\n", argv[0]);
      return 2;
    }
  }
  if (o.server.empty() || o.wardesk.empty() || o.bare.empty()) {
    std::fprintf(stderr, "bench_startup: --server, --wardesk and --bare are needed\n");
    return 2;
  }
  // The installation's link key: <work>/Server/Server reads <work>/Data/DB/SYSDBA.password.
  const std::string work = o.server.substr(0, o.server.find_last_of('/'));
  const std::string keyFile = work.substr(0, work.find_last_of('/') + 1) + "Data/DB/SYSDBA.password";
  if (!DB_LoadPassword(keyFile.c_str()) || !LinkHasKey()) {
    std::fprintf(stderr, "bench_startup: no link key in %s\n", keyFile.c_str());
    return 1;
  }
  ui_test::SpareXServer x;
  if (!x.Start()) {
    std::fprintf(stderr, "bench_startup: Xvfb did not start\n");
    return 1;
  }
  Row srv{"Server: launch to first PING answer", {}};
  pid_t server = 0;
  for (int i = 0; i < o.runs; ++i) {
    Stop(server);
    srv.s.push_back(ServerToPing(o, &server));
  }
  Row bare{"bare Qt window: launch to mapped", {}}, ward{"Wardesk: launch to login window mapped", {}};
  // Alternating, so that both see the same machine.
  for (int i = 0; i < o.runs; ++i) {
    bare.s.push_back(LaunchToMapped(x.Display(), o.bare, "bench bare window", {"bench bare window"}));
    ward.s.push_back(LaunchToMapped(x.Display(), o.wardesk, o.title, {}));
  }
  Stop(server);
  std::printf("runs: %i, X server %s (Xvfb 1280x1024, no window manager)\n", o.runs, x.Display().c_str());
  srv.Print();
  bare.Print();
  ward.Print();
  if (bare.Median() > 0 && ward.Median() > 0)
    std::printf("Wardesk / bare window (medians): %.2f (goal at most 1.5)\n", ward.Median() / bare.Median());
  return 0;
}
