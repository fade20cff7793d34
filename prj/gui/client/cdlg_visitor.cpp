// The visitor form (see cdlg_visitor.h): template 295.
#include "prj/gui/client/cdlg_visitor.h"

namespace {

// Marks statics that no code looks up by id, so several controls can share this value.
constexpr UINT kStatic = 0xFFFF;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_VISIBLE | WS_TABSTOP | WS_BORDER;
constexpr DWORD kLabel = SS_RIGHT | WS_VISIBLE;
constexpr DWORD kImgBttn = BS_OWNERDRAW | WS_VISIBLE | WS_TABSTOP;
// Push-like auto radio buttons look like tabs: pressing one releases the others in its group. Only
// the first tab carries WS_GROUP, so the second one joins its group. The group ends at the next
// WS_GROUP control, the permanent card radio, which starts the card validity pair.
constexpr DWORD kTab = WS_VISIBLE | BS_AUTORADIOBUTTON | BS_PUSHLIKE | BS_NOTIFY | BS_FLAT;
// Positions and sizes are in dialog units, so they scale with the font named here. The order of
// the list is also the tab order. The IDC_P_ ids come through the person editor's header and the
// IDC_V_ ids from this form's own.
const DLGTEMPLATE_T kVisitorDlg{
    IDD_DLG_VISITOR, 0, 0, 247, 260, WS_POPUP | DS_SETFONT, 0, "Inter-Regular", 12, nullptr,
    {{"Button", IDC_V_INFO_MAIN, " Основная информация ", 4, 4, 96, 14, kTab | WS_GROUP | WS_TABSTOP, 0},
     {"Button", IDC_V_INFO_ADD, " Персональные данные ", 102, 4, 96, 14, kTab, 0},
     {"Static", IDC_P_STATUS, "Выберите подразделение / посетителя", 4, 22, 239, 10, SS_CENTER | WS_VISIBLE, 0},
     {"Static", kStatic, "Фамилия  ", 4, 38, 54, 10, kLabel, 0},
     {"Edit", IDC_P_SURNAME, "", 60, 36, 96, 12, kEdit, 0},
     {"Static", kStatic, "Имя  ", 4, 54, 54, 10, kLabel, 0},
     {"Edit", IDC_P_NAME, "", 60, 52, 96, 12, kEdit, 0},
     {"Static", kStatic, "Отчество  ", 4, 70, 54, 10, kLabel, 0},
     {"Edit", IDC_P_PATRONYMIC, "", 60, 68, 96, 12, kEdit, 0},
     {"Static", 0xFFFF, "", 164, 36, 78, 96, SS_BITMAP | WS_VISIBLE, 0},
     {"Button", IDC_P_LOAD_PHOTO, "Загрузить фото", 164, 136, 78, 12, BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 0},
     {"Static", kStatic, "Id карты", 4, 88, 54, 10, kLabel, 0},
     {"Edit", IDC_P_CARD, "", 60, 86, 76, 12, kEdit | ES_NUMBER, 0},
     {"Button", IDC_P_RADIO_PERMANENT, " Постоянная карта", 4, 104, 100, 10,
      BS_AUTORADIOBUTTON | WS_GROUP | WS_VISIBLE | WS_TABSTOP, 0},
     {"Button", IDC_P_RADIO_VALID_TILL, " Действительна до ", 4, 118, 84, 10, BS_AUTORADIOBUTTON | WS_VISIBLE, 0},
     {"Edit", IDC_P_VALID_DATE, "", 90, 116, 50, 12, kEdit, 0},
     {"Button", IDC_P_VALID_DATE_BTTN, "", 142, 114, 16, 16, kImgBttn, 0},
     {"Static", kStatic, "Причина удаления / \r\nзамены карты  ", 4, 136, 70, 18, kLabel, 0},
     {"ComboBox", IDC_P_REASON, "", 76, 138, 82, 60, CBS_DROPDOWNLIST | WS_VSCROLL | WS_VISIBLE | WS_TABSTOP, 0},
     {"Static", IDC_V_CAP_DOC, "Паспорт", 4, 160, 60, 10, SS_LEFT | WS_VISIBLE, 0},
     {"Static", kStatic, "Серия", 4, 176, 54, 10, kLabel, 0},
     {"Edit", IDC_V_DOC_SER, "", 60, 174, 50, 12, kEdit, 0},
     {"Static", kStatic, "Номер", 112, 176, 40, 10, kLabel, 0},
     {"Edit", IDC_V_DOC_NUM, "", 154, 174, 88, 12, kEdit, 0},
     {"Static", kStatic, "Когда выдан  ", 4, 192, 54, 10, kLabel, 0},
     {"Edit", IDC_V_DOC_DATE, "", 60, 190, 80, 12, kEdit, 0},
     {"Static", kStatic, "Кем выдан", 4, 208, 54, 10, kLabel, 0},
     {"Edit", IDC_V_DOC_BY, "", 60, 206, 182, 20, kEdit | ES_MULTILINE | ES_WANTRETURN, 0},
     {"Static", kStatic, "Гражданство", 4, 232, 54, 10, kLabel, 0},
     {"ComboBox", IDC_V_CITIZEN, "", 60, 230, 100, 60, CBS_DROPDOWN | WS_VSCROLL | WS_VISIBLE | WS_TABSTOP, 0},
     {"Button", IDC_P_DEL_CARD, "Удалить карту ", 164, 86, 78, 14, BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 0},
     {"Button", IDC_P_DEL, "", 4, 244, 16, 16, kImgBttn, 0},
     {"Button", IDC_P_NEW, "", 24, 244, 16, 16, kImgBttn, 0},
     {"Button", IDC_P_SAVE, "Запомнить", 164, 244, 78, 14, BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 0}}};
// Registers the template during static initialisation, before a dialog can be created from its id.
// It has to stay below kVisitorDlg: objects of one source file are initialised in the order they
// are written.
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kVisitorDlg); }
} kTemplates;

}  // namespace

// This map is searched before the one of cDlg_Persone, so these two clicks end in OnNothing even
// if the base handles the same ids. Messages not listed here go on to the base map.
BEGIN_MESSAGE_MAP(cDlg_Visitor, cDlg_Persone)
ON_BN_CLICKED(IDC_V_INFO_ADD, OnNothing)
ON_BN_CLICKED(IDC_P_LOAD_PHOTO, OnNothing)
END_MESSAGE_MAP()

cDlg_Visitor::cDlg_Visitor(CWnd* parent) : cDlg_Persone(IDD_DLG_VISITOR, parent) { m_bVisitor = 1; }
cDlg_Visitor::~cDlg_Visitor() = default;

// The base version is not called, so its DDX bindings are not made through this call. Code added
// here can't count on a window behind the inherited control members.
void cDlg_Visitor::DoDataExchange(CDataExchange*) {}

// The base initialisation runs first. Returning TRUE leaves it to the dialog manager to set the
// initial focus.
BOOL cDlg_Visitor::OnInitDialog() {
  cDlg_Persone::OnInitDialog();
  CalcSize(0, 0);
  return TRUE;
}
