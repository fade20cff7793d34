// The deviation types editor (see cdlg_wtd_types.h).
#include "prj/gui/client/cdlg_wtd_types.h"

#include "platform/base/codepage.h"
#include "platform/ui/commdlg.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "schema/wt/wtd_type_store.h"

// Edits the deviation types in a modal dialog: a list above the fields of one type, which is
// either the row m_iSel or, at -1, a new type. ReloadList copies the stored types into m_Types,
// and the row index ties together the list, that copy and the fields. Before the user moves to
// another row or starts a new type, the fields are compared with the copy and saving is offered.
// SaveType checks and writes, after which the list is read again. The drawing helpers for the
// close button and the editor colours are here too.
COLORREF WTD_CustColors[16];

namespace {

constexpr DWORD kText = SS_LEFT | WS_VISIBLE;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_VISIBLE | WS_TABSTOP | WS_BORDER;
constexpr DWORD kBttn = BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_VISIBLE | WS_TABSTOP;
const DLGTEMPLATE_T kTypesDlg{
    IDD_DLG_WTD_TYPES,
    0,
    0,
    420,
    300,
    WS_POPUP | DS_SETFONT | DS_MODALFRAME,
    0,
    "Inter-Regular",
    12,
    nullptr,
    {{"Static", IDC_WTD_TITLE, "Виды отклонений", 14, 12, 300, 10, kText, 0},
     {"SysListView32", IDC_WTD_LIST, "", 14, 30, 392, 150,
      LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | WS_VISIBLE | WS_TABSTOP |
          WS_BORDER | WS_VSCROLL,
      0},
     {"Static", 0, "Код", 14, 192, 30, 8, kText, 0},
     {"Edit", IDC_WTD_CODE, "", 48, 190, 50, 12, kEdit, 0},
     {"Static", 0, "Название", 112, 192, 46, 8, kText, 0},
     {"Edit", IDC_WTD_NAME, "", 160, 190, 246, 12, kEdit, 0},
     {"Static", 0, "Цвет", 14, 212, 30, 8, kText, 0},
     {"Static", IDC_WTD_SWATCH, "", 48, 210, 30, 12, kText, 0},
     {"Button", IDC_WTD_PICK, "Выбрать…", 84, 208, 56, 16, kBttn, 0},
     {"Button", IDC_WTD_VIOLATION, " Считать нарушением", 160, 211, 100, 10, kCheck, 0},
     {"Button", IDC_WTD_ACTIVE, " Действует", 270, 211, 70, 10, kCheck, 0},
     {"Static", IDC_WTD_KEY, "", 14, 232, 392, 8, kText, 0},
     {"Static", 0, "Вид, который уже есть в записях, не удаляется: снимается «Действует», и в новых записях его нет",
      14, 262, 196, 20, kText, 0},
     {"Button", IDC_WTD_ADD, "Добавить", 214, 266, 60, 16, kBttn, 0},
     {"Button", IDC_WTD_SAVE, "Сохранить", 280, 266, 60, 16, kBttn, 0},
     {"Button", IDC_WTD_CLOSE, "Закрыть", 346, 266, 60, 16, kBttn, 0},
     {"Button", IDC_WTD_X, "×", 394, 10, 12, 12, BS_PUSHBUTTON | WS_VISIBLE, 0}}};
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kTypesDlg); }
} kTemplates;

// Shared with the list's drawing callback.
const std::vector<T_WTD_TYPE>* g_pTypes = nullptr;
// Created when the dialog opens and deleted in DestroyWindow. While it is null, DrawCell paints
// selected rows white.
HBRUSH g_hBrSel = nullptr;
// Borrowed from the dialog through GetFont, so it is not deleted here.
HFONT g_hListFont = nullptr;

constexpr DWORD_PTR kRowData = 100;  // item data = index + 100
enum { COL_CODE, COL_NAME, COL_CLR, COL_VIOLATION, COL_ACTIVE };

