// The device sockets and their hand-over to a second process (a helper playing Wardesk):
// Data\HANDLE.dat's size and records, the adopted descriptors being the very sockets
// Server bound (same socket, same local port, datagrams both ways, unharmed by Server
// closing its own), a socket that cannot be handed over, a short or missing file, a file
// written for another process, and a collector that is not the process named.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <thread>

#include "dev_sockets.h"
#include "eth_udp_dev.h"
#include "platform/net/fd_pass.h"
#include "hw_test_support.h"
#include "mrvt1_udp_dev.h"
#include "mrvt2_udp_dev.h"
#include "platform/kernel/process.h"
#include "plx_udp_dev.h"
#include "zrg_udp_dev.h"

using namespace hwtest;

namespace {

const int kPorts[8] = {7005, 7006, 7007, 7009, 7008, 7010, 7011, 7001};

UDP_SOCKET* SockAt(int i) {
  UDP_SOCKET* s[8] = {&ETH_UDP_Dev.arr_QX_UDP_Devs[0].Sock, &ETH_UDP_Dev.arr_QX_UDP_Devs[1].Sock,
                      &ETH_UDP_Dev.arr_QX_UDP_Devs[2].Sock, &PLX_UDP_Dev.Sock, &ZRG_UDP_Dev.Sock,
                      &MRVT1_UDP_Dev.Sock, &MRVT2_UDP_Dev.Sock, &ETH_UDP_Dev.Sock};
  return s[i];
}

unsigned long Ino(int fd) {
  struct stat st {};
  return fd >= 0 && fstat(fd, &st) == 0 ? static_cast<unsigned long>(st.st_ino) : 0;
}

// What the helper printed.
struct ClientOut {
  bool result = false;
  unsigned long ino[8] = {};
  std::string got;
};

ClientOut Parse(const std::string& out) {
  ClientOut c;
  std::istringstream is(out);
  std::string w;
  while (is >> w) {
    if (w == "result") {
      int r;
      is >> r;
      c.result = r == 1;
    } else if (w == "pos") {
      int i;
      std::string ino;
      is >> i >> ino >> c.ino[i - 1];
    } else if (w == "got") {
      is >> c.got;
    }
  }
  return c;
}

class DevSocketsTest : public HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    dat_ = dir_ + "/HANDLE.dat";
    SetHandleDatPath(dat_);
    fs::create_directories(dir_ + "/client");
  }
  void TearDown() override {
    ResetDevSockets();
    HwFixture::TearDown();
  }
  // Starts the helper; it waits for the go marker.
  HANDLE StartClient(const std::vector<std::string>& extra, DWORD* pid) {
    PROCESS_START ps;
    ps.Program = HelperPath("hw_sock_client");
    ps.Args = {dat_, dir_ + "/go", dir_ + "/client"};
    ps.Args.insert(ps.Args.end(), extra.begin(), extra.end());
    ps.CaptureOut = true;
    fs::remove(dir_ + "/go");
    return StartProcess(ps, pid);
  }
  void Go() const { std::ofstream(dir_ + "/go") << "go"; }
  ClientOut Finish(HANDLE h) {
    EXPECT_EQ(WaitForSingleObject(h, 20000), WAIT_OBJECT_0);
    std::string out = ProcessOutput(h);
    CloseHandle(h);
    return Parse(out);
  }
  std::string ClientLog() const {
    std::string all;
    for (const auto& e : fs::directory_iterator(dir_ + "/client")) {
      std::ifstream f(e.path(), std::ios::binary);
      all += std::string(std::istreambuf_iterator<char>(f), {});
    }
    return Utf8FromCp1251(all);
  }
  Bytes Dat() const {
    std::ifstream f(dat_, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }

  std::string dat_;
};

}  // namespace

