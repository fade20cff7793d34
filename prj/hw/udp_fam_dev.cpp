// The shared exchange of the PLX, MRVT1 and MRVT2 families: request building, the reply
// wait that takes only the addressed device's answer to this request, the status rules
// and log lines, the event fetch with its acknowledgement, and the terminal pacing.
#include "udp_fam_dev.h"

#include <cstring>
#include "log.h"
#include "platform/base/clock.h"

DWORD UdpFamReplyWaitMs = UDP_FAM_REPLY_WAIT_MS;

namespace {

constexpr int kEvntLen = 32;
constexpr DWORD kPacingMs = 100;
constexpr DWORD kAckWaitMs = 5;  // terminals need a moment before the acknowledgement
constexpr BYTE kStateEvnt = 7;   // MRVT1 event type of a controller-state report

// How one request went.
enum XCHG_RSLT { XR_SEND_ERR, XR_NONE, XR_SHORT, XR_OK };
struct T_XCHG {
  XCHG_RSLT Rslt = XR_NONE;
  int Len = 0;      // received length: 0 after the time-out, -1 after a socket error
  int Refused = 0;  // datagrams of the device that answered another request
};

const char* DstTxt(const _UDP_DEV& dev) { return IPtoStr(dev.Sock.m_DstAddr.sin_addr.s_addr); }

BYTE ReplyCmd1(const BYTE* r) { return r[offsetof(T_UDP_DEV_HDR, Cmd1)]; }
BYTE ReplyCmd2(const BYTE* r) { return r[offsetof(T_UDP_DEV_HDR, Cmd2)]; }

void LogWrongCnt(const _UDP_DEV& dev, const T_CMMND& c, DWORD SN, DWORD cnt, const BYTE* r) {
  LOG_MSSG("%s   %s    %010u \r\n \t Wrong reply cnt: 0x%08X | 0x%08X", c.Name, DstTxt(dev), SN, cnt,
           UdpDevReplyCnt(r));
}

void LogWrongCmd(const _UDP_DEV& dev, const T_CMMND& c, DWORD SN, const BYTE* r) {
  LOG_MSSG("%s   %s    %010u \r\n \t Wrong cmmnd reply. Byte1: 0x%02X | 0x%02X   Byte2: 0x%02X | 0x%02X", c.Name,
           DstTxt(dev), SN, ReplyCmd1(r), c.Cmd1, ReplyCmd2(r), c.Cmd2);
}

// Checks one datagram of the device against the request; false refuses it (logged).
bool Answers(const _UDP_DEV& dev, const T_UDP_FAM_BUFFS& b, const T_CMMND& c, DWORD SN, bool bEvnt,
             const BYTE* r) {
  const DWORD cnt = b.Rqst.Hdr.Cnt;
  const bool cntOk = UdpDevReplyCnt(r) == cnt;
  const bool cmdOk = ReplyCmd1(r) == c.Cmd1 && ReplyCmd2(r) == c.Cmd2;
  if (bEvnt) {
    // The event replies are taken with another counter echo; the command must match.
    if (!cntOk)
      LOG_MSSG("Cmmnd: %s. Wrong reply cnt: %i | %i", c.Name, static_cast<LONG>(cnt),
               static_cast<LONG>(UdpDevReplyCnt(r)));
    if (!cmdOk) LOG_MSSG("Wrong cmmnd reply");
    return cmdOk;
  }
  if (!cntOk) {
    LogWrongCnt(dev, c, SN, cnt, r);
    return false;
  }
  if (!cmdOk) {
    LogWrongCmd(dev, c, SN, r);
    return false;
  }
  return true;
}

// Sends the prepared request (dev.Len bytes of b.Rqst) after dropping what queued up on
// the socket, and waits for the device's answer to it. The answer lands in b.Reply; bytes
// beyond its length keep what the caller cleared.
T_XCHG SendRecv(_UDP_DEV& dev, T_UDP_FAM_BUFFS& b, const T_CMMND& c, DWORD SN, bool bEvnt) {
  T_XCHG x;
  UdpDevDrain(dev.Sock);
  dev.pFrame = reinterpret_cast<BYTE*>(&b.Rqst);
  if (!dev.Sock.Send(&b.Rqst, dev.Len)) {
    x.Rslt = XR_SEND_ERR;
    return x;
  }
  UdpDevDeadline deadline(static_cast<int>(UdpFamReplyWaitMs));
  BYTE got[UDP_DEV_MAX_REPLY];
  for (;;) {
    const int n = UdpDevRecvFromPeer(dev.Sock, got, sizeof got, deadline.Left());
    dev.Len = n;
    x.Len = n;
    if (n <= 0) {
      x.Rslt = XR_NONE;
      return x;
    }
    if (n < UDP_DEV_HDR_LEN) {
      x.Rslt = XR_SHORT;
      return x;
    }
    if (!Answers(dev, b, c, SN, bEvnt, got)) {
      x.Refused++;
      continue;
    }
    std::memcpy(&b.Reply, got, static_cast<size_t>(n));
    x.Rslt = XR_OK;
    return x;
  }
}

// The status rules of the two commands: the status is kept; 1 and 2 are logged and
// accepted, 3 and more logged and refused (-1).
LONG TakeStatus(_UDP_DEV& dev, const T_UDP_FAM_BUFFS& b, const T_CMMND& c, DWORD SN) {
  const int status = b.Reply.Hdr.Status;
  dev.LastStatus = status;
  if (status >= 3) {
    LOG_MSSG("%s   %s    %010u \r\n \t Status: %i unknown", c.Name, DstTxt(dev), SN, status);
    return -1;
  }
  if (status != 0)
    LOG_MSSG("%s   %s    %010u \r\n \t Status: %i %s", c.Name, DstTxt(dev), SN, status, UdpStatusTxt[status]);
  return status;
}

// The line(s) for a reply that did not come or was too short; `dataCmd` selects the
// terminals' variants of the data command.
void LogNoReply(const T_UDP_FAM& fam, const T_CMMND& c, DWORD SN, const T_XCHG& x, bool dataCmd) {
  if (x.Rslt == XR_SHORT) {
    if (fam.bTerminal) LOG_MSSG("%s   %010u", c.Name, SN);
    LOG_MSSG("wrong reply len: %i", x.Len);
    return;
  }
  if (x.Refused > 0) return;  // the refused datagrams were logged
  if (!fam.bTerminal)
    LOG_MSSG("wrong reply len: %i", x.Len);
  else if (dataCmd)
    LOG_MSSG("%s   %010u", c.Name, SN);
}

DWORD ReplyWord(const T_UDP_FAM_BUFFS& b) {
  DWORD v;
  std::memcpy(&v, b.Reply.Data, sizeof v);
  return v;
}

const T_CMMND* CmmndOf(const T_UDP_FAM& fam, int ind) {
  if (ind < 0 || ind >= fam.NumOfCmmnds) {
    LOG_MSSG("Err. cmmnd index: %i", ind);
    return nullptr;
  }
  return &fam.pTbl[ind];
}

}  // namespace

