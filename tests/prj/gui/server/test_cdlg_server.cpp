// The control window of Server on the offscreen platform, with the real core and a real
// engine in a temporary work folder: the start-up starts the core, mirrors the connections
// into the list and minimises the window; the close question; the export button that ends
// the server's life as a server and the import button that brings it back, or keeps it as it
// was for a hostile archive; the address dialog's choices; the stored exported state, which
// keeps the core stopped and ends the program after 15 minutes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zip.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "db_schema.h"
#include "f_dataexch.h"
#include "f_server_core.h"
#include "fb_test_engine.h"
#include "hw_cmd.h"
#include "hw_evntpolling.h"
#include "hw_mrvt1_evmtalive.h"
#include "log.h"
#include "mssg_types.h"
#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/fs/path.h"
#include "platform/ui/ui_app.h"
#include "prj/data/funct_dlg.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "platform/ui/stop_signals.h"
#include "prj/gui/server/cdlg_server.h"
#include "prj/gui/server/cdlg_serverip.h"
#include "srv_client.h"
#include "tests/prj/hw/family_state.h"
#include "srv_startup.h"
#include "tests/support/gui/workstation_test.h"
#include "tests/support/ui/ui_harness.h"
#include "tests/support/ui/window_tree.h"
#include "tests/support/common/test_common.h"
#include "u_db.h"

namespace fs = std::filesystem;

namespace {

using srvtest::FreePort;

using vsttest::ReadBytes;
using vsttest::WriteBytes;

using ui_test::BoxTexts;
using ui_test::ReadInfoBox;

template <class F>
bool PumpUntil(F f, int ms = 30000) {
  for (int i = 0; i < ms / 20; ++i) {
    if (f()) return true;
    ui_test::Pump(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return f();
}

int Ping(int port, int ms = 30000) {
  srvtest::TestClient c(21);
  MSSG_HDR h;
  h.Type = MSSG_TYPE_PING;
  c.Send(&h, sizeof h, port);
  const auto r = c.Recv(ms);
  return r && r->size() == sizeof h ? static_cast<BYTE>((*r)[5]) : -1;
}

std::u16string g_DlgPath;
bool FakeFileDlg(const FILE_NAME_DLG_RQST&, std::u16string* path, DWORD* extErr) {
  *path = g_DlgPath;
  *extErr = 0;
  return !g_DlgPath.empty();
}

// A workstation at 127.0.0.7 says HELLO; the server answers and lists the connection.
void ConnectWorkstation() {
  srvtest::TestClient c(7);
  MSSG_HELLO hello{};
  hello.Hdr.Type = MSSG_TYPE_HELLO;
  hello.Hdr.MssgLen = sizeof hello;
  c.Send(&hello, sizeof hello, DataExchPort);
  ASSERT_TRUE(c.Recv());
  ASSERT_TRUE(PumpUntil([] { return LogList.GetCount() >= 1; }));
}

void Command(CDialog* d, UINT id) { d->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0); }

class SrvWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ui_test::InitApp(); }
  void SetUp() override {
    fb_ = &FbTestEngine::Get();
    ASSERT_TRUE(fb_->Ok()) << fb_->Error();
    work_ = fb_->Work() + "/";
    fs::create_directories(work_ + "Server");
    std::error_code ec;
    fs::remove(work_ + "Server/ccnfg", ec);
    OverrideModuleFilePath(work_ + "Server/Server");
    ASSERT_FALSE(fb_->NewBaseDb("VESTRAL").empty()) << fb_->Error();
    DataExchPort = FreePort();
    HW_CmdPort = FreePort();
    EvntNotifyPort = FreePort();
    MRVT1_EvntAlivePort = 0;
    devPorts_.Ephemeral();
    SetFileNameDlgHooks(FakeFileDlg, nullptr);
    ui_test::ResetModals();
  }
  void TearDown() override {
    SetFileNameDlgHooks(nullptr, nullptr);
    OverrideModuleFilePath("");
    DataExchPort = SRV_DATA_EXCH_PORT;
    HW_CmdPort = SRV_HW_CMD_PORT;
    EvntNotifyPort = CL_EVNT_PORT;
    MRVT1_EvntAlivePort = MRVT1_EVNT_ALIVE_PORT;
  }
  // Runs the control window modally with the checks of `body`, which must end it.
  INT_PTR Run(const std::function<void(cDlg_Server*)>& body) {
    cDlg_Server dlg;
    ui::SetMainWnd(&dlg);
    ui_test::OnNextModal([&](CDialog* d) {
      body(static_cast<cDlg_Server*>(d));
      // A body that stopped at a failed assertion must not leave the window running.
      if (d->IsWindow() && !d->IsEnding()) d->EndDialog(IDABORT);
    });
    const INT_PTR r = dlg.DoModal();
    ui::SetMainWnd(nullptr);
    return r;
  }
  FbTestEngine* fb_ = nullptr;
  std::string work_;
  hwtest::DevSockPorts devPorts_;
};

