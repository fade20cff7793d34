// cDlg_HW_MRVT1 and cDlg_HW_MRVT2: the parameter pages of one working-time terminal of either
// family (dialog 305), family tables of cDlg_HW_Params: six values, two settings, no reader
// directions, the clock in the terminals' local-time form; the hidden clear button empties
// an MRVT2 terminal's fingerprint store.
#pragma once

#include "prj/gui/client/cdlg_hw_params.h"

enum : UINT { IDD_DLG_HW_MRVT = 305 };

class cDlg_HW_MRVT1 : public cDlg_HW_Params {
 public:
  cDlg_HW_MRVT1();
};

class cDlg_HW_MRVT2 : public cDlg_HW_Params {
 public:
  cDlg_HW_MRVT2();
};

extern cDlg_HW_MRVT1 Dlg_HW_MRVT1;
extern cDlg_HW_MRVT2 Dlg_HW_MRVT2;
