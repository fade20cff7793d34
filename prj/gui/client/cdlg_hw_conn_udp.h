// cDlg_HW_ConnUDP: the base of the device discovery pages of the networked families
// (dialog 166): the device tree, the address combo with the local segments, the find and
// delete buttons, the discovery socket prepared from the chosen or typed address, and one
// discovery cycle (a probe text to UDP port 7000 of a segment's broadcast or of one
// address, the 20-byte replies turned into records of the family's device list).
// The search socket and buffers are one set per process, used only on the GUI thread.
#pragma once

#include <cstddef>
#include <functional>

#include "prj/funct/udp_socket.h"
#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/cdlg_form.h"
#include "prj/gui/cntrls/excombobox.h"
#include "prj/gui/cntrls/extree.h"
#include "prj/hw/inc/dev_data.h"

enum : UINT {
  IDD_DLG_HW_CONN_UDP = 166,
  IDC_HW_CONN_CAPTION = 1367,
  IDC_HW_CONN_TREE = 1037,
  IDC_HW_CONN_IP = 1129,
  IDC_HW_CONN_DEL = 1043,
  IDC_HW_CONN_FIND = 1113,
  IDB_HW_CONN_DEL = 245,
  IDB_HW_CONN_FIND = 184,
};

constexpr int DISCOVERY_PORT = 7000;
constexpr int DISCOVERY_IP_TXT_LEN = 29;  // characters of the address entry

// The reply of a device to a probe, exactly 20 bytes. The serial number is MAC bytes 2 to
// 5 (the bytes the command frames carry); the addresses and the port in network order.
#pragma pack(push, 1)
struct T_DEV_DISCOVERY_REPLY {
  BYTE MAC[6];
  DWORD IP;
  DWORD Mask;
  DWORD Gateway;
  WORD Port;
  DWORD SN() const;
};
#pragma pack(pop)
static_assert(sizeof(T_DEV_DISCOVERY_REPLY) == 20 && offsetof(T_DEV_DISCOVERY_REPLY, IP) == 6 &&
              offsetof(T_DEV_DISCOVERY_REPLY, Port) == 18);

// What a received datagram is to the cycle.
enum DISCOVERY_DATAGRAM : int {
  DISCOVERY_END = -1,   // shorter than a reply, nothing, or a socket error: the cycle ends
  DISCOVERY_SKIP = 0,   // a probe (carries "Vestral") or of another length: wait for the next
  DISCOVERY_REPLY = 1,
};
DISCOVERY_DATAGRAM DiscoveryDatagram(const BYTE* pData, int len);

// The check of a typed address: 0 accepted, else the refusal.
enum DISCOVERY_IP_CHECK : int { DISCOVERY_IP_OK = 0, DISCOVERY_IP_BAD_CHAR = 1, DISCOVERY_IP_BAD_VALUE = 2 };
DISCOVERY_IP_CHECK CheckDiscoveryIP(const WCHAR* text);

// What a family gives the cycle.
struct T_DISCOVERY_FAM {
  DWORD Type;                                 // DEV_TYPE of the records
  DEV_DATA_LIST* pList;
  T_VALS_CONN* (*Conn)(T_DEV_DATA* pRec);     // the record's connection block
  T_DEV_DATA* (*AddFound)(T_DEV_DATA* pTmpl); // copies the template into the list
  bool ProbeOldAddr;  // a known serial number at another address: ask the old address
  bool HexDump;       // every datagram of 20 bytes or more to the log
  bool ReplyLogs;     // MAC and serial number lines per reply
};

extern UDP_SOCKET DiscoverySock;
extern BYTE DiscoveryRecvBuf[1024];
extern char DiscoveryDstIP[32];

class cDlg_HW_ConnUDP : public cDlg_Form {
 public:
  explicit cDlg_HW_ConnUDP(CWnd* parent);
  ~cDlg_HW_ConnUDP() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  bool InitSock();
  // One cycle on the prepared socket: the probe (unless the caller sent it already), then
  // the replies until 3 s pass without a datagram. False when the probe was not sent.
  bool FindDevices(const char* probe, const T_DISCOVERY_FAM& fam, T_DEV_DATA* pTmpl, bool sendProbe = true);
  // The replies of a cycle whose probe went out, until 3 s pass without a datagram, each
  // handed on (one from another address than its own is warned about first); hexDump logs
  // every datagram of 20 bytes or more.
  void RecvReplies(bool hexDump, const std::function<void(const T_DEV_DISCOVERY_REPLY&)>& onReply);
  // A found device's top-level item: its address as text, bound to its list element.
  void AddFoundItem(DWORD ip, LIST_ELEM* pElem);

  cExComboBox m_cmbIP;
  cExTree m_tree;
  cImgBttn m_bttnDel;
  cImgBttn m_bttnFind;
  cCaption m_caption;

 private:
  void OnReply(const T_DEV_DISCOVERY_REPLY& rp, const T_DISCOVERY_FAM& fam, T_DEV_DATA* pTmpl);
  void CheckOldAddr(T_DEV_DATA* pRec, DWORD sn);
  void PlaceControls();
};
