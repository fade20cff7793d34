// The login (see cdlg_login.h).
#include "prj/gui/client/cdlg_login.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/ui/gdiplus.h"
#include "prj/client/client.h"
#include "prj/client/sw_pass.h"
#include "prj/data/hw_cnfg.h"
#include "prj/funct/log.h"
#include "prj/gui/client/cdlg_appl.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/gui/cntrls/progresscntrl.h"
#include "prj/hw/inc/dev_info.h"

namespace {

constexpr DWORD kDlgStyle = WS_POPUP | WS_CAPTION | DS_SETFONT | DS_MODALFRAME;
const DLGTEMPLATE_T kLoginDlg{
    IDD_DLG_LOGIN, 0, 0, 156, 121, kDlgStyle, 0, "Inter-Regular", 12, "VESTRAL",
    {{"Static", 0, "#206", 0, 2, 156, 28, WS_VISIBLE | SS_BITMAP, 0},
     {"Static", 0, "Пользователь", 17, 39, 60, 8, WS_VISIBLE | SS_LEFT, 0},
     {"Static", 0, "Пароль", 17, 57, 60, 8, WS_VISIBLE | SS_LEFT, 0},
     {"Edit", IDC_EDIT_LOGIN, "", 79, 37, 58, 12, WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0},
     {"Edit", IDC_EDIT_PASS, "", 79, 55, 58, 12, WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD, 0},
     {"Button", IDC_BTTN_DO_LOGIN, "Войти", 18, 78, 119, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
     {"Button", IDC_BTTN_CLOSE_APPL, "Закрыть приложение", 18, 96, 119, 14, WS_VISIBLE | WS_TABSTOP, 0}}};
// Constructed at program start, so LoginUser can open the dialog by its number at any later time.
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kLoginDlg); }
} kTemplates;

void ClearCurrUser() { std::memset(&CurrUser, 0, sizeof CurrUser); }

void DbErrBox() { MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_DB_ERR, TXT_CALL_ADMIN); }

// Rows of SW_USERS with the typed login: ID, ACCESS, PASS.
struct LOOKUP {
  // A view, not a copy: the typed password must outlive the query that fills this record.
  std::u16string_view pass;
  std::vector<std::int32_t> legacy;  // matching rows whose PASS is of the old form
};
// Runs for each row of the login query, whose column order the indexes follow. A row with another
// password changes nothing, so the rights stay at the zero set before the query. If several rows
// match, the last one gives the rights and the ID, while all old-form matches are collected. The
// non-null second argument of ReadAccess merely switches its logging on.
void OnLoginRow(T_DB_TBL_FIELD* row, void* user) {
  auto* lk = static_cast<LOOKUP*>(user);
  bool legacy = false;
  if (row[2].Type != DB_TBL_FIELD_TYPE_TEXT || !SwPass_Check(row[2].Bytes.Txt, lk->pass, &legacy)) return;
  ReadAccess(&row[1], reinterpret_cast<void*>(1));
  CurrUserID = static_cast<std::int32_t>(row[0].ToU32());
  if (legacy) lk->legacy.push_back(CurrUserID);
}

T_DB_TBL_FIELD Txt(const char* s) {
  T_DB_TBL_FIELD f{};
  f.SetTxt(s);
  return f;
}

// A password accepted by its old form is stored anew in the current one; a failure leaves
// the old text, which goes on verifying.
void StorePassAnew(const std::vector<std::int32_t>& ids, std::u16string_view pass) {
  std::string stored;
  if (ids.empty() || !SwPass_Hash(pass, &stored)) return;
  for (const std::int32_t id : ids) {
    T_DB_TBL_FIELD vals[NUM_OF_FIELDS_SW_USERS] = {};
    // Slot 4 is the password, as in the insert of the first administrator; the order is that of
    // arr_FieldNames_SW_USERS.
    vals[4] = Txt(stored.c_str());
    if (!DB_Update("SW_USERS", arr_FieldNames_SW_USERS, NUM_OF_FIELDS_SW_USERS, vals, id))
      LOG_ERR("SW_USERS %d: the password keeps its old form", id);
  }
}

}  // namespace

