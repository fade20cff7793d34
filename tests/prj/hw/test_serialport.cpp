// The serial port on a real pseudo-terminal pair standing in for a USB-RS485 adapter: the
// line settings and time-outs OpenPort gives, exclusive use, writing, the line reads with
// their end rules, a read error, the line state report, and the list of present ports
// from a port table and from a fake kernel device tree.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "hw_test_support.h"
#include "u_serialport.h"

using namespace hwtest;

namespace {

// A pseudo-terminal pair: the test writes on the master what the line would carry.
struct Pty {
  // Minus one marks a descriptor as closed: the destructor skips it, so a test may close either
  // end itself as long as it stores -1 here afterwards.
  int master = -1;
  int slave = -1;  // kept open by the test to look at the line settings
  std::string path;
  // The slave can be opened only after grantpt and unlockpt have run on the master. O_NOCTTY keeps
  // the pair from becoming the controlling terminal of the test process.
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    path = ptsname(master);
    slave = open(path.c_str(), O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  void Put(const std::string& s) const { EXPECT_EQ(write(master, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
  // True once the line's side holds at least n unread bytes (the kernel moves what the
  // master wrote over in its own time).
  bool WaitQueued(std::size_t n) const {
    // Up to 500 looks 10 ms apart, so about 5 s before giving up. The port must have been opened
    // first: in the terminal's default line-by-line mode a text without its newline would not be
    // counted.
    for (int i = 0; i < 500; i++) {
      int queued = 0;
      if (ioctl(slave, FIONREAD, &queued) == 0 && static_cast<std::size_t>(queued) >= n) return true;
      usleep(10000);
    }
    return false;
  }
  // Returns the first chunk that arrives, at most 256 bytes, or an empty string after about half a
  // second. The master has to be non-blocking, as SetUp makes it, or the first read would wait
  // without end on a quiet line.
  std::string Take() const {
    std::string got;
    char buf[256];
    for (int i = 0; i < 50; i++) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) return got.append(buf, static_cast<size_t>(n));
      usleep(10000);
    }
    return got;
  }
};

class SerialTest : public HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    fcntl(pty_.master, F_SETFL, O_NONBLOCK);
    WriteMap("COM7 " + pty_.path + "\n");
  }
  // The table path, the tree root and ComPortList outlive the fixture object, so they are put back
  // here; otherwise the next test would start with this one's ports.
  void TearDown() override {
    port_.ClosePort();
    SetComPortMapFile("");
    SetComPortSysRoot("");
    ComPortList.clear();
    HwFixture::TearDown();
  }
  void WriteMap(const std::string& text) {
    std::string file = dir_ + "/com_ports.map";
    std::ofstream(file) << text;
    SetComPortMapFile(file);
  }
  // A failed ASSERT leaves only this helper, not the test that called it, so the test's later
  // checks still run, on a closed port.
  void Open(DWORD baud = 38400) { ASSERT_TRUE(port_.OpenPort(7, baud, NOPARITY, ONESTOPBIT, 8)); }

  Pty pty_;
  cComPort port_;
};

}  // namespace

TEST_F(SerialTest, OpenSetsTheLineAndTimeouts) {
  Open();
  EXPECT_EQ(port_.Opened, 1);
  EXPECT_STREQ(port_.PortPath, "\\\\.\\COM7");
  termios t{};
  // Line settings belong to the terminal and not to a descriptor, so the test's own slave
  // descriptor shows what OpenPort set through its own.
  ASSERT_EQ(tcgetattr(pty_.slave, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B38400));
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u) << "no parity, one stop bit, no flow control";
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u) << "raw: nothing echoed or edited";
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);

  COMMTIMEOUTS to{};
  ASSERT_TRUE(GetCommTimeouts(port_.hPort, &to));
  EXPECT_EQ(to.ReadIntervalTimeout, 0xFFFFFFFFu);
  EXPECT_EQ(to.ReadTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(to.ReadTotalTimeoutConstant, 20u);
  EXPECT_EQ(to.WriteTotalTimeoutMultiplier, 1u) << "1 ms per byte at 38400 baud";
  EXPECT_EQ(to.WriteTotalTimeoutConstant, 0u);
  EXPECT_GE(clock_.slept.load(), 5000u) << "the port settles for 3 s and 2 s";
  std::string log = Logged();
  for (const char* line : {"OpenPort. OK", "Clear Port Buffer", "Clear Port Errors", "PortStatus.cbInQue: 0",
                           "PortStatus.cbOutQue: 0", "Port Inited"})
    EXPECT_NE(log.find(line), std::string::npos) << line;

  // The write time-out by baud rate.
  const struct {
    DWORD baud, mult;
  } rates[] = {{57600, 0}, {115200, 0}, {9600, 4}};
  for (const auto& r : rates) {
    port_.ClosePort();
    Open(r.baud);
    ASSERT_TRUE(GetCommTimeouts(port_.hPort, &to));
    EXPECT_EQ(to.WriteTotalTimeoutMultiplier, r.mult) << r.baud;
  }
}