void UserError(const WCHAR* text, const WCHAR* hint = nullptr) { MsgBox(INFO_KIND_ERR, TXT_USER_ERR, text, hint); }
void DbError() { MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_DB_ERR, TXT_CALL_ADMIN); }

// Removes spaces and tabs at both ends, leaving those inside. A string of blanks becomes empty,
// which lets ReadType treat it as not filled in.
std::u16string Trimmed(std::u16string s) {
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  size_t i = 0;
  while (i < s.size() && blank(s[i])) ++i;
  return s.substr(i);
}

// The list calls this as a plain function, so the types, brush and font come from file-level
// variables. The whole cell is filled first, because the row is owner-drawn and old content would
// otherwise show through.
int DrawCell(cExList* list, int item, int col, DWORD_PTR data, HDC dc, RECT*, RECT* cell) {
  RECT r = *cell;
  const bool sel = (list->GetItemState(item, LVIS_SELECTED) & LVIS_SELECTED) != 0;
  FillRect(dc, &r, sel && g_hBrSel ? g_hBrSel : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, Layout.clr_Dlg_Info_txt);
  if (g_hListFont) SelectObject(dc, g_hListFont);
  // Undoes the offset set in ReloadList: data 103 is type 3. The subtraction is unsigned, so data
  // below 100 would wrap to a huge index; the check below therefore tests data as well as the
  // index.
  const size_t index = static_cast<size_t>(data - kRowData);
  if (col == COL_CLR) {
    if (g_pTypes && data >= kRowData && index < g_pTypes->size()) {
      RECT sw{r.left + 8, r.top + 4, r.right - 8, r.bottom - 4};
      HBRUSH b = CreateSolidBrush((*g_pTypes)[index].CLR);
      FillRect(dc, &sw, b);
      DeleteObject(b);
      FrameRect(dc, &sw, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    }
    return 0;
  }
  WCHAR buf[256];
  const int n = list->GetItemText(item, col, buf, 256);
  RECT t{r.left + 4, r.top, r.right - 4, r.bottom};
  DrawTextW(dc, buf, n, &t, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  return 0;
}

}  // namespace

// The button does not own the font. The caller must keep it alive as long as the button may draw
// with it, and delete it afterwards.
void cCloseBttn::Setup(HFONT font) {
  SetFaceColor(Layout.clr_Dlg_Info_bck);
  SetTextColor(Layout.clr_DlgClose_txt);
  SetMouseCursorHand();
  SetTipText(u"Закрыть");
  if (font) SetFont(font);
}

// The colour is chosen at each drawing from the hover state, then the base class draws the text
// with it.
void cCloseBttn::OnDrawText(CDC* pDC, const CRect& rect, const std::u16string& text, UINT flags, UINT state) {
  SetTextColor(IsHover() ? Layout.clr_Dlg_Info_txt : Layout.clr_DlgClose_txt);
  cTipBttn::OnDrawText(pDC, rect, text, flags, state);
}

// Creates two brushes and a font that belong to this object. Each call overwrites the handles, so
// pair it with Free before calling it again. The title and caption get a shared layout font, which
// Free leaves alone.
void T_WT_EDITOR_LOOK::Create(CWnd& dlg, UINT titleId, UINT captionId, cCloseBttn& x) {
  hBrBk = CreateSolidBrush(Layout.clr_Dlg_Info_bck);
  hBrOff = CreateSolidBrush(Layout.clr_Edit_Off_bck);
  for (UINT id : {titleId, captionId})
    if (CWnd* w = dlg.GetDlgItem(static_cast<int>(id))) w->SetFont(Layout.hFontSB);
  hFontX = CreateFontW(-28, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       CLEARTYPE_QUALITY, DEFAULT_PITCH, u"Segoe UI");
  x.Setup(hFontX);
}

// Handles are cleared after deletion, so a second call does nothing. Call it once the controls no
// longer draw with the brushes and the font.
void T_WT_EDITOR_LOOK::Free() {
  for (HBRUSH* b : {&hBrBk, &hBrOff})
    if (*b) DeleteObject(*b), *b = nullptr;
  if (hFontX) DeleteObject(hFontX);
  hFontX = nullptr;
}

// Returns true with the brush to use, or false when the caller must fall back to its default
// handling. The caller states through isEdit whether the control is an edit, because Windows sends
// CTLCOLOR_STATIC for disabled and read-only edits and kind alone cannot tell them from labels.
bool T_WT_EDITOR_LOOK::Color(HDC dc, CWnd* wnd, UINT kind, bool isEdit, int noteId, COLORREF noteClr,
                             HBRUSH& brush) const {
  if (wnd && isEdit && (kind == CTLCOLOR_EDIT || kind == CTLCOLOR_STATIC)) {
    if (!wnd->IsWindowEnabled()) {
      SetBkColor(dc, Layout.clr_Edit_Off_bck);
      ::SetTextColor(dc, Layout.clr_Edit_Off_txt);
      brush = hBrOff;
      return true;
    }
    SetBkColor(dc, RGB(255, 255, 255));
    ::SetTextColor(dc, Layout.clr_InputValue_txt);
    brush = Layout.hBr_White;
    return true;
  }
  switch (kind) {
    case CTLCOLOR_STATIC:
    case CTLCOLOR_BTN:
      SetBkMode(dc, TRANSPARENT);
      SetBkColor(dc, Layout.clr_Dlg_Info_bck);
      ::SetTextColor(dc, wnd && wnd->GetDlgCtrlID() == noteId ? noteClr : Layout.clr_Dlg_Info_txt);
      brush = hBrBk;
      return true;
    case CTLCOLOR_DLG: brush = hBrBk; return true;
    default: return false;
  }
}

BEGIN_MESSAGE_MAP(cDlg_WTD_Types, cDlg_Modal)
ON_BN_CLICKED(IDC_WTD_PICK, OnBnClickedPick)
ON_BN_CLICKED(IDC_WTD_ADD, OnBnClickedAdd)
ON_BN_CLICKED(IDC_WTD_SAVE, OnOK)
ON_BN_CLICKED(IDC_WTD_CLOSE, OnBnClickedClose)
ON_BN_CLICKED(IDC_WTD_X, OnBnClickedClose)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_WTD_LIST, OnLvnItemChanged)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