// The start: the schema is applied, the core serves, the title is set; a workstation's
// connection reaches the list; 1.5 s later the window is minimised. Declining the close
// question keeps the server running; confirming it ends the window and stops the core.
TEST_F(SrvWindow, StartsTheCoreListsConnectionsAndAsksBeforeStopping) {
  ui_test::MessageBoxRecorder rec(ReadInfoBox);
  rec.Answer(IDCANCEL);  // "Отмена"
  rec.Answer(IDOK);      // "Остановить"
  const INT_PTR r = Run([&](cDlg_Server* d) {
    EXPECT_EQ(d->GetWindowTextW(), std::u16string(SRV_TITLE));
    EXPECT_FALSE(d->GetDlgItem(IDC_SRV_STATE_TEXT)->IsWindowVisible());
    ui_test::SavePng(ui_test::Grab(d->m_hWnd), "server_control_window_start");
    EXPECT_TRUE(ServerStarted());
    std::int32_t v = -1;
    EXPECT_EQ(DbSchema_Check(DB_Path, "SYSDBA", DB_Password(), &v), 0);
    EXPECT_EQ(v, DbSchema_KnownVersion());
    EXPECT_TRUE(fs::exists(work_ + "Log"));

    ASSERT_NO_FATAL_FAILURE(ConnectWorkstation());
    EXPECT_EQ(LogList.GetText(LogList.GetCount() - 1), u"Connect from: 127.0.0.7 ");
    // At most 100 lines, the oldest dropped first, the newest in view.
    for (int i = 0; i < 105; ++i) LogList.AddLine(u"line " + Utf16FromUtf8(std::to_string(i)));
    EXPECT_EQ(LogList.GetCount(), SRV_LOG_LIST_MAX);
    EXPECT_EQ(LogList.GetText(0), u"line 5");
    RECT rc;
    LogList.GetClientRect(&rc);
    const int lastTop = LogList.GetTopIndex() * LogList.GetItemHeight(0);
    EXPECT_LE(LogList.GetItemHeight(0) * SRV_LOG_LIST_MAX - lastTop, rc.bottom);  // the last line shows
    EXPECT_GT(LogList.GetTopIndex(), 0);
    EXPECT_TRUE(PumpUntil([&] { return d->IsIconic() != FALSE; }));
    ui_test::SavePng(ui_test::Grab(d->m_hWnd), "server_control_window");

    d->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);  // declined
    EXPECT_TRUE(d->IsWindow());
    EXPECT_TRUE(ServerStarted());
    EXPECT_EQ(Ping(DataExchPort), 15);
    d->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);  // confirmed
  });
  EXPECT_EQ(r, IDCANCEL);
  EXPECT_FALSE(ServerStarted());
  EXPECT_EQ(Ping(DataExchPort, 300), -1);
  ASSERT_EQ(rec.Records().size(), 2u);
  EXPECT_EQ(rec.Records()[0].text, u"Вы действительно хотите остановить сервер?");
  EXPECT_EQ(rec.Records()[1].text, u"Вы действительно хотите остановить сервер?");
  EXPECT_EQ(rec.Records()[0].hint, u"Для его запуска может потребоваться новый вход в систему.");
}

