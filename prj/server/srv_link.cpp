// Server's side of the authenticated workstation link (see srv_link.h).
#include "srv_link.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include "hw_evnt_data.h"
#include "log.h"
#include "mssg_types.h"
#include "platform/fs/atomic_file.h"
#include "prj/gui/cntrls/dataexch_rslt.h"

namespace {

struct LINK_SESSION {
  std::uint64_t Id = 0;  // 0: a free entry
  DWORD Ip = 0;
  std::uint64_t Opened = 0;  // the order of the openings
  LINK_REPLAY_WINDOW Taken;
};

// The greetings taken, each kept as long as its clock could still pass the check, and at
// most kGreetingsPerIp of one sender: a workstation that greets without end fills its own
// share, not the table. Kept in a file too (SrvLinkKeepGreetings), so that a greeting taken
// before a restart is not taken again after it.
constexpr int kGreetings = 1024;
constexpr int kGreetingsPerIp = 256;  // a quarter of the table
#pragma pack(push, 1)
struct GREETING {
  std::uint64_t Nonce = 0;  // 0: a free entry
  std::int64_t UntilMs = 0;  // Server's clock
  DWORD Ip = 0;
  DWORD Reserved = 0;
};
struct GREETINGS_HDR {
  DWORD Magic;
  DWORD RecSize;
};
#pragma pack(pop)
static_assert(sizeof(GREETING) == 24 && sizeof(GREETINGS_HDR) == 8);
constexpr DWORD kGreetingsMagic = 0x31545247;  // "GRT1"

std::mutex g_Mtx;  // the sessions, the greetings and their file
LINK_SESSION g_Sessions[MAX_LINK_SESSIONS];
std::uint64_t g_Openings = 0;
GREETING g_Greetings[kGreetings];
std::string g_GreetingsFile;  // empty: kept in memory only

// Every datagram Server seals carries a number that only grows.
std::atomic<std::uint64_t> g_SendCtr{0};

LINK_SESSION* FindSession(std::uint64_t id) {
  for (LINK_SESSION& s : g_Sessions)
    if (s.Id != 0 && s.Id == id) return &s;
  return nullptr;
}

// The greetings still to be kept into their file (g_Mtx held). A failed write is logged:
// the greeting is taken all the same, a full disk does not stop the workstations.
void SaveGreetings() {
  if (g_GreetingsFile.empty()) return;
  std::string bytes(sizeof(GREETINGS_HDR), '\0');
  const GREETINGS_HDR h{kGreetingsMagic, sizeof(GREETING)};
  std::memcpy(bytes.data(), &h, sizeof h);
  for (const GREETING& g : g_Greetings)
    if (g.Nonce != 0) bytes.append(reinterpret_cast<const char*>(&g), sizeof g);
  // In the installation the file lies in the sticky Server folder, shared by every member's
  // Server: written over in place where this one may not replace it.
  if (!WriteFileShared(g_GreetingsFile, bytes.data(), bytes.size())) LOG_ERRNO("Link. %s", g_GreetingsFile.c_str());
}

enum NOTED { NOTED_NEW, NOTED_SEEN, NOTED_FULL, NOTED_SENDER_FULL };

// Notes a greeting's nonce, kept until untilMs (g_Mtx held).
NOTED NoteGreeting(std::uint64_t nonce, std::int64_t untilMs, DWORD ip, std::int64_t now) {
  GREETING* room = nullptr;
  int own = 0;
  for (GREETING& g : g_Greetings) {
    if (g.Nonce != 0 && g.UntilMs < now) g = GREETING{};
    if (g.Nonce == nonce) return NOTED_SEEN;
    if (g.Nonce == 0 && !room) room = &g;
    if (g.Nonce != 0 && g.Ip == ip) ++own;
  }
  if (own >= kGreetingsPerIp) return NOTED_SENDER_FULL;
  if (!room) return NOTED_FULL;
  *room = GREETING{nonce, untilMs, ip, 0};
  SaveGreetings();
  return NOTED_NEW;
}

// The request's own header answered with DATA_EXCH_ERR_AUTH: it is not carried out.
void Refuse(UDP_SOCKET* pSock, const BYTE* buff, const sockaddr_in& from, DWORD local, const LINK_TRAILER& t) {
  MSSG_HDR h;
  std::memcpy(&h, buff, sizeof h);
  MakeReply(&h, DATA_EXCH_ERR_AUTH, sizeof h);
  SrvLinkReply(pSock, &h, from, local, LINK_RQST{t.Session, t.Counter});
}

enum CHECK { CHECK_OK, CHECK_DROP, CHECK_REFUSE };

// A request of the port that has a reply (not BYE, not a reserved type).
bool AnsweredOn(BYTE type, DWORD kind) {
  const T_MSSG_DESC* d = GetMssgDesc(type);
  const int port = kind == LINK_KIND_HW_RQST ? SRV_HW_CMD_PORT : SRV_DATA_EXCH_PORT;
  return d && d->Port == port && d->ReplyLen != 0;
}

CHECK CheckGreeting(const LINK_TRAILER& t, BYTE type, DWORD kind, DWORD ip, std::int64_t now) {
  if (type != MSSG_TYPE_PING && type != MSSG_TYPE_HELLO) {
    LinkLogRefused(ip, "нет сеанса");
    return AnsweredOn(type, kind) ? CHECK_REFUSE : CHECK_DROP;
  }
  const std::int64_t skew = now - t.TimeMs;
  if (skew > LINK_GREETING_SKEW_MS || -skew > LINK_GREETING_SKEW_MS) {
    if (LinkLogRefused(ip, "часы расходятся"))
      LOG_MSSG("Link. Часы рабочей станции %s расходятся с часами сервера на %lld с", IPtoStr(ip),
               static_cast<long long>(skew / 1000));
    return CHECK_REFUSE;
  }
  // Past its date plus the skew the check above refuses it: no need to remember it longer.
  const std::int64_t until = t.TimeMs + LINK_GREETING_SKEW_MS;
  std::lock_guard<std::mutex> hold(g_Mtx);
  switch (NoteGreeting(t.Counter, until, ip, now)) {
    case NOTED_NEW: return CHECK_OK;
    case NOTED_SEEN: LinkLogRefused(ip, "повтор приветствия"); break;
    case NOTED_FULL: LinkLogRefused(ip, "таблица приветствий полна"); break;
    case NOTED_SENDER_FULL: LinkLogRefused(ip, "приветствий этого адреса слишком много"); break;
  }
  return CHECK_DROP;
}

CHECK CheckInSession(const LINK_TRAILER& t, BYTE type, DWORD ip, std::int64_t now) {
  {
    std::lock_guard<std::mutex> hold(g_Mtx);
    LINK_SESSION* s = FindSession(t.Session);
    if (s && s->Ip != ip) {
      LinkLogRefused(ip, "чужой сеанс");
      return CHECK_DROP;
    }
    if (!s) {
      LinkLogRefused(ip, "сеанс неизвестен");
      return CHECK_REFUSE;
    }
    if (!s->Taken.Accept(t.Counter)) {
      LinkLogRefused(ip, "повтор");
      return CHECK_DROP;
    }
  }
  const std::int64_t age = now - t.TimeMs;
  if (age > static_cast<std::int64_t>(MssgReplyWaitS(type)) * 1000 || -age > LINK_AHEAD_MS) {
    if (LinkLogRefused(ip, "запрос устарел"))
      LOG_MSSG("Link. Запрос %u от %s не выполнен: отправлен %lld мс назад", type, IPtoStr(ip),
               static_cast<long long>(age));
    return CHECK_REFUSE;
  }
  return CHECK_OK;
}

}  // namespace

