// The system users page (see cdlg_admin_sw_users.h).
#include "prj/gui/client/cdlg_admin_sw_users.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/ui/ui_app.h"
#include "prj/client/sw_pass.h"
#include "prj/funct/log.h"
#include "prj/funct/u_db.h"
#include "prj/gui/cntrls/busy_bar.h"
#include "prj/gui/client/cdlg_login.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"

namespace {

// Styles shared by the template's items; each carries WS_VISIBLE, and those the user can reach by
// keyboard carry WS_TABSTOP as well.
constexpr DWORD kText = SS_LEFT | WS_VISIBLE;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kImgBttn = BS_OWNERDRAW | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_VISIBLE | WS_TABSTOP;
// Positions and sizes are in dialog units. The two labels with ID 0 are never looked up; an item
// the code addresses needs its own ID here and in the header's enum.
const DLGTEMPLATE_T kUsersDlg{
    IDD_DLG_ADMIN_SW_USERS, 0, 0, 330, 218, WS_POPUP | DS_SETFONT, 0, "Inter-Regular", 12, nullptr,
    {{"Static", IDC_USERS_FRAME_LIST, "", 10, 10, 130, 198, WS_VISIBLE, 0},
     {"Static", IDC_USERS_CAPTION_LIST, "Список пользователей", 20, 15, 105, 10, kText, 0},
     {"ListBox", IDC_USERS_LIST, "", 20, 30, 110, 170,
      LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_VISIBLE | WS_TABSTOP, 0},
     {"Static", IDC_USERS_NEW_TXT, "", 150, 12, 170, 10, kText, 0},
     {"Static", 0, "Пользователь", 150, 30, 48, 8, kText, 0},
     {"Edit", IDC_USERS_LOGIN, "", 200, 28, 115, 12, kEdit, 0},
     {"Static", 0, "Пароль", 150, 48, 48, 8, kText, 0},
     {"Edit", IDC_USERS_PASS, "", 200, 46, 115, 12, kEdit | ES_PASSWORD, 0},
     {"Static", IDC_USERS_FRAME_RIGHTS, "", 150, 68, 170, 112, WS_VISIBLE, 0},
     {"Static", IDC_USERS_CAPTION_RIGHTS, " Права доступа ", 160, 73, 105, 10, kText, 0},
     {"Button", IDC_RIGHT_ADMIN, " Администратор", 160, 88, 150, 10, kCheck, 0},
     {"Button", IDC_RIGHT_PAC, " Персональный проход", 160, 100, 150, 10, kCheck, 0},
     {"Button", IDC_RIGHT_EVNTS, " Монитор событий", 160, 112, 150, 10, kCheck, 0},
     {"Button", IDC_RIGHT_HW_CNTRL, " Управление устройствами", 160, 124, 150, 10, kCheck, 0},
     {"Button", IDC_RIGHT_MRV, " Учет рабочего времени", 160, 136, 150, 10, kCheck, 0},
     {"Button", IDC_RIGHT_WTD_EDIT, " Вносить и править отклонения", 160, 148, 150, 10, kCheck, 0},
     {"Button", IDC_RIGHT_WT_FIX, " Исправлять приход и уход", 160, 160, 150, 10, kCheck, 0},
     {"Button", IDC_USERS_ADD, "", 250, 188, 18, 18, kImgBttn, 0},
     {"Button", IDC_USERS_DEL, "", 274, 188, 18, 18, kImgBttn, 0},
     {"Button", IDC_USERS_SAVE, "", 298, 188, 18, 18, kImgBttn, 0}}};
// Registers the template during static initialization, ahead of Dlg_Admin_SW_Users, which is
// defined further down in the same file.
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kUsersDlg); }
} kTemplates;

const WCHAR kNewUser[] = u"Новый пользователь";
const WCHAR kLastAdminHint[] = u"Сначала дайте права администратора другому пользователю.";

void DbErrBox() { MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_DB_ERR, TXT_CALL_ADMIN); }

