// cComPort and the list of present COM ports.
#include "u_serialport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "log.h"
#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/base/msprintf.h"

// Drives a serial port through Win32-style calls and keeps a list of the COM ports present.
// OpenPort configures and purges the line and only then sets Opened, the flag that WriteComm and
// ReadLineAsynch test before they touch the handle. Reads fetch one byte at a time under the
// time-outs set in OpenPort, so silence shows as a successful read of zero bytes; a failed read
// goes through OnErr, which purges until the input stays quiet. Writes, reads and OnErr overwrite
// the shared ErrCode and PortStatus and pass them to LogPortState.
std::vector<T_COM_PORT_ENTRY> ComPortList;

namespace {

constexpr BYTE ETX = 0x03;
constexpr DWORD kPurgeAll = PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT;
constexpr int kEmptyReads = 15;      // about 1.8 s of silence ends a read
// Milliseconds, added to the 20 ms an empty read itself takes: 15 rounds of 120 ms make the 1.8 s.
constexpr DWORD kEmptyReadPause = 100;
constexpr int kOnErrRounds = 20;

struct FlagLine {
  DWORD bit;
  const char* line;
};

const FlagLine kErrLines[] = {
    {CE_BREAK, "ClearCommError.\r\n \t ErrCode: CE_BREAK. The hardware detected a break condition."},
    {CE_FRAME, "ClearCommError.\r\n \t ErrCode: CE_FRAME. The hardware detected a framing error."},
    {CE_OVERRUN,
     "ClearCommError.\r\n \t ErrCode: CE_OVERRUN. A character-buffer overrun has occurred. The next character is "
     "lost."},
    {CE_RXOVER,
     "ClearCommError.\r\n \t ErrCode: CE_RXOVER. An input buffer overflow has occurred. There is either no room in "
     "the input buffer, or a character was received after the end-of-file (EOF) character."},
    {CE_RXPARITY, "ClearCommError.\r\n \t ErrCode: CE_RXPARITY. The hardware detected a parity error."},
    {CE_TXFULL, "ErrCode: CE_TXFULL. Queue is full"},
    {CE_PTO, "ErrCode: CE_PTO. LPTx Timeout"},
    {CE_IOE, "ErrCode: CE_IOE. LPTx I/O Error"},
    {CE_DNS, "ErrCode: CE_DNS. LPTx Device not selected"},
    {CE_OOP, "ErrCode: CE_OOP. LPTx Out-Of-Paper"},
    {CE_MODE, "ErrCode: CE_MODE. Requested mode unsupported"},
};

void LogStatFlags(const COMSTAT& st) {
  if (st.fCtsHold) LOG_MSSG("fCtsHold. transmission is waiting for the CTS (clear-to-send) signal to be sent.");
  if (st.fDsrHold) LOG_MSSG("fDsrHold. transmission is waiting for the DSR (data-set-ready) signal to be sent.");
  if (st.fRlsdHold)
    LOG_MSSG("fRlsdHold. transmission is waiting for the RLSD (receive-line-signal-detect) signal to be sent.");
  if (st.fXoffHold) LOG_MSSG("fXoffHold. transmission is waiting because the XOFF character was received.");
  if (st.fXoffSent)
    LOG_MSSG(
        "fXoffSent. transmission is waiting because the XOFF character was transmitted. \r\n(Transmission halts "
        "when the XOFF character is transmitted to a system that takes the next character as XON, regardless of "
        "the actual character.)");
  if (st.fEof) LOG_MSSG("fEof. the end-of-file (EOF) character has been received.");
  if (st.fTxim)
    LOG_MSSG(
        "fTxim. there is a character queued for transmission that has come to the communications device by way of "
        "the TransmitCommChar function. \r\nThe communications device transmits such a character ahead of other "
        "characters in the device's output buffer.");
}

// With always unset an empty queue writes no line.
void LogInQue(const COMSTAT& st, bool always) {
  if (always || st.cbInQue != 0) LOG_MSSG("PortStatus.cbInQue: %u", st.cbInQue);
}
void LogOutQue(const COMSTAT& st, bool always) {
  if (always || st.cbOutQue != 0) LOG_MSSG("PortStatus.cbOutQue: %u", st.cbOutQue);
}

// Folds only ASCII letters, so the result does not depend on the locale; the size test comes first
// because three characters are indexed.
bool StartsWithCom(const std::string& s) {
  auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  return s.size() >= 3 && up(s[0]) == 'C' && up(s[1]) == 'O' && up(s[2]) == 'M';
}

}  // namespace

