// The device sockets: binding, closing, and their hand-over through Data\HANDLE.dat and a
// descriptor offer.
#include "dev_sockets.h"

#include <cstdio>
#include <cstring>
#include "eth_udp_dev.h"
#include "platform/net/fd_pass.h"
#include "log.h"
#include "mrvt1_udp_dev.h"
#include "mrvt2_udp_dev.h"
#include "platform/fs/files.h"
#include "platform/kernel/process.h"
#include "plx_udp_dev.h"
#include "zrg_udp_dev.h"

namespace {

// Binds the eight device sockets and hands them from one process to another. The giving side,
// DuplicateDevSockets, offers the descriptors for a target process and writes one record per
// position to the file. The receiving side, InitClientHW_Sockets, reads the records, takes name
// and token from the first one meant for it, collects the descriptors and installs them in its own
// device objects. Both sides use the position order of Positions, so that order is part of the
// format.
constexpr char kRecMagic[4] = {'V', 'S', 'T', 'H'};
constexpr DWORD kRecVersion = 1;

// Both sides must use the same path, so a change through SetHandleDatPath has to come before the
// hand-over.
std::string g_handleDat = "Data/HANDLE.dat";

// One position of Data\HANDLE.dat: its socket and its log labels.
struct T_DEV_SOCK_POS {
  _UDP_DEV* pDev;      // the family object, or null for a channel
  _QX_UDP_DEV* pCh;    // the channel object, or null
  const char* DupLabel;
  const char* WriteLabel;
  const char* AdoptLabel;
  const char* ReadLabel;

  // Exactly one of pDev and pCh is set in an entry; with pDev null, pCh is dereferenced unchecked.
  UDP_SOCKET& Sock() const { return pDev != nullptr ? pDev->Sock : pCh->Sock; }
  void SetSocket(SOCKET s) const {
    if (pDev != nullptr)
      pDev->SetSocket(s);
    else
      pCh->SetSocket(s);
  }
};

const T_DEV_SOCK_POS* Positions() {
  // The order is that of the file records, the descriptor array and DevSockPort. Moving an entry
  // means changing DevSockPort as well, and both processes have to agree on it.
  static const T_DEV_SOCK_POS pos[NUM_OF_DEV_SOCKS] = {
      {nullptr, &ETH_UDP_Dev.arr_QX_UDP_Devs[0], "WSADuplicateSocket(QX_UDP_1)", "fwrite(QX_UDP_1)",
       "WSADuplicateSocket(ETH_UDP_Dev.arr_QX_UDP_Devs[0])", "fread(ETH_UDP_Dev.arr_QX_UDP_Devs[0])"},
      {nullptr, &ETH_UDP_Dev.arr_QX_UDP_Devs[1], "WSADuplicateSocket(QX_UDP_2)", "fwrite(QX_UDP_2)",
       "WSADuplicateSocket(ETH_UDP_Dev.arr_QX_UDP_Devs[1])", "fread(ETH_UDP_Dev.arr_QX_UDP_Devs[1])"},
      {nullptr, &ETH_UDP_Dev.arr_QX_UDP_Devs[2], "WSADuplicateSocket(QX_UDP_3)", "fwrite(QX_UDP_3)",
       "WSADuplicateSocket(ETH_UDP_Dev.arr_QX_UDP_Devs[2])", "fread(ETH_UDP_Dev.arr_QX_UDP_Devs[2])"},
      {&PLX_UDP_Dev, nullptr, "WSADuplicateSocket(PLX_UDP)", "fwrite(PLX_UDP)",
       "WSADuplicateSocket(PLX_UDP_Dev)", "fread(PLX_UDP_Dev)"},
      {&ZRG_UDP_Dev, nullptr, "WSADuplicateSocket(ZRG_UDP)", "fwrite(ZRG_UDP)",
       "WSADuplicateSocket(ZRG_UDP_Dev)", "fread(ZRG_UDP_Dev)"},
      {&MRVT1_UDP_Dev, nullptr, "WSADuplicateSocket(MRVT1_UDP)", "fwrite(MRVT1_UDP)",
       "WSADuplicateSocket(MRVT1_UDP_Dev)", "fread(MRVT1_UDP_Dev)"},
      {&MRVT2_UDP_Dev, nullptr, "WSADuplicateSocket(MRVT2_UDP)", "fwrite(MRVT2_UDP)",
       "WSADuplicateSocket(MRVT2_UDP_Dev)", "fread(MRVT2_UDP_Dev)"},
      {&ETH_UDP_Dev, nullptr, "WSADuplicateSocket(ETH_UDP)", "fwrite(ETH_UDP)",
       "WSADuplicateSocket(ETH_UDP_Dev)", "fread(ETH_UDP_Dev)"},
  };
  return pos;
}

// The record of a socket that can be handed over; false (Winsock error set) when it is none.
bool Describe(SOCKET s, int pos, DWORD pid, T_DEV_SOCK_REC* r) {
  DWORD af, type, proto, port;
  // Fails before anything is written to r, so the caller's zeroed record stays zeroed.
  if (s < 0 || !FdDescribeSocket(s, &af, &type, &proto, &port)) {
    WSASetLastError(WSAENOTSOCK);
    return false;
  }
  std::memcpy(r->Magic, kRecMagic, sizeof kRecMagic);
  r->Version = kRecVersion;
  // Positions are stored from 1, so index 7 is written as 8 and a zeroed record can't pass for
  // position 0.
  r->Pos = static_cast<DWORD>(pos + 1);
  r->TargetPid = pid;
  r->OwnerPid = GetCurrentProcessId();
  r->LocalPort = port;
  r->AddressFamily = af;
  r->SocketType = type;
  r->Protocol = proto;
  return true;
}

// The offer thread's lines about refused and failed hand-overs.
void LogHandOver(const char* line) { LOG_MSSG("%s", line); }

bool RecordIsFor(const T_DEV_SOCK_REC& r, int pos, DWORD pid) {
  // All four must fit: mark, version, position and target process. This turns away zeroed records
  // and a file left from a hand-over to another process.
  return std::memcmp(r.Magic, kRecMagic, sizeof kRecMagic) == 0 && r.Version == kRecVersion &&
         r.Pos == static_cast<DWORD>(pos + 1) && r.TargetPid == pid;
}

}  // namespace