cDlg_WTD_Types::cDlg_WTD_Types(CWnd* parent) : cDlg_Modal(IDD_DLG_WTD_TYPES, parent) {}
cDlg_WTD_Types::~cDlg_WTD_Types() {
  // The shared pointer is cleared only if it refers to this dialog's own vector, which is about to
  // disappear.
  if (g_pTypes == &m_Types) g_pTypes = nullptr;
}

void cDlg_WTD_Types::DoDataExchange(CDataExchange* pDX) {
  cDlg_Modal::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_WTD_CODE, m_EditCode);
  DDX_Control(pDX, IDC_WTD_NAME, m_EditName);
  DDX_Control(pDX, IDC_WTD_PICK, m_BttnPick);
  DDX_Control(pDX, IDC_WTD_ADD, m_BttnAdd);
  DDX_Control(pDX, IDC_WTD_SAVE, m_BttnSave);
  DDX_Control(pDX, IDC_WTD_CLOSE, m_BttnClose);
  DDX_Control(pDX, IDC_WTD_X, m_BttnX);
  DDX_Control(pDX, IDC_WTD_LIST, m_List);
}

BOOL cDlg_WTD_Types::OnInitDialog() {
  cDlg_Modal::OnInitDialog();
  m_hBrBk = CreateSolidBrush(Layout.clr_Dlg_Info_bck);
  if (!g_hBrSel) g_hBrSel = CreateSolidBrush(Layout.clr_Tree_Sel_bck);
  m_hBrSwatch = CreateSolidBrush(m_Clr);
  if (CWnd* title = GetDlgItem(IDC_WTD_TITLE)) title->SetFont(Layout.hFontSB);
  // The limits match the buffers in ReadType, so text typed by the user is not cut off when it is
  // read.
  m_EditCode.SetLimitText(WTD_TYPE_CODE_LEN);
  m_EditName.SetLimitText(WTD_TYPE_NAME_LEN);
  m_EditCode.Init();
  m_EditName.Init();
  for (cExBttn* b : {&m_BttnPick, &m_BttnAdd, &m_BttnSave, &m_BttnClose}) b->SetFaceColor(Layout.clr_Dlg_Info_bck);
  m_hFontX = CreateFontW(-28, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                         CLEARTYPE_QUALITY, DEFAULT_PITCH, u"Segoe UI");
  m_BttnX.Setup(m_hFontX);
  g_hListFont = GetFont();
  m_List.SetListFont(g_hListFont);
  m_List.m_pDrawCell = DrawCell;
  RECT cr;
  m_List.GetClientRect(&cr);
  // Room for the vertical scroll bar is set aside beforehand, so its appearance does not cover the
  // last column or call for horizontal scrolling.
  const int W = cr.right - GetSystemMetrics(SM_CXVSCROLL);
  m_List.InsertColumn(COL_CODE, u"Код", LVCFMT_LEFT, W * 12 / 100);
  m_List.InsertColumn(COL_NAME, u"Название", LVCFMT_LEFT, W * 52 / 100);
  m_List.InsertColumn(COL_CLR, u"Цвет", LVCFMT_LEFT, W * 12 / 100);
  m_List.InsertColumn(COL_VIOLATION, u"Нарушение", LVCFMT_LEFT, W * 12 / 100);
  // The last column takes what integer division left over. With W = 401 the first four take 48 +
  // 208 + 48 + 48 = 352, and this one gets 401 - 352 = 49.
  m_List.InsertColumn(COL_ACTIVE, u"Действует", LVCFMT_LEFT, W - W * 88 / 100);
  ReloadList(0, false);
  GotoDlgCtrl(&m_EditCode);
  // FALSE tells the dialog manager that the focus has already been set, here to the code field.
  return FALSE;
}

