// The person editor (see cdlg_persone.h): dialog 195, its set-up and layout, the modes, the
// name check, the colours, the new-person and delete commands and the save.
#include "prj/gui/client/cdlg_persone.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/ui/ui_app.h"
#include "prj/client/client.h"
#include "prj/data/funct.h"
#include "prj/funct/dbg_assert.h"
#include "prj/funct/log.h"
#include "prj/gui/cntrls/busy_bar.h"
#include "prj/gui/client/cdlg_p_info.h"
#include "prj/gui/client/cdlg_pg_p.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "schema/wt/wt_curr_user.h"
#include "prj/gui/client/page_util.h"

namespace {

constexpr DWORD kEdit = ES_AUTOHSCROLL | ES_WANTRETURN | WS_VISIBLE | WS_TABSTOP | WS_BORDER;
constexpr DWORD kLabel = SS_RIGHT | WS_VISIBLE;
constexpr DWORD kImgBttn = BS_OWNERDRAW | WS_VISIBLE | WS_TABSTOP;
const DLGTEMPLATE_T kPersoneDlg{
    IDD_DLG_PERSONE, 0, 0, 172, 320, WS_POPUP | DS_SETFONT, 0, "Inter-Regular", 12, nullptr,
    {{"Static", IDC_P_STATUS, "Выберите подразделение / сотрудника", 6, 4, 160, 10,
      SS_CENTER | SS_NOTIFY | WS_VISIBLE, 0},
     {"Static", IDC_P_LBL_SURNAME, "Фамилия  ", 4, 22, 64, 10, kLabel, 0},
     {"Edit", IDC_P_SURNAME, "", 70, 20, 96, 12, kEdit, 0},
     {"Static", IDC_P_LBL_NAME, "Имя  ", 4, 38, 64, 10, kLabel, 0},
     {"Edit", IDC_P_NAME, "", 70, 36, 96, 12, kEdit, 0},
     {"Static", IDC_P_LBL_PATRONYMIC, "Отчество  ", 4, 54, 64, 10, kLabel, 0},
     {"Edit", IDC_P_PATRONYMIC, "", 70, 52, 96, 12, kEdit, 0},
     {"Static", IDC_P_LBL_INT_NUM, "Табельный № ", 4, 70, 64, 10, kLabel, 0},
     {"Edit", IDC_P_INT_NUM, "", 70, 68, 96, 12, kEdit, 0},
     {"Button", IDC_P_LOAD_PHOTO, "Загрузить фото", 70, 84, 96, 12, BS_PUSHBUTTON | WS_TABSTOP, 0},
     {"Static", IDC_P_CAP_ID, "Способ идентификации", 4, 86, 140, 10, SS_LEFT | WS_VISIBLE, 0},
     {"Static", IDC_P_LBL_CARD, "Id карты", 4, 104, 64, 10, kLabel, 0},
     {"Edit", IDC_P_CARD, "", 70, 102, 76, 12, kEdit | ES_NUMBER, 0},
     {"Button", IDC_P_DEL_CARD, "", 150, 100, 16, 16, kImgBttn, 0},
     {"Static", IDC_P_LBL_FP, "Отпечаток пальца", 4, 120, 64, 10, kLabel, 0},
     {"Edit", IDC_P_FP, "", 70, 118, 58, 12, ES_AUTOHSCROLL | ES_NUMBER | ES_READONLY | WS_VISIBLE | WS_BORDER, 0},
     {"Button", IDC_P_ADD_FP, "", 132, 116, 16, 16, kImgBttn, 0},
     {"Button", IDC_P_DEL_FP, "", 150, 116, 16, 16, kImgBttn, 0},
     {"Static", IDC_P_PHOTO, "", 40, 138, 92, 114, SS_OWNERDRAW | SS_NOTIFY | WS_VISIBLE, 0},
     {"Static", IDC_P_LINE, "", 4, 258, 164, 1, SS_ETCHEDHORZ | WS_VISIBLE, 0},
     {"Static", IDC_P_LBL_REASON, "Причина удаления / замены карты  ", 4, 264, 162, 10, kLabel, 0},
     {"ComboBox", IDC_P_REASON, "", 70, 276, 96, 60, CBS_DROPDOWNLIST | WS_VSCROLL | WS_VISIBLE | WS_TABSTOP, 0},
     {"Button", IDC_P_DEL, "", 4, 300, 16, 16, kImgBttn, 0},
     {"Button", IDC_P_NEW, "", 24, 300, 16, 16, kImgBttn, 0},
     {"Button", IDC_P_SAVE, "Запомнить данные сотрудника", 44, 300, 122, 14, BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP,
      0}}};
// Registers the template during static initialisation, so the dialog can be created by its number
// later; the pointer stays valid because kPersoneDlg is static.
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kPersoneDlg); }
} kTemplates;