bool SrvLinkTakeRqst(UDP_SOCKET* pSock, BYTE* buff, int l, DWORD kind, const sockaddr_in& from, DWORD local,
                     int* pInner, LINK_RQST* pRq) {
  const DWORD ip = from.sin_addr.s_addr;
  LINK_TRAILER t;
  const int inner = LinkOpen(buff, l, &t);
  if (inner < 0) {
    LinkLogRefused(ip, "подпись не сходится");
    return false;
  }
  if (t.Kind != kind) {
    LinkLogRefused(ip, "не для этого порта");
    return false;
  }
  const BYTE type = inner >= static_cast<int>(sizeof(MSSG_HDR)) ? buff[offsetof(MSSG_HDR, Type)] : 255;
  const std::int64_t now = LinkNowMs();
  const CHECK c = t.Session == 0 ? CheckGreeting(t, type, kind, ip, now) : CheckInSession(t, type, ip, now);
  if (c == CHECK_REFUSE && inner >= static_cast<int>(sizeof(MSSG_HDR))) Refuse(pSock, buff, from, local, t);
  if (c != CHECK_OK) return false;
  *pInner = inner;
  *pRq = LINK_RQST{t.Session, t.Counter, t.TimeMs};
  return true;
}

bool SrvLinkReply(UDP_SOCKET* pSock, const MSSG_HDR* pHdr, const sockaddr_in& to, DWORD local,
                  const LINK_RQST& rq) {
  const int len = pHdr->MssgLen;
  if (len < static_cast<int>(sizeof(MSSG_HDR)) || len > UDP_MAX_MSSG_LEN) return false;
  alignas(4) BYTE buf[UDP_MAX_MSSG_LEN + LINK_TRAILER_LEN];
  std::memcpy(buf, pHdr, static_cast<std::size_t>(len));
  const int n = LinkSeal(buf, len, LINK_KIND_REPLY, rq.Session, ++g_SendCtr, rq.Counter);
  return n > 0 && pSock->Send(buf, n, &to, local);
}

