// cDlg_Visitor: the visitor form (dialog 295), a person editor for visitors with a card
// validity choice and passport fields. Nothing in the program opens it: it does not bind the
// editor's controls, and the validity and passport values are stored nowhere.
#pragma once

#include "prj/gui/client/cdlg_persone.h"

enum : UINT {
  IDD_DLG_VISITOR = 295,
  IDC_V_INFO_MAIN = 1390,
  IDC_V_INFO_ADD = 1392,
  IDC_V_DOC_SER = 1252,
  IDC_V_DOC_NUM = 1253,
  IDC_V_DOC_DATE = 1254,
  IDC_V_DOC_BY = 1255,
  IDC_V_CITIZEN = 1433,
  IDC_V_CAP_DOC = 1394,
};

class cDlg_Visitor : public cDlg_Persone {
 public:
  explicit cDlg_Visitor(CWnd* parent);
  ~cDlg_Visitor() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  BYTE m_bVisitor = 0;

  DECLARE_MESSAGE_MAP()
};