// Binding, the file for the client, the adopted sockets, and traffic on them. One test,
// since it binds the fixed device ports.
TEST_F(DevSocketsTest, HandOverToAnotherProcess) {
  ASSERT_TRUE(BindDevSockets());
  for (int i = 0; i < 8; i++) {
    sockaddr_in a{};
    socklen_t l = sizeof a;
    ASSERT_EQ(getsockname(SockAt(i)->m_Sock, reinterpret_cast<sockaddr*>(&a), &l), 0);
    EXPECT_EQ(ntohs(a.sin_port), kPorts[i]) << "position " << i + 1;
  }

  // Run 1: every socket handed over; traffic both ways; Server's closing leaves them working.
  int peer = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in pa{};
  pa.sin_family = AF_INET;
  pa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(peer, reinterpret_cast<sockaddr*>(&pa), sizeof pa), 0);
  socklen_t pl = sizeof pa;
  getsockname(peer, reinterpret_cast<sockaddr*>(&pa), &pl);
  DWORD pid = 0;
  HANDLE h = StartClient({std::to_string(ntohs(pa.sin_port)), dir_ + "/recv"}, &pid);
  ASSERT_NE(h, nullptr);
  unsigned long ino[8];
  for (int i = 0; i < 8; i++) ino[i] = Ino(SockAt(i)->m_Sock);
  ASSERT_TRUE(DuplicateDevSockets(pid));
  Bytes dat = Dat();
  ASSERT_EQ(dat.size(), 2976u);
  for (int i = 0; i < 8; i++) {
    T_DEV_SOCK_REC r;
    std::memcpy(&r, dat.data() + 372 * i, sizeof r);
    EXPECT_EQ(std::string(r.Magic, 4), "VSTH");
    EXPECT_EQ(r.Pos, static_cast<DWORD>(i + 1));
    EXPECT_EQ(r.TargetPid, pid);
    EXPECT_EQ(r.LocalPort, static_cast<DWORD>(kPorts[i]));
  }
  Go();
  char buf[64] = {};
  sockaddr_in from{};
  socklen_t fl = sizeof from;
  ASSERT_EQ(WaitReadable(peer, 10000), 1);
  ssize_t n = recvfrom(peer, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "from-client");
  EXPECT_EQ(ntohs(from.sin_port), 7008) << "the client sent from the ZRG socket Server bound";
  // Server lets go of its sockets; the client's copies must stay usable.
  ResetDevSockets();
  for (int i = 0; i < 8; i++) EXPECT_FALSE(SockAt(i)->IsOpen());
  sockaddr_in plx{};
  plx.sin_family = AF_INET;
  plx.sin_port = htons(7009);
  plx.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sendto(peer, "to-client", 9, 0, reinterpret_cast<sockaddr*>(&plx), sizeof plx);
  std::ofstream(dir_ + "/recv") << "go";
  ClientOut c = Finish(h);
  EXPECT_TRUE(c.result);
  for (int i = 0; i < 8; i++) EXPECT_EQ(c.ino[i], ino[i]) << "position " << i + 1 << " is the same socket";
  EXPECT_EQ(c.got, "to-client");
  close(peer);

  // Run 2: a socket that cannot be handed over leaves a zero record, the rest still go.
  ASSERT_TRUE(BindDevSockets());
  MRVT1_UDP_Dev.Sock.Close();
  h = StartClient({}, &pid);
  ASSERT_NE(h, nullptr);
  EXPECT_FALSE(DuplicateDevSockets(pid));
  dat = Dat();
  ASSERT_EQ(dat.size(), 2976u);
  EXPECT_EQ(Hex(Bytes(dat.begin() + 372 * 5, dat.begin() + 372 * 6)), Hex(Bytes(372, 0)));
  EXPECT_NE(Logged().find("WSADuplicateSocket(MRVT1_UDP)"), std::string::npos);
  Go();
  c = Finish(h);
  EXPECT_FALSE(c.result);
  for (int i = 0; i < 8; i++) EXPECT_EQ(c.ino[i] != 0, i != 5) << "position " << i + 1;
  EXPECT_NE(ClientLog().find("WSADuplicateSocket(MRVT1_UDP_Dev)"), std::string::npos);

  // Run 3: a file of 1000 bytes: two records adopted, every later one reported.
  ASSERT_TRUE(BindDevSockets());
  h = StartClient({}, &pid);
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(DuplicateDevSockets(pid));
  fs::resize_file(dat_, 1000);
  Go();
  c = Finish(h);
  EXPECT_FALSE(c.result);
  EXPECT_NE(c.ino[0], 0u);
  EXPECT_NE(c.ino[1], 0u);
  for (int i = 2; i < 8; i++) EXPECT_EQ(c.ino[i], 0u) << "position " << i + 1;
  std::string log = ClientLog();
  for (const char* label : {"fread(ETH_UDP_Dev.arr_QX_UDP_Devs[2])", "fread(PLX_UDP_Dev)", "fread(ZRG_UDP_Dev)",
                            "fread(MRVT1_UDP_Dev)", "fread(MRVT2_UDP_Dev)", "fread(ETH_UDP_Dev)"})
    EXPECT_NE(log.find(label), std::string::npos) << label;
  EXPECT_EQ(log.find("fread(ETH_UDP_Dev.arr_QX_UDP_Devs[1])"), std::string::npos);
}

