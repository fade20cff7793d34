// The install dialog of Install (see cdlg_install.h).
#include "prj/gui/install/cdlg_install.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/fs/files.h"
#include "platform/fs/find.h"
#include "platform/fs/path.h"
#include "platform/reg/registry.h"
#include "platform/ui/ui_app.h"
#include "prj/funct/log.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/gui/cntrls/progresscntrl.h"
#include "prj/installer/inst.h"
#include "prj/installer/instlog.h"
#include "prj/installer/setup_abi.h"
#include "prj/installer/setuplet_loader.h"

// Lets the user pick what to install, then runs the installation or the update behind a busy bar
// and reports the result. The click handlers put the choices into file-wide variables, which
// OnCtlColor reads to colour the labels and OnStart reads to decide what to run. A type handler
// therefore sets its variable before it redraws. OnStart goes from the checks through InitInstall
// to DoUpdate or DoInstall and closes the dialog only after success, so after a failure the user
// can press Start again. InstallFailed carries the outcome to the exit code.
const WCHAR INSTALL_VERSION[] = u"" SETUP_PRODUCT_VERSION;
const WCHAR INSTALL_TITLE[] = u"Инсталлятор VESTRAL ЛИРНАС ver." SETUP_PRODUCT_VERSION;

std::int32_t InstType = 0;
std::int32_t CompType = 0;
bool IsLink = false;
bool IsAutoStart = false;
bool IsRunAfter = false;
// EnableInstCntrls walks this list up to the zero, so a new entry goes before it.
// IDC_INST_RUNAFTER is listed although an update uses it too; OnUpdateOnly enables it again by
// itself.
const UINT InstCntrls[] = {IDC_INST_SERVER_LABEL,    IDC_INST_CLIENT_LABEL, IDC_INST_SERVER, IDC_INST_CLIENT,
                           IDC_INST_PLACE_CAPTION,   IDC_INST_OPTIONS_CAPTION, IDC_INST_LINK, IDC_INST_AUTOSTART,
                           IDC_INST_RUNAFTER,        0};
// Starts as true because the template creates the controls enabled; OnInitDialog then greys them.
bool InstCntrlsEnabled = true;
bool InstallFailed = false;

void ResetInstallChoices() {
  InstType = CompType = 0;
  IsLink = IsAutoStart = IsRunAfter = false;
  InstCntrlsEnabled = true;
  InstallFailed = false;
}