void LogPortState(DWORD ErrCode, const COMSTAT& st, PORT_STATE_BY by) {
  if ((by == PSB_READ_LINE || by == PSB_READ_LINE_ASYNCH) && ErrCode != 0) LOG_MSSG("ErrCode: 0x%.8X", ErrCode);
  // The bits are tested independently, so one error code can write several lines.
  for (const auto& f : kErrLines)
    if (ErrCode & f.bit) LOG_MSSG("%s", f.line);
  LogStatFlags(st);
  if (by == PSB_READ_LINE) {
    LogOutQue(st, false);
    LogInQue(st, false);
  } else {
    // Only the OnErr report shows empty queues too: there a count of 0 is the sign that the purge
    // worked.
    LogInQue(st, by == PSB_ON_ERR);
    LogOutQue(st, by == PSB_ON_ERR);
  }
}

cComPort::cComPort()
    : hPort(nullptr), PortPath{}, BaudRate(0), ByteSize(0), Parity(0), StopBits(0), Opened(0), ErrCode(0),
      PortStatus{} {
  InitializeCriticalSection(&csPort);
}

// ClosePort enters the port lock, so the lock must be deleted after it.
cComPort::~cComPort() {
  ClosePort();
  DeleteCriticalSection(&csPort);
}

bool cComPort::OpenPort(int iPort, DWORD BaudRate_, DWORD Parity_, DWORD StopBits_, DWORD ByteSize_) {
  BaudRate = BaudRate_;
  ByteSize = ByteSize_;
  Parity = Parity_;
  StopBits = StopBits_;
  ms_snprintf(PortPath, sizeof PortPath, "\\\\.\\COM%d", iPort);

  // Share mode 0 asks for exclusive use, so opening fails while another program holds the port.
  hPort = CreateCommFileA(PortPath, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, 0);
  if (hPort == nullptr) {
    LOG_ERR("OpenPort. CreateFileA");
    return false;
  }
  LOG_MSSG("OpenPort. OK");
  if (!PurgeComm(hPort, kPurgeAll)) LOG_ERR("PurgeComm");

  // Common exit for a failed set-up step: the handle is closed and hPort set to null, so a later
  // ClosePort does not close it a second time.
  auto fail = [this](const char* what) {
    LogErr(__FILE__, __LINE__, "OpenPort", "%s", what);
    CloseHandle(hPort);
    hPort = nullptr;
    Opened = 0;
    return false;
  };
  // The settings read here are not carried over into the new ones; the call only has to succeed.
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(hPort, &dcb)) return fail("OpenPort. GetCommState");

  // Everything else stays 0: no flow control of any kind, DTR and RTS control disabled.
  DCB set{};
  set.DCBlength = sizeof set;
  set.BaudRate = BaudRate;
  set.ByteSize = static_cast<BYTE>(ByteSize);
  set.Parity = static_cast<BYTE>(Parity);
  set.StopBits = static_cast<BYTE>(StopBits);
  if (!SetCommState(hPort, &set)) return fail("OpenPort. SetCommState");
  // DTR control is disabled in the settings, so the line has to be raised by hand.
  if (!EscapeCommFunction(hPort, SETDTR)) return fail("OpenPort. EscapeCommFunction");

  COMMTIMEOUTS to{};
  if (!GetCommTimeouts(hPort, &to)) LOG_ERR("OpenPort. GetCommTimeouts");
  // The interval time-out is effectively off. The total is 0 per byte plus 20 ms, so a one-byte
  // read waits at most about 20 ms and then succeeds with zero bytes, which both read loops rely
  // on.
  to.ReadIntervalTimeout = MAXDWORD;
  to.ReadTotalTimeoutMultiplier = 0;
  to.ReadTotalTimeoutConstant = 20;
  // Integer division: 9600 baud gives 4 ms per byte, 19200 gives 2.
  to.WriteTotalTimeoutMultiplier = 38400 / BaudRate;  // 1 ms per byte at 38400 baud
  to.WriteTotalTimeoutConstant = 0;
  if (!SetCommTimeouts(hPort, &to)) return fail("OpenPort. SetCommTimeouts");

  OnErr();
  if (!PurgeComm(hPort, kPurgeAll)) LOG_ERR("PurgeComm");
  Sleep(2000);
  // Set last, after OnErr's 3 s or more and the 2 s pause, so that a newly opened port is not used
  // while it is still being purged.
  Opened = 1;
  LOG_MSSG("Port Inited");
  return true;
}

