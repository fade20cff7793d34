// The server link of the client (see client.h): start-up, the request exchange, PING, the
// search for a server, HELLO with the database connection, BYE with the teardown, and the
// loading of the client's data after a login.
#include "prj/client/client.h"


#include <cstdio>
#include <cstring>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/base/msprintf.h"
#include "platform/ui/ui_app.h"
#include "prj/client/engine_conf.h"
#include "prj/data/hw_cnfg.h"
#include "prj/data/pg_tree.h"
#include "prj/funct/adapters.h"
#include "prj/funct/log.h"
#include "prj/funct/u_db.h"
#include "prj/funct/u_logfile_win.h"
#include "prj/funct/udp_link.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/hw/inc/dev_data.h"
#include "prj/hw/inc/dev_info.h"
#include "prj/hw/inc/dev_sockets.h"
#include "prj/server/mssg_types.h"

static_assert(CL_RQST_TIMEOUT == MSSG_RQST_WAIT_S && CL_CARD_FP_TIMEOUT == MSSG_CARD_FP_WAIT_S,
              "Server refuses a request older than the workstation's wait for its reply");

int ClSrvPort = 5001;
int ClHwPort = 5004;
int ClEvntPort = 5003;
int DbEnginePort = 30550;

std::atomic<bool> bSrvConnected{false};
bool bDB_Connected = false;
bool& bSrvLocal = ServerIsLocal;
bool bHW_DataExch = false;
char (&DB_ConnStr)[DB_CONNECT_STRING_SIZE] = DB_ConnectString;
C_LIST SrvList;
DWORD OwnProcessId = 0;
std::atomic<std::int64_t> LastEvntT{0};

namespace {

void AddSrv(DWORD ip) {
  T_ELEM_HEAD e;
  e.ZeroHead();
  e.EDT = ip;
  SrvList.Add(&e, sizeof e);
}

bool IsPingReply(const MSSG_HDR& h) { return h.Type == MSSG_TYPE_PING && h.Data == PING_REPLY_DATA; }

// The address a broadcast's answer is listed by. An answer from the very address asked never
// left this computer: every address of the loopback is its own, and Server answers from the
// address a request reached. That is this computer's Server, reached through the asking
// adapter's subnet: listed by the adapter's own address, unless that is 127.0.0.1, which the
// connection page refuses (and the local phase skips); then the address it answered from
// stays, an ordinary host address of the loopback's /8 that the page takes and that reaches
// the same Server.
DWORD ListedAddr(DWORD from, DWORD asked, DWORD adapter) {
  if (from != asked || (ntohl(from) >> 24) != 127 || adapter == htonl(INADDR_LOOPBACK)) return from;
  return adapter;
}

}  // namespace

bool WaitReadablePumping(UDP_SOCKET& s, int timeout) {
  const DWORD ms = timeout < 0 ? 0 : static_cast<DWORD>(timeout) * 1000;
  return ui::WaitReadablePumping(s.m_Sock, ms);
}

bool AwaitReply(UDP_SOCKET& s, void* pMssg, int replyLen, int timeout, const LINK_SENT& sent, bool hello,
                bool acceptBusy) {
  Clock& clock = SysClock();
  const std::uint64_t end = clock.MonotonicMs() + static_cast<std::uint64_t>(timeout < 0 ? 0 : timeout) * 1000;
  for (;;) {
    const std::uint64_t now = clock.MonotonicMs();
    if (!ui::WaitReadablePumping(s.m_Sock, static_cast<DWORD>(now < end ? end - now : 0))) return false;
    // Anything else that came (another sender's bytes, a late reply to an earlier request
    // on a long-lived socket) is passed over: the request's own reply may still come.
    if (LinkRecvReply(ClLink, s, pMssg, replyLen, sent, hello, acceptBusy)) return true;
    if (clock.MonotonicMs() >= end) return false;
  }
}

bool Exchange(DWORD addr, int port, MSSG_HDR* pMssg, int replyLen, int timeout, bool* pSent, bool acceptBusy,
              bool greeting) {
  if (pSent) *pSent = false;
  UDP_SOCKET s;
  if (!s.Init(addr, port)) return false;
  const bool hello = pMssg->Type == MSSG_TYPE_HELLO;
  LINK_SENT sent;
  if (!LinkSendRqst(ClLink, s, pMssg, port == ClHwPort ? LINK_KIND_HW_RQST : LINK_KIND_RQST, &sent, greeting || hello))
    return false;
  if (pSent) *pSent = true;
  if (!AwaitReply(s, pMssg, replyLen, timeout, sent, hello, acceptBusy)) {
    LOG_MSSG("RecvMssg: %u Port: %u select timeout: %u", s.m_Sock, port, timeout);
    return false;
  }
  return true;
}

