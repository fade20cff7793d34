// The discovery pages of the networked families (ZRG and PLX controllers, MRVT1 and MRVT2
// terminals): the family's device list as a tree of addresses, the search with the
// family's probe, the selected device handed to the family's detail page, and the deletion
// of a device from the configuration. One page class per family on a shared base, told
// apart by a table.
#pragma once

#include "prj/gui/client/cdlg_hw_conn_detail.h"
#include "prj/gui/client/cdlg_hw_conn_udp.h"

// What a family page needs beyond the discovery cycle.
struct T_FAM_PAGE {
  T_DISCOVERY_FAM Disc;
  const WCHAR* Caption;
  const char* Probes[2];      // the second null when the family sends one
  const char* CountLog;       // "Found ... devices: %u"
  const char* SelLog;         // the selection line (ZRG: with the element's address)
  bool SelLogElem;
  bool SnOfData;              // the "SN: %u" line shows Data.SN (ZRG), else the connection SN
  const char* AddrLog;        // "IP: %s ... %i"
  cDlg_HW_ConnDetail* pDetail;
};

class cDlg_HW_FamConn : public cDlg_HW_ConnUDP {
 public:
  cDlg_HW_FamConn(const T_FAM_PAGE& fam, cDlg_HW_FamConn** ppSelf, cExTree::ON_SEL_CHANGED onSel);
  ~cDlg_HW_FamConn() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void ShowChild() override;

  void OnDestroy();
  void OnBnClickedButtonFindDevices();
  void OnBnClickedButtonDelItem();
  int OnItemSel(HTREEITEM item, LIST_ELEM* pE);

  T_DEV_DATA* m_pDevData = nullptr;
  const T_FAM_PAGE& m_Fam;

  DECLARE_MESSAGE_MAP()

 private:
  cDlg_HW_FamConn** m_ppSelf;
  cExTree::ON_SEL_CHANGED m_onSel;
};

class cDlg_HW_ZRG_Conn : public cDlg_HW_FamConn {
 public:
  cDlg_HW_ZRG_Conn();
};
class cDlg_HW_PLX_Conn : public cDlg_HW_FamConn {
 public:
  cDlg_HW_PLX_Conn();
};
class cDlg_HW_MRVT1_Conn : public cDlg_HW_FamConn {
 public:
  cDlg_HW_MRVT1_Conn();
};
class cDlg_HW_MRVT2_Conn : public cDlg_HW_FamConn {
 public:
  cDlg_HW_MRVT2_Conn();
};

extern cDlg_HW_ZRG_Conn Dlg_HW_ZRG_Conn;
extern cDlg_HW_PLX_Conn Dlg_HW_PLX_Conn;
extern cDlg_HW_MRVT1_Conn Dlg_HW_MRVT1_Conn;
extern cDlg_HW_MRVT2_Conn Dlg_HW_MRVT2_Conn;
