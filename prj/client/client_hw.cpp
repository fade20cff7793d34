// Event subscription, device-socket hand-over and update notifications (see client.h).
//
// The events receiver takes the 44-byte records Server pushes to this workstation's port
// and notes when the last one came (the keep-alive reads it). It stops by its flag, a
// shutdown of its socket (which ends its blocking receive) and a join; the socket is
// closed only after the thread ended.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/base/blocking.h"
#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "prj/client/client.h"
#include "prj/data/hw_cnfg.h"
#include "prj/funct/log.h"
#include "prj/funct/udp_link.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/hw/inc/dev_sockets.h"
#include "prj/server/hw_evnt_data.h"
#include "prj/server/mssg_types.h"
#include "schema/wt/wt_curr_user.h"

UDP_SOCKET EvntSock;
UDP_SOCKET HW_Sock;
std::atomic<bool> bEvntThrdRun{false};
std::atomic<EVNT_RECORD_FN> EvntRecordFn{nullptr};

namespace {

constexpr DWORD kEvntThrdStopMs = 5000;

std::thread g_EvntThrd;
std::mutex g_EvntMtx;
std::condition_variable g_EvntCv;
bool g_EvntThrdDone = true;
// A receiver that did not end in time was let go while still on EvntSock.
bool g_EvntSockHeld = false;

void EvntThrdFunct() {
  alignas(4) BYTE buf[UDP_MAX_BUFF_LEN];  // a sealed record and more: a longer one is no record
  while (bEvntThrdRun) {
    sockaddr_in from{};
    const int n = EvntSock.RecvI(buf, sizeof buf, &from);
    if (n < 0) break;
    if (!bEvntThrdRun) break;
    const std::int64_t now = SysClock().NowUtcMs() / 1000;
    if (!TakeEvntDatagram(buf, n, from.sin_addr.s_addr, now)) continue;
    HW_EVNT_DATA rec;
    std::memcpy(&rec, buf, sizeof rec);
    if (EVNT_RECORD_FN f = EvntRecordFn.load()) f(rec, now);
  }
  std::lock_guard<std::mutex> hold(g_EvntMtx);
  g_EvntThrdDone = true;
  g_EvntCv.notify_all();
}

// exit() from inside a library (Qt ends the process when the display goes away) skips the
// logout; the receiver must not be left joinable, or std::thread's destructor aborts the process.
// Registered at the first start, this runs before the static destructors.
void StopEvntThrdAtExit() {
  if (!g_EvntThrd.joinable()) return;
  bEvntThrdRun = false;
  EvntSock.Shutdown();
  std::unique_lock<std::mutex> hold(g_EvntMtx);
  const bool ended =
      g_EvntCv.wait_for(hold, std::chrono::milliseconds(kEvntThrdStopMs), [] { return g_EvntThrdDone; });
  hold.unlock();
  if (ended) g_EvntThrd.join();
  else g_EvntThrd.detach();  // the process ends now; nothing is left to wait for
}

bool StartEvntThrd() {
  bEvntThrdRun = true;
  {
    std::lock_guard<std::mutex> hold(g_EvntMtx);
    g_EvntThrdDone = false;
  }
  try {
    static const bool stopAtExit = (std::atexit(StopEvntThrdAtExit), true);
    (void)stopAtExit;
    g_EvntThrd = std::thread(EvntThrdFunct);
  } catch (const std::system_error&) {
    bEvntThrdRun = false;
    g_EvntThrdDone = true;
    LOG_ERR("CreateThread(hThrd_Evnt)");
    return false;
  }
  return true;
}

bool Granted(int right) { return CurrUser.Access[right] == 1; }

// The subscription to Server's events from a fresh socket.
bool Subscribe(DWORD addr) {
  MSSG_HW_EVNTS m;
  InitMssg(&m, MSSG_TYPE_HW_EVNTS, sizeof m);
  LOG_MSSG("Send HW_EVNTS");
  bool sent = false;
  if (!Exchange(addr, ClSrvPort, &m, sizeof m, CL_RQST_TIMEOUT, &sent)) {
    if (sent) MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_NO_SERVER_REPLY, TXT_CALL_ADMIN);
    return false;
  }
  if (m.Data != DATA_EXCH_OK) {
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Ошибка обмена данными с сервером", nullptr);
    return false;
  }
  return true;
}

// The hand-over of Server's device sockets to this process (administrator, Server here).
bool HandOver(DWORD addr) {
  alignas(4) MSSG_HW_CNFG m{};
  InitMssg(&m.Hdr, MSSG_TYPE_HW_CNFG, sizeof m);
  m.ProcessId = OwnProcessId;
  LOG_MSSG("Send HW_CNFG");
  LINK_SENT sent;
  if (!HW_Sock.Init(addr, ClHwPort) || !LinkSendRqst(ClLink, HW_Sock, &m.Hdr, LINK_KIND_HW_RQST, &sent) ||
      !AwaitReply(HW_Sock, &m.Hdr, sizeof(MSSG_HDR), CL_RQST_TIMEOUT, sent)) {
    HW_Sock.Close();  // so that the next login asks again
    return false;
  }
  if (m.Hdr.Data != DATA_EXCH_OK) {
    HW_Sock.Close();
    MsgBox(INFO_KIND_INFO, TXT_INFORMATION, u"(mssg_HW_cnfg.Data != DATA_EXCH_OK)", nullptr);
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"mssg_HW_cnfg.Data != DATA_EXCH_OK", nullptr);
    return false;
  }
  LoadHW_CnfgOrTell();
  if (!InitClientHW_Sockets()) MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Error of HW_Sockets initialization", nullptr);
  return true;
}