BOOL cDlg_WTD_Types::DestroyWindow() {
  // The window goes first, so that no control is still painting with the brushes and font deleted
  // below. The cleared handles let the next OnInitDialog create them anew.
  const BOOL r = cDlg_Modal::DestroyWindow();
  for (HBRUSH* b : {&m_hBrBk, &m_hBrSwatch, &g_hBrSel})
    if (*b) {
      DeleteObject(*b);
      *b = nullptr;
    }
  if (m_hFontX) DeleteObject(m_hFontX);
  m_hFontX = nullptr;
  g_pTypes = nullptr;
  return r;
}

HBRUSH cDlg_WTD_Types::OnCtlColor(HDC dc, CWnd* wnd, UINT kind) {
  const int id = wnd ? wnd->GetDlgCtrlID() : 0;
  switch (kind) {
    case CTLCOLOR_EDIT:
      SetBkColor(dc, RGB(255, 255, 255));
      ::SetTextColor(dc, Layout.clr_InputValue_txt);
      return Layout.hBr_White;
    case CTLCOLOR_STATIC:
    case CTLCOLOR_BTN:
      // The swatch is an empty static control, so its background brush is all that is seen:
      // returning the brush of the current colour is what paints it.
      if (id == static_cast<int>(IDC_WTD_SWATCH)) return m_hBrSwatch;
      SetBkMode(dc, TRANSPARENT);
      SetBkColor(dc, Layout.clr_Dlg_Info_bck);
      ::SetTextColor(dc, id == static_cast<int>(IDC_WTD_KEY) ? RGB(100, 100, 100) : Layout.clr_Dlg_Info_txt);
      return m_hBrBk;
    case CTLCOLOR_DLG: return m_hBrBk;
    default: return cDlg_Modal::OnCtlColor(dc, wnd, kind);
  }
}