namespace {

constexpr DWORD kShown = WS_VISIBLE;
// SS_NOTIFY makes a static control send STN_CLICKED; without it a click on a label would not reach
// the label handlers.
constexpr DWORD kLabel = SS_LEFT | SS_NOTIFY | SS_CENTERIMAGE | WS_GROUP | kShown;
constexpr DWORD kCaption = SS_LEFT | WS_GROUP | kShown;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP | kShown;
constexpr DWORD kRadio = BS_AUTORADIOBUTTON | kShown;
constexpr UINT kNoId = 0xFFFF;

// The order of the entries matters: the two radio buttons of a pair stand together, the first with
// WS_GROUP, and the next WS_GROUP control ends the group. This keeps the type pair and the
// computer pair independent of each other.
const DLGTEMPLATE_T kInstallDlg{
    IDD_INSTALL, 0, 0, 215, 219,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX | WS_CLIPCHILDREN | DS_SETFONT, WS_EX_APPWINDOW,
    "Microsoft Sans Serif", 11, "VESTRAL Installer",
    {{"Button", IDC_INST_SERVER, "", 49, 98, 8, 10, kRadio | WS_GROUP, 0},
     {"Button", IDC_INST_CLIENT, "", 49, 112, 8, 10, kRadio, 0},
     {"Button", IDC_INST_START, "Старт", 19, 201, 177, 14, BS_PUSHBUTTON | WS_TABSTOP | kShown, 0},
     {"Button", IDC_INST_LINK, " Создать ярлык на рабочем столе", 49, 150, 145, 10, kCheck, 0},
     {"Button", IDC_INST_AUTOSTART, " Запускать при входе в систему", 49, 164, 137, 10, kCheck, 0},
     {"Static", IDC_INST_PLACE_CAPTION, "Место установки:", 33, 85, 108, 8, kCaption, 0},
     {"Static", IDC_INST_OPTIONS_CAPTION, "Опции установки:", 33, 136, 107, 8, kCaption, 0},
     {"Button", IDC_INST_RUNAFTER, " Запуск после установки", 49, 178, 137, 10, kCheck, 0},
     {"Static", IDC_INST_SERVER_LABEL, "на компьютер- сервер", 62, 98, 97, 10, kLabel, 0},
     {"Static", IDC_INST_CLIENT_LABEL, "на компьютер- клиент", 62, 112, 101, 10, kLabel, 0},
     {"Static", IDC_INST_TYPE_CAPTION, "Тип установки:", 33, 33, 107, 8, kCaption, 0},
     {"Static", IDC_INST_FULL_LABEL, "полная установка", 66, 47, 71, 10, kLabel, 0},
     {"Button", IDC_INST_FULL, "", 49, 47, 8, 10, kRadio | WS_GROUP, 0},
     {"Button", IDC_INST_UPDATE, "", 49, 61, 8, 10, kRadio, 0},
     {"Static", IDC_INST_UPDATE_LABEL, "только обновления", 63, 61, 72, 10, kLabel, 0},
     {"Static", IDC_INST_BANNER, "#104", 17, 4, 174, 24, SS_BITMAP | SS_CENTERIMAGE | kShown, 0},
     {"Static", kNoId, "", 16, 77, 186, 1, SS_ETCHEDHORZ | kShown, 0},
     {"Static", kNoId, "", 15, 127, 186, 2, SS_ETCHEDHORZ | kShown, 0}}};
// The constructor of this static object registers the template during static initialisation,
// before a dialog asks for IDD_INSTALL.
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kInstallDlg); }
} kTemplates;

const WCHAR TXT_WENT_WRONG[] = u"Что-то пошло не так";
const WCHAR TXT_SEE_LOG[] = u"Подробное описание ошибки содержится в логе установки";
constexpr DWORD kServerStartPauseMs = 7500;

}  // namespace

void UpdateDisplayVersion() {
  HKEY key = nullptr;
  LSTATUS r = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"" SETUP_UNINST_KEY, 0, KEY_SET_VALUE, &key);
  if (r != ERROR_SUCCESS) {
    // Registry functions return their error code and do not set the last error, so it is put there
    // for the log line.
    SetLastError(static_cast<DWORD>(r));
    LOG_ERR("RegOpenKeyExW(Uninst)");
    return;
  }
  // REG_SZ data is measured in bytes with the terminating zero: a version of five characters gives
  // (5 + 1) * 2 = 12.
  const DWORD bytes = static_cast<DWORD>((std::char_traits<char16_t>::length(INSTALL_VERSION) + 1) * sizeof(WCHAR));
  r = RegSetValueExW(key, u"DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(INSTALL_VERSION), bytes);
  if (r != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(r));
    LOG_ERR("RegSetValueExW(DisplayVersion)");
  } else {
    LOG_MSSG("DisplayVersion: %s", SETUP_PRODUCT_VERSION);
  }
  RegCloseKey(key);
}

BEGIN_MESSAGE_MAP(cDlg_Install, cInstDialog)
ON_WM_CTLCOLOR()
ON_BN_CLICKED(IDC_INST_FULL, OnFullInstall)
ON_BN_CLICKED(IDC_INST_UPDATE, OnUpdateOnly)
ON_CONTROL(STN_CLICKED, IDC_INST_FULL_LABEL, OnFullLabel)
ON_CONTROL(STN_CLICKED, IDC_INST_UPDATE_LABEL, OnUpdateLabel)
ON_BN_CLICKED(IDC_INST_SERVER, OnServerComp)
ON_BN_CLICKED(IDC_INST_CLIENT, OnClientComp)
ON_CONTROL(STN_CLICKED, IDC_INST_SERVER_LABEL, OnServerLabel)
ON_CONTROL(STN_CLICKED, IDC_INST_CLIENT_LABEL, OnClientLabel)
ON_BN_CLICKED(IDC_INST_LINK, OnLinkBox)
ON_BN_CLICKED(IDC_INST_AUTOSTART, OnAutoStartBox)
ON_BN_CLICKED(IDC_INST_RUNAFTER, OnRunAfterBox)
ON_BN_CLICKED(IDC_INST_START, OnStart)
END_MESSAGE_MAP()