// One notification from a fresh socket: the reply's result, 13 for none. Server applied it
// only when it answered 0: a refusal (a request it took for stale, a busy Server) or no
// answer is tried once more as a new request (a new counter, dated now).
int Notify(MSSG_HDR* pMssg, const char* sendErr, const char* recvErr) {
  alignas(4) BYTE rqst[UDP_MAX_MSSG_LEN];
  std::memcpy(rqst, pMssg, pMssg->MssgLen);
  int r = DATA_EXCH_NO_REPLY;
  for (int i = 0; i < 2 && r != DATA_EXCH_OK; ++i) {
    if (i > 0) {
      std::memcpy(pMssg, rqst, reinterpret_cast<const MSSG_HDR*>(rqst)->MssgLen);
      LOG_MSSG("Notify: %u не выполнено (%i), повтор", pMssg->Type, r);
    }
    bool sent = false;
    if (Exchange(clCnfg.ServerIP, ClSrvPort, pMssg, sizeof(MSSG_HDR), CL_RQST_TIMEOUT, &sent)) {
      r = pMssg->Data;
    } else {
      LOG_MSSG("%s", sent ? recvErr : sendErr);
      r = DATA_EXCH_NO_REPLY;
    }
  }
  return r;
}

// A notification Server did not apply, told: its copy of the data now differs from the
// database's until Server starts again.
void TellNotApplied(int r) {
  if (r != DATA_EXCH_OK) MsgBoxDataExch(TXT_SYS_ERR, r, u"Ошибка обновления данных на сервере.");
}

}  // namespace

bool TakeEvntDatagram(const void* data, int len, DWORD from, std::int64_t now) {
  // Only Server's records: from its address, or from any of ours when it runs here. Asked
  // first, so a datagram of any other sender costs no tag check (nor a log line).
  if (from != clCnfg.ServerIP && !(bSrvLocal && IsLocalAddr(from))) return false;
  if (len != static_cast<int>(sizeof(HW_EVNT_DATA)) + LINK_TRAILER_LEN) {
    LinkLogRefused(from, "не событие");
    return false;
  }
  DWORD magic;
  std::memcpy(&magic, data, sizeof magic);
  if (magic != MSSG_MAGIC) return false;
  LINK_TRAILER t;
  if (LinkOpen(static_cast<const BYTE*>(data), len, &t) != static_cast<int>(sizeof(HW_EVNT_DATA))) {
    LinkLogRefused(from, "подпись не сходится");
    return false;
  }
  if (!ClLink.TakeEvnt(t)) {
    LinkLogRefused(from, "событие не этого сеанса или повтор");
    return false;
  }
  LastEvntT = now;
  return true;
}

bool EvntThrdRunning() { return g_EvntThrd.joinable(); }

bool EvntThrdDone() {
  std::lock_guard<std::mutex> hold(g_EvntMtx);
  return g_EvntThrdDone;
}

void StopEvntThrd() {
  if (g_EvntThrd.joinable()) {
    bEvntThrdRun = false;
    EvntSock.Shutdown();
    blocking::JoinScope joining;  // its rows sent to the windows meanwhile are dropped
    std::unique_lock<std::mutex> hold(g_EvntMtx);
    const bool ended =
        g_EvntCv.wait_for(hold, std::chrono::milliseconds(kEvntThrdStopMs), [] { return g_EvntThrdDone; });
    hold.unlock();
    if (!ended) {
      // A receiver stuck past its wake-up must not hold the end up: it is let go, and its
      // socket stays open under it (closed, the descriptor could become another file's)
      // until a later stop finds it ended.
      LOG_MSSG("hThrd_Evnt did not end within %u ms", kEvntThrdStopMs);
      g_EvntThrd.detach();
      g_EvntSockHeld = true;
      return;
    }
    g_EvntThrd.join();
  }
  bEvntThrdRun = false;
  if (g_EvntSockHeld && !EvntThrdDone()) return;  // the receiver let go still runs on it
  g_EvntSockHeld = false;
  if (EvntSock.IsOpen()) EvntSock.Close();
}

