// cDlg_Persone: the person editor (dialog 195), the main-information tab of the person card.
// A new member of staff (mode 1) or the selected one (mode 0) with surname, first name,
// patronymic, personnel number and card; the save stores the row, then binds the typed card
// through Server (AddCard), writes a loaded photo and registers a captured fingerprint. From
// here the operator also deletes the person, removes the card with a reason (a lost card, or
// the dismissal), restores a dismissed person, loads a photo and enrols or deletes a
// fingerprint. One global editor, Dlg_Persone, fed by the departments and persons page.
//
// The photo is one fixed picture: 300 x 400 pixels, 24 bits, top row first, B G R; its 360000
// bytes are the blob PHOTO of the person's row.
#pragma once

#include <cstdint>

#include "platform/ui/gdiplus.h"
#include "prj/fps/fp_data.h"
#include "prj/gui/client/elem_p.h"
#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/cdlg_form.h"
#include "prj/gui/cntrls/excombobox.h"
#include "prj/gui/cntrls/exedit.h"

enum : UINT {
  IDD_DLG_PERSONE = 195,
  IDC_P_SURNAME = 1016,
  IDC_P_NAME = 1128,
  IDC_P_PATRONYMIC = 1020,
  IDC_P_INT_NUM = 1021,
  IDC_P_CARD = 1145,
  IDC_P_FP = 1469,
  IDC_P_REASON = 1365,
  IDC_P_STATUS = 1302,
  IDC_P_CAP_ID = 1465,
  IDC_P_SAVE = 1030,
  IDC_P_LOAD_PHOTO = 1153,
  IDC_P_PHOTO = 1340,
  IDC_P_DEL = 1023,
  IDC_P_NEW = 1018,
  IDC_P_DEL_CARD = 1149,
  IDC_P_ADD_FP = 1150,
  IDC_P_DEL_FP = 1151,
  IDC_P_LINE = 1297,
  IDC_P_LBL_SURNAME = 1459,
  IDC_P_LBL_NAME = 1460,
  IDC_P_LBL_PATRONYMIC = 1461,
  IDC_P_LBL_INT_NUM = 1462,
  IDC_P_LBL_CARD = 1463,
  IDC_P_LBL_REASON = 1464,
  IDC_P_LBL_FP = 1466,
  IDC_P_RADIO_PERMANENT = 1360,
  IDC_P_RADIO_VALID_TILL = 1361,
  IDC_P_VALID_DATE = 1147,
  IDC_P_VALID_DATE_BTTN = 1268,
};
// Bitmaps of the editor's buttons and its default picture.
enum : UINT { IDB_P_DEL = 245, IDB_P_NEW = 248, IDB_P_ADD_FP = 233, IDB_P_DEFAULT = 186 };

constexpr int PHOTO_W = 300, PHOTO_H = 400;
constexpr int PHOTO_ROW_BYTES = PHOTO_W * 3;
constexpr int PHOTO_BYTES = PHOTO_ROW_BYTES * PHOTO_H;  // 360000
static_assert(PHOTO_BYTES == 360000);

// The fit of a picture into a box: its fitted size and the rest of the box.
struct IMG_FIT {
  INT cx = 0, cy = 0;      // fitted width and height
  INT dx = 0, dy = 0;      // free width and height
};
// scale = min(H / h, W / w) in single precision; sizes truncated.
IMG_FIT FitImgSize(INT W, INT H, INT w, INT h);

class cDlg_Persone : public cDlg_Form {
 public:
  explicit cDlg_Persone(CWnd* parent);
  cDlg_Persone(UINT IDD, CWnd* parent);
  ~cDlg_Persone() override;

  BOOL DestroyWindow() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  void SetMode(std::int32_t mode);
  bool CheckNames(bool report);
  void ShowFPState();
  void ShowFP();

  HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT kind);
  void OnPaint();
  void OnDrawItem(int id, DRAWITEMSTRUCT* dis);
  void OnBnClickedButtonSave();
  void OnBnClickedButtonNew();
  void OnBnClickedButtonDel();
  void OnBnClickedButtonDelCard();
  void OnStnDblclkStatus();
  void LoadImgFile();
  void OnBnClickedButtonAddFP();
  void OnBnClickedButtonDelFP();
  void OnBnClickedRadioPermanent();
  void OnBnClickedRadioValidTill();
  void OnNothing() {}

  // The photo, fitted to its frame.
  void FitImg(INT W, INT H);
  void DrawImg();
  void PaintImg(HDC dc);
  void ReadImg(DWORD idP);
  bool WriteImg(DWORD idP);
  // Normalises a decoded picture into the photo buffer (white, then the picture fitted and
  // centred); false when the file cannot be read or is too large.
  bool LoadImgFromFile(const WCHAR* path);

  // The table of the person kind (STAFF or VISITORS).
  const char* Tbl() const { return TblNames_P[m_Kind == PERSONE_KIND_VISITOR ? 2 : 1]; }
  T_ELEM_P* Persone() const { return m_ppPE ? *m_ppPE : nullptr; }

  std::int32_t m_Kind = 0;
  T_ELEM_P** m_ppPE = nullptr;
  std::int32_t m_IdPG = -1;
  std::int32_t m_Mode = -1;
  std::int32_t m_ImgState = 0;
  std::int32_t m_FP_State = 0;
  // The template of the capture the operator accepted (the block may hold a later one).
  BYTE m_FP_Tmpl[FP_TMPL_LEN] = {};

  // Photo resources: the default picture, the photo bitmap with its pixels, the current
  // image and its fit in the picture control.
  Gdiplus::Bitmap* m_pImgDefault = nullptr;
  HBITMAP m_hPhoto = nullptr;
  BYTE* m_pPhotoBits = nullptr;
  HDC m_hMemDC = nullptr;
  Gdiplus::Bitmap* m_pImg = nullptr;
  IMG_FIT m_Fit;
  IMG_FIT m_FitDefault;
  RECT m_rcPhoto{};

  cExEdit m_edit_Surname, m_edit_Name, m_edit_Patronymic, m_edit_IntNum, m_edit_Card, m_edit_FP;
  cExComboBox m_cb_Reason;
  cExBttn m_bttn_Save, m_bttn_LoadPhoto;
  cImgBttn m_bttn_Del, m_bttn_New, m_bttn_DelCard, m_bttn_AddFP, m_bttn_DelFP;
  cCaption m_cap_Id;

  DECLARE_MESSAGE_MAP()

 private:
  void MakePhotoBitmap();
  void FreeImg();
  bool m_bHasDefault = false;
};

extern cDlg_Persone Dlg_Persone;
// The visitor form's permanent-card choice (nothing reads it).
extern BYTE PermanentCard;
