// Hand-over of open descriptors to another process of the same user, over a local socket
// (AF_UNIX stream, SCM_RIGHTS). The offering process listens on a fresh abstract name and
// gives the descriptors once, to the one process it names: the kernel's peer credentials
// of the connecting process must show that process id and our user. The collecting side
// checks the offerer's credentials the same way and a random token of the offer.
// One offer at a time per process; a new offer withdraws the previous one.
#pragma once

#include "platform/base/wintypes.h"

constexpr int FD_PASS_NAME_LEN = 108;   // "@..." for an abstract name, zero-terminated
constexpr int FD_PASS_TOKEN_LEN = 16;
constexpr int FD_PASS_MAX = 16;

// What the collecting process needs to know of an offer.
struct FD_PASS_TICKET {
  char Name[FD_PASS_NAME_LEN];
  BYTE Token[FD_PASS_TOKEN_LEN];
  DWORD OwnerPid;
};

// Receives, on the offer's thread, one line about a connection refused for its credentials
// or a hand-over that failed.
using FD_PASS_REPORT = void (*)(const char* line);

// Offers copies of the descriptors (-1 entries are holes, at most FD_PASS_MAX) to process
// `pid` for `ms` milliseconds. False with the last error set when no local socket could be
// made; the copies are closed when taken, withdrawn or expired. `report` may be null.
bool FdPassOffer(const int* fds, int count, DWORD pid, DWORD ms, FD_PASS_TICKET* pTicket,
                 FD_PASS_REPORT report = nullptr);
// Withdraws a pending offer (waits for its thread).
void FdPassWithdraw();
// Collects the offer within `ms`: fds[i] = the received descriptor, or -1 where the offer
// had a hole. False (last error set, every fds[i] -1) when nothing was collected.
bool FdPassCollect(const FD_PASS_TICKET& ticket, int* fds, int count, DWORD ms);

// Family, type, protocol and local port of a socket; false when it is none.
bool FdDescribeSocket(int fd, DWORD* af, DWORD* type, DWORD* protocol, DWORD* port);
void FdClose(int fd);