// Returns 1 or 0, or -1 when the query failed, so callers must not treat the result as a plain
// boolean. A user counts as administrator when the first character of ACCESS is '1'.
int AdminExists() {
  std::int32_t n = 0;
  if (!DB_Select("SELECT ID FROM SW_USERS WHERE ACCESS STARTING WITH '1'", 1, static_cast<DB_READ_ROW_RAW>(nullptr),
                 &n))
    return -1;
  return n > 0 ? 1 : 0;
}

// Keeps at most LOGIN_TEXT_MAX characters, counting a surrogate pair as one so that the cut never
// splits it. With a limit of 3, two letters and two emoji (6 units) keep 4 units: both letters and
// one emoji.
void TypedPass::Read(const CWnd& edit) {
  Wipe();
  text = edit.GetWindowTextW();
  std::size_t n = 0;
  for (int chars = 0; n < text.size() && chars < LOGIN_TEXT_MAX; ++chars)
    n += (n + 1 < text.size() && (text[n] & 0xFC00) == 0xD800 && (text[n + 1] & 0xFC00) == 0xDC00) ? 2 : 1;
  // The tail is wiped before the resize, which only shortens the string and may leave the cut
  // characters in its buffer.
  SwPass_Wipe(text.data() + n, (text.size() - n) * sizeof(char16_t));
  text.resize(n);
}
void TypedPass::Wipe() {
  SwPass_Wipe(text.data(), text.size() * sizeof(char16_t));
  text.clear();
}

// Doubles from one second: 1, 2, 4, 8 and 16 s for the first to fifth refusal, then 30 s. The test
// for more than 5 also keeps the shift small, so it cannot overflow however long the row of
// refusals gets.
UINT LoginRetryDelayMs(int failures) {
  if (failures <= 0) return 0;
  constexpr UINT kFirstMs = 1000, kMaxMs = 30000;
  return failures > 5 ? kMaxMs : std::min(kMaxMs, kFirstMs << (failures - 1));
}

// Turns a text of '0' and '1' into flags. A null or short text leaves the remaining rights off,
// and any character but '1' means off. "101" sets flags 0 and 2. AccessCnt counts just the flags
// up to ACCESS_MRV, and the login button refuses a user whose count is 0, even if a later flag is
// set.
void SetAccess(const char* access) {
  CurrUser.AccessCnt = 0;
  const std::size_t len = access ? std::strlen(access) : 0;
  for (int i = 0; i <= ACCESS_WT_FIX; ++i) {
    CurrUser.Access[i] = static_cast<std::size_t>(i) < len && access[i] == '1' ? 1 : 0;
    if (CurrUser.Access[i] && i <= ACCESS_MRV) ++CurrUser.AccessCnt;
  }
}

// A field that is not text is read as an empty string and so gives no rights. The user pointer is
// never dereferenced; it only decides whether a log line is written.
void ReadAccess(T_DB_TBL_FIELD* row, void* user) {
  const char* access = row->Type == DB_TBL_FIELD_TYPE_TEXT ? row->Bytes.Txt : "";
  SetAccess(access);
  if (user) LOG_MSSG("Login: %*s", 5, access);
}

