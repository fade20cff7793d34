// The application object of Wardesk (see appl.h).
#include "prj/gui/client/appl.h"

#include <QByteArray>
#include <QtGlobal>
#include <cstdio>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/kernel/instance_mark.h"
#include "platform/net/winsock.h"
#include "platform/ui/stop_signals.h"
#include "platform/ui/ui_app.h"
#include "prj/client/client.h"
#include "prj/client/init.h"
#include "prj/data/funct.h"
#include "prj/funct/log.h"
#include "prj/funct/u_logfile_win.h"
#include "prj/gui/client/cdlg_appl.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/hw/inc/dev_sockets.h"

CAppl theApp;

namespace {

// Icon resources of the program, each a PNG of the Img folder beside it.
constexpr UINT kIconRes[] = {128, 133, 135, 136, 137, 142, 143, 145, 147, 148, 206, 236, 237, 258, 261, 276,
                             184, 186, 233, 239, 242, 245, 248, 249, 304, 307, 326,
                             // the permission editor
                             234, 238, 244, 250, 251, 252, 263, 265, 267, 269};
constexpr UINT kEditIconRes[] = {231};  // save of the schedule editor

}  // namespace

void InstallApplStopSignals() {
  ui::InstallStopSignals([](int) { LOG_MSSG("Wardesk. Остановка по сигналу"); });
}

namespace {

// Without its instance mark Wardesk does not start: said on the console, in its log and in
// a box (until it is answered or the program is stopped).
void ReportNoInstanceMark(DWORD err) {
  const std::string dir = SharedRunDir();
  std::fprintf(stderr, "Wardesk: the instance mark %s cannot be taken in %s (%u)\n", APPL_INSTANCE_MARK, dir.c_str(),
               err);
  InitWorkDirs();
  LogOpen(u"Appl.log", true);
  SetLastError(err);
  LOG_ERR("Wardesk: the instance mark %s cannot be taken in %s: the program does not start", APPL_INSTANCE_MARK,
          dir.c_str());
  const std::string text = "Программа не запущена: каталог " + dir +
                           " недоступен.\n\nЕго создаёт система при запуске компьютера; без systemd создайте его "
                           "командой\nsudo install -d -m 2770 -g vestral " + dir;
  MessageBoxW(0, Utf16FromUtf8(text).c_str(), u"Системная ошибка", MB_ICONERROR | MB_OK);
}

}  // namespace

void RegisterApplResources() {
  const std::string dir = ui::ProgramDir() + "Img/res_";
  for (UINT id : kIconRes) ui::RegisterImageResource(id, dir + std::to_string(id) + ".png");
  for (UINT id : kEditIconRes) ui::RegisterImageResource(id, dir + std::to_string(id) + ".png");
  // The captions of the journal's report options.
  ui::RegisterStringResource(IDS_WT_ALL_AO, u"По всем точкам доступа");
  ui::RegisterStringResource(IDS_WT_REVERSE, u"Обратный порядок");
}

BOOL CAppl::InitInstance() {
  HANDLE mark = CreateInstanceMark(APPL_INSTANCE_MARK);
  if (!mark) {
    const DWORD err = GetLastError();
    if (err == ERROR_ALREADY_EXISTS) return FALSE;  // another Wardesk runs: silently
    ReportNoInstanceMark(err);
    m_ExitCode = 1;
    return FALSE;
  }
  InitWorkDirs();
  LogOpen(u"Appl.log", true);
  LOG_MSSG("Ver.%s   %s", APPL_VERSION, __DATE__ " " __TIME__);
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
    LOG_WSA("WSAStartup", 0, 0);
    return FALSE;
  }
  LOG_MSSG("WorkDir: %s", WorkDir);
  SetHandleDatPath(std::string(WorkDir) + "Data/HANDLE.dat");
  DB_LoadPassword((std::string(WorkDir) + DB_PASSWORD_FILE).c_str());
  LoadClCnfg();
  RegisterApplResources();
  InstallAssertBox();
  DB_SetMsgBox(MsgBox);
  WorkDir[WorkDir_len] = 0;
  LoadDbEnginePort(WorkDir);
  LOG_MSSG("WorkDir before InitThrdFunct: %s (WorkDir_len=%d)", WorkDir, WorkDir_len);
  char cur[WORK_DIR_SIZE] = {};
  GetCurrentDirectoryA(sizeof cur, cur);
  LOG_MSSG("CurrentDirectory before InitThrdFunct: %s", cur);
  InitThrdFunct(0);
  // The way to the server runs while the main window is built; its start-up takes it over.
  StartServerLink();
  {
    cDlg_Appl dlg;
    ui::SetMainWnd(&dlg);
    const INT_PTR r = dlg.DoModal();
    if (r == -1) LOG_ERR("DoModal");
    EndServerLink();
    ui::SetMainWnd(nullptr);
    CloseHandle(mark);
    WSACleanup();
    DB_SetMsgBox(nullptr);
  }
  ReapTipscan();
  LogClose();
  return FALSE;
}

int WardeskMain(int, char**) {
  UseInstallationModes();  // logs and HANDLE.dat: not for other users
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "Wardesk: no display (set DISPLAY, or QT_QPA_PLATFORM)\n");
    return 2;
  }
  if (!ui::EnsureApp()) {
    std::fprintf(stderr, "Wardesk: the display platform cannot be opened\n");
    return 2;
  }
  InstallApplStopSignals();
  theApp.InitInstance();
  return theApp.m_ExitCode;
}