// One picture button: its control, tooltip and bitmap. OnInitDialog walks the table of these and
// applies the settings.
struct IMG_BTTN {
  UINT id;
  const WCHAR* tip;
  UINT img;
};
const IMG_BTTN kBttns[] = {
    {IDC_P_DEL, u"Удалить пользователя", IDB_P_DEL},
    {IDC_P_NEW, u"Добавить нового сотрудника", IDB_P_NEW},
    {IDC_P_DEL_CARD, u"Удалить карту", IDB_P_DEL},
    {IDC_P_ADD_FP, u"Добавить отпечаток пальца", IDB_P_ADD_FP},
    {IDC_P_DEL_FP, u"Удалить отпечаток пальца", IDB_P_DEL},
};

const WCHAR kSelectPersone[] = u"Выберите сотрудника";

// Moves a control vertically by dy dialog-client pixels, negative for up. The two zeros are
// ignored because SWP_NOSIZE keeps the size, and the tab order stays as it was.
void MoveBy(CWnd* dlg, int id, int dy) {
  const RECT r = ChildRect(dlg, id);
  if (CWnd* c = dlg->GetDlgItem(id)) c->SetWindowPos(nullptr, r.left, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}
std::u16string Num(std::uint64_t v) { return Utf16FromUtf8(std::to_string(v)); }

// The unsigned number of a digits box: 0 when empty; false when it does not fit 32 bits.
bool ReadCard(CWnd* dlg, std::uint32_t* card) {
  char buf[32] = {};
  dlg->GetDlgItem(IDC_P_CARD)->GetWindowTextA(buf, sizeof buf);
  std::uint64_t v = 0;
  for (const char* p = buf; *p; ++p) {
    // A sign, a space or a letter rejects the whole text, so a pasted number is never read in
    // part.
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + static_cast<unsigned>(*p - '0');
    // The test follows each digit, so v fits 32 bits before the next multiplication and the 64-bit
    // sum cannot wrap. 4294967295 passes, 4294967296 fails.
    if (v > 0xFFFFFFFFull) return false;
  }
  *card = static_cast<std::uint32_t>(v);
  // An empty box ends here with 0, which the save takes as no card typed.
  return true;
}

// Two unset fields do not count as the same, since both must hold text; the save therefore tests
// that case by itself for the personnel number.
bool SameTxt(const T_DB_TBL_FIELD& a, const T_DB_TBL_FIELD& b) {
  return IsTxt(a) && IsTxt(b) && std::strcmp(a.Bytes.Txt, b.Bytes.Txt) == 0;
}

}  // namespace

cDlg_Persone Dlg_Persone(nullptr);

// The smaller of the two ratios wins, so the whole picture fits and keeps its proportions. For a
// box of 300 x 400 and a picture of 600 x 400, sh is 1 and sw is 0.5, which gives cx 300, cy 200,
// dx 0 and dy 200.
IMG_FIT FitImgSize(INT W, INT H, INT w, INT h) {
  IMG_FIT f;
  // A picture without a size gets the all-zero fit instead of a division by zero.
  if (w <= 0 || h <= 0) return f;
  const float sh = static_cast<float>(H) / static_cast<float>(h);
  const float sw = static_cast<float>(W) / static_cast<float>(w);
  const float scale = sh < sw ? sh : sw;
  f.cx = static_cast<INT>(static_cast<float>(w) * scale);
  f.cy = static_cast<INT>(static_cast<float>(h) * scale);
  // The whole free space on each axis, not the margin of one side; centring takes half of it.
  f.dx = W - f.cx;
  f.dy = H - f.cy;
  return f;
}