// The control window on a real X server, as a user finds it once the server runs: restored
// from its minimised state with a workstation's connection listed. Its controls as laid out:
// the log list under the two buttons, the state text hidden.
class SrvWindowOnX : public SrvWindow {};
TEST_F(SrvWindowOnX, ShowsTheRunningServer) {
  ui_test::MessageBoxRecorder rec(ReadInfoBox);
  Run([&](cDlg_Server* d) {
    ASSERT_NO_FATAL_FAILURE(ConnectWorkstation());
    ASSERT_TRUE(PumpUntil([&] { return d->IsIconic() != FALSE; }));
    ui_test::ShotOnX(d->m_hWnd, "server_control_window");
    EXPECT_EQ(ui_test::TemplateMismatches(d->m_hWnd, IDD_SERVER_DIALOG), "") << ui_test::DumpWindowTree(d->m_hWnd);

    const auto tree = ui_test::WindowTree(d->m_hWnd);
    const std::string dump = ui_test::DumpWindowTree(tree);
    struct Row {
      int id;
      const char16_t* cls;
      bool visible;
      const char16_t* text;
    };
    const Row rows[] = {{IDC_SRV_LOG_LIST, u"ListBox", true, u""},
                        {IDC_BTTN_LOAD_FROM_FILE, u"Button", true, u"Импорт конфигурации из файла"},
                        {IDC_BTTN_SAVE_TO_FILE, u"Button", true, u"Экспорт конфигурации в файл"},
                        {IDC_SRV_STATE_TEXT, u"Static", false, nullptr}};
    EXPECT_EQ(tree.size(), 1 + std::size(rows)) << dump;
    for (const Row& row : rows) {
      const ui_test::WindowInfo* w = ui_test::FindId(tree, row.id);
      ASSERT_TRUE(w) << row.id << "\n" << dump;
      EXPECT_EQ(w->className, row.cls) << dump;
      EXPECT_EQ(w->visible, row.visible) << dump;
      EXPECT_TRUE(w->enabled) << dump;
      if (row.text) {
        EXPECT_EQ(w->text, row.text) << dump;
      }
    }
    const RECT list = ui_test::FindId(tree, IDC_SRV_LOG_LIST)->rect;
    const RECT load = ui_test::FindId(tree, IDC_BTTN_LOAD_FROM_FILE)->rect;
    const RECT save = ui_test::FindId(tree, IDC_BTTN_SAVE_TO_FILE)->rect;
    EXPECT_LE(load.right, save.left) << dump;
    EXPECT_LE(save.bottom, list.top) << dump;
    d->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
  });
  EXPECT_FALSE(ServerStarted());
}

// Enter and Escape are no way round the question.
TEST_F(SrvWindow, EnterAndEscapeAskToo) {
  ui_test::MessageBoxRecorder rec(ReadInfoBox);
  rec.Answer(IDCANCEL);
  rec.Answer(IDCANCEL);
  rec.Answer(IDOK);
  const INT_PTR r = Run([&](cDlg_Server* d) {
    Command(d, IDOK);
    Command(d, IDCANCEL);
    EXPECT_TRUE(ServerStarted());
    EXPECT_EQ(rec.Records().size(), 2u);
    Command(d, IDCANCEL);
  });
  EXPECT_EQ(r, IDCANCEL);
  EXPECT_EQ(rec.Records().size(), 3u);
}

// A stop asked by a signal (Ctrl+C, the run script's end) is a confirmed close: no question.
TEST_F(SrvWindow, StopSignalEndsWithoutTheQuestion) {
  ui_test::MessageBoxRecorder rec(ReadInfoBox);
  const INT_PTR r = Run([&](cDlg_Server* d) {
    ASSERT_TRUE(ServerStarted());
    std::raise(SIGTERM);
    EXPECT_TRUE(PumpUntil([&] { return d->IsEnding(); }));
  });
  EXPECT_EQ(r, IDCANCEL);
  EXPECT_FALSE(ServerStarted());
  EXPECT_TRUE(rec.Records().empty());
  ui::ResetStopSignals();
}