cDlg_Install::cDlg_Install(CWnd* parent) : cInstDialog(IDD_INSTALL, parent) {}

void cDlg_Install::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_INST_START, m_BttnStart);
  DDX_Control(pDX, IDC_INST_PLACE_CAPTION, m_CaptPlace);
  DDX_Control(pDX, IDC_INST_OPTIONS_CAPTION, m_CaptOptions);
  DDX_Control(pDX, IDC_INST_TYPE_CAPTION, m_CaptType);
}

BOOL cDlg_Install::OnInitDialog() {
  OpenInstWindow(true, true);
  // No install type is chosen yet, so the place and option controls stay grey until OnFullInstall
  // or OnUpdateOnly.
  if (InstCntrlsEnabled) EnableInstCntrls(false);
  SetWindowText(INSTALL_TITLE);
  return TRUE;
}

// Shows a label pair in the warning colour while its choice is still 0. The colour is set after
// the base call so that it overrides what the base class put into the device context.
HBRUSH cDlg_Install::OnCtlColor(HDC dc, CWnd* wnd, UINT kind) {
  HBRUSH br = CDialog::OnCtlColor(dc, wnd, kind);
  const int id = wnd ? wnd->GetDlgCtrlID() : 0;
  if (((id == IDC_INST_SERVER_LABEL || id == IDC_INST_CLIENT_LABEL) && CompType == 0) ||
      ((id == IDC_INST_FULL_LABEL || id == IDC_INST_UPDATE_LABEL) && InstType == 0))
    SetTextColor(dc, Layout.clr_Warning);
  return br;
}

// Changes only the enabled state: the check marks and CompType keep their values, so a computer
// type chosen earlier still counts after a switch to update and back.
void cDlg_Install::EnableInstCntrls(bool enable) {
  InstCntrlsEnabled = enable;
  for (const UINT* id = InstCntrls; *id; ++id)
    if (CWnd* c = GetDlgItem(static_cast<int>(*id))) c->EnableWindow(enable ? TRUE : FALSE);
}