DWORD UdpFamElapsed(DWORD stored, DWORD now) {
  if (now > stored) return now - stored;
  if (now < stored) return (0xFFFFFFFFu - stored) + now;
  return 0;
}

void UdpFamPacing(DWORD* pTick) {
  if (pTick == nullptr) return;
  const DWORD now = GetTickCount();
  const DWORD elapsed = UdpFamElapsed(*pTick, now);
  if (elapsed < kPacingMs) {
    Sleep(kPacingMs - elapsed);
    // The command starts after the pause: counting the next gap from before it would let
    // the next command follow this one by less than 100 ms.
    *pTick = GetTickCount();
    return;
  }
  *pTick = now;
}

int UdpFamPayloadLen(const T_UDP_FAM& fam, const void* pData, int kind) {
  if (pData == nullptr) return 0;
  int n = 0;
  switch (kind) {
    case UDP_FAM_KIND_1: n = 1; break;
    case UDP_FAM_KIND_2: n = 2; break;
    case UDP_FAM_KIND_4: n = 4; break;
    case UDP_FAM_KIND_5: n = 5; break;
    case UDP_FAM_KIND_6: n = fam.bTerminal ? 6 : 0; break;
    case UDP_FAM_KIND_129: n = fam.bTerminal ? 129 : 0; break;
    default: n = 0; break;
  }
  if (n == 1 && *static_cast<const BYTE*>(pData) == UDP_FAM_NO_VAL) n = 0;
  return n;
}

LONG UdpFamCmmnd(_UDP_DEV& dev, const T_UDP_FAM& fam, T_UDP_FAM_BUFFS& b, int ind, DWORD SN, DWORD* pTick,
                 BYTE val) {
  const T_CMMND* c = CmmndOf(fam, ind);
  if (c == nullptr) return -1;
  if (fam.bTerminal) UdpFamPacing(pTick);
  dev.Len = UdpDevMakeRqst(&b.Rqst, SN, c->Cmd1, c->Cmd2, &val, val != UDP_FAM_NO_VAL ? 1 : 0);
  std::memset(b.Reply.Data, 0, 4);
  const T_XCHG x = SendRecv(dev, b, *c, SN, false);
  if (x.Rslt == XR_SEND_ERR) return -1;
  if (x.Rslt != XR_OK) {
    LogNoReply(fam, *c, SN, x, false);
    return -1;
  }
  if (TakeStatus(dev, b, *c, SN) < 0) return -1;
  return static_cast<LONG>(ReplyWord(b));
}

LONG UdpFamCmmndData(_UDP_DEV& dev, const T_UDP_FAM& fam, T_UDP_FAM_BUFFS& b, int ind, DWORD SN,
                     DWORD* pTick, const void* pData, int kind) {
  const T_CMMND* c = CmmndOf(fam, ind);
  if (c == nullptr) return -1;
  if (fam.bTerminal) UdpFamPacing(pTick);
  const int n = UdpFamPayloadLen(fam, pData, kind);
  dev.Len = UdpDevMakeRqst(&b.Rqst, SN, c->Cmd1, c->Cmd2, static_cast<const BYTE*>(pData), n);
  std::memset(b.Reply.Data, 0, 4);
  const T_XCHG x = SendRecv(dev, b, *c, SN, false);
  if (x.Rslt == XR_SEND_ERR) {
    if (fam.bTerminal) LOG_MSSG("%s   %010u", c->Name, SN);
    return -1;
  }
  if (x.Rslt != XR_OK) {
    LogNoReply(fam, *c, SN, x, true);
    return -1;
  }
  return TakeStatus(dev, b, *c, SN);
}