BEGIN_MESSAGE_MAP(cDlg_Persone, cDlg_Form)
ON_WM_PAINT()
ON_WM_CTLCOLOR()
AFX_ENTRY(WM_DRAWITEM, 0, 0, 0, self->OnDrawItem(static_cast<int>(wParam), reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
          return TRUE;)
ON_BN_CLICKED(IDC_P_SAVE, OnBnClickedButtonSave)
ON_BN_CLICKED(IDC_P_NEW, OnBnClickedButtonNew)
ON_BN_CLICKED(IDC_P_DEL, OnBnClickedButtonDel)
ON_BN_CLICKED(IDC_P_DEL_CARD, OnBnClickedButtonDelCard)
ON_CONTROL(STN_DBLCLK, IDC_P_STATUS, OnStnDblclkStatus)
ON_BN_CLICKED(IDC_P_LOAD_PHOTO, LoadImgFile)
ON_CONTROL(STN_CLICKED, IDC_P_PHOTO, LoadImgFile)
ON_BN_CLICKED(IDC_P_ADD_FP, OnBnClickedButtonAddFP)
ON_BN_CLICKED(IDC_P_DEL_FP, OnBnClickedButtonDelFP)
ON_BN_CLICKED(IDC_P_RADIO_PERMANENT, OnBnClickedRadioPermanent)
ON_BN_CLICKED(IDC_P_RADIO_VALID_TILL, OnBnClickedRadioValidTill)
ON_BN_CLICKED(IDC_P_VALID_DATE_BTTN, OnNothing)
ON_BN_CLICKED(1390, OnNothing)
END_MESSAGE_MAP()

cDlg_Persone::cDlg_Persone(CWnd* parent) : cDlg_Persone(IDD_DLG_PERSONE, parent) {}

cDlg_Persone::cDlg_Persone(UINT IDD, CWnd* parent) : cDlg_Form(IDD, parent) {}

cDlg_Persone::~cDlg_Persone() {
  FreeImg();
  delete m_pImgDefault;
  m_pImgDefault = nullptr;
}

// Ties each control to its member object. OnInitDialog relies on this: it looks the picture
// buttons up by handle and expects to find these very objects.
void cDlg_Persone::DoDataExchange(CDataExchange* pDX) {
  cDlg_Form::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_P_SURNAME, m_edit_Surname);
  DDX_Control(pDX, IDC_P_NAME, m_edit_Name);
  DDX_Control(pDX, IDC_P_PATRONYMIC, m_edit_Patronymic);
  DDX_Control(pDX, IDC_P_INT_NUM, m_edit_IntNum);
  DDX_Control(pDX, IDC_P_CARD, m_edit_Card);
  DDX_Control(pDX, IDC_P_FP, m_edit_FP);
  DDX_Control(pDX, IDC_P_REASON, m_cb_Reason);
  DDX_Control(pDX, IDC_P_SAVE, m_bttn_Save);
  DDX_Control(pDX, IDC_P_LOAD_PHOTO, m_bttn_LoadPhoto);
  DDX_Control(pDX, IDC_P_DEL, m_bttn_Del);
  DDX_Control(pDX, IDC_P_NEW, m_bttn_New);
  DDX_Control(pDX, IDC_P_DEL_CARD, m_bttn_DelCard);
  DDX_Control(pDX, IDC_P_ADD_FP, m_bttn_AddFP);
  DDX_Control(pDX, IDC_P_DEL_FP, m_bttn_DelFP);
  DDX_Control(pDX, IDC_P_CAP_ID, m_cap_Id);
}