// The pictures of the three buttons lie in the Img folder beside the program.
void RegisterImg(UINT id) {
  // An id that already has a path is left alone, so opening the page again does not register the
  // picture twice.
  if (ui::ImageResourcePath(id).empty())
    ui::RegisterImageResource(id, ui::ProgramDir() + "Img/res_" + std::to_string(id) + ".png");
}

// Turns one row of SW_USERS into a list element. The field indexes follow arr_FieldNames_SW_USERS:
// 0 is the ID, 3 the login, 5 the rights text. The password column, 4, is not copied.
void GetRowData(T_DB_TBL_FIELD* f, void*) {
  T_SW_USER u{};
  u.ID = static_cast<std::int32_t>(f[0].ToU32());
  if (f[3].Type == DB_TBL_FIELD_TYPE_TEXT) {
    // Cuts a longer login to the buffer less one byte; the zeroed `u` supplies the closing NUL.
    const std::size_t n = std::min(std::strlen(f[3].Bytes.Txt), sizeof u.Login - 1);
    std::memcpy(u.Login, f[3].Bytes.Txt, n);
    TrimLogin(u.Login);
  }
  // A NULL in the column is read as an empty text, which gives a user without rights.
  AccessFromText(f[5].Type == DB_TBL_FIELD_TYPE_TEXT ? f[5].Bytes.Txt : "", u.Access);
  SwUserList.Add(&u, sizeof u);
}

// 1 when the row is the only one of SW_USERS that holds the administrator's right (as the
// database has it now, not as the page loaded it), 0 when not, -1 when the query failed.
int IsLastAdmin(std::int32_t id) {
  std::vector<std::int32_t> admins;
  // The administrator's right is the first character of ACCESS, as RightBoxIds orders them, so the
  // prefix '1' finds its holders.
  const bool ok = DB_Select(
      "SELECT ID FROM SW_USERS WHERE ACCESS STARTING WITH '1'", 1,
      [](T_DB_TBL_FIELD* f, void* u) {
        static_cast<std::vector<std::int32_t>*>(u)->push_back(static_cast<std::int32_t>(f[0].ToU32()));
      },
      &admins);
  if (!ok) return -1;
  // With {3} found, id 3 gives 1 and id 8 gives 0; with {3, 8} found, both give 0. The callers
  // refuse on any value but 0, so a failed query blocks the change too.
  return admins.size() == 1 && admins[0] == id ? 1 : 0;
}

T_DB_TBL_FIELD Txt(const char* s) {
  T_DB_TBL_FIELD f{};
  f.SetTxt(s);
  return f;
}

}  // namespace

// Indexed by the ACCESS_ constants. The position here is also the position of the character in the
// stored text, so reordering this array alone would give users other rights than the ones ticked.
const UINT RightBoxIds[NUM_OF_RIGHTS] = {IDC_RIGHT_ADMIN, IDC_RIGHT_PAC,      IDC_RIGHT_EVNTS, IDC_RIGHT_HW_CNTRL,
                                         IDC_RIGHT_MRV,   IDC_RIGHT_WTD_EDIT, IDC_RIGHT_WT_FIX};
// Owns the loaded users. The list box items and m_pCurr point at its elements, so an element may
// go only together with its list box item and with m_pCurr reset.
C_LIST SwUserList;
// What the form holds at the moment: ReadLoginPass fills the login and the save fills the rights.
// The stored element is changed only after the database accepted the row.
T_SW_USER SwUserEdit{};
cDlg_Admin_SW_Users Dlg_Admin_SW_Users;
cDlg_Admin_SW_Users* pDlg_Admin_SW_Users = nullptr;

// Shortens the login in place: "guard \r\n" becomes "guard", and a login of blanks alone becomes
// empty. The cast to unsigned char matters: as signed values the Cyrillic letters of Windows-1251
// would be below a blank and be cut off.
void TrimLogin(char* login) {
  std::size_t n = std::strlen(login);
  while (n > 0 && static_cast<unsigned char>(login[n - 1]) <= ' ') login[--n] = '\0';
}

