// The authenticated workstation link (see udp_link.h).
#include "prj/funct/udp_link.h"

#include <sodium.h>

#include <cstring>

#include "platform/base/clock.h"
#include "prj/funct/log.h"

LINK_CLIENT ClLink;

namespace {

// This protocol's key-derivation context (crypto_kdf takes exactly 8 bytes) and the key's
// number within it.
constexpr char kKdfContext[crypto_kdf_CONTEXTBYTES + 1] = "VSTLINK1";
constexpr std::uint64_t kLinkKeyId = 1;

std::mutex g_KeyMtx;
BYTE g_Key[crypto_auth_KEYBYTES];
bool g_HasKey = false;

bool SodiumReady() {
  static const bool ok = sodium_init() >= 0;
  return ok;
}

// A copy of the key for one computation; false without one.
bool TakeKey(BYTE* key) {
  std::lock_guard<std::mutex> hold(g_KeyMtx);
  if (!g_HasKey) return false;
  std::memcpy(key, g_Key, sizeof g_Key);
  return true;
}

constexpr int kTagOffset = offsetof(LINK_TRAILER, Tag);

// ---- the refusal log's pace ----

// At most one line a minute per sender and reason: a sender is logged only when its entry
// can be kept that long (a free one, or one whose minute is over), so any number of senders
// keeps the promise. And at most kRefusedLinesPerMin lines a minute in all. The refusals
// left out in a minute are counted in one line at the first refusal after it.
constexpr std::uint64_t kRefusedLogEveryMs = 60000;
constexpr int kRefusedLinesPerMin = 30;
struct REFUSED_SENDER {
  DWORD Ip = 0;
  const char* Why = nullptr;
  std::uint64_t LastMs = 0;
  bool Used = false;
};
std::mutex g_RefusedMtx;
REFUSED_SENDER g_Refused[64];
bool g_RefusedMinOpen = false;
std::uint64_t g_RefusedMinStart = 0;  // the minute of the counts below
int g_RefusedLines = 0;               // lines of that minute
std::uint64_t g_RefusedUnlogged = 0;  // refusals of that minute left out

}  // namespace

void LinkSetPassword(const char* pw, std::size_t len) {
  std::lock_guard<std::mutex> hold(g_KeyMtx);
  if (!pw || len == 0 || !SodiumReady()) {
    sodium_memzero(g_Key, sizeof g_Key);
    g_HasKey = false;
    return;
  }
  BYTE master[crypto_kdf_KEYBYTES];
  crypto_generichash(master, sizeof master, reinterpret_cast<const unsigned char*>(pw), len, nullptr, 0);
  g_HasKey = crypto_kdf_derive_from_key(g_Key, sizeof g_Key, kLinkKeyId, kKdfContext, master) == 0;
  sodium_memzero(master, sizeof master);
}

bool LinkHasKey() {
  std::lock_guard<std::mutex> hold(g_KeyMtx);
  return g_HasKey;
}

int LinkSeal(BYTE* buf, int len, const LINK_TRAILER& fields) {
  BYTE key[crypto_auth_KEYBYTES];
  if (len < 0 || !TakeKey(key)) return 0;
  LINK_TRAILER t = fields;
  std::memset(t.Tag, 0, sizeof t.Tag);
  std::memcpy(buf + len, &t, kTagOffset);
  crypto_auth(buf + len + kTagOffset, buf, static_cast<unsigned long long>(len) + kTagOffset, key);
  sodium_memzero(key, sizeof key);
  return len + LINK_TRAILER_LEN;
}

int LinkSeal(BYTE* buf, int len, DWORD kind, std::uint64_t session, std::uint64_t counter, std::uint64_t echo) {
  LINK_TRAILER t{};
  t.Session = session;
  t.Counter = counter;
  t.Echo = echo;
  t.TimeMs = LinkNowMs();
  t.Kind = kind;
  return LinkSeal(buf, len, t);
}

int LinkOpen(const BYTE* buf, int len, LINK_TRAILER* pT) {
  if (len < LINK_TRAILER_LEN) return -1;
  BYTE key[crypto_auth_KEYBYTES];
  if (!TakeKey(key)) return -1;
  const int inner = len - LINK_TRAILER_LEN;
  const bool ok =
      crypto_auth_verify(buf + inner + kTagOffset, buf, static_cast<unsigned long long>(inner) + kTagOffset, key) == 0;
  sodium_memzero(key, sizeof key);
  if (!ok) return -1;
  std::memcpy(pT, buf + inner, sizeof *pT);
  return inner;
}

