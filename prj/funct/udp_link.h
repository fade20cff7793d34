// The authenticated workstation link: what every datagram between Wardesk and Server carries
// on the request ports 5001 and 5004 and on the event port 5003, both ways.
//
// A datagram is the message as before (the header's MssgLen still counts the message alone,
// an event record its 44 bytes) followed by LINK_TRAILER. The trailer's tag is crypto_auth
// (HMAC-SHA-512-256) over everything before the tag, under the link key. The key is derived
// from the database engine's password (Data/DB/SYSDBA.password, the one secret an
// installation hands to a workstation) with crypto_kdf and this protocol's context; the
// password itself never travels. A datagram whose tag does not verify is dropped without a
// reply.
//
// Sessions: a greeting (PING or HELLO without a session) carries session 0, a random nonce
// as its counter and the sender's clock; Server takes it only once (nonce) and only while its
// time is within LINK_GREETING_SKEW_MS of Server's clock. The HELLO reply names a fresh
// random session; every later request carries it with a counter that grows per request and
// the send time in Server's clock (the workstation measures the difference at each verified
// reply). Server takes each counter of a session once (a sliding window, so requests of two
// threads may overtake each other) and refuses a request older than the workstation's own
// wait for its reply. A reply echoes the counter of its request, so a workstation takes
// only the answer to what it asked; an event carries the subscribing session and a counter
// that only grows.
//
// Kind tells where a datagram belongs (a request to 5001 is no request to 5004, nor a reply
// or an event).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/base/wintypes.h"
#include "prj/funct/udp_socket.h"

enum LINK_KIND : DWORD {
  LINK_KIND_RQST = 1,     // a workstation's request to Server's port 5001
  LINK_KIND_HW_RQST = 2,  // a workstation's request to Server's port 5004
  LINK_KIND_REPLY = 3,    // Server's reply to either
  LINK_KIND_EVNT = 4,     // an event record pushed to a workstation's port 5003
};

#pragma pack(push, 1)
struct LINK_TRAILER {
  std::uint64_t Session;  // 0 in a greeting; then the session the HELLO reply named
  std::uint64_t Counter;  // a greeting's nonce; a request's number in its session; grows in Server's sends
  std::uint64_t Echo;     // in a reply: the Counter of its request; else 0
  std::int64_t TimeMs;    // send time, ms since 1970 (a workstation's request: in Server's clock)
  DWORD Kind;             // LINK_KIND
  BYTE Tag[32];           // crypto_auth over the datagram up to here
};
#pragma pack(pop)
static_assert(sizeof(LINK_TRAILER) == 68);
static_assert(offsetof(LINK_TRAILER, Kind) == 32 && offsetof(LINK_TRAILER, Tag) == 36);

constexpr int LINK_TRAILER_LEN = sizeof(LINK_TRAILER);
// How far a greeting's clock may be from Server's.
constexpr std::int64_t LINK_GREETING_SKEW_MS = 5 * 60 * 1000;
// How far ahead of Server's clock a request may be dated (the measured difference is only
// as good as half the round trip).
constexpr std::int64_t LINK_AHEAD_MS = 5000;
// The longest round trip the workstation measures the difference to Server's clock by. A
// reply dated when Server's work was done (a card write over many devices: seconds) puts
// the middle of a long round trip far from that moment; such a reply leaves the difference
// as the last short one measured it, within half this of the truth.
constexpr std::int64_t LINK_CLOCK_RTT_MS = 1000;

// ---- the key --------------------------------------------------------------------------------

// The link key derived from the engine password (len bytes); an empty password leaves no
// key, and without a key nothing is sealed or verified. The database layer calls it each
// time it takes a password.
void LinkSetPassword(const char* pw, std::size_t len);
bool LinkHasKey();

// ---- sealing and checking ---------------------------------------------------------------------

// Writes the trailer (fields as given, the tag computed) behind the len bytes of buf, which
// has room for len + LINK_TRAILER_LEN; the sealed length, or 0 without a key.
int LinkSeal(BYTE* buf, int len, const LINK_TRAILER& fields);
// The same with a trailer of that kind that names the session, the counter and the echo and
// is dated now (LinkNowMs).
int LinkSeal(BYTE* buf, int len, DWORD kind, std::uint64_t session, std::uint64_t counter, std::uint64_t echo = 0);
// Checks the tag of a datagram of len bytes: the message's length (len - LINK_TRAILER_LEN)
// with the trailer's fields in *pT, or -1 when it is too short, has no verifying tag, or no
// key is set.
int LinkOpen(const BYTE* buf, int len, LINK_TRAILER* pT);