bool LoginUser(int admin) {
  if (!bDB_Connected) return false;
  DevInfoList.Clear();
  ClearHW_Cnfg();
  cDlg_Login dlg(nullptr);
  ClearCurrUser();
  // Only with a local server can the dialog turn into the one that sets the first administrator's
  // password. The caller may pass a known answer in admin; ADMIN_CHECK_NOW asks the database here.
  if (bSrvLocal) {
    if (admin == ADMIN_CHECK_NOW) admin = AdminExists();
    if (admin < 0) {
      DbErrBox();
    } else if (admin == 0) {
      LOG_MSSG("Set Admin Pass");
      dlg.m_bFirstRun = 1;
    }
  }
  // Hides the progress window while the dialog is up. Its state is saved first, because -2
  // replaces it until the dialog ends; both ways out put it back.
  const bool bar = pPrgCurrent && pPrgCurrent->IsWindow();
  const std::int32_t prgState = PrgState;
  if (bar) {
    pPrgCurrent->ShowWindow(SW_HIDE);
    PrgState = -2;
  }
  const INT_PTR r = dlg.DoModal();
  if (r == IDOK) {
    // The pointer is tested again because the dialog ran its own message loop, during which the
    // progress window may have gone.
    if (bar && pPrgCurrent) {
      PrgState = prgState;
      pPrgCurrent->ShowWindow(SW_SHOWNA);
    }
    LoadClientData();
    if (pDlg_Appl) pDlg_Appl->ApplyRights();
    return true;
  }
  if (bar) PrgState = prgState;
  CloseAppl();
  return false;
}

BEGIN_MESSAGE_MAP(cDlg_Login, CDialog)
ON_WM_SHOWWINDOW()
ON_WM_TIMER()
ON_BN_CLICKED(IDC_BTTN_DO_LOGIN, OnBnClickedButtonLogin)
ON_BN_CLICKED(IDC_BTTN_CLOSE_APPL, OnBnClickedButtonClose)
END_MESSAGE_MAP()

cDlg_Login::cDlg_Login(CWnd* parent) : CDialog(IDD_DLG_LOGIN, parent) {}
cDlg_Login::~cDlg_Login() = default;

void cDlg_Login::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_EDIT_LOGIN, m_EditLogin);
  DDX_Control(pDX, IDC_EDIT_PASS, m_EditPass);
  DDX_Control(pDX, IDC_BTTN_DO_LOGIN, m_BttnLogin);
  DDX_Control(pDX, IDC_BTTN_CLOSE_APPL, m_BttnClose);
}

BOOL cDlg_Login::OnInitDialog() {
  CDialog::OnInitDialog();
  m_EditLogin.Init();
  m_EditPass.Init();
  if (m_bFirstRun) {
    m_EditLogin.SetWindowText(u"Admin");
    m_EditLogin.EnableWindow(FALSE);
    GotoDlgCtrl(&m_EditPass);
    // FALSE tells the dialog manager that the focus has been set here; TRUE would move it to the
    // first control that can take it.
    return FALSE;
  }
  return TRUE;
}

void cDlg_Login::OnShowWindow(BOOL show, UINT status) {
  Default();
  (void)status;
  if (show && m_bFirstRun) MsgBox(INFO_KIND_INFO, TXT_INFORMATION, u"Задайте пароль для администратора системы", nullptr);
}

// Enter in an edit moves to the next control instead of pressing the default button: from the
// login to the password, from there to the login button.
BOOL cDlg_Login::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN &&
      (pMsg->hwnd == m_EditLogin.m_hWnd || pMsg->hwnd == m_EditPass.m_hWnd)) {
    // While "Войти" waits, Enter in the password would skip it to "Закрыть приложение".
    if (pMsg->hwnd == m_EditPass.m_hWnd && !m_BttnLogin.IsWindowEnabled()) return TRUE;
    if (CWnd* next = GetNextDlgTabItem(CWnd::FromHandle(pMsg->hwnd))) GotoDlgCtrl(next);
    return TRUE;
  }
  return CDialog::PreTranslateMessage(pMsg);
}

void cDlg_Login::OnTimer(UINT_PTR id) {
  if (id != LOGIN_RETRY_TIMER) {
    Default();
    return;
  }
  // A window timer repeats until it is killed; this one is needed once per refusal.
  KillTimer(LOGIN_RETRY_TIMER);
  m_BttnLogin.EnableWindow(TRUE);
}

