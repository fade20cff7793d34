// cDlg_CardsValidation: the card validation list (dialog 285): the card history CARDS, one
// line per binding with its times, card, person and name, ordered by card, person, time or
// name, or the bindings of one card. It only reads the database. The personnel bar's radio
// that shows it is created hidden.
#pragma once

#include <string>

#include "prj/funct/u_db.h"
#include "platform/ui/listctrls.h"
#include "prj/gui/cntrls/cdlg_form.h"

enum : UINT {
  IDC_CV_LIST = 1026,
  IDC_CV_CARD = 1145,
  IDC_CV_MINUS = 1149,
  IDC_CV_BY_CARD = 1279,
  IDC_CV_ALL = 1350,
  IDC_CV_REASON = 1365,
  IDC_CV_BY_PERSONE = 1399,
  IDC_CV_BY_NAME = 1430,
  IDC_CV_BY_TIME = 1444,
};

// The orders of the joined list, by button.
enum CV_ORDER : int { CV_BY_CARD = 0, CV_BY_PERSONE, CV_BY_TIME, CV_BY_NAME };

class cDlg_CardsValidation : public cDlg_Form {
 public:
  cDlg_CardsValidation();
  ~cDlg_CardsValidation() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  void OnBnClickedButtonMinus();
  void OnBnClickedButtonByCard();
  void OnBnClickedButtonByPersone();
  void OnBnClickedButtonByTime();
  void OnBnClickedButtonByName();
  // The joined list in that order.
  void ShowAll(CV_ORDER order);
  // The bindings of one card.
  void ShowCard(std::uint32_t card);

  CListBox m_lb;

  DECLARE_MESSAGE_MAP()
};

// The lines (UTF-16) of a joined row (ten values, FIO last) and of a row of one card (nine).
std::u16string CardsValidationLine(const T_DB_TBL_FIELD* row);
std::u16string CardsValidationCardLine(const T_DB_TBL_FIELD* row);
// The joined list's statement.
std::string CardsValidationSql(CV_ORDER order);

extern cDlg_CardsValidation Dlg_CardsValidation;
extern cDlg_CardsValidation* pCardsValidation;
