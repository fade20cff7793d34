// The person card and its additional-data page (see cdlg_p_info.h): templates 298 and 192,
// the switch between the two pages, and the hand-over of changed values to ScratchPersone.
#include "prj/gui/client/cdlg_p_info.h"

#include <cstring>

#include "platform/base/codepage.h"

#include "prj/funct/dbg_assert.h"
#include "prj/funct/log.h"
#include "prj/gui/client/cdlg_persone.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/client/page_util.h"

namespace {

// Switches the person card between the editor and the additional-data page, and moves the
// additional values between the person's record and the controls. The two pages are treated
// differently: the editor is only hidden when the other comes up, while the additional page is
// closed on leaving and created anew on return. Creation fills its controls from the record behind
// m_ppPE, and its DestroyWindow compares them with that record and passes them to ScratchPersone.
// Both pages are placed at P_InfoChildTop, which the card's OnInitDialog must have set before
// either is created.
constexpr UINT kStatic = 0xFFFF;
constexpr DWORD kTab = WS_VISIBLE | BS_AUTORADIOBUTTON | BS_PUSHLIKE | BS_NOTIFY | BS_FLAT;
const DLGTEMPLATE_T kP_InfoDlg{
    IDD_DLG_P_INFO, 0, 0, 182, 350, WS_POPUP | DS_SETFONT, 0, "Inter-Regular", 12, nullptr,
    {{"Button", IDC_P_INFO_MAIN, " Основная информация ", 4, 4, 86, 14, kTab | WS_GROUP | WS_TABSTOP, 0},
     {"Button", IDC_P_INFO_ADD, " Персональные данные ", 92, 4, 86, 14, kTab, 0}}};

constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_VISIBLE | WS_TABSTOP | WS_BORDER;
constexpr DWORD kCombo = CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kLabel = SS_RIGHT | WS_VISIBLE;
// The vertical positions below the first row are only a start: OnInitDialog of the page stacks the
// controls again with the layout's spacing.
const DLGTEMPLATE_T kP_AddInfoDlg{
    IDD_DLG_P_ADD_INFO, 0, 0, 172, 320, WS_POPUP | DS_SETFONT, 0, "Inter-Regular", 12, nullptr,
    {{"Static", IDC_PA_CAP_DOC, " Паспорт ", 4, 4, 60, 10, SS_LEFT | WS_VISIBLE, 0},
     {"Static", kStatic, "Серия", 4, 20, 54, 10, kLabel, 0},
     {"Edit", IDC_PA_DOC_SER, "", 60, 18, 40, 12, kEdit, 0},
     {"Static", kStatic, "Номер", 102, 20, 24, 10, kLabel, 0},
     {"Edit", IDC_PA_DOC_NUM, "", 128, 18, 40, 12, kEdit, 0},
     {"Static", IDC_PA_LBL_DATE, "Когда выдан  ", 4, 36, 54, 10, kLabel, 0},
     {"Edit", IDC_PA_DOC_DATE, "", 60, 34, 80, 12, kEdit, 0},
     {"Static", IDC_PA_LBL_BY, "Кем выдан", 4, 52, 54, 10, kLabel, 0},
     {"Edit", IDC_PA_DOC_BY, "", 60, 50, 108, 24, kEdit | ES_MULTILINE | ES_WANTRETURN, 0},
     {"Static", IDC_PA_LBL_CITIZEN, "Гражданство", 4, 80, 54, 10, kLabel, 0},
     {"ComboBox", IDC_PA_CITIZEN, "", 60, 78, 108, 120, kCombo, 0},
     {"Static", IDC_PA_LINE1, "", 4, 96, 164, 1, SS_ETCHEDHORZ | WS_VISIBLE, 0},
     {"Static", IDC_PA_CAP_ADDR, " Адрес ", 4, 100, 60, 10, SS_LEFT | WS_VISIBLE, 0},
     {"Static", IDC_PA_LBL_COUNTRY, "Страна", 4, 114, 54, 10, kLabel, 0},
     {"ComboBox", IDC_PA_COUNTRY, "", 60, 112, 108, 120, kCombo, 0},
     {"Static", IDC_PA_LBL_CITY, "Город", 4, 130, 54, 10, kLabel, 0},
     {"ComboBox", IDC_PA_CITY, "", 60, 128, 108, 60, kCombo, 0},
     {"Static", IDC_PA_LBL_STREET, "Улица", 4, 146, 54, 10, kLabel, 0},
     {"Edit", IDC_PA_STREET, "", 60, 144, 108, 12, kEdit, 0},
     {"Static", IDC_PA_LBL_HOUSE, "Дом, кв.", 4, 162, 54, 10, kLabel, 0},
     {"Edit", IDC_PA_HOUSE, "", 60, 160, 80, 12, kEdit, 0},
     {"Static", IDC_PA_LINE2, "", 4, 178, 164, 1, SS_ETCHEDHORZ | WS_VISIBLE, 0},
     {"Static", IDC_PA_LBL_PHONE, "Тел.", 4, 184, 54, 10, kLabel, 0},
     {"Edit", IDC_PA_PHONE, "", 60, 182, 100, 12, kEdit, 0}}};
// The object stands after both templates because objects of one file are initialised in the order
// of their definitions, so both are complete when the constructor registers them.
struct Templates {
  Templates() {
    ui::RegisterDialogTemplate(&kP_InfoDlg);
    ui::RegisterDialogTemplate(&kP_AddInfoDlg);
  }
} kTemplates;

// Moves a control down by dy, or up when dy is negative, and keeps its size: SWP_NOSIZE makes the
// two zeros meaningless. An id without a control moves nothing.
void MoveBy(CWnd* dlg, int id, int dy) {
  const RECT r = ChildRect(dlg, id);
  if (CWnd* c = dlg->GetDlgItem(id)) c->SetWindowPos(nullptr, r.left, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

}  // namespace

// Filling and handing over both walk this table, so a control missing here is neither loaded from
// the record nor passed on.
const ADD_INFO_CTRL AddInfoCtrls[ADD_INFO_FIELDS] = {
    {IDC_PA_DOC_SER, STAFF_DOC_SER},           {IDC_PA_DOC_NUM, STAFF_DOC_NUM},
    {IDC_PA_DOC_DATE, STAFF_DOC_ISSUE_DATE},   {IDC_PA_DOC_BY, STAFF_DOC_ISSUE_BY},
    {IDC_PA_CITIZEN, STAFF_DOC_COUNTRY},       {IDC_PA_COUNTRY, STAFF_ADDR_COUNTRY},
    {IDC_PA_CITY, STAFF_ADDR_CITY},            {IDC_PA_STREET, STAFF_ADDR_STREET},
    {IDC_PA_HOUSE, STAFF_ADDR_HOUSE_FLAT},     {IDC_PA_PHONE, STAFF_PHONE},
};

const WCHAR* const AddInfoCountries[25] = {
    u"Россия",
    u"Республика Адыгея",
    u"Республика Алтай",
    u"Республика Башкортостан",
    u"Республика Бурятия",
    u"Республика Дагестан",
    u"Донецкая Народная Республика",
    u"Республика Ингушетия",
    u"Кабардино-Балкарская Республика",
    u"Республика Калмыкия",
    u"Карачаево-Черкесская Республика",
    u"Республика Карелия",
    u"Республика Коми",
    u"Республика Крым",
    u"Луганская Народная Республика",
    u"Республика Марий Эл",
    u"Республика Мордовия",
    u"Республика Саха (Якутия)",
    u"Республика Северная Осетия — Алания",
    u"Республика Татарстан",
    u"Республика Тыва",
    u"Удмуртская Республика",
    u"Республика Хакасия",
    u"Чеченская Республика",
    u"Чувашская Республика",
};

INT P_InfoChildTop = 0;
cDlg_P_Info Dlg_P_Info;
cDlg_P_AddInfo Dlg_P_AddInfo;

// ---- The card --------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(cDlg_P_Info, cDlg_Form)
ON_BN_CLICKED(IDC_P_INFO_MAIN, OnBnClickedRadioMainInfo)
ON_BN_CLICKED(IDC_P_INFO_ADD, OnBnClickedRadioAdditionalInfo)
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

cDlg_P_Info::cDlg_P_Info() : cDlg_Form(IDD_DLG_P_INFO, nullptr) {}
cDlg_P_Info::~cDlg_P_Info() = default;

void cDlg_P_Info::DoDataExchange(CDataExchange* pDX) {
  cDlg_Form::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_P_INFO_MAIN, m_radio_Main);
  DDX_Control(pDX, IDC_P_INFO_ADD, m_radio_Add);
}

BOOL cDlg_P_Info::OnInitDialog() {
  cDlg_Form::OnInitDialog();
  CalcSize(0, 0);
  m_clr_Bk = Layout.clr_Dlg_Detail_bck;
  m_phBr_Bk = &Layout.hBr_Detail;
  m_radio_Main.SetCheck(BST_CHECKED);
  m_radio_Add.SetCheck(BST_UNCHECKED);
  // Measured from the radio's actual rectangle once the dialog exists, not from the template's
  // units.
  P_InfoChildTop = ChildRect(this, IDC_P_INFO_MAIN).bottom + 5;
  return TRUE;
}

void cDlg_P_Info::OnShowWindow(BOOL show, UINT status) {
  cDlg_Form::OnShowWindow(show, status);
  // The first showing opens the editor. On later ones its window still exists, even if hidden
  // behind the additional data, so the page the user had chosen stays.
  if (show && !Dlg_Persone.IsWindow()) OnBnClickedRadioMainInfo();
}

void cDlg_P_Info::OnBnClickedRadioMainInfo() {
  if (m_pChild == &Dlg_Persone && Dlg_Persone.IsWindow()) return;
  // The additional page is closed before the editor comes back, so its values have reached
  // ScratchPersone by the time the editor is shown.
  if (m_pChild && m_pChild != &Dlg_Persone) CloseForm(m_pChild);
  if (m_radio_Main.m_hWnd) {
    m_radio_Main.SetCheck(BST_CHECKED);
    m_radio_Add.SetCheck(BST_UNCHECKED);
  }
  // An editor hidden by the other radio still has its window and is shown again; only a missing
  // window leads to Create.
  if (Dlg_Persone.IsWindow()) {
    Dlg_Persone.ShowForm();
    Dlg_Persone.ShowWindow(SW_SHOWNORMAL);
  } else {
    RECT cr;
    GetClientRect(&cr);
    if (!Dlg_Persone.Create(1, 5, P_InfoChildTop, cr.right, cr.bottom, IDD_DLG_PERSONE, this)) LOG_ERR("Create");
    if (Dlg_Persone.IsWindow() && !Dlg_Persone.IsWindowVisible()) Dlg_Persone.ShowWindow(SW_SHOWNORMAL);
  }
  m_pChild = &Dlg_Persone;
}

void cDlg_P_Info::OnBnClickedRadioAdditionalInfo() {
  if (m_pChild == &Dlg_P_AddInfo) return;
  // Hidden and not closed: OnBnClickedRadioMainInfo finds the window again and need not rebuild
  // the editor.
  if (Dlg_Persone.IsWindow()) Dlg_Persone.HideForm();
  m_pChild = &Dlg_P_AddInfo;
  // The page must have been closed since its last use, because each showing creates its window
  // anew.
  DBG_ASSERT(!Dlg_P_AddInfo.IsWindow());
  // Both pages must look at the same person slot; otherwise the additional values of one person
  // would be compared and handed over while the editor works on another.
  DBG_ASSERT(Dlg_P_AddInfo.m_ppPE == Dlg_Persone.m_ppPE);
  if (m_radio_Add.m_hWnd) {
    m_radio_Add.SetCheck(BST_CHECKED);
    m_radio_Main.SetCheck(BST_UNCHECKED);
  }
  RECT cr;
  GetClientRect(&cr);
  if (!Dlg_P_AddInfo.Create(1, 5, P_InfoChildTop, cr.right, cr.bottom, IDD_DLG_P_ADD_INFO, this)) {
    LOG_ERR("Create");
    return;
  }
  Dlg_P_AddInfo.UpdateWindow();
  if (!Dlg_P_AddInfo.IsWindowVisible()) Dlg_P_AddInfo.ShowWindow(SW_SHOWNORMAL);
  Dlg_P_AddInfo.RedrawWindow(nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE);
}

BOOL cDlg_P_Info::DestroyWindow() {
  // Both pages are closed whichever is on show, since the editor may be alive but hidden behind
  // the additional data.
  CloseForm(&Dlg_Persone);
  CloseForm(&Dlg_P_AddInfo);
  m_pChild = nullptr;
  return cDlg_Form::DestroyWindow();
}

// ---- The additional data -----------------------------------------------------------------------

cDlg_P_AddInfo::cDlg_P_AddInfo() : cDlg_Form(IDD_DLG_P_ADD_INFO, nullptr) {}
cDlg_P_AddInfo::~cDlg_P_AddInfo() = default;

void cDlg_P_AddInfo::DoDataExchange(CDataExchange* pDX) {
  cDlg_Form::DoDataExchange(pDX);
  // This order decides which control m_edit[i] is; it differs from the order of AddInfoCtrls, so
  // the two must not share an index.
  const UINT edits[7] = {IDC_PA_DOC_SER, IDC_PA_DOC_NUM, IDC_PA_DOC_BY, IDC_PA_DOC_DATE,
                         IDC_PA_STREET,  IDC_PA_HOUSE,   IDC_PA_PHONE};
  for (int i = 0; i < 7; ++i) DDX_Control(pDX, static_cast<int>(edits[i]), m_edit[i]);
  DDX_Control(pDX, IDC_PA_CITIZEN, m_cb_Citizen);
  DDX_Control(pDX, IDC_PA_COUNTRY, m_cb_Country);
  DDX_Control(pDX, IDC_PA_CITY, m_cb_City);
  DDX_Control(pDX, IDC_PA_CAP_DOC, m_cap_Doc);
  DDX_Control(pDX, IDC_PA_CAP_ADDR, m_cap_Addr);
}

BOOL cDlg_P_AddInfo::OnInitDialog() {
  cDlg_Form::OnInitDialog();
  CalcSize(0, 0);
  for (cExComboBox* cb : {&m_cb_Citizen, &m_cb_Country}) {
    for (const WCHAR* c : AddInfoCountries) cb->AddString(c);
    // The first entry is a default that lasts only when no person is set: the loop at the end
    // overwrites both boxes from the record, with empty text where a field holds none.
    cb->SetWindowText(AddInfoCountries[0]);
    cb->SetCurSel(0);
    cb->FitDropDown();
  }
  // The controls again, each DY_CNTRLS below the one placed before it.
  const struct {
    UINT id, label;
  } rows[] = {{IDC_PA_DOC_DATE, IDC_PA_LBL_DATE}, {IDC_PA_DOC_BY, IDC_PA_LBL_BY}, {IDC_PA_CITIZEN, IDC_PA_LBL_CITIZEN},
              {IDC_PA_LINE1, 0},                 {IDC_PA_CITY, IDC_PA_LBL_CITY}, {IDC_PA_STREET, IDC_PA_LBL_STREET},
              {IDC_PA_HOUSE, IDC_PA_LBL_HOUSE},  {IDC_PA_LINE2, 0},              {IDC_PA_PHONE, IDC_PA_LBL_PHONE}};
  INT bottom = ChildRect(this, IDC_PA_DOC_SER).bottom;
  INT shift = 0;
  for (const auto& r : rows) {
    // The country box is not a row of its own; it has moved with the line above the address, so
    // the stacking starts again from its new bottom.
    if (r.id == IDC_PA_CITY) bottom = ChildRect(this, IDC_PA_COUNTRY).bottom;
    const RECT rc = ChildRect(this, static_cast<int>(r.id));
    // With bottom 60, DY_CNTRLS 6 and a control from 70 to 90, shift is 60 + 6 - 70 = -4: the
    // control moves up to 66 and ends at 86, which becomes the next bottom.
    shift = bottom + Layout.DY_CNTRLS - rc.top;
    MoveBy(this, static_cast<int>(r.id), shift);
    if (r.label) MoveBy(this, static_cast<int>(r.label), shift);
    // The address caption and the country row follow the line by the same shift and so keep their
    // template distance from it.
    if (r.id == IDC_PA_LINE1)
      for (UINT id : {IDC_PA_CAP_ADDR, IDC_PA_LBL_COUNTRY, IDC_PA_COUNTRY}) MoveBy(this, static_cast<int>(id), shift);
    // rc was read before the move, so the shift is added to get the present bottom.
    bottom = rc.bottom + shift;
  }
  // shift now holds the move of the last row, the phone, which is the lowest control, so the
  // page's height changes by that amount.
  CalcSize(0, shift);
  for (cExEdit& e : m_edit) e.Init();
  m_bChanged = 0;
  const T_ELEM_P* pE = m_ppPE ? *m_ppPE : nullptr;
  if (!pE) return TRUE;
  for (const ADD_INFO_CTRL& c : AddInfoCtrls) {
    const T_DB_TBL_FIELD& f = pE->F(c.field);
    // The record keeps its text in code page 1251, hence the conversion; a field that holds no
    // text is shown as empty.
    SetDlgItemTextW(static_cast<int>(c.id), IsTxt(f) ? Utf16FromCp1251(f.Bytes.Txt).c_str() : u"");
  }
  return TRUE;
}

BOOL cDlg_P_AddInfo::DestroyWindow() {
  const T_ELEM_P* pE = m_ppPE ? *m_ppPE : nullptr;
  // The values are read while the controls still exist, before the base class destroys the window;
  // a call without a window or a person hands over nothing. The comparison uses whatever m_ppPE
  // points to at this moment, so the page has to be closed before that slot changes to another
  // person.
  if (pE && IsWindow()) {
    m_bChanged = 0;
    for (const ADD_INFO_CTRL& c : AddInfoCtrls) {
      // Room for 127 characters and the terminating zero; longer input is cut.
      char buf[ADD_INFO_TXT_MAX + 1] = {};
      GetDlgItemTextA(static_cast<int>(c.id), buf, sizeof buf);
      const T_DB_TBL_FIELD& stored = pE->F(c.field);
      // A stored field without text is compared as an empty string, which is also what the page
      // showed for it.
      if (ScratchPersone.F(c.field).SetTxtIfChanged(buf, IsTxt(stored) ? stored.Bytes.Txt : "")) m_bChanged = 1;
    }
  }
  return cDlg_Form::DestroyWindow();
}
