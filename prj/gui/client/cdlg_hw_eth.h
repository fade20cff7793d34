// cDlg_HW_ETH: the page of one ETH converter (dialog 172), the detail form of the converters
// page: the converter's identity and network values as read-only rows, the grid of the
// QX controllers at the bus addresses of its three channels, the search of the channels and
// the attaching of a controller chosen in the grid to an access point. Its restart, reset
// and fast-search controls are created hidden. GUI thread only.
#pragma once

#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/cdlg_form.h"
#include "prj/gui/cntrls/exedit.h"
#include "prj/gui/cntrls/exlistbox.h"
#include "prj/gui/cntrls/fielddata.h"
#include "prj/gui/cntrls/tblcntrl.h"
#include "prj/hw/inc/dev_data.h"

enum : UINT {
  IDD_DLG_HW_ETH = 172,
  IDC_HW_ETH_LIST = 1026,
  IDC_HW_ETH_GRID = 1027,
  IDC_HW_ETH_CAPTION = 1106,
  IDC_HW_ETH_FIND = 1113,
  IDC_HW_ETH_AP_NAME = 1128,
  IDC_HW_ETH_ADD_AP = 1127,
  IDC_HW_ETH_RESTART = 1033,
  IDC_HW_ETH_RESET = 1442,
  IDC_HW_ETH_FAST = 1424,
  IDC_HW_ETH_SAVE_CONN = 1094,
};
constexpr int ETH_VAL_ROWS = 7;
constexpr int ETH_AP_NAME_LEN = 128;

class cDlg_HW_ETH : public cDlg_Form {
 public:
  cDlg_HW_ETH();
  ~cDlg_HW_ETH() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  void OnBnClickedButtonFindDevices();
  void OnBnClickedButtonAddAccessPoint();
  void OnBnClickedRestart();
  void OnBnClickedReset();
  void OnBnClickedCheckFast();
  void OnDevCellSel();
  HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT kind);

  // The rows on the converter's values (null: no values), redrawn.
  void BindVals(T_VALS_ETH* pVals);
  // The rows blanked, no converter, no controller chosen.
  void Unbind();

  T_DEV_DATA_ETH* m_pDevData = nullptr;
  T_FIELD_NUM m_rows[ETH_VAL_ROWS];
  T_FIELD_HEAD* m_rowPtrs[ETH_VAL_ROWS] = {};
  cExListBox m_list;
  cTblCntrl m_grid;
  cImgBttn m_bttnFind;
  cExEdit m_edtName;
  cExBttn m_bttnAdd;

  DECLARE_MESSAGE_MAP()

 private:
  void SetupGrid();
  void PlaceControls();
  // The restart or reset frame to the converter under the family lock; true when confirmed.
  bool SendCmmndEC(int cmmnd, DWORD lockOp);
  // The converter's restart or factory reset: logged with its name before and after it was
  // sent, then the converter's restart time.
  void CommandAndWait(int cmmnd, DWORD lockOp, const char* what, const char* done);
};

// The controller of the grid cell chosen last, or null.
extern T_DEV_DATA_QX_UDP* pSelDev;