// Moves the selection without triggering OnLvnItemChanged's questions about unsaved edits. A
// negative row clears the selection.
void cDlg_WTD_Types::SelectRow(int row) {
  // The former flag is restored at the end instead of false, because ReloadList calls this while
  // it is still filling the list.
  const bool was = m_bFilling;
  m_bFilling = true;
  for (int i; (i = m_List.GetNextItem(-1, LVNI_SELECTED)) >= 0 && i != row;)
    m_List.SetItemState(i, 0, LVIS_SELECTED | LVIS_FOCUSED);
  if (row >= 0) {
    m_List.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_List.EnsureVisible(row, FALSE);
  }
  m_bFilling = was;
}

// Selects the last row if last is set, otherwise the row with this id, otherwise the first; an
// empty list gives -1 and shows the form for a new type. Edits still in the fields are
// overwritten, so callers deal with them beforehand.
void cDlg_WTD_Types::ReloadList(std::int32_t id, bool last) {
  // A failed load is reported, but filling goes on with whatever WTD_GetTypes returns.
  if (!WTD_Types_Load()) DbError();
  m_Types = WTD_GetTypes();
  g_pTypes = &m_Types;
  m_bFilling = true;
  m_List.DeleteAllItems();
  const int n = static_cast<int>(m_Types.size());
  // With five types, last gives row 4 and the default is row 0, which the loop replaces if the id
  // is found.
  int sel = n == 0 ? -1 : last ? n - 1 : 0;
  for (int i = 0; i < n; ++i) {
    const T_WTD_TYPE& t = m_Types[static_cast<size_t>(i)];
    m_List.InsertItemData(i, t.CODE.c_str(), kRowData + static_cast<DWORD_PTR>(i));
    m_List.SetItemText(i, COL_NAME, t.NAME.c_str());
    // The column shows violations while the field stores the opposite, so the flag is reversed
    // here as in ShowType and ReadType.
    m_List.SetItemText(i, COL_VIOLATION, t.IS_EXCUSED ? u"—" : u"да");
    m_List.SetItemText(i, COL_ACTIVE, t.ACTIVE ? u"да" : u"—");
    if (!last && id != 0 && t.ID == id) sel = i;
  }
  m_iSel = sel;
  SelectRow(sel);
  m_bFilling = false;
  ShowType();
}

// Keeps m_Clr and the brush in step. ReadType takes the colour from m_Clr, as the swatch control
// holds no value of its own.
void cDlg_WTD_Types::SetSwatch(COLORREF c) {
  m_Clr = c;
  if (m_hBrSwatch) DeleteObject(m_hBrSwatch);
  m_hBrSwatch = CreateSolidBrush(c);
  if (CWnd* sw = GetDlgItem(IDC_WTD_SWATCH)) sw->Invalidate();
}

// Fills the fields from the copy in m_Types, not from storage, so m_iSel must already be right. A
// new type starts from the defaults of T_WTD_TYPE with a light grey colour.
void cDlg_WTD_Types::ShowType() {
  const bool isNew = IsNewSel();
  T_WTD_TYPE t;
  if (isNew)
    t.CLR = RGB(200, 200, 200);
  else
    t = m_Types[static_cast<size_t>(m_iSel)];
  SetDlgItemTextW(IDC_WTD_CODE, t.CODE.c_str());
  SetDlgItemTextW(IDC_WTD_NAME, t.NAME.c_str());
  GetDlgItem(IDC_WTD_VIOLATION)->SendMessage(BM_SETCHECK, t.IS_EXCUSED ? BST_UNCHECKED : BST_CHECKED);
  GetDlgItem(IDC_WTD_ACTIVE)->SendMessage(BM_SETCHECK, t.ACTIVE ? BST_CHECKED : BST_UNCHECKED);
  SetSwatch(t.CLR);
  std::u16string key = u"Ключ в правилах пересечения появится после сохранения";
  if (!isNew) {
    key = u"Ключ в правилах пересечения: ";
    // Going through unsigned char keeps a byte above 127 from being sign-extended: E0 becomes 00E0
    // and not FFE0.
    for (unsigned char c : t.TAG) key.push_back(static_cast<char16_t>(c));
  }
  SetDlgItemTextW(IDC_WTD_KEY, key.c_str());
  SetDlgItemTextW(IDC_WTD_TITLE, isNew ? u"Виды отклонений — новый вид" : u"Виды отклонений");
}