// Writes NUM_OF_RIGHTS values whatever the text's length: "101" gives 1,0,1,0,0,0,0, and a null
// pointer gives seven zeros. The length test comes before the character is read, so a short text
// is not overrun.
void AccessFromText(const char* access, BYTE* rights) {
  const std::size_t len = access ? std::strlen(access) : 0;
  for (int i = 0; i < NUM_OF_RIGHTS; ++i) rights[i] = static_cast<std::size_t>(i) < len && access[i] == '1' ? 1 : 0;
}

// `text` must have room for NUM_OF_RIGHTS + 1 characters. Any non-zero right is written as '1'.
void AccessToText(const BYTE* rights, char* text) {
  for (int i = 0; i < NUM_OF_RIGHTS; ++i) text[i] = rights[i] ? '1' : '0';
  text[NUM_OF_RIGHTS] = '\0';
}

// Of the check boxes only the administrator's reacts to a click, because it drives the other six;
// the save reads them all.
BEGIN_MESSAGE_MAP(cDlg_Admin_SW_Users, cDlg_Form)
ON_WM_CTLCOLOR()
ON_LBN_SELCHANGE(IDC_USERS_LIST, OnSelChangeList)
ON_BN_CLICKED(IDC_RIGHT_ADMIN, OnBnClickedAdmin)
ON_BN_CLICKED(IDC_USERS_ADD, OnBnClickedNewUser)
ON_BN_CLICKED(IDC_USERS_DEL, OnBnClickedDelUser)
ON_BN_CLICKED(IDC_USERS_SAVE, OnBnClickedSave)
END_MESSAGE_MAP()

cDlg_Admin_SW_Users::cDlg_Admin_SW_Users() : cDlg_Form(IDD_DLG_ADMIN_SW_USERS, nullptr) {}
cDlg_Admin_SW_Users::~cDlg_Admin_SW_Users() {
  if (pDlg_Admin_SW_Users == this) pDlg_Admin_SW_Users = nullptr;
}

// Ties the members to their windows; OnInitDialog can use them only after this ran in its base
// call. The check boxes have no members and are reached by ID through RightBoxIds.
void cDlg_Admin_SW_Users::DoDataExchange(CDataExchange* pDX) {
  cDlg_Form::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_USERS_LIST, m_List);
  DDX_Control(pDX, IDC_USERS_LOGIN, m_EditLogin);
  DDX_Control(pDX, IDC_USERS_PASS, m_EditPass);
  DDX_Control(pDX, IDC_USERS_DEL, m_BttnDel);
  DDX_Control(pDX, IDC_USERS_ADD, m_BttnAdd);
  DDX_Control(pDX, IDC_USERS_SAVE, m_BttnSave);
  DDX_Control(pDX, IDC_USERS_CAPTION_LIST, m_CaptionList);
  DDX_Control(pDX, IDC_USERS_CAPTION_RIGHTS, m_CaptionRights);
  DDX_Control(pDX, IDC_USERS_FRAME_LIST, m_FrameList);
  DDX_Control(pDX, IDC_USERS_FRAME_RIGHTS, m_FrameRights);
}

BOOL cDlg_Admin_SW_Users::OnInitDialog() {
  cDlg_Form::OnInitDialog();
  CalcSize(0, 0);
  pDlg_Admin_SW_Users = this;
  const struct {
    cImgBttn* b;
    const WCHAR* tip;
    UINT img;
  } bttns[] = {{&m_BttnDel, u"Удалить пользователя", IDB_USERS_DEL},
               {&m_BttnAdd, u"Добавить пользователя", IDB_USERS_ADD},
               {&m_BttnSave, u"Запомнить изменения", IDB_USERS_SAVE}};
  // Each picture is registered before SetImgRes asks for it by the same id.
  for (const auto& b : bttns) {
    b.b->m_clrBk = Layout.clr_Dlg_Detail_bck;
    b.b->m_clrImgFace = Layout.clr_Dlg_Detail_bck;
    b.b->SetTipText(b.tip);
    RegisterImg(b.img);
    b.b->SetImgRes(b.img);
  }
  m_FrameList.Init();
  m_FrameRights.Init();
  m_EditLogin.Init();
  m_EditPass.Init();
  // Reads the database only when the list is empty. A query that fails midway may have added some
  // rows; they are dropped, so a partial list is not shown as if it were whole.
  if (SwUserList.GetCnt() == 0 && !LoadUsers()) {
    SwUserList.Clear();
    DbErrBox();
  }
  // Each list box item carries the pointer of its element, which is how a selection finds the user
  // again; the text itself is only for show.
  for (LIST_ELEM* p = SwUserList.GetFirst(); p; p = p->pNE) {
    auto* u = static_cast<T_SW_USER*>(p);
    const int i = m_List.AddString(Utf16FromCp1251(u->Login).c_str());
    m_List.SetItemDataPtr(i, u);
  }
  // The page opens as a form for a new user, so a login and password can be typed and saved
  // without pressing the add button first.
  m_bNewUser = 1;
  m_pCurr = nullptr;
  return TRUE;
}