bool Init_HW_DataExch(DWORD addr) {
  LOG_MSSG("Init_HW_DataExch for: %s", IPtoStr(addr));
  if (Granted(ACCESS_EVNTS)) {
    LOG_MSSG("Init_HW_Evnts");
    if (g_EvntSockHeld) StopEvntThrd();  // the socket of a receiver let go, once it ended
    if (g_EvntSockHeld) {
      LOG_MSSG("Init_HW_Evnts. Прежний приёмник событий ещё работает");
      return false;
    }
    if (!EvntSock.IsOpen()) {
      if (!EvntSock.Init(0, ClEvntPort)) {
        EvntSock.Close();
        return false;
      }
      UDP_SOCKET::InitSockAddr(addr, ClEvntPort, &EvntSock.m_DstAddr);
      if (!Subscribe(addr)) {
        EvntSock.Close();
        return false;
      }
    }
    if (!EvntThrdRunning()) StartEvntThrd();
  } else {
    LOG_MSSG("Init_HW_DataExch. Not allowed");
    StopEvntThrd();
  }
  if (!Granted(ACCESS_ADMIN)) {
    if (HW_Sock.IsOpen()) HW_Sock.Close();
    ClearHW_Cnfg();
    ResetDevSockets();
    return true;
  }
  if (!bSrvLocal) return true;
  if (!HW_Sock.IsOpen()) return HandOver(addr);
  // The sockets stay handed over from an earlier login, but the login emptied the
  // configuration: without it the pages would show, and save, an empty one.
  LoadHW_CnfgOrTell();
  return true;
}

bool HW_CnfgWholeOrTell() {
  if (HW_CnfgWhole()) return true;
  std::u16string files;
  for (const std::string& f : HW_CnfgBadFiles()) {
    if (!files.empty()) files += u", ";
    files += Utf16FromUtf8(f);
  }
  const std::u16string text = u"Не прочитан файл конфигурации оборудования: " + files +
                              u".\r\nКонфигурация загружена не полностью: она не сохраняется и не активируется.";
  MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, text.c_str(),
         u"Восстановите файл из резервной копии (Data\\Backup) или из архива конфигурации\r\n"
         u"и войдите заново (смена пользователя или перезапуск программы).");
  return false;
}

bool LoadHW_CnfgOrTell() {
  LoadHW_Cnfg();
  return HW_CnfgWholeOrTell();
}

bool Send_UPDATE_CNFG_DATA(bool* pSaved) {
  const bool saved = SaveHW_Cnfg();
  if (pSaved) *pSaved = saved;
  if (!saved) {
    LOG_MSSG("Send UPDATE. Файлы конфигурации оборудования не записаны - сервер не запрошен");
    return false;
  }
  MSSG_UPDATE_CNFG_DATA m;
  InitMssg(&m, MSSG_TYPE_UPDATE_CNFG_DATA, sizeof m);
  LOG_MSSG("Send UPDATE");
  LINK_SENT sent;
  if (!HW_Sock.IsOpen() || !LinkSendRqst(ClLink, HW_Sock, &m, LINK_KIND_HW_RQST, &sent)) return false;
  if (!AwaitReply(HW_Sock, &m, sizeof m, CL_RQST_TIMEOUT, sent)) return false;
  return m.Data == DATA_EXCH_OK;
}

int Send_UPDATE_P_DATA(DWORD idP, DWORD idPG, DWORD card, DWORD fp, BYTE bNew) {
  alignas(4) MSSG_UPDATE_P_DATA m{};
  InitMssg(&m.Hdr, MSSG_TYPE_UPDATE_P_DATA, sizeof m);
  m.ID_P = idP;
  m.ID_PG = idPG;
  m.ID_Card = card;
  m.ID_FP = fp;
  m.bNew = bNew == 1 ? 1 : 0;
  LOG_MSSG("Send UPDATE_P_DATA: %i | %i | %i | %i | %i", idP, idPG, card, fp, bNew);
  const int r = Notify(&m.Hdr, "Err. Send MSSG_UPDATE_P_DATA", "Err. Recv MSSG_UPDATE_P_DATA reply");
  TellNotApplied(r);  // the person editor does not look at the result
  return r;
}

int Send_UPDATE_PG_DATA(DWORD idPG, BYTE bAdd, DWORD idParent) {
  alignas(4) MSSG_UPDATE_PG_DATA m{};
  InitMssg(&m.Hdr, MSSG_TYPE_UPDATE_PG_DATA, sizeof m);
  m.ID_PG = idPG;
  m.db_ID_PG_parent = idParent;
  m.bAdd = bAdd;
  LOG_MSSG("Send UPDATE_PG_DATA");
  const int r = Notify(&m.Hdr, "Err. Send MSSG_UPDATE_PG_DATA", "Err. Recv MSSG_UPDATE_PG_DATA reply");
  TellNotApplied(r);
  return r;
}

int Send_UPDATE_PG_WT_DATA(DWORD idWT, const void* pSchedule, BYTE bNew, DWORD idPG) {
  alignas(4) MSSG_UPDATE_PG_WT_DATA m{};
  InitMssg(&m.Hdr, MSSG_TYPE_UPDATE_WT_DATA, sizeof m);
  m.ID_WT = idWT;
  m.ID_PG = idPG;
  m.bNew = bNew;
  if (idWT != 0 && pSchedule) std::memcpy(m.W_Schedule, pSchedule, sizeof m.W_Schedule);
  LOG_MSSG("Send UPDATE_PG_WT_DATA");
  return Notify(&m.Hdr, "Err. Send MSSG_UPDATE_PG_WT_DATA", "Err. Recv MSSG_UPDATE_PG_WT_DATA reply");
}
