// Server's side of the authenticated workstation link (the datagram's trailer and its
// checks: prj/funct/udp_link.h): the sessions that HELLO opens, the check of every request
// that reaches ports 5001 and 5004 before anything reads it, and the sealing of every reply
// and pushed event.
//
// A request is taken only when its tag verifies and its kind is the port's. A greeting
// (session 0) is a PING or a HELLO whose nonce was not seen before (in this run or, with
// SrvLinkKeepGreetings, before a restart) and whose clock is within LINK_GREETING_SKEW_MS
// of Server's; a nonce is remembered as long as its greeting could pass that check, and one
// sender holds a bounded share of the table. Any other request of the port without a
// session is answered with DATA_EXCH_ERR_AUTH: the workstation learns at once it has none. Any other request names a session that HELLO gave its
// sender's address, with a counter not taken before in that session, dated no older than
// the workstation's wait for its reply (MssgReplyWaitS) and not ahead of Server's clock by
// more than LINK_AHEAD_MS. Unverifiable, misdirected and replayed datagrams are dropped
// without a reply (logged at most once a minute per sender); a request of an unknown session
// and a stale one are answered with DATA_EXCH_ERR_AUTH (logged) and not carried out.
//
// Sessions belong to the client slots' addresses: BYE and the server's stop end them.
// The request threads (5001, 5004) and the workers use the table at once: it has its lock.
#pragma once

#include <cstdint>
#include <string>
#include "platform/base/wintypes.h"
#include "prj/funct/udp_link.h"

struct sockaddr_in;
class UDP_SOCKET;
struct HW_EVNT_DATA;

// What a reply needs of its request: its session (for a HELLO answered with 0, the new one)
// and the counter it echoes; and when it was sent, in Server's clock (0: not known), so that
// work that outlasts the workstation's wait for the reply can stop.
struct LINK_RQST {
  std::uint64_t Session = 0;
  std::uint64_t Counter = 0;
  std::int64_t TimeMs = 0;
};

// Sessions at once, over all addresses, and per address.
constexpr int MAX_LINK_SESSIONS = 64;
constexpr int MAX_LINK_SESSIONS_PER_IP = 4;

// The check of one received datagram of l bytes in buff (SRV_RECV_BUFF_LEN bytes) on a port
// of that kind: true when it is to be served, *pInner then the message's length and *pRq what
// its reply needs. False when it is dropped, or refused (then answered on pSock from `local`).
bool SrvLinkTakeRqst(UDP_SOCKET* pSock, BYTE* buff, int l, DWORD kind, const sockaddr_in& from, DWORD local,
                     int* pInner, LINK_RQST* pRq);
// Sends the message (MssgLen bytes) sealed as the reply to rq, to `to` from `local`.
bool SrvLinkReply(UDP_SOCKET* pSock, const MSSG_HDR* pHdr, const sockaddr_in& to, DWORD local,
                  const LINK_RQST& rq);

// A new session for the address (HELLO): its id, 0 when none could be made. The address's
// oldest session goes when it has MAX_LINK_SESSIONS_PER_IP, the oldest of all when the table
// is full.
std::uint64_t SrvLinkOpenSession(DWORD ip);
// Ends every session of the address (BYE).
void SrvLinkCloseSessions(DWORD ip);
// Ends every session and forgets the greetings seen (the server's stop); they stay in
// their file.
void SrvLinkClear();
// Keeps the greetings taken from now on in the file at path (rewritten whole at each) and
// takes those of it that could still pass the check: the server's start.
void SrvLinkKeepGreetings(const std::string& path);

// The sealed event record for the session in out (sizeof(HW_EVNT_DATA) + LINK_TRAILER_LEN
// bytes): its length, 0 when there is no key or no session.
int SrvLinkSealEvnt(std::uint64_t session, const HW_EVNT_DATA* pEvnt, BYTE* out);