// Empties everything that outlives the window: the list, the edited user and the typed password.
// m_pCurr points into the list and goes with it. The empty list makes the next OnInitDialog read
// the database again.
BOOL cDlg_Admin_SW_Users::DestroyWindow() {
  SwUserList.Clear();
  SwPass_Wipe(&SwUserEdit, sizeof SwUserEdit);
  m_Pass.Wipe();
  m_pCurr = nullptr;
  if (pDlg_Admin_SW_Users == this) pDlg_Admin_SW_Users = nullptr;
  return cDlg_Form::DestroyWindow();
}

bool cDlg_Admin_SW_Users::LoadUsers() {
  T_DB_TBL_FIELD vals[NUM_OF_FIELDS_SW_USERS] = {};
  return DB_Select("SW_USERS", arr_FieldNames_SW_USERS, NUM_OF_FIELDS_SW_USERS, nullptr, GetRowData, nullptr, vals);
}

HBRUSH cDlg_Admin_SW_Users::OnCtlColor(HDC dc, CWnd* wnd, UINT kind) {
  const int id = wnd ? wnd->GetDlgCtrlID() : 0;
  if (id == IDC_USERS_NEW_TXT) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Layout.clr_Warning);
    return *m_phBr_Bk;
  }
  if (id == IDC_USERS_LIST) {
    // Called for the colours it sets in the DC; its brush is dropped in favour of the list's own.
    cDlg_Form::OnCtlColor(dc, wnd, kind);
    return Layout.hBr_LB;
  }
  return cDlg_Form::OnCtlColor(dc, wnd, kind);
}

// Setting the check by message raises no click notification, so a caller that changes the
// administrator's box must call SetAdminRights itself.
void cDlg_Admin_SW_Users::CheckRight(int right, bool on) {
  if (CWnd* box = GetDlgItem(static_cast<int>(RightBoxIds[right])))
    box->SendMessage(BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED);
}

bool cDlg_Admin_SW_Users::RightChecked(int right) const {
  CWnd* box = GetDlgItem(static_cast<int>(RightBoxIds[right]));
  return box && box->SendMessage(BM_GETCHECK) == BST_CHECKED;
}

// Reads both fields into SwUserEdit.Login and m_Pass in either mode; the caller has to wipe
// m_Pass. Lenient, it returns how many fields are filled, so a login without a password gives 1.
// Strict, it returns 2, or 0 after telling the user which field is missing and moving the focus
// there.
int cDlg_Admin_SW_Users::ReadLoginPass(bool lenient) {
  GetDlgItemTextA(IDC_USERS_LOGIN, SwUserEdit.Login, LOGIN_TEXT_MAX + 1);
  m_Pass.Read(m_EditPass);
  if (lenient) return (SwUserEdit.Login[0] ? 1 : 0) + (m_Pass.text.empty() ? 0 : 1);
  if (!SwUserEdit.Login[0]) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Введите логин", nullptr);
    GotoDlgCtrl(&m_EditLogin);
    return 0;
  }
  if (m_Pass.text.empty()) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Введите пароль", u"Без пароля пользователь не сможет войти в систему.");
    GotoDlgCtrl(&m_EditPass);
    return 0;
  }
  return 2;
}