std::uint64_t LinkRandom64() {
  SodiumReady();
  std::uint64_t v = 0;
  while (v == 0) randombytes_buf(&v, sizeof v);
  return v;
}

std::int64_t LinkNowMs() { return SysClock().NowUtcMs(); }

bool LINK_REPLAY_WINDOW::Accept(std::uint64_t ctr) {
  if (ctr == 0) return false;
  if (ctr > top_) {
    const std::uint64_t shift = ctr - top_;
    seen_ = shift >= 64 ? 0 : seen_ << shift;
    seen_ |= 1;
    top_ = ctr;
    return true;
  }
  const std::uint64_t back = top_ - ctr;
  if (back >= 64) return false;
  const std::uint64_t bit = std::uint64_t{1} << back;
  if (seen_ & bit) return false;
  seen_ |= bit;
  return true;
}

bool LinkLogRefused(DWORD ip, const char* why) {
  const std::uint64_t now = SysClock().MonotonicMs();
  std::uint64_t unlogged = 0;
  bool write = false;
  {
    std::lock_guard<std::mutex> hold(g_RefusedMtx);
    if (!g_RefusedMinOpen || now - g_RefusedMinStart >= kRefusedLogEveryMs) {
      unlogged = g_RefusedUnlogged;
      g_RefusedMinOpen = true;
      g_RefusedMinStart = now;
      g_RefusedLines = 0;
      g_RefusedUnlogged = 0;
    }
    REFUSED_SENDER* slot = nullptr;
    for (REFUSED_SENDER& r : g_Refused)
      if (r.Used && r.Ip == ip && r.Why == why) slot = &r;
    const auto over = [&](const REFUSED_SENDER& r) { return !r.Used || now - r.LastMs >= kRefusedLogEveryMs; };
    if (!slot)
      for (REFUSED_SENDER& r : g_Refused)
        if (over(r)) {
          slot = &r;
          break;
        }
    // No entry to keep it by (every one within its minute), or its sender's minute not
    // over, or the minute's lines all written: counted only.
    if (slot && over(*slot) && g_RefusedLines < kRefusedLinesPerMin) {
      *slot = REFUSED_SENDER{ip, why, now, true};
      ++g_RefusedLines;
      write = true;
    } else {
      ++g_RefusedUnlogged;
    }
  }
  if (unlogged)
    LOG_MSSG("Link. Отклонённых датаграмм не записано за минуту: %llu", static_cast<unsigned long long>(unlogged));
  if (write) LOG_MSSG("Link. Датаграмма отклонена (%s): %s", why, IPtoStr(ip));
  return write;
}

void LinkResetRefusedLog() {
  std::lock_guard<std::mutex> hold(g_RefusedMtx);
  for (REFUSED_SENDER& r : g_Refused) r = REFUSED_SENDER{};
  g_RefusedMinOpen = false;
  g_RefusedMinStart = 0;
  g_RefusedLines = 0;
  g_RefusedUnlogged = 0;
}

// ---- the workstation's session ----

void LINK_CLIENT::Begin(std::uint64_t session) {
  sid_ = session;
  ctr_ = 0;
  evnts_.Reset();
}

void LINK_CLIENT::Reset() {
  std::lock_guard<std::mutex> hold(m_);
  Begin(0);
}

void LINK_CLIENT::Adopt(std::uint64_t session) {
  std::lock_guard<std::mutex> hold(m_);
  Begin(session);
}

std::uint64_t LINK_CLIENT::Session() const {
  std::lock_guard<std::mutex> hold(m_);
  return sid_;
}

LINK_TRAILER LINK_CLIENT::NextRqst(DWORD kind, bool greeting, LINK_SENT* pSent) {
  LINK_TRAILER t{};
  t.Kind = kind;
  const std::int64_t now = LinkNowMs();
  pSent->SentMs = now;
  std::lock_guard<std::mutex> hold(m_);
  if (greeting || sid_ == 0) {
    t.Session = 0;
    t.Counter = LinkRandom64();
    t.TimeMs = now;  // the workstation's own clock: Server checks it against its own
    pSent->Greeting = true;
  } else {
    t.Session = sid_;
    t.Counter = ++ctr_;
    t.TimeMs = now + offset_;
    pSent->Greeting = false;
  }
  pSent->Ctr = t.Counter;
  return t;
}

