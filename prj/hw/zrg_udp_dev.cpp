// The ZRG command layer: the command table and the exchanges of _ZRG_UDP_DEV over the UDP
// device frame. The object itself is a global of dev_globals.cpp.
#include "zrg_udp_dev.h"

#include <cstring>
#include <string>
#include "log.h"

const T_CMMND ZRG_CmmndTbl[NUM_OF_ZRG_CMMNDS] = {
    {"ZRG_GET_SW_VER", 0x01, 0x01},
    {"ZRG_RESTART", 0x01, 0x02},
    {"ZRG_GET_MODEL_NUM", 0x01, 0x03},
    {"ZRG_SET_SN", 0x03, 0x01},
    {"ZRG_GET_SN", 0x03, 0x02},
    {"ZRG_RESET_PARAMS", 0x03, 0x03},
    {"ZRG_SET_IP_ADDR", 0x04, 0x01},
    {"ZRG_SET_IP_MASK", 0x04, 0x02},
    {"ZRG_SET_IP_GATEWAY", 0x04, 0x03},
    {"ZRG_GET_IP_ADDR", 0x04, 0x04},
    {"ZRG_GET_IP_MASK", 0x04, 0x05},
    {"ZRG_GET_IP_GATEWAY", 0x04, 0x06},
    {"ZRG_SET_RECV_SOCK_PORT", 0x05, 0x01},
    {"ZRG_SET_SEND_SOCK_PORT", 0x05, 0x02},
    {"ZRG_SET_DST_IP", 0x05, 0x03},
    {"ZRG_GET_RECV_SOCK_PORT", 0x05, 0x04},
    {"ZRG_GET_SEND_SOCK_PORT", 0x05, 0x05},
    {"ZRG_GET_DST_IP", 0x05, 0x06},
    {"ZRG_GET_CURR_EVNT", 0x06, 0x01},
    {"ZRG_GET_CURR_EVNT_ACK", 0x06, 0x02},
    {"ZRG_RESET_EVNTS", 0x06, 0x03},
    {"ZRG_SET_TIME", 0x07, 0x01},
    {"ZRG_GET_TIME", 0x07, 0x02},
    {"ZRG_GET_BATTERY_STATE", 0x08, 0x01},
    {"ZRG_SET_READER_FORMAT", 0x09, 0x01},
    {"ZRG_GET_READER_FORMAT", 0x09, 0x02},
    {"ZRG_WRITE_ID", 0x0a, 0x01},
    {"ZRG_FIND_ID", 0x0a, 0x02},
    {"ZRG_DEL_ID", 0x0a, 0x03},
    {"ZRG_DEL_ALL_ID", 0x0a, 0x04},
    {"ZRG_GET_ERR_BYTE", 0x0b, 0x01},
    {"ZRG_CLEAR_ERR_BYTE", 0x0b, 0x02},
    {"ZRG_SET_PASS_MODE", 0x0c, 0x01},
    {"ZRG_GET_PASS_MODE", 0x0c, 0x02},
    {"ZRG_SET_PASS_TIMEOUT", 0x0c, 0x03},
    {"ZRG_GET_PASS_TIMEOUT", 0x0c, 0x04},
    {"ZRG_SET_PASS_TIMEOUT_USER", 0x0d, 0x01},
    {"ZRG_GET_PASS_TIMEOUT_USER", 0x0d, 0x02},
    {"ZRG_SET_ADD_ZONE_ALARM_TIMEOUT", 0x0e, 0x01},
    {"ZRG_GET_ADD_ZONE_ALARM_TIMEOUT", 0x0e, 0x02},
    {"ZRG_SET_INDICATOR_TYPE", 0x0f, 0x01},
    {"ZRG_GET_INDICATOR_TYPE", 0x0f, 0x02},
    {"ZRG_OPEN_LOCK", 0x10, 0x01},
};

DWORD ZrgReplyWaitMs = UDP_DEV_REPLY_WAIT_MS;

