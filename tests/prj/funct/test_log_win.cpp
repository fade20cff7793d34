// Winsock error entries, the last-error logger and the window-message naming of the log.
#include <cerrno>

#include "log_test_support.h"
#include "platform/base/lasterror.h"
#include "platform/net/winsock.h"

using namespace logtest;

namespace {

const std::string STAMP = " 28.10.2026 15:40:50   ";
const std::string FILE_NAME = "Appl.log 28.10.2026 15-40-50.log";

class LogWinTest : public LogFixture {
 protected:
  void SetUp() override {
    LogFixture::SetUp();
    LogOpen(u"Appl.log", true);
  }
  std::string Logged() {
    LogClose();
    return AfterHeader(Read(FILE_NAME), "28.10.2026 15:40:50");
  }
};

// A failed bind (EADDRINUSE = WSAEADDRINUSE 10048): stamped text, location, the name line
// with code, hex code, text, socket and port, then the system's text on its own line.
TEST_F(LogWinTest, WsaEntryForAddressInUse) {
  WSASetLastErrorFromErrno(EADDRINUSE);
  errno = ENOENT;
  int line = __LINE__ + 1;
  LOG_WSA("setsockopt SO_REUSEADDR", 300, 5001);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(WSAGetLastError(), 10048);
  std::string text = Logged();
  std::string head = STAMP + "setsockopt SO_REUSEADDR\r\n"
                     "test_log_win.cpp: " + std::to_string(line) + " TestBody \r\n"
                     " \r\n"
                     "WSAEADDRINUSE \t -Err #10048(0x00002740)   setsockopt SO_REUSEADDR   "
                     "Sock: 300   Port: 5001   \r\n"
                     " \t ";
  ASSERT_EQ(text.substr(0, head.size()), head);
  std::string sys = SysErrText(10048);
  if (sys.empty()) sys = ErrnoText(EADDRINUSE) + "\r\n";
  EXPECT_EQ(text.substr(head.size()), sys + "\r\n");
}

// The name line for codes outside the table, the two names with a second line, and no
// system-text line when the code has none.
TEST_F(LogWinTest, WsaNamesAndUnknownCodes) {
  LogWSAErrCode("bind", 5, 7, 10039);
  LogWSAErrCode("odd", 1, 2, 12345);
  LogWSAErrCode("socket", 5, 7, 10047);
  LogWSAErrCode("recv", 5, 7, 10053);
  std::string text = Logged();
  EXPECT_EQ(text.substr(0, text.find("\r\n", text.find("Port:")) + 2),
            "Unknown WSA Error: 10039 (0x00002737) \t -Err #10039(0x00002737)   bind   "
            "Sock: 5   Port: 7   \r\n");
  EXPECT_NE(text.find("\r\nUnknown WSA Error: 12345 (0x00003039) \t -Err #12345(0x00003039)   odd   "
                      "Sock: 1   Port: 2   \r\nWSAEAFNOSUPPORT\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("WSAEAFNOSUPPORT\r\nAddresses in the specified family cannot be used with "
                      "this socket \t -Err #10047(0x0000273F)   socket"),
            std::string::npos);
  EXPECT_NE(text.find("WSAECONNABORTED\r\nConnection was terminated by remote host \t -Err "
                      "#10053(0x00002745)   recv"),
            std::string::npos);
  EXPECT_STREQ(WSAErrName(11004), "WSANO_DATA");
  EXPECT_EQ(WSAErrName(10039), nullptr);
}

TEST_F(LogWinTest, WsaErrTextWritesTwoStampedEntries) {
  WSASetLastErrorFromErrno(ETIMEDOUT);
  LogWSAErrText("recvfrom", 12);
  std::string text = Logged();
  EXPECT_EQ(text.substr(0, text.find("\r\n") + 2), STAMP + "recvfrom: sock: 12 WSAETIMEDOUT\r\n");
  std::string second = STAMP + "\r\n\t -Err #10060(0x0000274C) ____";
  EXPECT_EQ(text.substr(text.find("\r\n") + 2, second.size()), second);
}

// LogLastErr writes nothing after a success and one unstamped entry otherwise.
TEST_F(LogWinTest, LastErrLogsOnlyAFailure) {
  SetLastError(0);
  LogLastErr("ok %i", 1);
  SetLastError(ERROR_FILE_NOT_FOUND);
  LogLastErr("open %s", "x");
  EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
  EXPECT_EQ(Logged(), "open x\r\n\t -Err #2(0x00000002)\t    ____" +
                          SysErrText(ERROR_FILE_NOT_FOUND) + " \r\n\r\n");
}

// There is no WinInet: its logger writes the LOG_ERR form located at itself.
TEST_F(LogWinTest, WinInetErrIsAnErrorEntryOfItsOwnSite) {
  SetLastError(12029);
  LogWinINetErr("InternetOpenUrl");
  std::string text = Logged();
  EXPECT_EQ(text.substr(0, STAMP.size() + 17), STAMP + "InternetOpenUrl\r\n");
  EXPECT_NE(text.find(" LogWinINetErr \r\n \r\n\t Err. #12029(0x00002EFD)  \r\n\t "),
            std::string::npos);
}

// The naming functions return a buffer each that their next call overwrites: the table
// keeps copies.
TEST(LogNames, NamingFunctions) {
  struct Case {
    std::string got;
    const char* expected;
  } cases[] = {
      {SwpFlagsText(0x21), "\t 0x00000021: SWP_NOSIZE SWP_FRAMECHANGED SWP_DRAWFRAME "},
      {SwpFlagsText(0x4200),
       "\t 0x00004200: SWP_NOOWNERZORDER SWP_NOREPOSITION SWP_ASYNCWINDOWPOS"},
      {SwpFlagsText(0), "\t 0x00000000: "},
      {SysCmdName(0xF061), "SC_CLOSE "},
      {SysCmdName(0xF110), " "},
      {SysCmdName(0xF160), "SC_DEFAULT "},
      {InsertAfterName(0xFFFFFFFE), "\t 0xFFFFFFFE:  HWND_NOTOPMOST"},
      {InsertAfterName(0xFFFFFFFF), "\t 0xFFFFFFFF:  HWND_TOPMOST"},
      {InsertAfterName(5), "\t 0x00000005:  custom"},
      {InsertAfterName(0), "\t 0x00000000:  HWND_TOP"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
  // Every flag set: the longest text, still within its buffer and ending with the last name.
  std::string all = SwpFlagsText(0xFFFFFFFF);
  EXPECT_LT(all.size(), 256u);
  EXPECT_EQ(all.substr(all.size() - 18), "SWP_ASYNCWINDOWPOS");
}

// LogWndMsg names listed messages and writes others in decimal; LogWndMsgShort names the
// framework range in hex, the window-position record and the system command.
TEST_F(LogWinTest, WindowMessageEntries) {
  LogWndMsg(0x0001, 2, 3);
  LogWndMsg(0x0401, 1, 2);
  LogWndMsg(0x037F, 0, 0);
  EXPECT_STREQ(LogWndMsgShort(0x0370, 1, 2), " WM_AFX 0x00000370 0x00000001 0x00000002");
  EXPECT_STREQ(LogWndMsgShort(0x0111, 0x10, 0), "WM_COMMAND 0x00000111 0x00000010 0x00000000");
  EXPECT_STREQ(LogWndMsgShort(0x8000, 0, 0), "WM_APP 0x00008000 0x00000000 0x00000000");
  EXPECT_STREQ(LogWndMsgShort(0x0385, 0, 0), "WM_PENWIN 0x00000385 0x00000000 0x00000000");
  EXPECT_STREQ(LogWndMsgShort(0x0112, 0xF061, 0x00200010),
               "WM_SYSCOMMAND\t Cmmnd: 0x0000F061 (SC_CLOSE )\t 16\t 32");
  LOG_WNDPOS pos{7, 1, 10, 20, 300, 400, 0x21};
  EXPECT_STREQ(LogWndMsgShort(0x0047, 0, reinterpret_cast<std::intptr_t>(&pos)),
               "WM_WINDOWPOSCHANGED\t \t 0x00000001:  HWND_BOTTOM\t 10\t 20\t 300\t 400 \t \t "
               "0x00000021: SWP_NOSIZE SWP_FRAMECHANGED SWP_DRAWFRAME ");
  EXPECT_STREQ(LogWndMsgShort(0x0999, 0, 0), "unknown 0x00000999 0x00000000 0x00000000");
  std::string text = Logged();
  std::string expected =
            STAMP + "WM_CREATE\r\n0x00000001\t0x00000002\t0x00000003\r\n\r\n" +
            STAMP + "unknown 1025 1\t2\r\n\r\n" +
            STAMP + "WM_AFXLAST\r\n0x0000037F\t0x00000000\t0x00000000\r\n\r\n" +
            STAMP + " WM_AFX 0x00000370 0x00000001 0x00000002\r\n";
  EXPECT_EQ(text.substr(0, expected.size()), expected);
}

}  // namespace
