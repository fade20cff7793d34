// The exchange that the PLX controllers and the MRVT1 and MRVT2 terminals share over the
// UDP device frame (udp_dev_frame.h): a command with at most one value byte, a command
// with a typed payload, and the fetch of the current event with its acknowledgement.
// The family command layers (plx_udp_dev.h, mrvt1_udp_dev.h, mrvt2_udp_dev.h) call it
// with their command table, their static buffers and what differs between them (T_UDP_FAM).
//
// The caller holds the family lock and has pointed the family socket at the device
// (_UDP_DEV::SetDstAddr, port 7001). A reply counts only when it comes from that device
// and answers the request: datagrams queued before the request are dropped, and a
// datagram from the device whose counter or command echo is wrong is logged and refused
// while the wait goes on (so a late reply is never taken for the next request). The event
// fetch accepts a reply whose counter echo alone is wrong (logged), as the devices require.
//
// Results: Cmmnd the reply's first four payload bytes (little-endian, absent bytes 0) for
// status 0, 1 or 2; CmmndData the status; -1 for a failed exchange or a status of 3 and
// more. GetEvnt: the family's event copy, null (no event) or DEV_EVNT_NO_REPLY; it is
// FetchEvnt and then AckEvnt. The polling fetches, stores the event and only then
// acknowledges it, so that a stop or a kill in between leaves the event on the device.
#pragma once

#include "dev.h"
#include "udp_dev_frame.h"

// The request frame and the reply buffer of one exchange operation (static storage of a
// family; the reply payload stays here until the next exchange on the same buffers).
struct T_UDP_FAM_BUFFS {
  T_UDP_DEV_FRAME Rqst{};
  T_UDP_DEV_FRAME Reply{};
};

// Payload kinds of CmmndData.
enum UDP_FAM_KIND : int {
  UDP_FAM_KIND_1 = 1,      // one byte
  UDP_FAM_KIND_2 = 2,      // two bytes
  UDP_FAM_KIND_4 = 4,      // four bytes
  UDP_FAM_KIND_5 = 5,      // one byte, then four bytes
  UDP_FAM_KIND_6 = 6,      // six bytes (terminals only)
  UDP_FAM_KIND_129 = 129,  // 129 bytes (terminals only)
};
// The value byte of Cmmnd that sends no payload.
constexpr BYTE UDP_FAM_NO_VAL = 0xFF;

// What differs between the three families.
struct T_UDP_FAM {
  const T_CMMND* pTbl;
  int NumOfCmmnds;
  bool bTerminal;      // MRVT1/MRVT2: 100 ms pacing, kinds 6 and 129, 5 ms before the ack,
                       // the terminals' log lines
  bool bNoReplyLine;   // the event fetch logs "mo reply" when nothing came (MRVT2)
  bool bAckStatus2Lines;  // an ack status of 3 and more is logged twice (PLX)
  int EvntCmd;         // the current-event command
  int AckCmd;          // its acknowledgement
  int StateAckCmd;     // acknowledgement of a controller-state event (byte 11 = 7); -1 none
  const char* EvntErrTxt;  // status 1, first payload byte 1
  const char* EvntErrFmt;  // status 1 or 2, any other first payload byte but 2 ("%u")
};

// Reply wait of every exchange (3000 ms; tests shorten it).
constexpr DWORD UDP_FAM_REPLY_WAIT_MS = 3000;
extern DWORD UdpFamReplyWaitMs;

// Payload length of a CmmndData kind in the family (0: the request carries none). A null
// pointer carries none; a one-byte payload 0xFF means "no value" and carries none, while
// longer payloads (cards, addresses, records) are sent whatever their first byte.
int UdpFamPayloadLen(const T_UDP_FAM& fam, const void* pData, int kind);

// Terminal pacing: sleeps so that commands to one terminal start at least 100 ms apart,
// measured with the wrapping 32-bit tick count; stores the tick at which the command
// starts (after the pause).
void UdpFamPacing(DWORD* pTick);
// Elapsed milliseconds between a stored tick and now, as the pacing counts them.
DWORD UdpFamElapsed(DWORD stored, DWORD now);

LONG UdpFamCmmnd(_UDP_DEV& dev, const T_UDP_FAM& fam, T_UDP_FAM_BUFFS& b, int ind, DWORD SN, DWORD* pTick,
                 BYTE val);
LONG UdpFamCmmndData(_UDP_DEV& dev, const T_UDP_FAM& fam, T_UDP_FAM_BUFFS& b, int ind, DWORD SN,
                     DWORD* pTick, const void* pData, int kind);
T_DEV_EVNT* UdpFamGetEvnt(_UDP_DEV& dev, const T_UDP_FAM& fam, T_UDP_FAM_BUFFS& b, T_DEV_EVNT& evnt, DWORD SN);
// The fetch without the acknowledgement: the event copy, null, DEV_EVNT_NONE (the device
// holds no event) or DEV_EVNT_NO_REPLY; a controller-state report (StateAckCmd) is
// acknowledged here and gives null.
T_DEV_EVNT* UdpFamFetchEvnt(_UDP_DEV& dev, const T_UDP_FAM& fam, T_UDP_FAM_BUFFS& b, T_DEV_EVNT& evnt,
                            DWORD SN);
// The acknowledgement of the event fetched last (terminals: 5 ms after); true when it was
// sent, whatever the reply (logged).
bool UdpFamAckEvnt(_UDP_DEV& dev, const T_UDP_FAM& fam, T_UDP_FAM_BUFFS& b, DWORD SN);