// A random 64-bit value, never 0.
std::uint64_t LinkRandom64();
// The link's clock: ms since 1970 (SysClock).
std::int64_t LinkNowMs();

// The counters of one session already taken: the highest, and the 63 below it.
class LINK_REPLAY_WINDOW {
 public:
  // True the first time a counter comes (and it is not below the window); then noted.
  bool Accept(std::uint64_t ctr);
  void Reset() { top_ = 0, seen_ = 0; }

 private:
  std::uint64_t top_ = 0;
  std::uint64_t seen_ = 0;  // bit i: top_ - i came
};

// A refusal into the log, at most once a minute per sender address and reason, whatever the
// number of senders, and at most 30 refusals a minute in all (a stream of forged datagrams
// cannot fill the log); the refusals of a minute left out are counted in one line at the
// first refusal after it. `why` is a text literal, told apart by its address. True
// when written.
bool LinkLogRefused(DWORD ip, const char* why);
// Forgets when each sender was last logged (tests).
void LinkResetRefusedLog();

// ---- the workstation's session ------------------------------------------------------------------

// What a request's reply is checked against.
struct LINK_SENT {
  std::uint64_t Ctr = 0;      // the Counter the reply must echo
  std::int64_t SentMs = 0;    // the workstation's clock at the send
  bool Greeting = false;      // sent without a session
};

class LINK_CLIENT {
 public:
  // No session (after BYE, or before HELLO).
  void Reset();
  // The session Server opened for this address by other means than this object's HELLO
  // (Server's own tests, which register a workstation without the exchange).
  void Adopt(std::uint64_t session);
  std::uint64_t Session() const;
  // The fields of a new request of that kind: a greeting (session 0, a nonce) when asked or
  // when there is no session yet; *pSent for its reply.
  LINK_TRAILER NextRqst(DWORD kind, bool greeting, LINK_SENT* pSent);
  // A verified reply for that request: true when it is one (kind, echo, session). A HELLO
  // reply (hello) with result 0 names the new session; the HELLO reply and every taken reply
  // within the session that came back within LINK_CLOCK_RTT_MS update the difference to
  // Server's clock (a greeting's reply may come from another Server: it does not).
  bool TakeReply(const LINK_TRAILER& t, const LINK_SENT& sent, bool hello, BYTE result);
  // A verified event: true when it is of this session and its counter is new.
  bool TakeEvnt(const LINK_TRAILER& t);

 private:
  // The session from its first request and first event on (m_ held).
  void Begin(std::uint64_t session);

  mutable std::mutex m_;
  std::uint64_t sid_ = 0;
  std::uint64_t ctr_ = 0;
  std::int64_t offset_ = 0;  // Server's clock minus this workstation's, as last measured
  LINK_REPLAY_WINDOW evnts_;
};

// Wardesk's one session with its Server.
extern LINK_CLIENT ClLink;

// Sends the message (MssgLen bytes) sealed as a request of `kind` on s, to pDst or to its
// m_DstAddr; *pSent for the reply check. False when it did not go (or no key is set).
bool LinkSendRqst(LINK_CLIENT& link, UDP_SOCKET& s, const MSSG_HDR* pMssg, DWORD kind, LINK_SENT* pSent,
                  bool greeting = false, const sockaddr_in* pDst = nullptr);
// Takes one datagram that is already waiting on s as the reply to `sent`: it must verify and
// be that request's reply, come from the request's peer, and be exactly expLen bytes (or,
// with acceptBusy, the bare 8-byte header with a non-zero result) with a reply's header
// (IsReplyHdr). Then copied to pMssg and true. The sender goes to s.m_SockAddr.
bool LinkRecvReply(LINK_CLIENT& link, UDP_SOCKET& s, void* pMssg, int expLen, const LINK_SENT& sent,
                   bool hello = false, bool acceptBusy = false);
// LinkRecvReply's check of one datagram of n bytes from `from` (fromPeer: the request's
// peer sent it), with the same outcome.
bool LinkTakeReply(LINK_CLIENT& link, const BYTE* area, int n, DWORD from, bool fromPeer, void* pMssg, int expLen,
                   const LINK_SENT& sent, bool hello = false, bool acceptBusy = false);
