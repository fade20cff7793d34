// Recording stand-ins for the command layers of the families the device layer does not
// carry itself (PLX, MRVT1, MRVT2, ETH and QX through an ETH channel): each call is
// journalled with the destination its socket pointed at, and answers a scripted result.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/base/wintypes.h"

struct StubCall {
  std::string Fn;              // "PLX.Cmmnd", "ETH.CmmndEC", "QX_UDP.Cmmnd" ...
  int Ind = 0;
  DWORD SN = 0;
  std::vector<BYTE> Payload;   // the payload bytes (the value byte of Cmmnd unless 255)
  DWORD DstIP = 0;             // the socket's default peer at the call
  int DstPort = 0;
  int Channel = -1;            // QX_UDP: the channel object
};

extern std::vector<StubCall> StubCalls;
// Result of a call by function, command and first payload byte (-1: any); default 0.
extern std::map<std::tuple<std::string, int, int>, LONG> StubResults;
void StubReset();