// RDW_UPDATENOW repaints before the call returns, and the repaint asks OnCtlColor for the colours
// again. That is how a label loses its warning colour after a choice.
void cDlg_Install::Redraw(UINT first, UINT second) {
  for (UINT id : {first, second})
    if (CWnd* c = GetDlgItem(static_cast<int>(id))) c->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void cDlg_Install::OnFullInstall() {
  InstType = 1;
  if (!InstCntrlsEnabled) EnableInstCntrls(true);
  Redraw(IDC_INST_FULL_LABEL, IDC_INST_UPDATE_LABEL);
  // CheckDlgButton sends no click notification, so IsLink and IsRunAfter do not change here;
  // OnStart reads the boxes again. Choosing this type again also checks both boxes again.
  CheckDlgButton(IDC_INST_LINK, BST_CHECKED);
  CheckDlgButton(IDC_INST_RUNAFTER, BST_CHECKED);
  m_BttnStart.SetWindowText(u"Установить VESTRAL ЛИРНАС ПО");
}

void cDlg_Install::OnUpdateOnly() {
  InstType = 2;
  if (InstCntrlsEnabled) EnableInstCntrls(false);
  Redraw(IDC_INST_UPDATE_LABEL, IDC_INST_FULL_LABEL);
  // Has to follow EnableInstCntrls(false), which greys this box with the rest. InstCntrlsEnabled
  // stays false, so a later change to full installation enables the whole list.
  if (CWnd* c = GetDlgItem(IDC_INST_RUNAFTER)) c->EnableWindow(TRUE);
  CheckDlgButton(IDC_INST_RUNAFTER, BST_CHECKED);
  m_BttnStart.SetWindowText(u"Обновить VESTRAL ЛИРНАС ПО");
}

// A label click does what a click on its radio button would do. CheckDlgButton changes just the
// button it names, so the other one is cleared by hand; otherwise both would look chosen.
void cDlg_Install::OnFullLabel() {
  CheckDlgButton(IDC_INST_FULL, BST_CHECKED);
  CheckDlgButton(IDC_INST_UPDATE, BST_UNCHECKED);
  OnFullInstall();
}

void cDlg_Install::OnUpdateLabel() {
  CheckDlgButton(IDC_INST_FULL, BST_UNCHECKED);
  CheckDlgButton(IDC_INST_UPDATE, BST_CHECKED);
  OnUpdateOnly();
}

// CompType counts from 1 because 0 means no choice, while DoInstall gets 0 for a server and 1 for
// a client.
void cDlg_Install::OnServerComp() {
  CompType = 1;
  Redraw(IDC_INST_SERVER_LABEL, IDC_INST_CLIENT_LABEL);
}

void cDlg_Install::OnClientComp() {
  CompType = 2;
  Redraw(IDC_INST_CLIENT_LABEL, IDC_INST_SERVER_LABEL);
}

// Both buttons are set by hand for the same reason as in OnFullLabel.
void cDlg_Install::OnServerLabel() {
  CheckDlgButton(IDC_INST_SERVER, BST_CHECKED);
  CheckDlgButton(IDC_INST_CLIENT, BST_UNCHECKED);
  OnServerComp();
}

void cDlg_Install::OnClientLabel() {
  CheckDlgButton(IDC_INST_SERVER, BST_UNCHECKED);
  CheckDlgButton(IDC_INST_CLIENT, BST_CHECKED);
  OnClientComp();
}

// The box has already toggled itself (BS_AUTOCHECKBOX) when the click arrives, so its new state is
// read.
void cDlg_Install::OnLinkBox() { IsLink = IsDlgButtonChecked(IDC_INST_LINK) == BST_CHECKED; }
void cDlg_Install::OnAutoStartBox() { IsAutoStart = IsDlgButtonChecked(IDC_INST_AUTOSTART) == BST_CHECKED; }
void cDlg_Install::OnRunAfterBox() { IsRunAfter = IsDlgButtonChecked(IDC_INST_RUNAFTER) == BST_CHECKED; }

namespace {

// The database copies kept in the work folder's Data/Backup.
std::vector<std::string> Backups() {
  std::vector<DirEntry> found;
  std::vector<std::string> names;
  // DataPath is bounded by DataPathLen here, not by a terminating zero.
  const std::string folder = NativePath(Utf8FromUtf16(std::u16string(DataPath, static_cast<std::size_t>(DataPathLen)))) +
                             "Data/Backup/";
  // If the listing fails, the result is empty, the same as for a folder without copies.
  if (ListDir(folder + "VESTRAL.FDB.*", &found))
    for (const DirEntry& e : found)
      if (!e.IsFolder()) names.push_back(folder + e.name);
  // OnStart looks names up with binary_search, which needs this order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Stops the bar that OnStart put over Start and shows its own, which lives until DoInstall
// returns. Without a main dialog the bar is started without being placed over the button.
bool cDlg_Install::InstallOn(std::int32_t client, bool link, bool autoStart, bool runAfter) {
  if (pPrgCurrent) pPrgCurrent->StopAnnimation();
  cProgressCntrl bar;
  if (pMainDlg) bar.CreateOver(pMainDlg->GetDlgItem(IDC_INST_START));
  bar.StartAnnimation();
  return DoInstall(client, link ? 1 : 0, autoStart ? 1 : 0, runAfter ? 1 : 0);
}

bool cDlg_Install::InstallOnServer(bool link, bool autoStart, bool runAfter) {
  return InstallOn(0, link, autoStart, runAfter);
}

bool cDlg_Install::InstallOnClient(bool link, bool autoStart, bool runAfter) {
  return InstallOn(1, link, autoStart, runAfter);
}

// Checks the choices, prepares, runs the update or the installation, shows the result and, if
// asked, starts the programs. The early returns leave the dialog open.
void cDlg_Install::OnStart() {
  if (InstType == 0) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Выберите тип установки ПО", nullptr);
    return;
  }
  if (InstType == 1 && CompType == 0) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Выберите тип компьютера для установки ПО", nullptr);
    return;
  }
  if (pPrgCurrent) pPrgCurrent->StopAnnimation();
  cProgressCntrl bar;
  bar.CreateOver(&m_BttnStart);
  bar.StartAnnimation();
  // InitInstall is not called when the running-program check fails. InstallFailed is set here, but
  // a later successful attempt clears it again.
  if (!CheckRunningPrograms() || !InitInstall(IDR_INSTALL_PAYLOAD)) {
    InstallFailed = true;
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_WENT_WRONG, TXT_CALL_ADMIN);
    return;
  }
  // The boxes are read again because OnFullInstall and OnUpdateOnly check them without a
  // notification.
  IsLink = IsDlgButtonChecked(IDC_INST_LINK) == BST_CHECKED;
  IsAutoStart = IsDlgButtonChecked(IDC_INST_AUTOSTART) == BST_CHECKED;
  IsRunAfter = IsDlgButtonChecked(IDC_INST_RUNAFTER) == BST_CHECKED;
  bool ok = false;
  if (InstType == 2) {
    ok = DoUpdate();
    if (ok) {
      UpdateDisplayVersion();
      MsgBox(INFO_KIND_INFO, TXT_INFORMATION, u"ПО обновлено", nullptr);
    } else {
      MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Ошибка при обновлении ПО", TXT_SEE_LOG);
    }
  } else {
    // The copies are listed before the installation so that a new one can be recognised
    // afterwards; a client installation skips this.
    const std::vector<std::string> before = CompType == 1 ? Backups() : std::vector<std::string>{};
    ok = CompType == 1 ? InstallOnServer(IsLink, IsAutoStart, IsRunAfter)
                       : InstallOnClient(IsLink, IsAutoStart, IsRunAfter);
    // The installed database was replaced by the payload's: where the operator's lies now.
    std::u16string replaced;
    // Names absent from the first list are new. If there are several, the last in sorted order is
    // shown: with .1 before and .1, .2, .3 after, the box names .3.
    if (ok && CompType == 1)
      for (const std::string& b : Backups())
        if (!std::binary_search(before.begin(), before.end(), b))
          replaced = u"База данных заменена новой, прежняя сохранена в\r\n" + Utf16FromUtf8(b);
    if (ok) MsgBox(INFO_KIND_INFO, TXT_INFORMATION, u"ПО установлено", replaced.empty() ? nullptr : replaced.c_str());
    else MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Ошибка при установке ПО", TXT_SEE_LOG);
  }
  InstallFailed = !ok;
  if (!ok) return;
  // The marks are given back before Server and Wardesk are started below.
  CloseRunMarks();
  ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  BringWindowToTop();
  if (IsRunAfter) {
    MsgBox(INFO_KIND_INFO, TXT_INFORMATION, u"Для запуска приложения нажмите OK", nullptr);
    LOG_MSSG("Run Server");
    const std::u16string work(DataPath, static_cast<std::size_t>(DataPathLen));
    // Cuts the buffer back to the bare work folder; work already holds its own copy.
    DataPath[DataPathLen] = 0;
    const std::u16string server = work + u"Server/Server", serverDir = work + u"Server/";
    // The file decides, not CompType, which may still be 0 after an update. Without a server
    // program both its start and the pause are skipped.
    if (GetFileAttributesW(server.c_str()) != INVALID_FILE_ATTRIBUTES) {
      StartAsUser(server.c_str(), serverDir.c_str());
      ui::BlockedScope blocked;  // the windows keep painting, input waits
      // Gives the server 7.5 seconds before the client starts, while the windows go on painting.
      ui::SleepPumping(kServerStartPauseMs);
    }
    LOG_MSSG("Run Client");
    const std::u16string client = work + u"Client/Wardesk", clientDir = work + u"Client/";
    StartAsUser(client.c_str(), clientDir.c_str());
  }
  EndDialog(IDOK);
}
