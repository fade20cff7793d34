// cDlg_HW_PLX: the parameter page of one PLX door controller (dialog 178), the family table
// of cDlg_HW_Params: ten values, six settings; every failed read fails the read, and the
// restart goes to the serial number of the record.
#pragma once

#include "prj/gui/client/cdlg_hw_params.h"

enum : UINT { IDD_DLG_HW_PLX = 178 };

class cDlg_HW_PLX : public cDlg_HW_Params {
 public:
  cDlg_HW_PLX();
};

extern cDlg_HW_PLX Dlg_HW_PLX;