TEST_F(DevSocketsTest, MissingFileReadsNothing) {
  SetHandleDatPath(dir_ + "/none/HANDLE.dat");
  ASSERT_TRUE(ZRG_UDP_Dev.Bind(0, 0));
  SOCKET before = ZRG_UDP_Dev.GetSocket();
  MarkLog();
  EXPECT_FALSE(InitClientHW_Sockets());
  EXPECT_EQ(ZRG_UDP_Dev.GetSocket(), before);
  std::string log = LoggedSinceMark();
  EXPECT_NE(log.find("Data\\HANDLE.dat"), std::string::npos) << log;
  EXPECT_NE(log.find("InitClientHW_Sockets"), std::string::npos) << log;
  EXPECT_EQ(log.find("WSADuplicateSocket"), std::string::npos) << "nothing read, nothing adopted";
  EXPECT_FALSE(DuplicateDevSockets(1)) << "no folder to write the file in";
}

// A file written for another process adopts nothing here, and the offer refuses anyone but
// the process it was made for.
TEST_F(DevSocketsTest, HandOverOnlyToTheProcessNamed) {
  ASSERT_TRUE(ZRG_UDP_Dev.Bind(0, 0));
  const DWORD other = GetCurrentProcessId() + 1;
  DuplicateDevSockets(other);
  SOCKET before = ZRG_UDP_Dev.GetSocket();
  EXPECT_FALSE(InitClientHW_Sockets());
  EXPECT_EQ(ZRG_UDP_Dev.GetSocket(), before);
  std::string log = Logged();
  EXPECT_EQ(Count(log, "WSADuplicateSocket(ZRG_UDP)"), 0u) << "the bound socket was offered";
  EXPECT_NE(log.find("WSADuplicateSocket(PLX_UDP)"), std::string::npos) << "the others are not bound here";
  for (const char* label : {"WSADuplicateSocket(ETH_UDP_Dev.arr_QX_UDP_Devs[0])", "WSADuplicateSocket(ZRG_UDP_Dev)",
                            "WSADuplicateSocket(ETH_UDP_Dev)"})
    EXPECT_NE(log.find(label), std::string::npos) << label << ": nothing adopted";

  Bytes dat = Dat();
  T_DEV_SOCK_REC r;
  std::memcpy(&r, dat.data() + 372 * 4, sizeof r);
  FD_PASS_TICKET t{};
  std::memcpy(t.Name, r.HandOverName, sizeof t.Name);
  std::memcpy(t.Token, r.Token, sizeof t.Token);
  t.OwnerPid = r.OwnerPid;
  int fds[8];
  EXPECT_FALSE(FdPassCollect(t, fds, 8, 2000));
  for (int f : fds) EXPECT_EQ(f, -1);
  for (int i = 0; i < 1000 && Logged().find("Socket hand-over refused") == std::string::npos; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_NE(Logged().find("Socket hand-over refused to process " + std::to_string(GetCurrentProcessId())),
            std::string::npos);
}