bool CheckLinkKey() {
  if (LinkHasKey()) return true;
  // The administrator may have copied the file since the start (as the box says): it is read
  // again at every attempt, so that no restart is needed.
  const std::string file = std::string(WorkDir) + "Data/DB/SYSDBA.password";
  if (DB_LoadPassword(file.c_str()) && LinkHasKey()) return true;
  LOG_MSSG("Нет ключа связи с сервером: %s", file.c_str());
  const std::u16string text = u"Не найден файл ключа связи с сервером:\r\n" + Utf16FromUtf8(file);
  MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, text.c_str(),
         u"Администратор копирует файл Data/DB/SYSDBA.password с компьютера сервера в ту же папку "
         u"этой установки (владелец root, группа vestral, права 0640).");
  return false;
}

bool DbPathInDataDir(const char* path) {
  if (WorkDir[0] == 0 || !path) return false;
  const std::string data = std::string(WorkDir) + "Data/";
  const std::string p(path);
  if (p.size() <= data.size() || p.compare(0, data.size(), data) != 0) return false;
  // No step out of the folder, and no second path form beside it.
  return p.find("/../") == std::string::npos && p.find("/./") == std::string::npos &&
         p.find('\\') == std::string::npos && p.find(':') == std::string::npos;
}

void InitClient() {
  InitEvntTexts();
  InitQX_ModeTexts();
  GetHostAddr();
  LoadAdapters();
  if (clCnfg.Port == 0) clCnfg.Port = 5001;
}

bool Send_PING(DWORD addr) {
  if (!CheckLinkKey()) return false;
  MSSG_PING m;
  InitMssg(&m, MSSG_TYPE_PING, sizeof m);
  LOG_MSSG("Send PING to %s", IPtoStr(addr));
  bool sent = false;
  // A greeting: the address may be another server than the one of the session.
  if (!Exchange(addr, ClSrvPort, &m, sizeof m, CL_RQST_TIMEOUT, &sent, false, true)) {
    LOG_MSSG(sent ? "Err. Recv PING reply" : "Err. Send PING");
    return false;
  }
  if (m.Data != PING_REPLY_DATA) {
    LOG_MSSG("Err. PING reply != 0x0F0F0F0F");
    return false;
  }
  return true;
}

bool IsLocalAddr(DWORD addr) {
  if ((addr & 0xFF) == 127) return true;
  for (LIST_ELEM* p = AdapterList.m_pF; p; p = p->pNE)
    if (static_cast<T_ELEM_ADAPTER*>(p)->Addr == addr) return true;
  return false;
}

std::string MakeDbConnStr(DWORD addr, bool local, const char* path) {
  if (local) return ms_format("localhost/%i:%s", DbEnginePort, path);
  return ms_format("%s/%i:%s", IPtoStr(addr), DbEnginePort, path);
}

void LoadDbEnginePort(const char* workDir) {
  std::FILE* f = std::fopen((std::string(workDir) + "Firebird_5_0/firebird.conf").c_str(), "rb");
  if (!f) return;
  std::string text;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  DbEnginePort = DbEnginePortOfConf(text, DbEnginePort);
  LOG_MSSG("DbEnginePort: %i", DbEnginePort);
}

bool ConnectServer(DWORD addr) {
  bSrvConnected = false;
  if (!CheckLinkKey()) return false;
  alignas(4) MSSG_HELLO m{};
  InitMssg(&m.Hdr, MSSG_TYPE_HELLO, sizeof m);
  LOG_MSSG("Send HELLO");
  bool sent = false;
  if (!Exchange(addr, ClSrvPort, &m.Hdr, sizeof m, CL_RQST_TIMEOUT, &sent)) {
    LOG_MSSG(sent ? "Err. Recv HELLO" : "Err. Send HELLO");
    return false;
  }
  if (m.Hdr.Data == DATA_EXCH_OK) {
    bSrvConnected = true;
    bSrvLocal = IsLocalAddr(addr);
    m.DB_Path[MSSG_HELLO_PATH_LEN - 1] = 0;
    if (DbPathInDataDir(m.DB_Path)) {
      std::snprintf(DB_ConnStr, sizeof DB_ConnStr, "%s", MakeDbConnStr(addr, bSrvLocal, m.DB_Path).c_str());
      bDB_Connected = DB_Connect();
    } else {
      LOG_MSSG("Err. HELLO: путь к БД вне папки данных: %s", m.DB_Path);
      const std::u16string text = u"Сервер указал базу данных вне папки данных установки:\r\n" + Utf16FromUtf8(m.DB_Path);
      MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, text.c_str(), TXT_CALL_ADMIN);
    }
  } else if (m.Hdr.Data == DATA_EXCH_BUSY_2) {
    MsgBoxDataExch(TXT_SYS_ERR, DATA_EXCH_BUSY_2, nullptr);
  } else {
    LOG_MSSG("Err.Recv HELLO != DATA_EXCH_OK: %i", m.Hdr.Data);
  }
  return bSrvConnected && bDB_Connected;
}