// Writes just the fields that can be edited here. ID and TAG stay as the caller passed them, which
// is why SaveType first copies the existing row. Without check no message appears, so IsChanged
// can call it on half-typed input.
bool cDlg_WTD_Types::ReadType(T_WTD_TYPE* t, bool check) {
  WCHAR code[WTD_TYPE_CODE_LEN + 1] = {}, name[WTD_TYPE_NAME_LEN + 1] = {};
  GetDlgItemTextW(IDC_WTD_CODE, code, static_cast<int>(WTD_TYPE_CODE_LEN + 1));
  GetDlgItemTextW(IDC_WTD_NAME, name, static_cast<int>(WTD_TYPE_NAME_LEN + 1));
  t->CODE = Trimmed(code);
  t->NAME = Trimmed(name);
  t->IS_EXCUSED = GetDlgItem(IDC_WTD_VIOLATION)->SendMessage(BM_GETCHECK, 0, 0) != BST_CHECKED;
  t->ACTIVE = GetDlgItem(IDC_WTD_ACTIVE)->SendMessage(BM_GETCHECK, 0, 0) == BST_CHECKED;
  t->CLR = m_Clr;
  if (!check) return true;
  if (t->CODE.empty()) {
    UserError(u"Введите код.", u"Код — обозначение вида в табеле, до 8 знаков.");
    GotoDlgCtrl(&m_EditCode);
    return false;
  }
  if (t->NAME.empty()) {
    UserError(u"Введите название");
    GotoDlgCtrl(&m_EditName);
    return false;
  }
  // Codes are compared in upper case, so two that differ only in case clash, and inactive types
  // count too. The edited row is skipped by its index; for a new type m_iSel is -1, which matches
  // no row, so the code is compared with all of them.
  const std::u16string upper = ToUpper16(t->CODE);
  for (size_t i = 0; i < m_Types.size(); ++i) {
    if (static_cast<int>(i) == m_iSel || ToUpper16(m_Types[i].CODE) != upper) continue;
    UserError(u"Код занят.", (u"Такой код уже у вида «" + m_Types[i].NAME + u"»").c_str());
    GotoDlgCtrl(&m_EditCode);
    return false;
  }
  return true;
}

bool cDlg_WTD_Types::IsChanged() {
  T_WTD_TYPE t;
  ReadType(&t, false);
  // For a new type only a code or a name counts as a change. A colour or a check mark alone is
  // dropped without a question.
  if (IsNewSel()) return !t.CODE.empty() || !t.NAME.empty();
  const T_WTD_TYPE& s = m_Types[static_cast<size_t>(m_iSel)];
  return t.CODE != s.CODE || t.NAME != s.NAME || t.IS_EXCUSED != s.IS_EXCUSED || t.ACTIVE != s.ACTIVE || t.CLR != s.CLR;
}

// The outputs are meant for the caller's reload: id is set only on success, isNew in either case.
// A failed check or write leaves Saved as it was.
bool cDlg_WTD_Types::SaveType(std::int32_t* id, bool* isNew) {
  *isNew = IsNewSel();
  T_WTD_TYPE t;
  // Starting from the stored row keeps its ID and TAG, which the fields do not supply.
  if (!*isNew) t = m_Types[static_cast<size_t>(m_iSel)];
  if (!ReadType(&t, true)) return false;
  if (!WTD_Types_Save(t)) {
    DbError();
    return false;
  }
  Saved = true;
  *id = t.ID;
  return true;
}