TEST_F(SerialTest, OpenFailures) {
  Open();
  cComPort second;
  EXPECT_FALSE(second.OpenPort(7, 38400, NOPARITY, ONESTOPBIT, 8)) << "the port is in use";
  EXPECT_EQ(second.hPort, nullptr);
  EXPECT_EQ(second.Opened, 0);
  EXPECT_FALSE(second.OpenPort(9, 38400, NOPARITY, ONESTOPBIT, 8)) << "no such port";
  EXPECT_NE(Logged().find("OpenPort. CreateFileA"), std::string::npos);
  cComPort odd;
  // The port must be free here, or the next open would fail for being in use and say nothing about
  // the odd baud rate.
  port_.ClosePort();
  EXPECT_FALSE(odd.OpenPort(7, 12345, NOPARITY, ONESTOPBIT, 8));
  EXPECT_EQ(odd.hPort, nullptr) << "a failed setting closes the port again";
  EXPECT_NE(Logged().find("OpenPort. SetCommState"), std::string::npos);
  EXPECT_TRUE(port_.OpenPort(7, 38400, NOPARITY, ONESTOPBIT, 8)) << "and leaves it free";
}

TEST_F(SerialTest, WriteAndClose) {
  // The literal is split because a hex escape takes in every hex digit after it, so "\x02" would
  // swallow the "01F9..." that follows. The frame is 1 + 12 + 1 = 14 bytes; the closing zero of
  // the array is not sent.
  const char frame[] = "\x02" "01F901030200" "\x03";
  MarkLog();
  EXPECT_FALSE(port_.WriteComm(frame, 14)) << "closed";
  EXPECT_EQ(LoggedSinceMark(), "") << "a closed port logs nothing";
  Open();
  EXPECT_TRUE(port_.WriteComm(frame, 14));
  EXPECT_EQ(pty_.Take(), std::string(frame, 14));
  EXPECT_NE(Logged().find("COM Port. Written: 14 bytes"), std::string::npos);
  port_.ClosePort();
  EXPECT_EQ(port_.hPort, nullptr);
  EXPECT_EQ(port_.Opened, 0);
  // The flag is raised by hand with no handle behind it, to show that ClosePort clears it even
  // when there is nothing to close.
  port_.Opened = 1;
  port_.ClosePort();  // closed already: only the flag
  EXPECT_EQ(port_.Opened, 0);
}

// The end rules of a reply line: ETX from the second byte on, silence, the maximum.
TEST_F(SerialTest, ReadLineAsynchEndRules) {
  Open();
  const struct {
    const char* what;
    std::string line;
    int max;
    int result;
    const char* logged;
  } cases[] = {
      {"framed", std::string("\x02") + "01" + "\x03", 128, 4, "QX. received: 4"},
      {"ETX first does not end", std::string("\x03\x03"), 128, 2, "QX. received: 2"},
      {"partial line", std::string("\x02") + "0102", 128, 5, "0"},
      {"the maximum", std::string(10, 'A'), 8, 8, "8"},
  };
  // With "\x03\x03" the first ETX is at index 0 and is passed over, the second at index 1 ends the
  // line, so the result is 2. The partial line has no ETX and ends by silence with its 5 bytes. Of
  // the ten letters A, 8 are taken and 2 stay queued.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BYTE buf[140];
    // The filler makes both outcomes visible: zeros that the read stored after the line, and bytes
    // it left alone. The buffer is longer than the largest maximum, 128, so looking two bytes past
    // the result stays inside it.
    std::memset(buf, 0x55, sizeof buf);
    pty_.Put(c.line);
    // The whole line has to be queued before the read starts, since a gap in delivery would count
    // as silence and end the line early.
    ASSERT_TRUE(pty_.WaitQueued(c.line.size()));
    MarkLog();
    EXPECT_EQ(port_.ReadLineAsynch(buf, c.max), c.result);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(c.result)), c.line.substr(0, c.result));
    EXPECT_NE(LoggedSinceMark().find(c.logged), std::string::npos) << LoggedSinceMark();
    // A line ended by ETX is followed by two zero bytes, at indexes 4 and 5 for the framed case.
    // The partial line meets neither branch.
    if (c.line.back() == '\x03') {
      EXPECT_EQ(buf[c.result], 0);
      EXPECT_EQ(buf[c.result + 1], 0);
    } else if (c.result == c.max) {
      EXPECT_EQ(buf[c.result], 0x55) << "nothing stored after a full buffer";
    }
    // Drops what the read left behind, such as the 2 surplus letters of the last case; the read
    // after the loop expects a silent line and would otherwise return them.
    PurgeComm(port_.hPort, PURGE_RXCLEAR);
  }
  MarkLog();
  BYTE buf[140];
  EXPECT_EQ(port_.ReadLineAsynch(buf, 128), 0);
  EXPECT_NE(LoggedSinceMark().find("cnt_Err = 15"), std::string::npos);
  port_.ClosePort();
  EXPECT_EQ(port_.ReadLineAsynch(buf, 128), 0) << "closed";
}

