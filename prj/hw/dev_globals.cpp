// The device layer's global objects, built at process start before any window or thread
// exists and destroyed at exit: the eight device lists, then the family objects in the
// order ZRG, QX_RS485, ETH, PLX, MRVT1, MRVT2 (one translation unit keeps that order).
#include "dev_data.h"
#include "eth_udp_dev.h"
#include "mrvt1_udp_dev.h"
#include "mrvt2_udp_dev.h"
#include "plx_udp_dev.h"
#include "qx_dev.h"
#include "zrg_udp_dev.h"

LONG _PLX_UDP_DEV::cnt_ref = 0;
HANDLE _PLX_UDP_DEV::hDevMtx = nullptr;
LONG _MRVT1_UDP_DEV::cnt_ref = 0;
HANDLE _MRVT1_UDP_DEV::hDevMtx = nullptr;
LONG _MRVT2_UDP_DEV::cnt_ref = 0;
HANDLE _MRVT2_UDP_DEV::hDevMtx = nullptr;
LONG _ETH_UDP_DEV::cnt_ref = 0;
HANDLE _ETH_UDP_DEV::hDevMtx = nullptr;

_PLX_UDP_DEV::_PLX_UDP_DEV() {
  DevFamilyAttach(cnt_ref, hDevMtx, "Global\\HW_PLX_UDP_DEV_MTX", "ReleaseMutex(PLX)", "_PLX_UDP_DEV");
}
_PLX_UDP_DEV::~_PLX_UDP_DEV() { DevFamilyDetach(cnt_ref, hDevMtx); }

_MRVT1_UDP_DEV::_MRVT1_UDP_DEV() {
  DevFamilyAttach(cnt_ref, hDevMtx, "Global\\HW_MRVT1_MRVT1_MTX", "ReleaseMutex(MRVT)", "_MRVT1_UDP_DEV");
}
_MRVT1_UDP_DEV::~_MRVT1_UDP_DEV() { DevFamilyDetach(cnt_ref, hDevMtx); }

_MRVT2_UDP_DEV::_MRVT2_UDP_DEV() {
  DevFamilyAttach(cnt_ref, hDevMtx, "Global\\HW_MRVT2_MRVT2_MTX", "ReleaseMutex(MRVT)", "_MRVT2_UDP_DEV");
}
_MRVT2_UDP_DEV::~_MRVT2_UDP_DEV() { DevFamilyDetach(cnt_ref, hDevMtx); }

_ETH_UDP_DEV::_ETH_UDP_DEV() {
  DevFamilyAttach(cnt_ref, hDevMtx, "Global\\HW_ETH_UDP_DEV_MTX", "ReleaseMutex", "_ETH_UDP_DEV");
  for (auto& ch : arr_QX_UDP_Devs) ch.hDevMtx = hDevMtx;
}
_ETH_UDP_DEV::~_ETH_UDP_DEV() {
  DevFamilyDetach(cnt_ref, hDevMtx);
  for (auto& ch : arr_QX_UDP_Devs) ch.hDevMtx = hDevMtx;
}

void _QX_UDP_DEV::SetSocket(SOCKET s) {
  Sock.Close();
  Sock.m_Sock = s;
}

DEV_LIST DevList_QX_RS485;
DEV_LIST DevList_QX_UDP;
DEV_LIST DevList_PLX;
DEV_LIST DevList_ZRG;
DEV_LIST DevList_MRVT1;
DEV_LIST DevList_MRVT2;
DEV_LIST DevList_ETH;
DEV_LIST DevList_COM_PORT;

_ZRG_UDP_DEV ZRG_UDP_Dev;
_QX_RS485_DEV QX_RS485_Dev;
_ETH_UDP_DEV ETH_UDP_Dev;
_PLX_UDP_DEV PLX_UDP_Dev;
_MRVT1_UDP_DEV MRVT1_UDP_Dev;
_MRVT2_UDP_DEV MRVT2_UDP_Dev;