// Resets the editor to its empty state, then lays the controls out from top to bottom. The order
// matters, because each row's place is computed from the final place of the one above it.
BOOL cDlg_Persone::OnInitDialog() {
  cDlg_Form::OnInitDialog();
  m_clr_Bk = Layout.clr_Dlg_Detail_bck;
  // The address of the shared brush is kept, not the handle, so OnCtlColor returns whatever brush
  // Layout holds at that moment. The editor does not own it.
  m_phBr_Bk = &Layout.hBr_Detail;
  m_IdPG = -1;
  // m_ppPE points to the page's own pointer to the selected person; clearing it through here makes
  // Persone() return null for both sides.
  if (m_ppPE) *m_ppPE = nullptr;
  // Mode -1 means no person is being edited. It has to be set before ShowFPState below, which
  // leaves the fingerprint box blank in this mode.
  m_Mode = -1;
  for (const IMG_BTTN& b : kBttns) {
    // The cast holds only while each id in kBttns is bound to a cImgBttn in DoDataExchange; keep
    // the two in step when adding a button.
    auto* bttn = static_cast<cImgBttn*>(CWnd::FromHandlePermanent(GetDlgItem(static_cast<int>(b.id))->m_hWnd));
    if (!bttn) continue;
    bttn->m_clrBk = bttn->m_clrImgFace = Layout.clr_Dlg_Detail_bck;
    bttn->SetTipText(b.tip);
    bttn->SetImgRes(b.img);
  }
  GetDlgItem(IDC_P_NEW)->EnableWindow(TRUE);
  GetDlgItem(IDC_P_STATUS)->EnableWindow(TRUE);
  // The position of each entry is its meaning: the card removal turns the selected index into a
  // reason code, so the order here must match kReasons there.
  m_cb_Reason.AddString(u"карта утеряна");
  m_cb_Reason.AddString(u"увольнение");
  ShowFPState();
  m_ImgState = 0;
  MakePhotoBitmap();
  // The rows again, each DY_CNTRLS below the one above; the labels go with their edits.
  const struct {
    UINT id, label;
  } rows[] = {{IDC_P_NAME, IDC_P_LBL_NAME},       {IDC_P_PATRONYMIC, IDC_P_LBL_PATRONYMIC},
              {IDC_P_INT_NUM, IDC_P_LBL_INT_NUM}, {IDC_P_LOAD_PHOTO, 0},
              {IDC_P_CAP_ID, 0},                  {IDC_P_CARD, IDC_P_LBL_CARD}};
  INT bottom = ChildRect(this, IDC_P_SURNAME).bottom;
  INT shift = 0;
  for (const auto& r : rows) {
    const RECT rc = ChildRect(this, static_cast<int>(r.id));
    // The shift places the row's top DY_CNTRLS below the previous bottom. With a bottom of 40, a
    // gap of 6 and a top of 50 it is -4, so the row moves up by 4.
    shift = bottom + Layout.DY_CNTRLS - rc.top;
    MoveBy(this, static_cast<int>(r.id), shift);
    if (r.label) MoveBy(this, static_cast<int>(r.label), shift);
    if (r.id == IDC_P_CARD) MoveBy(this, IDC_P_DEL_CARD, shift);
    // rc was read before the move, so the shift is added to get the row's new bottom for the next
    // pass.
    bottom = rc.bottom + shift;
  }
  // shift still holds the value of the card row, the last in the table. The fingerprint row and
  // all below it move by the same amount and so keep their template distances from the card.
  MoveBy(this, IDC_P_FP, shift);
  MoveBy(this, IDC_P_LBL_FP, shift);
  const RECT rcFP = ChildRect(this, IDC_P_FP);
  for (UINT id : {IDC_P_ADD_FP, IDC_P_DEL_FP}) {
    const RECT r = ChildRect(this, static_cast<int>(id));
    // The buttons are aligned by their bottoms with the fingerprint box, which has already been
    // moved; their horizontal place is unchanged.
    MoveTo(this, static_cast<int>(id), r.left, rcFP.bottom - (r.bottom - r.top));
  }
  // The photo, the removal reason and the buttons below keep their distance from the rows.
  for (UINT id : {IDC_P_PHOTO, IDC_P_LINE, IDC_P_LBL_REASON, IDC_P_REASON}) MoveBy(this, static_cast<int>(id), shift);
  MoveBy(this, IDC_P_SAVE, shift);
  // Read after the save button has moved, because the delete and new buttons are aligned to its
  // bottom edge.
  const RECT rcSave = ChildRect(this, IDC_P_SAVE);
  INT x = ChildRect(this, IDC_P_LBL_SURNAME).left;
  for (UINT id : {IDC_P_DEL, IDC_P_NEW}) {
    const RECT r = ChildRect(this, static_cast<int>(id));
    MoveTo(this, static_cast<int>(id), x, rcSave.bottom - (r.bottom - r.top));
    // x runs from the left edge of the surname label, so the second button starts one gap after
    // the first.
    x += r.right - r.left + Layout.DX_CNTRLS;
  }
  CalcSize(0, 0);
  for (cExEdit* e : {&m_edit_Patronymic, &m_edit_Name, &m_edit_Surname, &m_edit_Card, &m_edit_IntNum}) e->Init();
  m_edit_FP.ReadOnlyLook = true;
  m_edit_FP.Init();
  ShowFP();
  return TRUE;
}

// The memory DC goes before the bitmap, as GDI does not delete a bitmap that is still selected
// into a DC. Each handle is then set to null, so a repeated call finds nothing to release.
BOOL cDlg_Persone::DestroyWindow() {
  FreeImg();
  if (m_hMemDC) DeleteDC(m_hMemDC);
  m_hMemDC = nullptr;
  if (m_hPhoto) DeleteObject(m_hPhoto);
  m_hPhoto = nullptr;
  m_pPhotoBits = nullptr;
  return cDlg_Form::DestroyWindow();
}

