// The system's message box cDlg_Info and the functions that show it: MsgBox (error or
// information), MsgBoxWarning (closes itself after 45 s), MsgBoxYesNo, MsgBoxDel and
// MsgBoxDataExch (the text of an exchange result code). The box is modal to the main window,
// painted in the theme's colours with a caption line, a kind icon, the text and a hint, and
// surrounded by its underlay. The standard captions and texts and the kind icons live here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/wndunderlay.h"

namespace Gdiplus {
class Image;
}

enum : UINT { IDD_DLG_INFO = 173, IDD_DLG_INFO_DEL = 177, IDD_DLG_INFO_YESNO = 215 };
enum : INT { INFO_KIND_NONE = 0, INFO_KIND_ERR = 1, INFO_KIND_WARNING = 2, INFO_KIND_INFO = 3, INFO_KIND_QUESTION = 4 };

extern const WCHAR TXT_SYS_ERR[];
extern const WCHAR TXT_USER_ERR[];
extern const WCHAR TXT_CALL_ADMIN[];
extern const WCHAR TXT_NO_SERVER_REPLY[];
extern const WCHAR TXT_NO_DB_CONN[];
extern const WCHAR TXT_DB_ERR[];
extern const WCHAR TXT_ATTENTION[];
extern const WCHAR TXT_INFORMATION[];

struct INFO_ICON {
  WCHAR Path[32];
  Gdiplus::Image* pImg;
};
extern INFO_ICON InfoIcon[5];
extern INT InfoIconSize;
// Loads the four kind icons from the Img folder of the program (start-up of the programs);
// a file that cannot be read is logged with "Err. Load Img: " and the path.
void LoadInfoIcons();
// Gives the assertion handler its warning box: the system's message box without an owner,
// warning icon, OK (or Yes and No). The GUI programs call it once at start-up.
void InstallAssertBox();

void MsgBox(INT kind, const WCHAR* caption, const WCHAR* text, const WCHAR* hint);
void MsgBoxWarning(INT kind, const WCHAR* caption, const WCHAR* text, const WCHAR* hint);
INT_PTR MsgBoxYesNo(const WCHAR* caption, const WCHAR* text, const WCHAR* hint, const WCHAR* textNo,
                    const WCHAR* textYes);
INT_PTR MsgBoxDel(const WCHAR* caption, const WCHAR* text, const WCHAR* hint);
void MsgBoxDataExch(const WCHAR* caption, int code, const WCHAR* detail);
// The text and hint MsgBoxDataExch shows (hint empty when there is none).
void DataExchBoxTexts(int code, const WCHAR* detail, std::u16string* text, std::u16string* hint);

// Boxes asked for on a thread that must not show them (a worker that does the GUI thread's
// work beside it): while a cHoldBoxes of that thread lives, MsgBox and MsgBoxDataExch there
// keep their boxes in a cHeldBoxes, in order, and the GUI thread shows them afterwards.
class cHeldBoxes {
 public:
  // GUI thread: shows the kept boxes in the order they were asked for, and forgets them.
  void Show();
  bool Empty() const { return boxes_.empty(); }

 private:
  friend void MsgBox(INT, const WCHAR*, const WCHAR*, const WCHAR*);
  friend void MsgBoxDataExch(const WCHAR*, int, const WCHAR*);
  struct Box {
    bool dataExch;
    INT kind;  // MsgBox's kind, MsgBoxDataExch's code
    std::optional<std::u16string> caption, text, hint;
  };
  std::vector<Box> boxes_;
};
class cHoldBoxes {
 public:
  explicit cHoldBoxes(cHeldBoxes* into);
  ~cHoldBoxes();
  cHoldBoxes(const cHoldBoxes&) = delete;
  cHoldBoxes& operator=(const cHoldBoxes&) = delete;

 private:
  cHeldBoxes* prev_;
};

// What the layout computes from the measured texts (all in pixels).
struct INFO_LAYOUT {
  RECT rcCaption, rcText, rcHint;
  POINT icon;
  INT dW, dH;
};
// W, H: the box; y0: the OK button's top; c: the height of "Yy"; I: the icon size;
// tw, th and hw, hh: the measured text and hint (hasHint false: no hint).
INFO_LAYOUT CalcInfoLayout(INT W, INT H, INT y0, INT c, INT I, INT tw, INT th, bool hasHint, INT hw, INT hh);

class cDlg_Info : public CDialog {
 public:
  cDlg_Info(UINT idd, INT kind);
  ~cDlg_Info() override;
  BOOL DestroyWindow() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnPaint();
  void OnTimer(UINT_PTR id);
  void OnWindowPosChanged(WINDOWPOS* pos);
  void OnDestroy();
  void DoLayout();

  RECT m_rcWnd{};
  RECT m_rcOk{};
  RECT m_rcCaption{}, m_rcText{}, m_rcHint{};
  INT m_xIcon = 0, m_yIcon = 0;
  INT m_yOk = 0;
  INT m_lenCaption = 0, m_lenText = 0, m_lenHint = 0;
  cExBttn m_Bttn2;
  cExBttn m_Bttn1;
  INT m_Kind;
  const WCHAR* m_pCaption = nullptr;
  const WCHAR* m_pText = nullptr;
  const WCHAR* m_pHint = nullptr;
  const WCHAR* m_pTxtBttn2 = nullptr;
  const WCHAR* m_pTxtBttn1 = nullptr;
  bool m_bTimer = false;
  cWndUnderlay m_Underlay;

  DECLARE_MESSAGE_MAP()
};