// Export: the question, the archive, State 2 on disk, the export button disabled, the stop
// text, the core stopped. Import of that archive: State 0 again, the core runs, the export
// button is back and the quit timer of the export no longer ends the program.
TEST_F(SrvWindow, ExportEndsTheServerAndImportBringsItBack) {
  WriteBytes(work_ + "Data/HW_PLX.json", "plx");
  const std::string zip = work_ + "out/cnfg";  // ".zip" is appended
  fs::create_directories(work_ + "out");
  std::error_code ec;
  fs::remove(zip + ".zip", ec);
  ui_test::MessageBoxRecorder rec(ReadInfoBox);
  Run([&](cDlg_Server* d) {
    ASSERT_TRUE(ServerStarted());
    g_DlgPath = Utf16FromUtf8(zip);
    Command(d, IDC_BTTN_SAVE_TO_FILE);
    EXPECT_TRUE(fs::exists(zip + ".zip"));
    EXPECT_EQ(ReadBytes(work_ + "Server/ccnfg").substr(10, 2), std::string("\x02\x00", 2));
    EXPECT_FALSE(d->m_BttnSave.IsWindowEnabled());
    EXPECT_TRUE(d->GetDlgItem(IDC_SRV_STATE_TEXT)->IsWindowVisible());
    EXPECT_EQ(d->GetDlgItem(IDC_SRV_STATE_TEXT)->GetWindowTextW(), u"Сервер остановлен.\r\nДанные экспортированы.");
    EXPECT_FALSE(ServerStarted());
    EXPECT_EQ(Ping(DataExchPort, 300), -1);

    WriteBytes(work_ + "Data/HW_PLX.json", "plx-changed");
    Command(d, IDC_BTTN_LOAD_FROM_FILE);
    EXPECT_EQ(srvCnfg.State, SRV_STATE_NORMAL);
    EXPECT_EQ(ReadBytes(work_ + "Server/ccnfg").substr(10, 2), std::string("\x00\x00", 2));
    EXPECT_EQ(ReadBytes(work_ + "Data/HW_PLX.json"), "plx");
    EXPECT_TRUE(ServerStarted());
    EXPECT_EQ(Ping(DataExchPort), 15);
    EXPECT_TRUE(d->m_BttnSave.IsWindowEnabled());
    EXPECT_FALSE(d->GetDlgItem(IDC_SRV_STATE_TEXT)->IsWindowVisible());
    EXPECT_FALSE(d->m_bStopped);
    d->EndDialog(IDCANCEL);
  });
  const std::vector<std::u16string> t = BoxTexts(rec);
  ASSERT_GE(t.size(), 5u);
  EXPECT_EQ(t[0], u"После экспорта данных сервер будет остановлен.");
  EXPECT_EQ(t[1], u"Экспорт данных завершен");
  EXPECT_EQ(t[2], u"Закройте все запущенные клиенты");
  EXPECT_EQ(t[3], u"В процессе импорта данных сервер будет перезапущен.");
  EXPECT_EQ(t.back(), u"Импорт данных завершен.");
}

