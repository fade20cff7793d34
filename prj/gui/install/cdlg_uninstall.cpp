// The dialog of UnInstall (see cdlg_uninstall.h).
#include "prj/gui/install/cdlg_uninstall.h"

#include <string>

#include "platform/fs/known_folders.h"
#include "platform/ui/ui_app.h"
#include "prj/funct/log.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/gui/cntrls/progresscntrl.h"
#include "prj/installer/inst.h"
#include "prj/installer/instlog.h"
#include "prj/installer/setuplet_loader.h"

// Removes the installed system from one dialog with a single button. OnInitDialog opens the log,
// the program folder and the pictures, OnStart checks, prepares through InitUnInstall and calls
// DoUnInstall, and DestroyWindow closes what the opening set up. Failures of the preparation and
// of the removal end in the same error box.
const WCHAR UNINSTALL_TITLE[] = u"Инсталлятор VESTRAL ЛИРНАС ";

namespace {

constexpr DWORD kShown = WS_VISIBLE;

// "CKYД": C, K and Y are Latin capitals, Д is Cyrillic; two blanks before "ПО".
const DLGTEMPLATE_T kUnInstallDlg{
    IDD_UNINSTALL, 0, 0, 190, 68, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0,
    "Microsoft Sans Serif", 12, "VestRal Uninstaller",
    {{"Static", IDC_UNINST_BANNER, "#104", 20, 6, 145, 21, SS_BITMAP | SS_CENTERIMAGE | kShown, 0},
     {"Button", IDC_UNINST_START, "Удалить VESTRAL CKYД  ПО", 20, 43, 153, 14, BS_PUSHBUTTON | WS_TABSTOP | kShown, 0}}};
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kUnInstallDlg); }
} kTemplates;

void ErrorBox() { MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Что-то пошло не так", TXT_CALL_ADMIN); }

}  // namespace

// Stops at the first step that fails. Only a failed library load is logged here; the caller shows
// the box.
bool InitUnInstall(std::int32_t) {
  std::u16string known;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &known))) return false;
  if (!MakeInstallFolder(known, DataPath, &DataPathLen)) return false;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_ProgramFilesX86, 0, nullptr, &known))) return false;
  if (!MakeInstallFolder(known, InstPath, &InstPathLen)) return false;
  if (!LoadSetuplet(0)) {
    LOG_ERR("LoadSetuplet");
    return false;
  }
  return true;
}

BEGIN_MESSAGE_MAP(cDlg_UnInstall, CDialog)
ON_WM_PAINT()
ON_WM_SYSCOMMAND()
ON_BN_CLICKED(IDC_UNINST_START, OnStart)
END_MESSAGE_MAP()

cDlg_UnInstall::cDlg_UnInstall(CWnd* parent) : CDialog(IDD_UNINSTALL, parent) {
  // The icon is loaded from the registered image resources, so registration comes first.
  // PrepareInstallProgram has normally done it already, and a second call does nothing.
  RegisterInstallImages();
  m_hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(IDI_INSTALL_ICON));
  m_cxIcon = GetSystemMetrics(SM_CXICON);
  m_cyIcon = GetSystemMetrics(SM_CYICON);
}

cDlg_UnInstall::~cDlg_UnInstall() {
  if (m_hIcon) DestroyIcon(m_hIcon);
}

void cDlg_UnInstall::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_UNINST_START, m_BttnStart);
}

BOOL cDlg_UnInstall::OnInitDialog() {
  LogOpen(nullptr, false);
  // Makes the program's folder current, which LoadMsgBoxImages needs to find its relative picture
  // paths.
  OpenProgramFolder(false);
  LoadMsgBoxImages();
  CDialog::OnInitDialog();
  EnableDynamicLayout(FALSE);
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  pMainDlg = this;
  SetWindowText(UNINSTALL_TITLE);
  return TRUE;
}

BOOL cDlg_UnInstall::DestroyWindow() {
  CloseRunMarks();
  // Merges the library's last lines into the log, so it has to run before LogClose.
  FinishDllLog();
  LogClose();
  if (pMainDlg == this) pMainDlg = nullptr;
  return CDialog::DestroyWindow();
}

void cDlg_UnInstall::OnPaint() {
  if (IsIconic()) {
    PaintIconic(this, m_hIcon, m_cxIcon, m_cyIcon);
    return;
  }
  Default();
}

// The arguments are not needed: Default passes on the message being handled.
void cDlg_UnInstall::OnSysCommand(UINT, LPARAM) { Default(); }

void cDlg_UnInstall::OnStart() {
  if (pPrgCurrent) pPrgCurrent->StopAnnimation();
  cProgressCntrl bar;
  bar.CreateOver(&m_BttnStart);
  bar.StartAnnimation();
  // A failure here leaves the dialog open for another try. Once DoUnInstall has run, the dialog
  // closes with IDOK whether or not it succeeded.
  if (!CheckRunningPrograms() || !InitUnInstall(0)) {
    ErrorBox();
    return;
  }
  if (DoUnInstall()) MsgBox(INFO_KIND_INFO, TXT_INFORMATION, u"ПО VESTRAL ЛИРНАС удалено", nullptr);
  else ErrorBox();
  EndDialog(IDOK);
}