LONG _ZRG_UDP_DEV::cnt_ref = 0;
HANDLE _ZRG_UDP_DEV::hDevMtx = nullptr;

_ZRG_UDP_DEV::_ZRG_UDP_DEV() {
  DevFamilyAttach(cnt_ref, hDevMtx, "Global\\HW_ZRG_UDP_DEV_MTX", "ReleaseMutex(ZRG)", "_ZRG_UDP_DEV");
}

_ZRG_UDP_DEV::~_ZRG_UDP_DEV() { DevFamilyDetach(cnt_ref, hDevMtx); }

namespace {

constexpr int kEvntLen = 32;

// The request and reply buffers of one operation, cleared on its first use.
struct T_ZRG_BUFFS {
  T_UDP_DEV_FRAME Rqst{};
  T_UDP_DEV_FRAME Reply{};
};

T_ZRG_BUFFS& CmmndBuffs() {
  static T_ZRG_BUFFS b;
  return b;
}
T_ZRG_BUFFS& CmmndDataBuffs() {
  static T_ZRG_BUFFS b;
  return b;
}
T_ZRG_BUFFS& EvntBuffs() {
  static T_ZRG_BUFFS b;
  return b;
}

T_DEV_EVNT ZRG_Evnt{};

// What came back for one request within the reply wait.
struct T_ZRG_RECV {
  int Len = 0;            // the accepted reply's length; 0 none; -1 socket error
  int RefusedShort = 0;   // datagrams of the device shorter than a header
  int RefusedOther = 0;   // datagrams of the device that answer another request
};

// Payload length of a CmmndData kind.
int KindLen(int kind) {
  switch (kind) {
    case 1: return 1;
    case 2: return 2;
    case 4: return 4;
    case 5: return 5;
    default: return 0;
  }
}

std::string PeerTxt(const UDP_SOCKET& s) { return IPtoStr(s.m_DstAddr.sin_addr.s_addr); }

void LogWrongCnt(const T_CMMND& c, const std::string& ip, DWORD SN, DWORD cnt, const BYTE* r) {
  LOG_MSSG("%s   %s    %010u \r\n \t Wrong reply cnt: 0x%08X | 0x%08X", c.Name, ip.c_str(), SN, cnt,
           UdpDevReplyCnt(r));
}

void LogWrongCmd(const T_CMMND& c, const std::string& ip, DWORD SN, const BYTE* r) {
  LOG_MSSG("%s   %s    %010u \r\n \t Wrong cmmnd reply. Byte1: 0x%02X | 0x%02X   Byte2: 0x%02X | 0x%02X",
           c.Name, ip.c_str(), SN, r[offsetof(T_UDP_DEV_HDR, Cmd1)], c.Cmd1, r[offsetof(T_UDP_DEV_HDR, Cmd2)],
           c.Cmd2);
}

// Sends the prepared request to the socket's default peer (after dropping datagrams that
// queued up before it) and waits for the device's reply to it. A datagram that does not
// answer the request is passed to `refused` and the wait goes on; with `tolerateCnt` a
// reply whose counter echo differs is passed to `cntDiffers` and taken.
template <class Refused, class CntDiffers>
bool SendRecv(_UDP_DEV& dev, T_ZRG_BUFFS& b, bool tolerateCnt, T_ZRG_RECV* pOut, Refused refused,
              CntDiffers cntDiffers) {
  UdpDevDrain(dev.Sock);
  dev.pFrame = reinterpret_cast<BYTE*>(&b.Rqst);
  if (!dev.Sock.Send(&b.Rqst, dev.Len)) return false;
  UdpDevDeadline deadline(static_cast<int>(ZrgReplyWaitMs));
  BYTE got[UDP_DEV_MAX_REPLY];
  for (;;) {
    int n = UdpDevRecvFromPeer(dev.Sock, got, sizeof got, deadline.Left());
    if (n <= 0) {
      pOut->Len = n;
      return true;
    }
    UDP_DEV_REPLY k = UdpDevCheckReply(got, n, b.Rqst.Hdr);
    if (k == UDP_DEV_REPLY_WRONG_CNT && tolerateCnt) {
      cntDiffers(got);
      T_UDP_DEV_HDR echo = b.Rqst.Hdr;
      echo.Cnt = UdpDevReplyCnt(got);
      k = UdpDevCheckReply(got, n, echo);
    }
    if (k != UDP_DEV_REPLY_OK) {
      refused(k, got, n);
      if (k == UDP_DEV_REPLY_SHORT)
        pOut->RefusedShort++;
      else
        pOut->RefusedOther++;
      continue;
    }
    std::memcpy(&b.Reply, got, static_cast<size_t>(n));
    pOut->Len = n;
    return true;
  }
}

DWORD ReplyValue(const T_UDP_DEV_FRAME& r) {
  DWORD v;
  std::memcpy(&v, r.Data, sizeof v);
  return v;
}

}  // namespace