// An administrator has all the rights, so the other six boxes are ticked and locked. Switching off
// clears and unlocks them; rights ticked earlier do not come back. The administrator's own box is
// left as it is.
void cDlg_Admin_SW_Users::SetAdminRights(bool on) {
  for (int r = ACCESS_PAC; r < NUM_OF_RIGHTS; ++r) {
    CheckRight(r, on);
    if (CWnd* box = GetDlgItem(static_cast<int>(RightBoxIds[r]))) box->EnableWindow(on ? FALSE : TRUE);
  }
}

// An automatic check box has changed its state before the click is reported, so the new state is
// read here.
void cDlg_Admin_SW_Users::OnBnClickedAdmin() { SetAdminRights(RightChecked(ACCESS_ADMIN)); }

void cDlg_Admin_SW_Users::OnSelChangeList() {
  const int sel = m_List.GetCurSel();
  if (sel < 0) return;
  m_pCurr = static_cast<T_SW_USER*>(m_List.GetItemDataPtr(sel));
  // Asks only when both the login and the password of a new user are typed; with one of them
  // missing the form is overwritten without a question.
  if (m_bNewUser && ReadLoginPass(true) == 2) {
    m_Pass.Wipe();
    if (MsgBoxYesNo(TXT_ATTENTION, u"Введены данные для нового пользователя.", u"Запомнить данные?", u"Не запоминать",
                    u"Запомнить") == IDOK) {
      // IDOK keeps the typed data on the form but stores nothing: the selection is undone, and the
      // user still has to press the save button. That press reads the password from its field
      // again, so the wipe above loses nothing.
      m_List.SetCurSel(-1);
      m_pCurr = nullptr;
      return;
    }
  }
  m_Pass.Wipe();
  if (!m_pCurr) return;
  m_bNewUser = 0;
  SetDlgItemTextW(IDC_USERS_NEW_TXT, u"");
  m_EditLogin.EnableWindow(FALSE);
  m_EditLogin.SetWindowText(Utf16FromCp1251(m_pCurr->Login).c_str());
  // The stored password cannot be shown; a field left empty means that the save does not change
  // it.
  m_EditPass.SetWindowText(u"");
  const bool admin = m_pCurr->Access[ACCESS_ADMIN] != 0;
  for (int r = ACCESS_ADMIN; r <= ACCESS_MRV; ++r) {
    CheckRight(r, m_pCurr->Access[r] != 0);
    if (CWnd* box = GetDlgItem(static_cast<int>(RightBoxIds[r]))) box->EnableWindow(TRUE);
  }
  // These two come with the administrator's right, so they are shown ticked and locked for one
  // whatever is stored. An administrator stored as 1111100 is shown as 1111111, and a save then
  // sees changed rights and writes the longer set.
  for (int r = ACCESS_WTD_EDIT; r <= ACCESS_WT_FIX; ++r) {
    CheckRight(r, admin || m_pCurr->Access[r] != 0);
    if (CWnd* box = GetDlgItem(static_cast<int>(RightBoxIds[r]))) box->EnableWindow(admin ? FALSE : TRUE);
  }
}

// Switches the state and the heading only; the fields, the check boxes and the selection are the
// caller's to reset.
void cDlg_Admin_SW_Users::EnterNewUser() {
  m_bNewUser = 1;
  m_pCurr = nullptr;
  SetDlgItemTextW(IDC_USERS_NEW_TXT, kNewUser);
}

void cDlg_Admin_SW_Users::OnBnClickedNewUser() {
  // A complete but unsaved new user is not thrown away by a second press; a form with one field
  // filled is simply cleared.
  if (m_bNewUser && ReadLoginPass(true) == 2) {
    m_Pass.Wipe();
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Уже есть данные для нового пользователя.\r\n",
           u"Сохраните данные или просто введите другие данные.");
    return;
  }
  m_Pass.Wipe();
  EnterNewUser();
  m_EditLogin.SetWindowText(u"");
  m_EditPass.SetWindowText(u"");
  m_List.SetCurSel(-1);
  m_EditLogin.EnableWindow(TRUE);
  GotoDlgCtrl(&m_EditLogin);
  // Both calls are needed: SetAdminRights leaves the administrator's box alone, and CheckRight
  // does not unlock the others.
  CheckRight(ACCESS_ADMIN, false);
  SetAdminRights(false);
}