namespace {

void LogWrongEvntStatus(const T_CMMND& c, int status, bool twoLines) {
  LOG_MSSG("Cmmnd: %s. Wrong Status: %i", c.Name, status);
  if (twoLines) LOG_MSSG("Cmmnd Wrong Status: %i", status);
}

// The acknowledgement of a fetched event: true when it was sent. Whatever its reply says,
// the device may have removed the event on it (a late device answers the fetch again
// before the acknowledgement), so the event counts as handed on; a device that kept it
// hands it over again, and the storage takes it once.
bool AckEvnt(_UDP_DEV& dev, const T_UDP_FAM& fam, T_UDP_FAM_BUFFS& b, const T_CMMND& a, DWORD SN) {
  std::memset(b.Reply.Data, 0, 4);
  dev.Len = UdpDevMakeRqst(&b.Rqst, SN, a.Cmd1, a.Cmd2, nullptr, 0);
  const T_XCHG x = SendRecv(dev, b, a, SN, true);
  if (x.Rslt == XR_SEND_ERR) return false;
  if (x.Rslt == XR_NONE) return true;
  if (x.Rslt == XR_SHORT) {
    LOG_MSSG("wrong reply len: %i", x.Len);
    return true;
  }
  const int status = b.Reply.Hdr.Status;
  dev.LastStatus = status;
  if (status >= 3)
    LogWrongEvntStatus(a, status, fam.bAckStatus2Lines);
  else if (status != 0)
    LOG_MSSG("Cmmnd: %s. Status: %i %s", a.Name, status, UdpStatusTxt[status]);
  return true;
}

}  // namespace

T_DEV_EVNT* UdpFamFetchEvnt(_UDP_DEV& dev, const T_UDP_FAM& fam, T_UDP_FAM_BUFFS& b, T_DEV_EVNT& evnt,
                            DWORD SN) {
  const T_CMMND& c = fam.pTbl[fam.EvntCmd];
  std::memset(b.Reply.Data, 0, kEvntLen);
  dev.Len = UdpDevMakeRqst(&b.Rqst, SN, c.Cmd1, c.Cmd2, nullptr, 0);
  const T_XCHG x = SendRecv(dev, b, c, SN, true);
  if (x.Rslt == XR_SEND_ERR) return DEV_EVNT_NO_REPLY;
  if (x.Rslt == XR_NONE) {
    // A reply of the device to another command is no event, silence is no reply.
    if (x.Refused > 0) return nullptr;
    if (fam.bNoReplyLine) LOG_MSSG("mo reply");
    return DEV_EVNT_NO_REPLY;
  }
  if (x.Rslt == XR_SHORT) {
    LOG_MSSG("wrong reply len: %i", x.Len);
    return DEV_EVNT_NO_REPLY;
  }
  const int status = b.Reply.Hdr.Status;
  dev.LastStatus = status;
  if (status >= 3) {
    LogWrongEvntStatus(c, status, true);
    return nullptr;
  }
  if (status != 0) {
    const BYTE why = b.Reply.Data[0];
    if (why == 2) return DEV_EVNT_NONE;  // the device holds no event
    if (why == 1)
      LOG_MSSG("%s", fam.EvntErrTxt);
    else
      LOG_MSSG(fam.EvntErrFmt, why);
    return nullptr;
  }
  std::memcpy(evnt.Bytes, b.Reply.Data, kEvntLen);
  if (fam.StateAckCmd >= 0 && evnt.Bytes[11] == kStateEvnt) {
    // A controller-state report is acknowledged at once and not handed on.
    if (fam.bTerminal) Sleep(kAckWaitMs);
    AckEvnt(dev, fam, b, fam.pTbl[fam.StateAckCmd], SN);
    return nullptr;
  }
  return &evnt;
}

bool UdpFamAckEvnt(_UDP_DEV& dev, const T_UDP_FAM& fam, T_UDP_FAM_BUFFS& b, DWORD SN) {
  if (fam.bTerminal) Sleep(kAckWaitMs);
  return AckEvnt(dev, fam, b, fam.pTbl[fam.AckCmd], SN);
}

T_DEV_EVNT* UdpFamGetEvnt(_UDP_DEV& dev, const T_UDP_FAM& fam, T_UDP_FAM_BUFFS& b, T_DEV_EVNT& evnt, DWORD SN) {
  T_DEV_EVNT* p = UdpFamFetchEvnt(dev, fam, b, evnt, SN);
  if (p == DEV_EVNT_NONE) return nullptr;
  if (!p || p == DEV_EVNT_NO_REPLY) return p;
  return UdpFamAckEvnt(dev, fam, b, SN) ? p : nullptr;
}