LONG _ZRG_UDP_DEV::Cmmnd(int ind, DWORD SN, BYTE Data) {
  if (ind < 0 || ind >= NUM_OF_ZRG_CMMNDS) return -1;
  const T_CMMND& c = ZRG_CmmndTbl[ind];
  T_ZRG_BUFFS& b = CmmndBuffs();
  Len = UdpDevMakeRqst(&b.Rqst, SN, c.Cmd1, c.Cmd2, &Data, Data != ZRG_PAYLOAD_NONE ? 1 : 0);
  std::memset(b.Reply.Data, 0, 4);
  const std::string ip = PeerTxt(Sock);
  const DWORD cnt = b.Rqst.Hdr.Cnt;
  T_ZRG_RECV rx;
  auto refused = [&](UDP_DEV_REPLY k, const BYTE* r, int n) {
    if (k == UDP_DEV_REPLY_SHORT) {
      LOG_MSSG("%s   %010u", c.Name, SN);
      LOG_MSSG("wrong reply len: %i", n);
    } else if (k == UDP_DEV_REPLY_WRONG_CNT) {
      LogWrongCnt(c, ip, SN, cnt, r);
    } else {
      LogWrongCmd(c, ip, SN, r);
    }
  };
  if (!SendRecv(*this, b, false, &rx, refused, [](const BYTE*) {})) return -1;
  Len = rx.Len;
  if (rx.Len <= 0) {
    if (rx.RefusedShort + rx.RefusedOther == 0) {
      LOG_MSSG("%s   %010u", c.Name, SN);
      LOG_MSSG("wrong reply len: %i", rx.Len);
    }
    return -1;
  }
  LastStatus = b.Reply.Hdr.Status;
  if (LastStatus >= 3) {
    LOG_MSSG("%s   %s    %010u \r\n \t Status: %i unknown", c.Name, ip.c_str(), SN, LastStatus);
    return -1;
  }
  if (LastStatus != 0)
    LOG_MSSG("%s   %s    %010u \r\n \t Status: %i %s", c.Name, ip.c_str(), SN, LastStatus, UdpStatusTxt[LastStatus]);
  return static_cast<LONG>(ReplyValue(b.Reply));
}