// A hostile archive: refused with Err#2, nothing changes, and the server goes on serving
// in its normal state.
TEST_F(SrvWindow, HostileImportKeepsTheServerAsItWas) {
  WriteBytes(work_ + "Data/HW_PLX.json", "plx-live");
  const std::string zip = work_ + "evil.zip";
  {
    int err = 0;
    zip_t* za = zip_open(zip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    static const char data[] = "#!/bin/sh\n";
    zip_file_add(za, "_Vestral_cnfg_/Data/HW_PLX.json", zip_source_buffer(za, data, 3, 0), 0);
    zip_file_add(za, "_Vestral_cnfg_/Server/Server", zip_source_buffer(za, data, sizeof data - 1, 0), 0);
    zip_close(za);
  }
  ui_test::MessageBoxRecorder rec(ReadInfoBox);
  Run([&](cDlg_Server* d) {
    g_DlgPath = Utf16FromUtf8(zip);
    Command(d, IDC_BTTN_LOAD_FROM_FILE);
    EXPECT_EQ(srvCnfg.State, SRV_STATE_NORMAL);
    EXPECT_FALSE(fs::exists(work_ + "Server/ccnfg"));
    EXPECT_EQ(ReadBytes(work_ + "Data/HW_PLX.json"), "plx-live");
    EXPECT_FALSE(fs::exists(work_ + "Server/Server"));
    EXPECT_TRUE(ServerStarted());
    EXPECT_EQ(Ping(DataExchPort), 15);
    EXPECT_TRUE(d->m_BttnSave.IsWindowEnabled());
    d->EndDialog(IDCANCEL);
  });
  EXPECT_EQ(BoxTexts(rec), (std::vector<std::u16string>{u"Закройте все запущенные клиенты",
                                                    u"В процессе импорта данных сервер будет перезапущен.",
                                                    u"Ошибка импорта данных: Err#2", u"Ошибка импорта данных"}));
}

// The address dialog by the number of the computer's addresses: one is taken silently, none
// is told, several wait for a choice (Remember without one asks for it).
TEST_F(SrvWindow, ServerIpDialogByNumberOfAddresses) {
  HOSTENT* const saved = pHostEnt;
  DWORD a1 = inet_addr("10.1.2.3"), a2 = inet_addr("192.168.7.9");
  char* none[] = {nullptr};
  char* one[] = {reinterpret_cast<char*>(&a1), nullptr};
  char* two[] = {reinterpret_cast<char*>(&a1), reinterpret_cast<char*>(&a2), nullptr};
  HOSTENT he{};
  pHostEnt = &he;
  {
    he.h_addr_list = one;
    cDlg_ServerIP dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_IP, a1);
    EXPECT_EQ(ui_test::ModalsSeen(), 0);  // never shown
  }
  {
    ui_test::MessageBoxRecorder rec(ReadInfoBox);
    he.h_addr_list = none;
    cDlg_ServerIP dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_IP, 0xFFFFFFFFu);
    EXPECT_EQ(BoxTexts(rec), std::vector<std::u16string>{u"Компьютеру не назначен IP-адрес"});
  }
  {
    ui_test::MessageBoxRecorder rec(ReadInfoBox);
    he.h_addr_list = two;
    cDlg_ServerIP dlg;
    ui_test::OnNextModal([&](CDialog* d) {
      auto* ip = static_cast<cDlg_ServerIP*>(d);
      EXPECT_EQ(ip->m_Combo.GetCount(), 2);
      EXPECT_EQ(ip->m_Combo.GetCurSel(), -1);
      EXPECT_EQ(ip->m_Combo.GetLBText(1), u"192.168.7.9");
      Command(ip, IDC_SRV_IP_REMEMBER);  // nothing chosen
      EXPECT_TRUE(ip->IsWindow());
      ip->m_Combo.SetCurSel(1);
      Command(ip, IDC_SRV_IP_REMEMBER);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_IP, a2);
    EXPECT_EQ(BoxTexts(rec), std::vector<std::u16string>{u"Выберите IP-адрес из списка"});
  }
  pHostEnt = saved;
}

// Stored state "exported": no core, the reason shown with the list, the export disabled,
// and 15 minutes after the first tick the program ends (the modal loop quits). Last in this
// file: the quit ends every event loop of the process.
TEST_F(SrvWindow, ZExportedStateEndsTheProgramAfter15Minutes) {
  std::string rec20(20, '\0');
  rec20[10] = 2;
  WriteBytes(work_ + "Server/ccnfg", rec20);
  ManualClock clock(1767225600000, 1000);
  SetClock(&clock);
  const INT_PTR r = Run([&](cDlg_Server* d) {
    EXPECT_FALSE(ServerStarted());
    EXPECT_FALSE(d->m_BttnSave.IsWindowEnabled());
    EXPECT_TRUE(d->m_BttnLoad.IsWindowEnabled());
    EXPECT_TRUE(LogList.IsWindowVisible());
    EXPECT_EQ(d->GetDlgItem(IDC_SRV_STATE_TEXT)->GetWindowTextW(), u"Сервер остановлен.\r\nДанные экспортированы.");
    ui_test::SavePng(ui_test::Grab(d->m_hWnd), "server_control_window_exported");
    clock.Advance(1500);
    ui_test::Pump();
    EXPECT_FALSE(d->IsIconic());  // the stopped window stays shown
    clock.Advance(899000);
    ui_test::Pump();
    EXPECT_TRUE(d->IsWindow());  // not yet
    clock.Advance(1000);
    ui_test::Pump();
  });
  SetClock(nullptr);
  EXPECT_NE(r, IDOK);
  EXPECT_NE(r, IDCANCEL);
}

}  // namespace
