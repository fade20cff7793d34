// Fuzz target of the Server's request handling on its three UDP ports, called on the bytes
// as the receive loops take them; no socket is read and the replies go to a socket that
// was never opened (they fail, nothing leaves the process). Byte 0 picks the port (bits
// 0-1: 5001, 5004, 7002) and whether the sender said HELLO first (bit 2); the rest is the
// datagram. The workers a request starts run against a small group tree and are waited for.
#include <netinet/in.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "dev_data.h"
#include "f_dataexch.h"
#include "f_mrvdata.h"
#include "f_server.h"
#include "hw_cmd.h"
#include "hw_mrvt1_evmtalive.h"
#include "mssg_types.h"
#include "prj/data/upload/pg_data.h"
#include "w_schhedule.h"

namespace {

UDP_SOCKET g_closed;  // never opened: every reply fails at once
constexpr DWORD kSender = 0x0100007F;  // 127.0.0.1, network order
constexpr DWORD kTerminalSN = 0x01020304;

// A root group 1 with the schedule 1 and a terminal at the sender's address, anew for
// every input (the updates add to and delete from them).
void Reset() {
  ClearClients();
  PWT_List.Clear();
  WT_List.Clear();
  PG_Tree.Clear();
  T_ELEM_WT wt;
  wt.iE = 1;
  wt.ID = 1;
  WT_List.AddKeepId(&wt, sizeof wt);
  T_ELEM_PG root;
  root.Data.Id = 1;
  root.Data.Id_WT = 1;
  AddPG(&root, nullptr);
}

void InitOnce() {
  T_DEV_DATA_MRVT* t = DevList_MRVT1.AddDev_MRVT1_UDP(kTerminalSN);
  t->DevData.Vals_MRVT_CONN.IP_ADDR.Val = kSender;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool once = (InitOnce(), true);
  (void)once;
  if (size < 1 || size - 1 > static_cast<std::size_t>(SRV_RECV_BUFF_LEN)) return 0;
  Reset();
  const int port = data[0] & 3;
  const bool hello = (data[0] & 4) != 0;
  const int l = static_cast<int>(size - 1);
  alignas(4) BYTE buff[SRV_RECV_BUFF_LEN];
  std::memset(buff, 0xA5, sizeof buff);  // what an earlier, longer datagram left
  std::memcpy(buff, data + 1, size - 1);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = kSender;
  from.sin_port = htons(40000);
  const DWORD local = 0x0100007F;
  if (port == 2 || port == 3) {
    MRVT1_EvntAliveDatagram(buff, l, kSender);
    return 0;
  }
  if (hello) Clients[0].IP = kSender;
  if (!TakeSrvRequest(buff, l, "length", true)) return 0;
  const BYTE type = reinterpret_cast<const MSSG_HDR*>(buff)->Type;
  if (port == 0) {
    DataExchRequest(&g_closed, buff, from, local);
    WaitDataExchWorkers(10000);
  } else if (!hello || (type != MSSG_TYPE_HW_CNFG && type != MSSG_TYPE_UPDATE_CNFG_DATA)) {
    // A registered socket hand-over or configuration reload restarts the device layer:
    // those have tests of their own.
    HW_CmdRequest(&g_closed, buff, l, from, local);
  }
  return 0;
}
