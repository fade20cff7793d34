// Fuzz target of the Server's request handling on its three UDP ports, called on the bytes
// as the receive loops take them; no socket is read and the replies go to a socket that
// was never opened (they fail, nothing leaves the process). Byte 0 picks the port (bits
// 0-1: 5001, 5004, 7002), whether the sender said HELLO first (bit 2) and whether the
// harness seals the datagram as a workstation with the key would (bit 3); the rest is the
// datagram. On 5001 and 5004 every datagram goes through the link's check first, as in the
// receive loops: unsealed ones exercise the tag check, sealed ones the session, replay and
// age checks and what lies behind them. A sealed datagram begins with its session (byte:
// 0 a greeting, 1 the sender's session, else an unknown one), its counter (8 bytes) and its
// age in seconds (2 bytes, signed), then the message. The workers a request starts run
// against a small group tree and are waited for.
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
#include "prj/funct/udp_link.h"
#include "srv_link.h"
#include "w_schhedule.h"

namespace {

UDP_SOCKET g_closed;  // never opened: every reply fails at once
constexpr DWORD kSender = 0x0100007F;  // 127.0.0.1, network order
constexpr DWORD kTerminalSN = 0x01020304;
std::uint64_t g_Session = 0;  // the sender's session, anew for every input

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
  g_Session = SrvLinkOpenSession(kSender);
}

// The message sealed as the input's header bytes say; its length, 0 when the input is too short.
int Seal(const std::uint8_t* data, std::size_t size, DWORD kind, BYTE* buff) {
  constexpr std::size_t kHead = 11;
  if (size < kHead || size - kHead + LINK_TRAILER_LEN > static_cast<std::size_t>(SRV_RECV_BUFF_LEN)) return 0;
  LINK_TRAILER t{};
  t.Session = data[0] == 0 ? 0 : data[0] == 1 ? g_Session : 0x0BADC0DE;
  std::memcpy(&t.Counter, data + 1, sizeof t.Counter);
  std::int16_t age;
  std::memcpy(&age, data + 9, sizeof age);
  t.TimeMs = LinkNowMs() - std::int64_t{age} * 1000;
  t.Kind = kind;
  const int l = static_cast<int>(size - kHead);
  std::memcpy(buff, data + kHead, static_cast<std::size_t>(l));
  return LinkSeal(buff, l, t);
}

void InitOnce() {
  LinkSetPassword("fuzz", 4);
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
  const bool sealed = (data[0] & 8) != 0;
  alignas(4) BYTE buff[SRV_RECV_BUFF_LEN];
  std::memset(buff, 0xA5, sizeof buff);  // what an earlier, longer datagram left
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = kSender;
  from.sin_port = htons(40000);
  const DWORD local = 0x0100007F;
  if (port == 2 || port == 3) {
    const int l = static_cast<int>(size - 1);
    std::memcpy(buff, data + 1, size - 1);
    MRVT1_EvntAliveDatagram(buff, l, kSender);
    return 0;
  }
  const DWORD kind = port == 0 ? LINK_KIND_RQST : LINK_KIND_HW_RQST;
  int l = static_cast<int>(size - 1);
  if (sealed) {
    l = Seal(data + 1, size - 1, kind, buff);
    if (l == 0) return 0;
  } else {
    std::memcpy(buff, data + 1, size - 1);
  }
  if (hello) Clients[0].IP = kSender;
  int inner = 0;
  LINK_RQST rq;
  if (!SrvLinkTakeRqst(&g_closed, buff, l, kind, from, local, &inner, &rq)) return 0;
  if (!TakeSrvRequest(buff, inner, "length", true)) return 0;
  const BYTE type = reinterpret_cast<const MSSG_HDR*>(buff)->Type;
  if (port == 0) {
    DataExchRequest(&g_closed, buff, from, local, rq);
    WaitDataExchWorkers(10000);
  } else if (!hello || (type != MSSG_TYPE_HW_CNFG && type != MSSG_TYPE_UPDATE_CNFG_DATA)) {
    // A registered socket hand-over or configuration reload restarts the device layer:
    // those have tests of their own.
    HW_CmdRequest(&g_closed, buff, inner, from, local, rq);
  }
  return 0;
}