TEST_F(SerialTest, ReadLineUpToCrLf) {
  Open();
  BYTE buf[64] = {};
  pty_.Put("AB\r\n");
  // The result counts the text alone: CR and LF end the line but are neither counted nor left
  // after it in the buffer.
  EXPECT_EQ(port_.ReadLine(buf, 64, 2), 2);
  EXPECT_STREQ(reinterpret_cast<char*>(buf), "AB");
  EXPECT_EQ(port_.ReadLine(buf, 64, 1), 0) << "time-out";
}

// A line that fails underneath the read: the error, the purge and report, then -1.
TEST_F(SerialTest, ReadErrorReportsAndPurges) {
  Open();
  // Closing the master hangs up the line while port_ still holds it open. The result is then -1,
  // unlike the 0 of a silent or closed port. Both fields go to -1 so that the destructor does not
  // close numbers that may by then belong to other files.
  close(pty_.master);
  close(pty_.slave);
  pty_.master = pty_.slave = -1;
  MarkLog();
  BYTE buf[140];
  EXPECT_EQ(port_.ReadLineAsynch(buf, 128), -1);
  std::string log = LoggedSinceMark();
  EXPECT_NE(log.find("ReadComm. ReadFile"), std::string::npos) << log;
  EXPECT_NE(log.find("Clear Port Buffer"), std::string::npos) << log;
}

TEST_F(SerialTest, LineStateReport) {
  COMSTAT st{};
  st.fCtsHold = 1;
  st.fTxim = 1;
  st.cbInQue = 3;
  const DWORD all = CE_BREAK | CE_FRAME | CE_OVERRUN | CE_RXOVER | CE_RXPARITY | CE_TXFULL | CE_PTO | CE_IOE | CE_DNS |
                    CE_OOP | CE_MODE;
  MarkLog();
  // No port is needed, as the report is made from the arguments alone. The mask printed is the OR
  // of the flags: 0x1F for the five receive errors, 0x1F00 for the next five and 0x8000 for
  // CE_MODE give 0x9F1F.
  LogPortState(all, st, PSB_READ_LINE_ASYNCH);
  std::string log = LoggedSinceMark();
  const char* order[] = {"ErrCode: 0x00009F1F", "CE_BREAK", "CE_FRAME", "CE_OVERRUN", "CE_RXOVER", "CE_RXPARITY",
                         "CE_TXFULL", "CE_PTO", "CE_IOE", "CE_DNS", "CE_OOP", "CE_MODE", "fCtsHold", "fTxim",
                         "PortStatus.cbInQue: 3"};
  std::size_t at = 0;
  for (const char* o : order) {
    // Each search starts where the previous name was found, so a name written too early is missed
    // and fails the check.
    std::size_t p = log.find(o, at);
    ASSERT_NE(p, std::string::npos) << o << " in order in " << log;
    at = p;
  }
  EXPECT_EQ(log.find("cbOutQue"), std::string::npos) << "a zero queue is not written by a read";

  MarkLog();
  // With PSB_ON_ERR both queue lengths are written even when zero, unlike the asynchronous read
  // above, and a zero mask writes no ErrCode line.
  LogPortState(0, COMSTAT{}, PSB_ON_ERR);
  EXPECT_NE(LoggedSinceMark().find("PortStatus.cbInQue: 0"), std::string::npos);
  EXPECT_NE(LoggedSinceMark().find("PortStatus.cbOutQue: 0"), std::string::npos);
  EXPECT_EQ(LoggedSinceMark().find("ErrCode"), std::string::npos);

  COMSTAT q{};
  q.cbInQue = 1;
  q.cbOutQue = 2;
  MarkLog();
  LogPortState(CE_FRAME, q, PSB_READ_LINE);
  log = LoggedSinceMark();
  EXPECT_LT(log.find("cbOutQue: 2"), log.find("cbInQue: 1")) << "ReadLine writes the output queue first";
  MarkLog();
  LogPortState(CE_FRAME, q, PSB_WRITE_COMM);
  log = LoggedSinceMark();
  EXPECT_EQ(log.find("ErrCode: 0x"), std::string::npos) << "only the reads write the mask";
  EXPECT_LT(log.find("cbInQue: 1"), log.find("cbOutQue: 2"));
}