DWORD FindServer() {
  LOG_MSSG("FindServer");
  SrvList.Clear();
  bSrvLocal = false;
  UDP_SOCKET s;
  if (!s.Init() || !AdapterList.m_pF) return 0;
  const DWORD loop = htonl(INADDR_LOOPBACK);
  DWORD prev = 0;
  for (LIST_ELEM* p = AdapterList.m_pF; p; p = p->pNE) {
    const DWORD a = static_cast<T_ELEM_ADAPTER*>(p)->Addr;
    if (a == loop || a == prev) continue;
    prev = a;
    LOG_MSSG("Check %s", IPtoStr(a));
    MSSG_PING m;
    InitMssg(&m, MSSG_TYPE_PING, sizeof m);
    sockaddr_in dst{};
    UDP_SOCKET::InitSockAddr(a, ClSrvPort, &dst);
    LINK_SENT sent;
    if (!LinkSendRqst(ClLink, s, &m, LINK_KIND_RQST, &sent, true, &dst)) continue;
    if (AwaitReply(s, &m, sizeof m, CL_RQST_TIMEOUT, sent) && IsPingReply(m)) {
      bSrvLocal = true;
      AddSrv(a);
      return a;
    }
  }
  const int on = 1;
  if (ws::setsockopt(s.m_Sock, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
    LOG_WSA("setsockopt SO_BROADCAST", s.m_Sock, 0);
    return 0;
  }
  DWORD found = 0;
  prev = 0;
  for (LIST_ELEM* p = AdapterList.m_pF; p; p = p->pNE) {
    const DWORD a = static_cast<T_ELEM_ADAPTER*>(p)->Addr;
    if (a == prev) continue;
    prev = a;
    const DWORD bcast = (a & 0x00FFFFFF) | 0xFF000000;
    LOG_MSSG("Check subnet %s", IPtoStr(bcast));
    MSSG_PING m;
    InitMssg(&m, MSSG_TYPE_PING, sizeof m);
    sockaddr_in dst{};
    UDP_SOCKET::InitSockAddr(bcast, ClSrvPort, &dst);
    LINK_SENT sent;
    if (!LinkSendRqst(ClLink, s, &m, LINK_KIND_RQST, &sent, true, &dst)) continue;
    while (AwaitReply(s, &m, sizeof m, CL_RQST_TIMEOUT, sent) && IsPingReply(m)) {
      found = ListedAddr(s.m_SockAddr.sin_addr.s_addr, bcast, a);
      AddSrv(found);
    }
  }
  return found;
}

void DisconnectServer() {
  if (bSrvConnected) {
    MSSG_BYE m;
    InitMssg(&m, MSSG_TYPE_BYE, sizeof m);
    LOG_MSSG("Send BYE");
    UDP_SOCKET s;
    LINK_SENT sent;
    if (!s.Init(clCnfg.ServerIP, ClSrvPort) || !LinkSendRqst(ClLink, s, &m, LINK_KIND_RQST, &sent))
      LOG_MSSG("Err. Send BYE");
  }
  ClLink.Reset();
  DB_Disconnect();
  bSrvConnected = false;
  bDB_Connected = false;
  if (HW_Sock.IsOpen()) HW_Sock.Close();
  ClearHW_Cnfg();
  ResetDevSockets();
  StopEvntThrd();
}

int LoadClientData() {
  if (!bSrvConnected || !bDB_Connected) return DATA_EXCH_ERR;
  LOG_MSSG("LoadClientData");
  bHW_DataExch = Init_HW_DataExch(clCnfg.ServerIP);
  LoadDevInfo();
  LoadPG();
  return DATA_EXCH_OK;
}
