// The ETH converters: the converters page (the discovery page of the family, dialog 166)
// with the converter page as its detail form, the search of one converter channel for its
// QX controllers and the controller grid the converter pages share.
//
// Choosing a converter reads the destinations of its three channel sockets and, when they
// are not all the server's, asks whether to point them at it; then the converter is shown
// on the converter page with its controllers.
//
// Find_QX_Devs asks the bus addresses 1 to 16 of one channel for their serial numbers,
// under the ETH family lock, and brings the channel's 16 slots of the converter record and
// the QX_UDP device list in line with what answered: a new controller is added, another
// serial number at an address replaces the controller there, a silent address loses its
// controller (with its access point). A channel where nothing answered at all (converter
// unreachable, line cut) keeps what it had: the caller tells the operator.
// Fill_QX_DevsList writes the grid (16 rows, column 1 + i for channel i) and each row's
// state word (byte i: 0 no controller, 1 a controller, 2 a controller in an access point).
// GUI thread only.
#pragma once

#include "prj/gui/client/cdlg_hw_conn_udp.h"
#include "prj/gui/client/cdlg_hw_eth.h"
#include "prj/gui/cntrls/tblcntrl.h"
#include "prj/hw/inc/dev_data.h"

// How the channel is asked: every address sent to first, then the replies collected (set),
// or one exchange per address.
extern BYTE FastFind;

// One channel search: the converter, its UDP port of the channel (7005 + channel) and the
// channel 0 to 2.
struct T_QX_FIND_CTX {
  T_DEV_DATA_ETH* pDevData;
  int Port;
  int iCh;
};

enum QX_FIND_RSLT : int {
  QX_FIND_DONE = 0,     // the channel is in line with what answered
  QX_FIND_NO_LOCK = 1,  // the family lock was not had: nothing asked, nothing changed
  QX_FIND_SILENT = 2,   // no address answered: nothing changed
};

// A reply shorter than this (STX, 10 bytes in hex, ETX) carries no serial number.
constexpr int QX_SN_REPLY_LEN = 22;

QX_FIND_RSLT Find_QX_Devs(const T_QX_FIND_CTX& ctx);
void Fill_QX_DevsList(cTblCntrl* pGrid, T_DEV_DATA_ETH* pDevData);

// The converter page, the detail form of the converters page (its window made by it).
extern cDlg_HW_ETH Dlg_HW_ETH;

class cDlg_HW_ETH_Conn : public cDlg_HW_ConnUDP {
 public:
  cDlg_HW_ETH_Conn();
  ~cDlg_HW_ETH_Conn() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void ShowChild() override;

  void OnDestroy();
  void OnBnClickedButtonFindDevices();
  void OnBnClickedButtonDelItem();
  // One discovery cycle of the converters on the prepared socket.
  void FindConverters();
  int OnItemSel(HTREEITEM item, LIST_ELEM* pE);

  T_DEV_DATA_ETH* m_pDevData = nullptr;

  DECLARE_MESSAGE_MAP()

 private:
  void OnReply(const T_DEV_DISCOVERY_REPLY& rp, T_DEV_DATA_ETH* pTmpl);
  // Reads the software version (once) and the three channel destinations; false when the
  // family lock was not had.
  bool ReadChannels(T_DEV_DATA_ETH* c);
  // Points the differing channels at the server and restarts the converter.
  void RedirectChannels(T_DEV_DATA_ETH* c);
};

extern cDlg_HW_ETH_Conn Dlg_HW_ETH_Conn;