TEST_F(SerialTest, PortListFromTheTable) {
  // Two of the six entries survive: COM3 and com7, which may share one device. A COM without a
  // number, a name other than COM, the eight-digit number and a device that does not exist are
  // left out.
  WriteMap("# name device description\n"
           "COM3 " + pty_.path + " USB-RS485 adapter\n"
           "COM " + pty_.path + "\n"
           "LPT1 " + pty_.path + "\n"
           "com7 " + pty_.path + " second\n"
           "COM12345678 " + pty_.path + "\n"
           "COM4 /dev/no-such-tty\n");
  GetComPortList();
  ASSERT_EQ(ComPortList.size(), 2u);
  EXPECT_EQ(ComPortList[0].iPort, 3);
  EXPECT_EQ(Utf8FromUtf16(ComPortList[0].PortName), "COM3");
  EXPECT_EQ(Utf8FromUtf16(ComPortList[0].FullName), "COM3 : USB-RS485 adapter");
  EXPECT_EQ(ComPortList[1].iPort, 7);
  EXPECT_EQ(Utf8FromUtf16(ComPortList[1].FullName), "com7 : second");
  EXPECT_EQ(Utf8FromUtf16(GetComPortName(u"com7 : second")), "com7");
  EXPECT_EQ(GetComPortName(u"COM7 : second"), nullptr) << "case counts";
  EXPECT_EQ(Utf8FromUtf16(GetComPortFullName(u"COM3")), "COM3 : USB-RS485 adapter");
  EXPECT_EQ(GetComPortFullName(u"COM9"), nullptr);
  // com7 opens as COM7 (the number counts, not the letter case).
  EXPECT_TRUE(port_.OpenPort(7, 38400, NOPARITY, ONESTOPBIT, 8));

  // A table that is set but empty means no ports; it does not fall back to the kernel's tree.
  WriteMap("");
  GetComPortList();
  EXPECT_TRUE(ComPortList.empty()) << "a second list replaces the first";
}

// Without a table: the present ports of the kernel's tree, numbered in the default order.
TEST_F(SerialTest, PortListInTheDefaultOrder) {
  SetComPortMapFile("");
  const std::string root = dir_ + "/root";
  const std::string tty = root + "/sys/class/tty/";
  auto dev = [&](const std::string& name) { fs::create_directories(tty + name + "/device"); };
  dev("ttyS0");
  std::ofstream(tty + "ttyS0/type") << "0\n";  // a UART slot with nothing fitted
  dev("ttyS1");
  std::ofstream(tty + "ttyS1/type") << "4\n";
  fs::create_directories(tty + "ttyS2");        // no device at all
  // The product name lies two levels above the directory the device link leads to, so it is found
  // only by following the link and climbing from 1-1:1.0/ttyUSB0 to 1-1.
  fs::create_directories(root + "/sys/devices/usb1/1-1/1-1:1.0/ttyUSB0");
  std::ofstream(root + "/sys/devices/usb1/1-1/product") << "FT232R USB UART\n";
  fs::create_directories(tty + "ttyUSB0");
  fs::create_symlink(root + "/sys/devices/usb1/1-1/1-1:1.0/ttyUSB0", tty + "ttyUSB0/device");
  dev("ttyACM0");
  dev("ttyUSB10");
  dev("console");
  SetComPortSysRoot(root);
  GetComPortList();
  std::vector<std::string> names;
  for (const auto& e : ComPortList) names.push_back(Utf8FromUtf16(e.FullName));
  // ttyS0, ttyS2 and console drop out. Numbers are given by place among the ports that remain, so
  // ttyS1 becomes COM1 and ttyUSB0 becomes COM2.
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0].substr(0, 7), "COM1 : ");
  EXPECT_EQ(names[1], "COM2 : FT232R USB UART");
  EXPECT_EQ(names[2].substr(0, 4), "COM3") << "ttyUSB10 after ttyUSB0";
  EXPECT_EQ(names[3].substr(0, 4), "COM4") << "ttyACM after ttyUSB";
  auto ports = CommPortsPresent();
  // The device path is built under the same root. The test creates no dev directory there, so
  // presence is judged from the sys tree alone.
  EXPECT_EQ(ports[0].Device, root + "/dev/ttyS1");
  EXPECT_EQ(ports[2].Device, root + "/dev/ttyUSB10");
  EXPECT_EQ(ports[3].Device, root + "/dev/ttyACM0");

  // Only the class directory is emptied; the USB device under sys/devices remains, yet the list
  // comes out empty because ports are looked up by their class entries.
  fs::remove_all(root + "/sys/class/tty");
  fs::create_directories(root + "/sys/class/tty");
  GetComPortList();
  EXPECT_TRUE(ComPortList.empty());
}