LONG _ZRG_UDP_DEV::CmmndData(int ind, DWORD SN, const void* pData, int kind) {
  if (ind < 0 || ind >= NUM_OF_ZRG_CMMNDS) return -1;
  const T_CMMND& c = ZRG_CmmndTbl[ind];
  T_ZRG_BUFFS& b = CmmndDataBuffs();
  const BYTE* p = static_cast<const BYTE*>(pData);
  int n = p != nullptr ? KindLen(kind) : 0;
  // 0xFF as a single byte means "no value"; longer payloads (identifiers, addresses) are
  // data whatever their first byte, so a card number beginning with 0xFF is still sent.
  if (n == 1 && p[0] == 0xFF) n = 0;
  Len = UdpDevMakeRqst(&b.Rqst, SN, c.Cmd1, c.Cmd2, p, n);
  std::memset(b.Reply.Data, 0, 4);
  const std::string ip = PeerTxt(Sock);
  const DWORD cnt = b.Rqst.Hdr.Cnt;
  T_ZRG_RECV rx;
  auto refused = [&](UDP_DEV_REPLY k, const BYTE* r, int len) {
    if (k == UDP_DEV_REPLY_SHORT)
      LOG_MSSG("wrong reply len: %i", len);
    else if (k == UDP_DEV_REPLY_WRONG_CNT)
      LogWrongCnt(c, ip, SN, cnt, r);
    else
      LogWrongCmd(c, ip, SN, r);
  };
  if (!SendRecv(*this, b, false, &rx, refused, [](const BYTE*) {})) return -1;
  Len = rx.Len;
  if (rx.Len <= 0) {
    if (rx.Len < 0 && rx.RefusedShort + rx.RefusedOther == 0) LOG_MSSG("wrong reply len: %i", rx.Len);
    return -1;
  }
  LastStatus = b.Reply.Hdr.Status;
  if (LastStatus >= 3) {
    LOG_MSSG("%s   %s    %010u \r\n \t Status: %i unknown", c.Name, ip.c_str(), SN, LastStatus);
    return -1;
  }
  if (LastStatus != 0)
    LOG_MSSG("%s   %s    %010u \r\n \t Status: %i %s", c.Name, ip.c_str(), SN, LastStatus, UdpStatusTxt[LastStatus]);
  return LastStatus;
}

bool _ZRG_UDP_DEV::WriteID(DWORD SN, const BYTE* pID) {
  LONG r = CmmndData(ZRG_FIND_ID, SN, pID, 4);
  if (r == -1) return false;
  if (r == 0) return true;  // the device holds it already
  return CmmndData(ZRG_WRITE_ID, SN, pID, 4) == 0;
}

bool _ZRG_UDP_DEV::DelID(DWORD SN, const BYTE* pID) { return CmmndData(ZRG_DEL_ID, SN, pID, 4) != -1; }

namespace {

// What one step of the event fetch got.
enum EVNT_STEP : int {
  ES_NOT_SENT = -2,  // the request did not go out
  ES_NONE = -1,      // nothing usable came
  ES_OTHER = 0,      // a reply came, but none answered the request
  ES_REPLY = 1,      // the reply taken
};

// One step of the event fetch: the request prepared in b.Rqst goes out and its reply is
// checked as the event fetch does (a counter echo that differs is only logged).
EVNT_STEP EvntStep(_UDP_DEV& dev, T_ZRG_BUFFS& b, const T_CMMND& c) {
  T_ZRG_RECV rx;
  const DWORD cnt = b.Rqst.Hdr.Cnt;
  auto refused = [&](UDP_DEV_REPLY k, const BYTE*, int len) {
    if (k == UDP_DEV_REPLY_SHORT)
      LOG_MSSG("wrong reply len: %i", len);
    else
      LOG_MSSG("Wrong cmmnd reply");
  };
  auto cntDiffers = [&](const BYTE* r) {
    LOG_MSSG("Cmmnd: %s. Wrong reply cnt: %i | %i", c.Name, static_cast<LONG>(cnt),
             static_cast<LONG>(UdpDevReplyCnt(r)));
  };
  if (!SendRecv(dev, b, true, &rx, refused, cntDiffers)) return ES_NOT_SENT;
  dev.Len = rx.Len;
  if (rx.Len > 0) return ES_REPLY;
  if (rx.Len < 0 && rx.RefusedShort + rx.RefusedOther == 0) LOG_MSSG("wrong reply len: %i", rx.Len);
  return rx.RefusedOther > 0 ? ES_OTHER : ES_NONE;
}

void LogWrongStatus(const T_CMMND& c, int status) {
  LOG_MSSG("Cmmnd: %s. Wrong Status: %i", c.Name, status);
  LOG_MSSG("Cmmnd Wrong Status: %i", status);
}

}  // namespace