void cDlg_Admin_SW_Users::OnBnClickedDelUser() {
  const int sel = m_List.GetCurSel();
  if (sel < 0 || !m_pCurr) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Выберите пользователя", nullptr);
    return;
  }
  // Comes before the query, so one's own account is refused even when other administrators exist.
  if (m_pCurr->ID == CurrUserID) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Нельзя удалить свою учетную запись",
           u"Ее может удалить другой администратор.");
    return;
  }
  const int last = IsLastAdmin(m_pCurr->ID);
  if (last != 0) {
    if (last < 0)
      DbErrBox();
    else
      MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Нельзя удалить последнего администратора", kLastAdminHint);
    return;
  }
  const std::u16string login = Utf16FromCp1251(m_pCurr->Login);
  if (MsgBoxDel(TXT_ATTENTION, u"Вы действительно хотите удалить пользователя?", login.c_str()) != 1) return;
  // Logged before the deletion is tried, so the entry also appears when the database then refuses.
  LOG_MSSG(" _____ DEL_SW_USR: %s", m_pCurr->Login);
  if (!DB_Del("SW_USERS", m_pCurr->ID)) {
    DbErrBox();
    return;
  }
  m_List.DeleteString(static_cast<UINT>(sel));
  // The item that points at the element is removed first, then the element. m_pCurr points at
  // nothing valid from here until EnterNewUser resets it.
  SwUserList.Del(m_pCurr);
  CheckRight(ACCESS_ADMIN, false);
  SetAdminRights(false);
  m_EditLogin.SetWindowText(u"");
  m_EditPass.SetWindowText(u"");
  EnterNewUser();
}