// Can be called repeatedly: the handle is closed only when hPort is set. The lock makes it wait
// for a read or write in progress.
void cComPort::ClosePort() {
  CsGuard g(&csPort);
  if (hPort != nullptr) {
    if (!PurgeComm(hPort, kPurgeAll)) LOG_ERR("PurgeComm");
    if (!CloseHandle(hPort)) LOG_ERR("ClosePort. CloseHandle");
    hPort = nullptr;
  }
  Opened = 0;
}

// Each round purges, waits 3 s and then looks at the input queue, so a count above 0 means bytes
// arrived after the purge and another round follows. The worst case is about 60 s, and the read
// functions call it with the port lock held, which blocks other port users for that time.
void cComPort::OnErr() {
  LogLocker keepLinesTogether;
  for (int round = 0; round < kOnErrRounds; round++) {
    LOG_MSSG("Clear Port Buffer");
    if (!PurgeComm(hPort, kPurgeAll)) LOG_ERR("PurgeComm()");
    Sleep(3000);
    LOG_MSSG("Clear Port Errors");
    if (!ClearCommError(hPort, &ErrCode, &PortStatus)) {
      LOG_ERR("ReadComm. ClearCommError");
      return;
    }
    LogPortState(ErrCode, PortStatus, PSB_ON_ERR);
    if (PortStatus.cbInQue == 0) return;
  }
}

bool cComPort::WriteComm(const void* pData, DWORD count) {
  if (Opened != 1) return false;
  DWORD written = 0;
  bool result = true;
  {
    CsGuard g(&csPort);
    // Besides filling the status, this call clears a pending line error, which could otherwise
    // block further transfers. Its own failure is only logged and the write is still tried.
    if (!ClearCommError(hPort, &ErrCode, &PortStatus))
      LOG_ERR("ClearCommError. ClearCommError");
    else
      LogPortState(ErrCode, PortStatus, PSB_WRITE_COMM);
    if (!WriteCommFile(hPort, pData, count, &written)) {
      LOG_ERR("WriteComm. WriteFile");
      if (!ClearCommError(hPort, &ErrCode, &PortStatus)) LOG_ERR("WriteComm. ClearCommError");
      result = false;
    } else if (written < count) {
      // A write that runs into its time-out still reports success, so a short count is the only
      // sign of it.
      result = false;
    }
  }
  LOG_MSSG("COM Port. Written: %i bytes", static_cast<int>(written));
  return result;
}

namespace {

// A failed one-byte read: logged, the port purged and reported.
int ReadFailed(cComPort* p) {
  // The error code is read before OnErr, whose calls could replace it.
  if (GetLastError() == ERROR_IO_PENDING)
    LOG_MSSG("ERROR_IO_PENDING ");
  else
    LogErr(__FILE__, __LINE__, "ReadLineAsynch", "ReadComm. ReadFile");
  p->OnErr();
  return -1;
}

}  // namespace

int cComPort::ReadLineAsynch(BYTE* pBuff, int maxCount) {
  if (Opened != 1) return 0;
  CsGuard g(&csPort);
  if (!ClearCommError(hPort, &ErrCode, &PortStatus))
    LOG_ERR("ClearCommError. ClearCommError");
  else
    LogPortState(ErrCode, PortStatus, PSB_READ_LINE_ASYNCH);
  int cnt = 0;
  int cnt_Err = 0;
  for (;;) {
    DWORD got = 0;
    if (!ReadCommFile(hPort, pBuff + cnt, 1, &got)) return ReadFailed(this);
    if (got == 0) {
      // Once a byte has arrived, a single empty read of about 20 ms ends the line; the long wait
      // applies only before the first byte.
      if (cnt > 0) {
        LOG_MSSG("0");
        return cnt;  // a partial line without its end character
      }
      Sleep(kEmptyReadPause);
      if (++cnt_Err == kEmptyReads) {
        LOG_MSSG("cnt_Err = 15");
        return 0;
      }
      continue;
    }
    cnt_Err = 0;
    cnt++;
    // An ETX as the very first byte does not end the line. This test precedes the length test, so
    // with maxCount 10 and ETX as the tenth byte the two zeros go to indexes 10 and 11, hence the
    // two spare bytes.
    if (cnt >= 2 && pBuff[cnt - 1] == ETX) {
      LOG_MSSG("QX. received: %i", cnt);
      pBuff[cnt] = 0;
      pBuff[cnt + 1] = 0;
      return cnt;
    }
    if (cnt >= maxCount) {
      LOG_MSSG("%u", cnt);
      return cnt;
    }
  }
}