// Shows the fingerprint controls only when the client's configuration uses fingerprints. Without a
// window it does nothing; OnInitDialog calls it again once the controls exist.
void cDlg_Persone::ShowFP() {
  if (!IsWindow()) return;
  const int cmd = clCnfg.UseFP ? SW_SHOW : SW_HIDE;
  for (int id : {IDC_P_ADD_FP, IDC_P_DEL_FP, IDC_P_FP, IDC_P_LBL_FP})
    if (CWnd* c = GetDlgItem(id)) c->ShowWindow(cmd);
}

// Sets both the fingerprint box and m_FP_State from the selected person: 2 for a stored
// fingerprint, 0 for none. State 1, a capture still to be saved, is overwritten here, so a call
// drops a pending capture.
void cDlg_Persone::ShowFPState() {
  if (!IsWindow()) return;
  const T_ELEM_P* pE = Persone();
  const std::uint32_t fp = pE ? U32Of(pE->F(STAFF_ID_FP)) : 0;
  if (m_Mode == 0 && fp != 0) {
    SetDlgItemTextW(IDC_P_FP, Utf16FromUtf8(std::to_string(static_cast<std::int32_t>(fp))).c_str());
    m_FP_State = 2;
    return;
  }
  m_FP_State = 0;
  // Blank means no person at all; dashes mean a person or a new entry without a fingerprint.
  SetDlgItemTextW(IDC_P_FP, m_Mode == -1 ? u"" : u"-----");
}

// Switches between no person (-1), the selected person (0) and a new one (1). It empties the boxes
// and the scratch record each time, so values for a selected person must be filled in after the
// call.
void cDlg_Persone::SetMode(std::int32_t mode) {
  ScratchPersone.Clear();
  if (IsWindow()) {
    // Controls are switched only on a change to or from -1, so the old mode is compared before it
    // is overwritten below.
    if (m_Mode == -1 && mode != -1) EnableCtrls(TRUE);
    else if (mode == -1 && m_Mode != -1) EnableCtrls(FALSE);
  }
  m_Mode = mode;
  // Before the window exists only the mode is recorded and the scratch record cleared.
  if (!IsWindow()) return;
  for (int id : {IDC_P_SURNAME, IDC_P_NAME, IDC_P_PATRONYMIC, IDC_P_CARD, IDC_P_INT_NUM}) SetDlgItemTextW(id, u"");
  m_cb_Reason.SetCurSel(-1);
  m_cb_Reason.SetWindowText(u"");
  if (mode != -1) {
    if (m_Kind == PERSONE_KIND_VISITOR) SetDlgItemTextW(IDC_P_STATUS, u"Новый посетитель");
    else if (m_Kind == PERSONE_KIND_STAFF) SetDlgItemTextW(IDC_P_STATUS, u"Новый сотрудник");
    m_edit_Surname.SetFocus();
  }
  // State 0 means no photo of a person is held. The image is freed and the frame redrawn only when
  // there was one.
  if (m_ImgState != 0) {
    m_ImgState = 0;
    FreeImg();
    DrawImg();
  }
  // Comes last because it depends on the new m_Mode.
  ShowFPState();
}

// Tests the three names in order and stops at the first one shorter than 3 bytes. With report set
// it names the missing field and moves the focus there; without it the check is silent, as
// OnBnClickedButtonNew needs.
bool cDlg_Persone::CheckNames(bool report) {
  const struct {
    int id;
    const WCHAR* text;
  } names[] = {{IDC_P_SURNAME, u"Введите фамилию"}, {IDC_P_NAME, u"Введите имя"}, {IDC_P_PATRONYMIC, u"Введите отчество"}};
  for (const auto& n : names) {
    // At most 30 bytes and the closing zero are read, the same limit as in the save.
    char buf[31] = {};
    GetDlgItemTextA(n.id, buf, sizeof buf);
    if (std::strlen(buf) >= 3) continue;
    if (report) {
      MsgBox(INFO_KIND_ERR, TXT_USER_ERR, n.text, nullptr);
      GetDlgItem(n.id)->SetFocus();
    }
    return false;
  }
  return true;
}

