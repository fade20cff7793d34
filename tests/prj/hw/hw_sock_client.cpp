// Test helper: the Wardesk side of the socket hand-over.
//   hw_sock_client <HANDLE.dat> <go marker> <log dir> [<port> <recv marker>]
// Waits for the go marker, adopts the sockets from the file and prints "result 0|1" and
// "pos <i> ino <inode>" per position (0: none). With a port it then sends "from-client"
// through the ZRG socket to 127.0.0.1:<port>, waits for the receive marker and prints
// "got <text>" for the datagram its PLX socket receives.
#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dev_sockets.h"
#include "eth_udp_dev.h"
#include "log.h"
#include "mrvt1_udp_dev.h"
#include "mrvt2_udp_dev.h"
#include "platform/base/codepage.h"
#include "plx_udp_dev.h"
#include "zrg_udp_dev.h"

namespace {

bool WaitFile(const char* path) {
  for (int i = 0; i < 1000; i++) {
    if (access(path, F_OK) == 0) return true;
    usleep(10000);
  }
  return false;
}

unsigned long Ino(SOCKET s) {
  struct stat st {};
  return s >= 0 && fstat(s, &st) == 0 ? static_cast<unsigned long>(st.st_ino) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  wcsncpy16(LogDir, LOG_PATH_SIZE, Utf16FromUtf8(std::string(argv[3]) + "/"));
  LogOpen(u"client.log", false);
  if (!WaitFile(argv[2])) return 3;
  SetHandleDatPath(argv[1]);
  std::printf("result %d\n", InitClientHW_Sockets() ? 1 : 0);
  const SOCKET socks[8] = {ETH_UDP_Dev.arr_QX_UDP_Devs[0].GetSocket(), ETH_UDP_Dev.arr_QX_UDP_Devs[1].GetSocket(),
                           ETH_UDP_Dev.arr_QX_UDP_Devs[2].GetSocket(), PLX_UDP_Dev.GetSocket(),
                           ZRG_UDP_Dev.GetSocket(), MRVT1_UDP_Dev.GetSocket(),
                           MRVT2_UDP_Dev.GetSocket(), ETH_UDP_Dev.GetSocket()};
  for (int i = 0; i < 8; i++) std::printf("pos %d ino %lu\n", i + 1, Ino(socks[i]));
  std::fflush(stdout);
  if (argc >= 6) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[4])));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ZRG_UDP_Dev.Sock.Send("from-client", 11, &to);
    if (!WaitFile(argv[5])) return 4;
    char buf[64] = {};
    int n = PLX_UDP_Dev.Sock.Recv(buf, sizeof buf - 1, 3);
    std::printf("got %s\n", n > 0 ? buf : "<nothing>");
    std::fflush(stdout);
  }
  ResetDevSockets();
  return 0;
}