bool LINK_CLIENT::TakeReply(const LINK_TRAILER& t, const LINK_SENT& sent, bool hello, BYTE result) {
  if (t.Kind != LINK_KIND_REPLY || t.Echo != sent.Ctr) return false;
  const std::int64_t now = LinkNowMs();
  std::lock_guard<std::mutex> hold(m_);
  if (hello) {
    if (result == 0) {
      if (t.Session == 0) return false;
      Begin(t.Session);
    }
  } else if (sent.Greeting ? t.Session != 0 : t.Session != sid_) {
    return false;
  }
  // Only the session's Server sets the difference its requests are dated by: a greeting
  // (a PING to another address, the search's broadcast) may be answered by another Server.
  // A long round trip is mostly Server's work, not the network: it measures nothing (the
  // HELLO, answered at once, always does: the session needs a first difference).
  const bool shortTrip = now - sent.SentMs <= LINK_CLOCK_RTT_MS;
  if (hello || (!sent.Greeting && shortTrip)) offset_ = t.TimeMs - (sent.SentMs + (now - sent.SentMs) / 2);
  return true;
}

bool LINK_CLIENT::TakeEvnt(const LINK_TRAILER& t) {
  if (t.Kind != LINK_KIND_EVNT) return false;
  std::lock_guard<std::mutex> hold(m_);
  return sid_ != 0 && t.Session == sid_ && evnts_.Accept(t.Counter);
}

bool LinkSendRqst(LINK_CLIENT& link, UDP_SOCKET& s, const MSSG_HDR* pMssg, DWORD kind, LINK_SENT* pSent,
                  bool greeting, const sockaddr_in* pDst) {
  const int len = pMssg->MssgLen;
  if (len < static_cast<int>(sizeof(MSSG_HDR)) || len > UDP_MAX_MSSG_LEN) return false;
  alignas(4) BYTE buf[UDP_MAX_MSSG_LEN + LINK_TRAILER_LEN];
  std::memcpy(buf, pMssg, static_cast<std::size_t>(len));
  const int n = LinkSeal(buf, len, link.NextRqst(kind, greeting, pSent));
  if (n == 0) {
    LOG_MSSG("Link. Нет ключа связи с сервером: запрос не отправлен");
    return false;
  }
  return s.Send(buf, n, pDst);
}

bool LinkRecvReply(LINK_CLIENT& link, UDP_SOCKET& s, void* pMssg, int expLen, const LINK_SENT& sent, bool hello,
                   bool acceptBusy) {
  alignas(4) BYTE area[UDP_MAX_BUFF_LEN + LINK_TRAILER_LEN] = {};
  const int n = s.Recv(area, sizeof area, 0);
  if (n <= 0) return false;
  return LinkTakeReply(link, area, n, s.m_SockAddr.sin_addr.s_addr, s.IsRequestPeer(s.m_SockAddr), pMssg, expLen,
                       sent, hello, acceptBusy);
}

bool LinkTakeReply(LINK_CLIENT& link, const BYTE* area, int n, DWORD from, bool fromPeer, void* pMssg, int expLen,
                   const LINK_SENT& sent, bool hello, bool acceptBusy) {
  // Another sender's datagram is no reply, whatever it carries: dropped before its tag costs
  // a computation or a log line.
  if (!fromPeer) return false;
  LINK_TRAILER t;
  const int l = LinkOpen(area, n, &t);
  if (l < 0) {
    LinkLogRefused(from, "подпись не сходится");
    return false;
  }
  MSSG_HDR h;
  const bool whole = l >= static_cast<int>(sizeof h) && l <= UDP_MAX_BUFF_LEN;
  if (whole) std::memcpy(&h, area, sizeof h);
  if (!whole || !(l == expLen || (acceptBusy && l == static_cast<int>(sizeof h) && h.Data != 0))) {
    LOG_MSSG("recvfrom err. l = Len");
    return false;
  }
  if (!IsReplyHdr(area)) return false;
  if (!link.TakeReply(t, sent, hello, h.Data)) {
    LinkLogRefused(from, "не ответ на этот запрос");
    return false;
  }
  std::memcpy(pMssg, area, static_cast<std::size_t>(l));
  return true;
}