// Chooses the colours by control and state, and returns the brush for the background. The brushes
// are stock objects or the shared Layout brush, so the caller must not delete them.
HBRUSH cDlg_Persone::OnCtlColor(HDC dc, CWnd* wnd, UINT kind) {
  const int id = wnd ? wnd->GetDlgCtrlID() : 0;
  // The fingerprint box is left out here and handled with the labels, so it looks read-only
  // whichever kind it is reported as.
  if (kind == CTLCOLOR_EDIT && id != IDC_P_FP) {
    const T_ELEM_P* pE = Persone();
    // A stored person who is no longer active gets grey edit boxes. New entries stay white,
    // because the test needs mode 0.
    if (m_Mode == 0 && pE && ActiveOf(*pE) == 0) {
      SetBkColor(dc, GetSysColor(COLOR_GRAYTEXT));
      return static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    }
    return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  }
  if (kind == CTLCOLOR_STATIC || (kind == CTLCOLOR_EDIT && id == IDC_P_FP)) {
    // The hollow brush leaves the photo's background unfilled, as the frame is drawn by its owner.
    if (id == IDC_P_PHOTO) return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    SetBkColor(dc, Layout.clr_Dlg_Detail_bck);
    SetBkMode(dc, TRANSPARENT);
    // Warning colour marks what is not stored yet: the status text unless a stored person is open,
    // and a captured fingerprint waiting for the save.
    if ((id == IDC_P_STATUS && m_Mode != 0) || (id == IDC_P_FP && m_FP_State == 1)) SetTextColor(dc, Layout.clr_Warning);
    return *m_phBr_Bk;
  }
  return cDlg_Form::OnCtlColor(dc, wnd, kind);
}

void cDlg_Persone::OnPaint() {
  PAINTSTRUCT ps;
  // The empty BeginPaint and EndPaint pair marks the window as painted; without it Windows would
  // keep sending WM_PAINT. The photo is then drawn separately.
  BeginPaint(m_hWnd, &ps);
  EndPaint(m_hWnd, &ps);
  DrawImg();
}

void cDlg_Persone::OnBnClickedButtonNew() {
  // A new person needs a department, since m_IdPG is stored as the group of the inserted row; 0
  // and -1 both count as none chosen.
  if (m_IdPG == 0 || m_IdPG == -1) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Выберите подразделение или группу для добавления сотрудника", nullptr);
    return;
  }
  // A second press with all names already typed is refused, because SetMode(1) would empty the
  // boxes and lose them.
  if (m_Mode == 1 && CheckNames(false)) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Данные для нового сотрудника уже введены.",
           u"Введите другие данные или запомните данные.");
    return;
  }
  SetMode(1);
  // The save asserts that no person is selected when it inserts, so the list's selection is
  // dropped along with the mode change.
  if (pDlg_PG_P) pDlg_PG_P->ResetSel();
}

void cDlg_Persone::OnBnClickedButtonDel() {
  if (pDlg_PG_P) pDlg_PG_P->DelPersone();
}