// The time-out covers only the wait for the first byte. After that the line ends at CR LF, at
// maxCount bytes or at the first empty read.
int cComPort::ReadLine(BYTE* pBuff, int maxCount, int timeoutS) {
  const DWORD deadline = GetTickCount() + static_cast<DWORD>(timeoutS) * 1000u;
  CsGuard g(&csPort);
  for (;;) {
    bool ok = ClearCommError(hPort, &ErrCode, &PortStatus) != FALSE;
    if (!ok)
      LOG_ERR("ClearCommError. ClearCommError");
    else
      LogPortState(ErrCode, PortStatus, PSB_READ_LINE);
    if (ok && PortStatus.cbInQue != 0) break;
    // The signed difference survives the tick counter's wrap: with a deadline of 0x100 and a tick
    // of 0xFFFFFF00 it is -512, so the wait goes on.
    if (static_cast<LONG>(GetTickCount() - deadline) >= 0) return 0;
  }
  int cnt = 0;
  for (;;) {
    DWORD got = 0;
    if (!ReadCommFile(hPort, pBuff + cnt, 1, &got)) {
      if (GetLastError() == ERROR_IO_PENDING)
        LOG_MSSG("ERROR_IO_PENDING ");
      else
        LOG_ERR("ReadComm. ReadFile");
      OnErr();
      return -1;
    }
    LOG_MSSG("Read: %u (%u)", got, cnt);
    if (got == 0) return cnt;
    cnt += static_cast<int>(got);
    // Returning before the terminator is written keeps it inside maxCount bytes; a full buffer is
    // therefore not zero-terminated.
    if (cnt >= maxCount) return cnt;
    pBuff[cnt] = 0;
    LOG_MSSG("Read: %u (%u)   %s", got, cnt, reinterpret_cast<const char*>(pBuff));
    // "OK" with CR LF counts 4 bytes: indexes 2 and 3 become zero and 2 is returned. A bare CR LF
    // returns 0, the same as a time-out.
    if (cnt >= 2 && pBuff[cnt - 2] == '\r' && pBuff[cnt - 1] == '\n') {
      pBuff[cnt - 2] = 0;
      pBuff[cnt - 1] = 0;
      cnt -= 2;
      LOG_MSSG("Read: %u (%u)", got, cnt);
      return cnt;
    }
  }
}

// ---- the port list -----------------------------------------------------------------------

void GetComPortList() {
  // Clearing the list invalidates the pointers handed out by GetComPortName and
  // GetComPortFullName.
  ComPortList.clear();
  for (const COMM_PORT_DEV& p : CommPortsPresent()) {
    const std::string& name = p.PortName;
    if (name.size() <= 3 || !StartsWithCom(name)) continue;
    std::u16string wname = Utf16FromUtf8(name);
    T_COM_PORT_ENTRY e{};
    // The array holds 8 characters with the terminator, so names of up to 7 pass; COM256 needs 6.
    if (wname.size() >= sizeof e.PortName / sizeof e.PortName[0]) {
      // Truncated it would name another port; the system's ports are COM1 to COM256.
      LOG_MSSG("GetComPortList: %s skipped, name too long", name.c_str());
      continue;
    }
    e.iPort = static_cast<LONG>(std::strtol(name.c_str() + 3, nullptr, 10));
    wcsncpy16(e.PortName, sizeof e.PortName / sizeof e.PortName[0], wname);
    ms_snwprintf(e.FullName, sizeof e.FullName / sizeof e.FullName[0], u"%s : %s", e.PortName, p.Descr.c_str());
    ComPortList.push_back(e);
  }
}

// The result points into the list entry, so copy it if it must outlive the next GetComPortList.
const WCHAR* GetComPortName(const WCHAR* fullName) {
  for (auto it = ComPortList.rbegin(); it != ComPortList.rend(); ++it)
    if (wcscmp16(it->FullName, fullName) == 0) return it->PortName;
  return nullptr;
}

const WCHAR* GetComPortFullName(const WCHAR* portName) {
  for (auto it = ComPortList.rbegin(); it != ComPortList.rend(); ++it)
    if (wcscmp16(it->PortName, portName) == 0) return it->FullName;
  return nullptr;
}