std::uint64_t SrvLinkOpenSession(DWORD ip) {
  std::lock_guard<std::mutex> hold(g_Mtx);
  LINK_SESSION* room = nullptr;
  LINK_SESSION* oldestOwn = nullptr;
  LINK_SESSION* oldest = nullptr;
  int own = 0;
  for (LINK_SESSION& s : g_Sessions) {
    if (s.Id == 0) {
      if (!room) room = &s;
      continue;
    }
    if (!oldest || s.Opened < oldest->Opened) oldest = &s;
    if (s.Ip == ip) {
      ++own;
      if (!oldestOwn || s.Opened < oldestOwn->Opened) oldestOwn = &s;
    }
  }
  LINK_SESSION* s = own >= MAX_LINK_SESSIONS_PER_IP ? oldestOwn : room ? room : oldest;
  if (!s) return 0;
  std::uint64_t id;
  do id = LinkRandom64();
  while (FindSession(id));
  *s = LINK_SESSION{};
  s->Id = id;
  s->Ip = ip;
  s->Opened = ++g_Openings;
  return id;
}

void SrvLinkCloseSessions(DWORD ip) {
  std::lock_guard<std::mutex> hold(g_Mtx);
  for (LINK_SESSION& s : g_Sessions)
    if (s.Id != 0 && s.Ip == ip) s = LINK_SESSION{};
}

void SrvLinkClear() {
  std::lock_guard<std::mutex> hold(g_Mtx);
  for (LINK_SESSION& s : g_Sessions) s = LINK_SESSION{};
  for (GREETING& g : g_Greetings) g = GREETING{};
  g_GreetingsFile.clear();
}

void SrvLinkKeepGreetings(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(f), {});
  const std::int64_t now = LinkNowMs();
  std::lock_guard<std::mutex> hold(g_Mtx);
  for (GREETING& g : g_Greetings) g = GREETING{};
  g_GreetingsFile = path;
  GREETINGS_HDR h{};
  if (bytes.size() >= sizeof h) std::memcpy(&h, bytes.data(), sizeof h);
  if (!bytes.empty() && (h.Magic != kGreetingsMagic || h.RecSize != sizeof(GREETING))) {
    // Not what this program writes: logged, and replaced by the first greeting taken.
    LOG_MSSG("Link. Файл приветствий не прочитан: %s", path.c_str());
    return;
  }
  int n = 0;
  for (std::size_t at = sizeof h; at + sizeof(GREETING) <= bytes.size() && n < kGreetings; at += sizeof(GREETING)) {
    GREETING g;
    std::memcpy(&g, bytes.data() + at, sizeof g);
    if (g.Nonce != 0 && g.UntilMs >= now) g_Greetings[n++] = g;
  }
}

int SrvLinkSealEvnt(std::uint64_t session, const HW_EVNT_DATA* pEvnt, BYTE* out) {
  if (session == 0) return 0;
  std::memcpy(out, pEvnt, sizeof *pEvnt);
  return LinkSeal(out, sizeof *pEvnt, LINK_KIND_EVNT, session, ++g_SendCtr);
}