T_DEV_EVNT* _ZRG_UDP_DEV::FetchEvnt(DWORD SN) {
  T_ZRG_BUFFS& b = EvntBuffs();
  const T_CMMND& c = ZRG_CmmndTbl[ZRG_GET_CURR_EVNT];
  Len = UdpDevMakeRqst(&b.Rqst, SN, c.Cmd1, c.Cmd2, nullptr, 0);
  std::memset(b.Reply.Data, 0, kEvntLen);
  const EVNT_STEP step = EvntStep(*this, b, c);
  if (step == ES_NOT_SENT || step == ES_NONE) return DEV_EVNT_NO_REPLY;
  if (step == ES_OTHER) return nullptr;
  const int status = b.Reply.Hdr.Status;
  if (status >= 3) {
    LogWrongStatus(c, status);
    return nullptr;
  }
  if (status != 0) {
    BYTE v = b.Reply.Data[0];
    if (v == 2) return DEV_EVNT_NONE;  // the device holds no event
    if (v == 1)
      LOG_MSSG("Err. Get evnt: общая ошибка");
    else
      LOG_MSSG("Err. Get evnt: %u", v);
    return nullptr;
  }
  std::memcpy(ZRG_Evnt.Bytes, b.Reply.Data, kEvntLen);
  return &ZRG_Evnt;
}

bool _ZRG_UDP_DEV::AckEvnt(DWORD SN) {
  // A sent acknowledgement counts as done, whatever its reply says: the device may have
  // removed the event on it (its answer lost or late); a device that kept it hands it over
  // again, and the storage takes it once.
  T_ZRG_BUFFS& b = EvntBuffs();
  const T_CMMND& a = ZRG_CmmndTbl[ZRG_GET_CURR_EVNT_ACK];
  std::memset(b.Reply.Data, 0, 4);
  Len = UdpDevMakeRqst(&b.Rqst, SN, a.Cmd1, a.Cmd2, nullptr, 0);
  const EVNT_STEP ack = EvntStep(*this, b, a);
  if (ack == ES_NOT_SENT) return false;
  const int status = b.Reply.Hdr.Status;
  if (ack == ES_REPLY && status >= 3)
    LogWrongStatus(a, status);
  else if (ack == ES_REPLY && status != 0)
    LOG_MSSG("Cmmnd: %s. Status: %i %s", a.Name, status, UdpStatusTxt[status]);
  return true;
}

T_DEV_EVNT* _ZRG_UDP_DEV::GetEvnt(DWORD SN) {
  T_DEV_EVNT* p = FetchEvnt(SN);
  if (p == DEV_EVNT_NONE) return nullptr;
  if (!p || p == DEV_EVNT_NO_REPLY) return p;
  return AckEvnt(SN) ? p : nullptr;
}

bool _ZRG_UDP_DEV::SetPassMode(DWORD IP, DWORD SN, BYTE mode) {
  cDevLock lock(hDevMtx, DEV_TYPE_ZRG_UDP, LT_OPEN);
  if (lock.State != 1) return false;
  SetDstAddr(IP, DEV_CMMND_PORT);
  const BYTE payload[2] = {mode, 2};
  return CmmndData(ZRG_SET_PASS_MODE, SN, payload, 2) == 0;
}

bool _ZRG_UDP_DEV::LockWriteID(DWORD IP, DWORD SN, const BYTE* pID) {
  cDevLock lock(hDevMtx, DEV_TYPE_ZRG_UDP, LT_ADD_CARD);
  if (lock.State != 1) return false;
  SetDstAddr(IP, DEV_CMMND_PORT);
  return CmmndData(ZRG_WRITE_ID, SN, pID, 4) != -1;
}

bool _ZRG_UDP_DEV::LockDelID(DWORD IP, DWORD SN, const BYTE* pID) {
  cDevLock lock(hDevMtx, DEV_TYPE_ZRG_UDP, LT_DEL_CARD);
  if (lock.State != 1) return false;
  SetDstAddr(IP, DEV_CMMND_PORT);
  return CmmndData(ZRG_DEL_ID, SN, pID, 4) != -1;
}