// Checks the input first, then stores in a fixed order: row, card, photo, fingerprint, notice to
// Server. The row comes first because the later steps need its id. They are not one transaction: a
// refused card, photo or fingerprint leaves the row stored.
void cDlg_Persone::OnBnClickedButtonSave() {
  LOG_MSSG(" _____ Save Persone Data");
  if (m_Mode == -1) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Выберите сотрудника или добавьте нового", nullptr);
    return;
  }
  T_ELEM_P* pE = Persone();
  if (!pE && m_Mode != 1) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, kSelectPersone, nullptr);
    return;
  }
  const bool isNew = m_Mode == 1;
  // Stays 0 for a new person until the insert returns the id.
  DWORD idP = isNew || !pE ? 0 : U32Of(pE->F(STAFF_ID));
  char sur[31] = {}, name[31] = {}, patr[31] = {}, num[31] = {};
  GetDlgItemTextA(IDC_P_SURNAME, sur, sizeof sur);
  if (std::strlen(sur) < 3) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Введите фамилию", nullptr);
    m_edit_Surname.SetFocus();
    return;
  }
  GetDlgItemTextA(IDC_P_NAME, name, sizeof name);
  GetDlgItemTextA(IDC_P_PATRONYMIC, patr, sizeof patr);
  GetDlgItemTextA(IDC_P_INT_NUM, num, sizeof num);
  ScratchPersone.F(STAFF_SURNAME).SetTxt(sur);
  ScratchPersone.F(STAFF_NAME).SetTxt(name);
  ScratchPersone.F(STAFF_PATRONYMIC).SetTxt(patr);
  if (num[0]) ScratchPersone.F(STAFF_INT_NUM).SetTxt(num);
  std::uint32_t card = 0;
  if (!ReadCard(this, &card)) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Неправильный номер карты", u"Номер карты - число от 1 до 4294967295.");
    m_edit_Card.SetFocus();
    return;
  }
  // The card already held decides the case. With 500 stored, typing 500 binds nothing, typing 700
  // is refused and 500 is shown again, and an empty box points to the delete button. With none
  // stored, 700 sets bind.
  const std::uint32_t stored = !isNew && pE ? CardOf(*pE) : 0;
  bool bind = false;
  if (card != 0) {
    if (!isNew && stored != 0 && stored != card) {
      MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"У пользователя уже есть привязанная карта.",
             u"Для привязки новой карты сначала удалите текущую.");
      SetDlgItemTextW(IDC_P_CARD, Num(stored).c_str());
      return;
    }
    bind = isNew || card != stored;
  } else if (!isNew && stored != 0) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Для удаления карты укажите причину и нажмите кнопку \"Удалить карту\"",
           nullptr);
    SetDlgItemTextW(IDC_P_CARD, Num(stored).c_str());
    return;
  }
  // Counts the fields equal to the stored ones: three names and the personnel number. At 4 the row
  // needs no update.
  int unchanged = 0;
  if (!isNew) {
    DBG_ASSERT(*m_ppPE != NULL);
    if (!pE || U32Of(pE->F(STAFF_ID)) == 0 || U32Of(pE->F(STAFF_ID_GROUP)) == 0) {
      MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Ошибка приложения.", u"Обновите список лиц.");
      return;
    }
    for (int f : {STAFF_SURNAME, STAFF_NAME, STAFF_PATRONYMIC})
      if (SameTxt(ScratchPersone.F(f), pE->F(f))) ++unchanged;
    const T_DB_TBL_FIELD &n1 = ScratchPersone.F(STAFF_INT_NUM), &n2 = pE->F(STAFF_INT_NUM);
    // A number missing on both sides also counts as unchanged, which SameTxt alone would not
    // report.
    if ((!IsSet(n1) && !IsSet(n2)) || SameTxt(n1, n2)) ++unchanged;
    // The save stops only when nothing at all is pending: fields, card, loaded photo, additional
    // information and captured fingerprint.
    if (unchanged == 4 && !bind && m_ImgState != 2 && !Dlg_P_AddInfo.m_bChanged && m_FP_State != 1) {
      MsgBox(INFO_KIND_INFO, TXT_INFORMATION, u"Данные не изменялись", nullptr);
      return;
    }
  }
  // Lives until the function returns, so each early exit below also removes the bar.
  cBusyBar busy(&m_bttn_Save, cBusyBar::Over);
  if (isNew) {
    DBG_ASSERT(*m_ppPE == NULL);
    // The clock gives milliseconds; the creation time is stored in whole seconds.
    ScratchPersone.F(STAFF_CREATED_T).SetVal_64(static_cast<std::uint64_t>(SysClock().NowUtcMs() / 1000));
    ScratchPersone.F(STAFF_CREATED_BY).SetVal_32(CurrUserID);
    ScratchPersone.F(STAFF_ID_GROUP).SetVal_32(m_IdPG);
    LOG_MSSG("INSERT STAFF: %s", sur);
    const std::int32_t id = DB_Insert(Tbl(), arr_FieldNames_STAFF, NUM_OF_FIELDS_STAFF, ScratchPersone.Data.arr_Fields_STAFF);
    // Insert results: 0 is a database failure, -1 a duplicate, and other values are the new row's
    // id.
    if (id == 0) {
      MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_DB_ERR, TXT_CALL_ADMIN);
      return;
    }
    if (id == -1) {
      MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Сотрудник с таким именем или идентификатором уже есть в БД", nullptr);
      return;
    }
    idP = static_cast<DWORD>(id);
    SetDlgItemTextW(IDC_P_STATUS, u"");
    // Id and active flag are set after the insert, so the record handed to the list carries them
    // although the statement did not.
    ScratchPersone.F(STAFF_ID).SetVal_32(id);
    ScratchPersone.F(STAFF_ACTIVE).SetVal_16(1);
    // From here pE is the record returned by the list. The scratch record is cleared next, while
    // the card, photo and fingerprint steps still write to the person.
    pE = pDlg_PG_P ? pDlg_PG_P->AddPersoneToList(&ScratchPersone, true) : nullptr;
    if (m_ppPE) *m_ppPE = pE;
    ScratchPersone.Clear();
  } else if (unchanged < 4 || Dlg_P_AddInfo.m_bChanged) {
    LOG_MSSG("UPDATE STAFF: %s", sur);
    if (!DB_Update(Tbl(), arr_FieldNames_STAFF, NUM_OF_FIELDS_STAFF, ScratchPersone.Data.arr_Fields_STAFF,
                   static_cast<std::int32_t>(idP))) {
      MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_DB_ERR, TXT_CALL_ADMIN);
      return;
    }
    for (int i = 0; i < NUM_OF_FIELDS_STAFF; ++i) {
      // Only fields that were set are copied into the selected record, and only after the database
      // took them, so the others keep their values.
      if (!IsSet(ScratchPersone.F(i))) continue;
      pE->F(i) = ScratchPersone.F(i);
      ScratchPersone.F(i) = T_DB_TBL_FIELD{};
    }
    Dlg_P_AddInfo.m_bChanged = 0;
    pE = pDlg_PG_P ? pDlg_PG_P->AddPersoneToList(pE, false) : pE;
    if (m_ppPE) *m_ppPE = pE;
  }
  // Without a list record the steps below have nowhere to put their results.
  if (!pE) {
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Ошибка сохранения данных.", u"Перезагрузите компьютер.");
    return;
  }
  if (bind) {
    // The old time is cleared before the attempt, so a failed binding leaves no assignment time;
    // number and time are filled in only on success.
    pE->F(STAFF_CARD_ASSIGN_T).SetVal_64(0);
    std::uint64_t t = 0;
    const int r = AddCard(idP, static_cast<DWORD>(m_IdPG), card, &t, Tbl());
    if (r == DATA_EXCH_OK) {
      SetCard(pE->F(STAFF_ID_CARD), card);
      pE->F(STAFF_CARD_ASSIGN_T).SetVal_64(t);
    } else if (r == DATA_EXCH_ALREADY_EXISTS) {
      // The person is stored all the same; only the card is refused, and its number stays.
      MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Карта с таким номером уже привязана к сотруднику",
             u"Данные сотрудника сохранены без карты.");
      SetDlgItemTextW(IDC_P_CARD, Num(card).c_str());
      m_edit_Card.SetFocus();
    } else {
      MsgBoxDataExch(TXT_SYS_ERR, r, u"Ошибка записи карты в устройство.");
      SetDlgItemTextW(IDC_P_CARD, u"");
      m_edit_Card.SetFocus();
    }
  }
  // State 2 is a photo loaded but not stored. After a failed write it stays 2, so the next save
  // tries again.
  if (m_ImgState == 2) {
    if (!WriteImg(idP)) {
      MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Ошибка сохранения фото", nullptr);
    } else {
      pE->P_Photo = 1;
      m_ImgState = 1;
      DrawImg();
    }
  }
  DWORD slot = 0;
  const bool fpNew = m_FP_State == 1;
  if (fpNew) {
    const int r = AddFP(idP, static_cast<DWORD>(m_IdPG), &slot, m_FP_Tmpl);
    if (r == DATA_EXCH_OK) pE->F(STAFF_ID_FP).SetVal_64(slot);
    else if (r == DATA_EXCH_ERR_DB) MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_DB_ERR, TXT_CALL_ADMIN);
    else MsgBoxDataExch(TXT_SYS_ERR, r, u"Ошибка записи отпечатка в устройство.");
    // Read back from the record rather than from slot, so after a failed registration the box and
    // the state return to the fingerprint held before, if there is one.
    const std::uint32_t fp = U32Of(pE->F(STAFF_ID_FP));
    SetDlgItemTextW(IDC_P_FP, fp ? Num(fp).c_str() : u"-----");
    m_FP_State = fp ? 2 : 0;
    slot = fp;
  }
  m_bttn_Save.SetWindowText(u"OK");
  // Shows OK for half a second while messages are still handled, so the window keeps repainting.
  ui::SleepPumping(500);
  m_bttn_Save.SetWindowText(u"Запомнить");
  ScratchPersone.Clear();
  // Server hears of the card the person holds now: a refused one stays its holder's.
  if (isNew || bind || fpNew) Send_UPDATE_P_DATA(idP, static_cast<DWORD>(m_IdPG), CardOf(*pE), slot, isNew ? 1 : 0);
  // The person is now a stored one, so another save updates instead of inserting; redrawing the
  // status removes its warning colour.
  m_Mode = 0;
  GetDlgItem(IDC_P_STATUS)->Invalidate();
}

void cDlg_Persone::OnBnClickedRadioPermanent() {
  PermanentCard = 1;
  // The date box is not in this dialog's template, so it may be absent and is tested for.
  if (CWnd* c = GetDlgItem(IDC_P_VALID_DATE)) c->EnableWindow(FALSE);
}

void cDlg_Persone::OnBnClickedRadioValidTill() {
  PermanentCard = 0;
  if (CWnd* c = GetDlgItem(IDC_P_VALID_DATE)) c->EnableWindow(TRUE);
}

BYTE PermanentCard = 0;