// Checks the form, writes the row, and only then brings the list, the list box and m_pCurr into
// line. Every check or database failure returns before the stored element is touched, so the page
// keeps showing what the database holds.
void cDlg_Admin_SW_Users::OnBnClickedSave() {
  cBusyBar busy(this, cBusyBar::Centred);
  // The typed password leaves memory however the save ends.
  struct Wipe {
    TypedPass& pass;
    ~Wipe() { pass.Wipe(); }
  } wipe{m_Pass};
  const bool editing = !m_bNewUser && m_pCurr;
  if (editing) {
    // Lenient, because an empty password is allowed for an existing user; the login is therefore
    // tested here separately.
    ReadLoginPass(true);
    if (!SwUserEdit.Login[0]) {
      MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Введите логин", nullptr);
      GotoDlgCtrl(&m_EditLogin);
      return;
    }
  } else if (ReadLoginPass(false) == 0) {
    return;
  }
  for (LIST_ELEM* p = SwUserList.GetFirst(); p; p = p->pNE) {
    const auto* u = static_cast<const T_SW_USER*>(p);
    // The edited user's own element would otherwise count as a duplicate of itself. The comparison
    // is by bytes, so logins that differ in letter case are different.
    if (editing && u == m_pCurr) continue;
    if (std::strcmp(u->Login, SwUserEdit.Login) == 0) {
      MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Пользователь с таким логином уже есть в системе", nullptr);
      GotoDlgCtrl(&m_EditLogin);
      return;
    }
  }
  // Counts the rights up to ACCESS_MRV. The last two do not suffice alone: 0000011 gives 0 and is
  // refused, 0000110 gives 1 and passes.
  int main = 0;
  for (int r = 0; r < NUM_OF_RIGHTS; ++r) {
    SwUserEdit.Access[r] = RightChecked(r) ? 1 : 0;
    if (r <= ACCESS_MRV) main += SwUserEdit.Access[r];
  }
  if (main == 0) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Не определены права доступа для пользователя", nullptr);
    GotoDlgCtrl(&m_EditLogin);
    return;
  }
  // Asked whenever an existing user is saved without the right. For one who did not have it
  // IsLastAdmin gives 0 and the save goes on.
  if (editing && !SwUserEdit.Access[ACCESS_ADMIN]) {
    const int last = IsLastAdmin(m_pCurr->ID);
    if (last != 0) {
      if (last < 0)
        DbErrBox();
      else
        MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Нельзя снять права администратора с последнего администратора",
               kLastAdminHint);
      return;
    }
  }
  const bool passTyped = !m_Pass.text.empty();
  T_DB_TBL_FIELD vals[NUM_OF_FIELDS_SW_USERS] = {};
  char access[NUM_OF_RIGHTS + 1];
  AccessToText(SwUserEdit.Access, access);
  vals[3] = Txt(SwUserEdit.Login);
  vals[5] = Txt(access);
  // Column 4 gets a value only when a password was typed, and then the hash, not the text.
  if (passTyped) {
    std::string stored;
    if (!SwPass_Hash(m_Pass.text, &stored)) {
      DbErrBox();
      return;
    }
    vals[4] = Txt(stored.c_str());
  }
  if (!editing) {
    LOG_MSSG(" _____ ADD_SW_USR: %s", SwUserEdit.Login);
    // Columns 1 and 2 are set on insertion only: the ID of the user who adds the row and the UTC
    // time in whole seconds, so 1700000000123 ms becomes 1700000000.
    vals[1].SetVal_32(CurrUserID);
    vals[2].SetVal_64(static_cast<std::uint64_t>(SysClock().NowUtcMs() / 1000));
    // A login the loaded list does not show may still be taken (refused as -1): a failure too.
    const std::int32_t id = DB_Insert("SW_USERS", arr_FieldNames_SW_USERS, NUM_OF_FIELDS_SW_USERS, vals);
    if (id <= 0) {
      DbErrBox();
      return;
    }
    T_SW_USER u{};
    u.ID = id;
    std::memcpy(u.Login, SwUserEdit.Login, sizeof u.Login);
    std::memcpy(u.Access, SwUserEdit.Access, sizeof u.Access);
    // m_pCurr must be the list's element, not the local `u`, which ends with this block.
    m_pCurr = static_cast<T_SW_USER*>(SwUserList.Add(&u, sizeof u));
    const int i = m_List.AddString(Utf16FromCp1251(u.Login).c_str());
    m_List.SetItemDataPtr(i, m_pCurr);
    m_List.SetCurSel(i);
    // From here the form edits the stored user, so a second press updates the row instead of
    // inserting another.
    m_bNewUser = 0;
    SetDlgItemTextW(IDC_USERS_NEW_TXT, u"");
    m_EditLogin.EnableWindow(FALSE);
  } else {
    const bool loginChanged = std::strcmp(m_pCurr->Login, SwUserEdit.Login) != 0;
    const bool rightsChanged = std::memcmp(m_pCurr->Access, SwUserEdit.Access, NUM_OF_RIGHTS) != 0;
    // A typed password counts as a change by itself; it is not compared with the stored one.
    if (!loginChanged && !passTyped && !rightsChanged) {
      MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Данные не изменялись", nullptr);
      return;
    }
    LOG_MSSG(" _____ UPDATE_SW_USR: %s", SwUserEdit.Login);
    if (!DB_Update("SW_USERS", arr_FieldNames_SW_USERS, NUM_OF_FIELDS_SW_USERS, vals, m_pCurr->ID)) {
      DbErrBox();
      return;
    }
    if (loginChanged) {
      std::memcpy(m_pCurr->Login, SwUserEdit.Login, sizeof m_pCurr->Login);
      const int sel = m_List.GetCurSel();
      if (sel >= 0) {
        // A list box cannot change an item's text in place. Deleting the item also loses its data
        // pointer and the selection, so both are set again at the same index.
        m_List.DeleteString(static_cast<UINT>(sel));
        m_List.InsertString(sel, Utf16FromCp1251(m_pCurr->Login).c_str());
        m_List.SetItemDataPtr(sel, m_pCurr);
        m_List.SetCurSel(sel);
      }
    }
  }
  // Reached by both branches after the database accepted the row; the next comparison for changed
  // rights starts from these values.
  std::memcpy(m_pCurr->Access, SwUserEdit.Access, sizeof m_pCurr->Access);
  m_EditPass.SetWindowText(u"");
}