void SetHandleDatPath(const std::string& path) { g_handleDat = path; }
const std::string& HandleDatPath() { return g_handleDat; }

// Ports by position, not in rising order: PLX at index 3 has 7009 and ZRG at index 4 has 7008. The
// last, 7001, is the converters' port.
int DevSockPort[NUM_OF_DEV_SOCKS] = {7005, 7006, 7007, 7009, 7008, 7010, 7011, 7001};

bool BindDevSockets() {
  const T_DEV_SOCK_POS* pos = Positions();
  bool bound = false;
  for (int i = 0; i < NUM_OF_DEV_SOCKS; i++)
    bound = pos[i].pDev != nullptr ? pos[i].pDev->Bind(0, DevSockPort[i]) : pos[i].pCh->Bind(0, DevSockPort[i]);
  return bound;  // the last one, ETH's
}

void ResetDevSockets() {
  // The offer is withdrawn first, so that sockets are not still being offered while they are
  // closed.
  FdPassWithdraw();
  const T_DEV_SOCK_POS* pos = Positions();
  for (int i = 0; i < NUM_OF_DEV_SOCKS; i++) pos[i].Sock().Close();
}

bool DuplicateDevSockets(DWORD pid) {
  std::FILE* pF = FileOpen(g_handleDat.c_str(), "wb+");
  if (pF == nullptr) {
    LOG_ERRNO("Data\\HANDLE.dat");
    return false;
  }
  bool result = true;
  const T_DEV_SOCK_POS* pos = Positions();
  // Starts zeroed; a position that can't be handed over is written in this state, which the reader
  // rejects.
  T_DEV_SOCK_REC rec[NUM_OF_DEV_SOCKS] = {};
  int fds[NUM_OF_DEV_SOCKS];
  int offered = 0;
  for (int i = 0; i < NUM_OF_DEV_SOCKS; i++) {
    SOCKET s = pos[i].Sock().m_Sock;
    // -1 marks a position without a socket. The array keeps its full length, so an index means the
    // same position on both sides.
    fds[i] = -1;
    if (!Describe(s, i, pid, &rec[i])) {
      LOG_WSA(pos[i].DupLabel, s, 0);
      result = false;
      continue;
    }
    fds[i] = s;
    offered++;
  }
  FD_PASS_TICKET t{};
  // The offer is made before the file is written, because the records need the ticket's name and
  // token. With no usable socket there is nothing to offer, and the result is already false.
  if (offered > 0 && !FdPassOffer(fds, NUM_OF_DEV_SOCKS, pid, DEV_SOCK_OFFER_MS, &t, LogHandOver)) {
    LOG_ERR("FdPassOffer");
    for (int i = 0; i < NUM_OF_DEV_SOCKS; i++)
      if (fds[i] >= 0) {
        WSASetLastError(WSAENOBUFS);
        LOG_WSA(pos[i].DupLabel, fds[i], 0);
        // Without an offer the descriptions are of no use, so they are wiped and the reader will
        // not take them as meant for it.
        std::memset(&rec[i], 0, sizeof rec[i]);
        fds[i] = -1;
      }
    result = false;
  }
  for (int i = 0; i < NUM_OF_DEV_SOCKS; i++) {
    if (fds[i] >= 0) {
      // All offered records carry the same ticket, so the reader can use whichever it finds first.
      std::memcpy(rec[i].Token, t.Token, sizeof rec[i].Token);
      std::memcpy(rec[i].HandOverName, t.Name, sizeof rec[i].HandOverName);
      // The client shares the socket now: closing it here must not shut it down there.
      pos[i].Sock().m_NoShutdown = true;
    }
    // Records are written for failed positions too; leaving one out would shift all later
    // positions in the file.
    if (std::fwrite(&rec[i], 1, sizeof rec[i], pF) != sizeof rec[i]) {
      LOG_ERRNO(pos[i].WriteLabel);
      result = false;
    }
  }
  // Buffered data may reach the disk only at close, so a failure here also counts as a failed
  // write.
  if (std::fclose(pF) != 0) {
    LOG_ERRNO("Data\\HANDLE.dat");
    result = false;
  }
  return result;
}

