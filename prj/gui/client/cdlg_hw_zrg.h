// cDlg_HW_ZRG: the parameter page of one ZRG turnstile controller (dialog 157), the family
// table of cDlg_HW_Params: the thirteen values of its block (the first eleven shown), the
// error byte read into the file system and storage states, five settings.
#pragma once

#include "prj/gui/client/cdlg_hw_params.h"

enum : UINT { IDD_DLG_HW_ZRG = 157 };

class cDlg_HW_ZRG : public cDlg_HW_Params {
 public:
  cDlg_HW_ZRG();
  T_DEV_DATA_ZRG* Dev() const { return static_cast<T_DEV_DATA_ZRG*>(m_pDevData); }
};

extern cDlg_HW_ZRG Dlg_HW_ZRG;