void cDlg_Login::OnBnClickedButtonLogin() {
  if (!m_BttnLogin.IsWindowEnabled()) return;  // the wait after a refusal runs
  ClearCurrUser();
  // The size includes the terminating zero, so up to LOGIN_TEXT_MAX bytes of the name are kept.
  GetDlgItemTextA(IDC_EDIT_LOGIN, CurrUser.Login, LOGIN_TEXT_MAX + 1);
  if (!CurrUser.Login[0]) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Введите имя пользователя", nullptr);
    GotoDlgCtrl(&m_EditLogin);
    return;
  }
  const TypedPass pass(m_EditPass);
  if (pass.text.empty()) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Введите пароль", nullptr);
    GotoDlgCtrl(&m_EditPass);
    return;
  }
  bool dbFailed = false;
  // The first run inserts the administrator with the typed password and logs in at once, without a
  // query. A failed hash leaves id at 0 and is handled like a failed insert.
  if (m_bFirstRun) {
    std::string stored;
    std::int32_t id = 0;
    if (SwPass_Hash(pass.text, &stored)) {
      T_DB_TBL_FIELD vals[NUM_OF_FIELDS_SW_USERS] = {};
      vals[1].SetVal_32(0);
      vals[2].SetVal_64(static_cast<std::uint64_t>(SysClock().NowUtcMs() / 1000));
      vals[3] = Txt(FIRST_ADMIN_LOGIN);
      vals[4] = Txt(stored.c_str());
      vals[5] = Txt(FIRST_ADMIN_ACCESS);
      id = DB_Insert("SW_USERS", arr_FieldNames_SW_USERS, NUM_OF_FIELDS_SW_USERS, vals);
    }
    if (id <= 0) {
      dbFailed = true;
    } else {
      // Sets the same range of flags that SetAccess fills. The count has to be above 0 to pass the
      // test at the end.
      std::memset(CurrUser.Access, 1, ACCESS_WT_FIX + 1);
      CurrUser.AccessCnt = 5;
      CurrUserID = id;
    }
  } else {
    CurrUser.AccessCnt = 0;
    std::memset(CurrUser.Access, 0, sizeof CurrUser.Access);
    LOOKUP lk{pass.text, {}};
    const T_DB_TBL_FIELD byLogin[] = {Txt(CurrUser.Login)};
    dbFailed = !DB_Select("SELECT ID, ACCESS, PASS FROM SW_USERS WHERE LOGIN=?", 3, OnLoginRow, &lk, byLogin, 1);
    // OnLoginRow only collects the IDs, so the updates run after the select has finished, and not
    // for a user who is refused for lack of rights.
    if (!dbFailed && CurrUser.AccessCnt > 0) StorePassAnew(lk.legacy, pass.text);
  }
  // A database failure is not counted as a refusal: it ends the dialog with IDCANCEL, upon which
  // LoginUser closes the application.
  if (dbFailed) {
    DbErrBox();
    EndDialog(IDCANCEL);
    return;
  }
  // The count is the single sign of success. An unknown login, a wrong password and an account
  // without rights all leave it at 0 and get the same message.
  if (CurrUser.AccessCnt > 0) {
    m_Failures = 0;
    EndDialog(IDOK);
    return;
  }
  // Each refusal in a row makes the next try wait longer; the window goes on painting.
  const UINT waitMs = LoginRetryDelayMs(++m_Failures);
  LOG_MSSG("Login refused (%d in a row)", m_Failures);
  m_BttnLogin.EnableWindow(FALSE);
  // Started before the message box, so the time spent reading the message counts towards the wait.
  SetTimer(LOGIN_RETRY_TIMER, waitMs);
  // Rounds up to whole seconds, so the hint never promises less than the wait: 1000 ms gives 1,
  // and 1500 ms would give 2.
  const std::u16string hint =
      u"Повторите попытку через " + Utf16FromUtf8(std::to_string((waitMs + 999) / 1000)) + u" с.";
  MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Неправильный логин или пароль", hint.c_str());
  GotoDlgCtrl(&m_EditPass);
}

void cDlg_Login::OnBnClickedButtonClose() {
  EndDialog(IDCANCEL);
  PostQuitMessage(0);
}