bool InitClientHW_Sockets() {
  std::FILE* pF = FileOpen(g_handleDat.c_str(), "rb+");
  if (pF == nullptr) {
    LOG_ERRNO("Data\\HANDLE.dat");
    return false;
  }
  const DWORD self = GetCurrentProcessId();
  T_DEV_SOCK_REC rec[NUM_OF_DEV_SOCKS];
  bool full[NUM_OF_DEV_SOCKS];
  const T_DEV_SOCK_REC* pTicketRec = nullptr;
  for (int i = 0; i < NUM_OF_DEV_SOCKS; i++) {
    // Clears the record first, so a short read leaves no undefined bytes behind.
    std::memset(&rec[i], 0, sizeof rec[i]);
    full[i] = std::fread(&rec[i], 1, sizeof rec[i], pF) == sizeof rec[i];
    if (full[i] && pTicketRec == nullptr && RecordIsFor(rec[i], i, self)) pTicketRec = &rec[i];
  }
  std::fclose(pF);

  int fds[NUM_OF_DEV_SOCKS];
  // If nothing is collected, the positions stay at -1 and are reported one by one below.
  for (int& f : fds) f = -1;
  if (pTicketRec != nullptr) {
    FD_PASS_TICKET t{};
    std::memcpy(t.Name, pTicketRec->HandOverName, sizeof t.Name);
    // The name comes from a file, so its terminator is enforced before it is used as a string.
    t.Name[sizeof t.Name - 1] = 0;
    std::memcpy(t.Token, pTicketRec->Token, sizeof t.Token);
    t.OwnerPid = pTicketRec->OwnerPid;
    // Waits up to 5000 ms. A failure is only logged here; the loop below turns it into a false
    // result.
    if (!FdPassCollect(t, fds, NUM_OF_DEV_SOCKS, 5000)) LOG_ERR("FdPassCollect");
  }

  bool result = true;
  const T_DEV_SOCK_POS* pos = Positions();
  for (int i = 0; i < NUM_OF_DEV_SOCKS; i++) {
    if (!full[i]) {
      LogErrno(__FILE__, __LINE__, "InitClientHW_Sockets", "%s", pos[i].ReadLabel);
      result = false;
      // A descriptor may have arrived although its record is incomplete; it is closed so that it
      // doesn't leak.
      FdClose(fds[i]);
      continue;
    }
    // Needs both a collected descriptor and a record for this position and process. Other
    // positions are still adopted, so false can mean a partial success.
    if (fds[i] < 0 || !RecordIsFor(rec[i], i, self)) {
      WSASetLastError(WSAENOTSOCK);
      LOG_WSA(pos[i].AdoptLabel, 0, 0);
      result = false;
      FdClose(fds[i]);
      continue;
    }
    // The device object takes over the descriptor, so it isn't closed here. For a channel,
    // SetSocket closes the old socket first, which is why the flag is set only afterwards.
    pos[i].SetSocket(fds[i]);
    // Server holds the same socket: closing ours must not shut it down for Server.
    pos[i].Sock().m_NoShutdown = true;
  }
  return result;
}