// True means the caller may go on: nothing was changed, the user declined to save, or the save
// succeeded. False means that a wanted save failed and the edits must stay. Declined edits are
// still in the fields, so the caller has to refill them.
bool cDlg_WTD_Types::AskSaveChanges() {
  if (!IsChanged()) return true;
  if (MsgBoxYesNo(TXT_ATTENTION, u"Сохранить изменения вида?", u"Поля вида изменены, но не сохранены.", u"Не сохранять",
                  u"Сохранить") != IDOK)
    return true;
  std::int32_t id = 0;
  bool isNew = false;
  return SaveType(&id, &isNew);
}

// Saves and leaves the dialog open. An untouched new type is let through to SaveType, so the user
// is asked for the missing code instead of being told that nothing changed.
void cDlg_WTD_Types::OnOK() {
  if (!IsChanged() && !IsNewSel()) {
    UserError(u"Данные не изменялись");
    return;
  }
  std::int32_t id = 0;
  bool isNew = false;
  // A new type is looked for in the last row, an existing one by its ID, since its row may differ
  // after the reload.
  if (SaveType(&id, &isNew)) ReloadList(isNew ? 0 : id, isNew);
}

void cDlg_WTD_Types::OnCancel() {
  if (IsChanged() && MsgBoxYesNo(TXT_ATTENTION, u"Изменения вида не сохранены.", u"Закрыть окно без сохранения?",
                                 u"Отмена", u"Закрыть") != IDOK)
    return;
  // Saved stays set from the first successful save, so the caller gets IDOK even if later edits
  // were dropped.
  EndDialog(Saved ? IDOK : IDCANCEL);
}

void cDlg_WTD_Types::OnBnClickedAdd() {
  if (!AskSaveChanges()) return;
  // Brings a type just saved into m_Types, so that the check for a used code takes it into
  // account.
  if (Saved) ReloadList(0, false);
  m_iSel = -1;
  SelectRow(-1);
  ShowType();
  GotoDlgCtrl(&m_EditCode);
}

void cDlg_WTD_Types::OnLvnItemChanged(NMHDR* nm, LRESULT* result) {
  *result = 0;
  // Selection changes made by the code itself arrive here too and must not lead to questions or
  // refill the fields.
  if (m_bFilling) return;
  const auto* lv = reinterpret_cast<const NMLISTVIEW*>(nm);
  const bool nowSelected = (lv->uNewState & LVIS_SELECTED) && !(lv->uOldState & LVIS_SELECTED);
  if (!nowSelected || lv->iItem == m_iSel) return;
  const int row = lv->iItem;
  // The ID is taken before anything is saved, because a reload replaces m_Types and the row number
  // may then belong to another type.
  const std::int32_t id = row >= 0 && row < static_cast<int>(m_Types.size()) ? m_Types[static_cast<size_t>(row)].ID : 0;
  // Asked before AskSaveChanges, as the fields are about to be refilled. An unchanged type needs
  // no reload when the user just moves through the list.
  const bool changed = IsChanged();
  if (!AskSaveChanges()) {
    SelectRow(m_iSel);  // back to the row whose edits are kept
    return;
  }
  if (changed && Saved) {
    ReloadList(id, false);
    return;
  }
  m_iSel = row;
  ShowType();
}

// Changes only the swatch and m_Clr; the colour is written with the other fields on saving.
// Cancelling the colour dialog leaves both as they were.
void cDlg_WTD_Types::OnBnClickedPick() {
  CHOOSECOLORW cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = m_hWnd;
  cc.rgbResult = m_Clr;
  // The array is global, so custom colours mixed by the user remain available when the dialog is
  // opened again during the same run.
  cc.lpCustColors = WTD_CustColors;
  cc.Flags = CC_FULLOPEN | CC_RGBINIT;
  if (ChooseColorW(&cc)) SetSwatch(cc.rgbResult);
}
