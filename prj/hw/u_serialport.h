// One serial port carrying the RS-485 line of QX controllers (in practice a USB-RS485
// adapter): cComPort opens it with fixed line settings and time-outs, writes whole request
// frames, reads one reply line byte by byte until the frame's end character, purges the
// port and writes the line's error and status flags into the log. ComPortList is the list
// of the ports present, for the RS-485 connection page's combo box.
//
// Only Wardesk opens a port (Server carries the class unopened). Every operation runs on
// the caller's thread; ClosePort, WriteComm, ReadLine and ReadLineAsynch hold the port
// lock. Lock order: port lock, then log lock (OnErr holds the log lock for its whole run).
#pragma once

#include <vector>
#include "platform/base/wintypes.h"
#include "platform/kernel/critical_section.h"
#include "platform/serial/win_comm.h"

class cComPort {
 public:
  CRITICAL_SECTION csPort;  // the port lock
  HANDLE hPort;             // null while closed
  char PortPath[32];        // "\\.\COM%d" of the last OpenPort
  DWORD BaudRate;
  DWORD ByteSize;
  DWORD Parity;             // Windows parity code
  DWORD StopBits;           // Windows stop-bit code
  LONG Opened;              // 1 after a successful OpenPort, else 0

  cComPort();
  virtual ~cComPort();
  cComPort(const cComPort&) = delete;
  cComPort& operator=(const cComPort&) = delete;

  // Opens COMn and configures it (38400 8N1 for the QX line); lasts at least 5 s. It
  // neither tests nor closes a port that is already open.
  bool OpenPort(int iPort, DWORD BaudRate, DWORD Parity, DWORD StopBits, DWORD ByteSize);
  void ClosePort();
  // True when every byte was written; false at once on a closed port.
  bool WriteComm(const void* pData, DWORD count);
  // One reply line up to ETX: its length, 0 when nothing came (about 1.8 s of silence),
  // -1 after a read error. The buffer holds maxCount + 2 bytes.
  int ReadLineAsynch(BYTE* pBuff, int maxCount);
  // One text line up to CR LF within the time-out (seconds): its length, 0 at the time-out,
  // -1 after a read error.
  int ReadLine(BYTE* pBuff, int maxCount, int timeoutS);
  // Purges the port and logs its state, in up to 20 rounds of 3 s while input keeps coming.
  void OnErr();

 private:
  DWORD ErrCode;
  COMSTAT PortStatus;
};

// Which operation writes a line state report (their queue lines differ).
enum PORT_STATE_BY : int { PSB_ON_ERR, PSB_READ_LINE, PSB_READ_LINE_ASYNCH, PSB_WRITE_COMM };
// The line state report after a successful ClearCommError.
void LogPortState(DWORD ErrCode, const COMSTAT& st, PORT_STATE_BY by);

struct T_COM_PORT_ENTRY {
  LONG iPort;            // the number after "COM" (0 without digits)
  WCHAR PortName[8];     // "COM3"
  WCHAR FullName[512];   // "<PortName> : <description>"
};
extern std::vector<T_COM_PORT_ENTRY> ComPortList;

// Rebuilds ComPortList from the ports present (names of more than 3 characters that begin
// with "COM" in any letter case).
void GetComPortList();
// Searches from the last entry: PortName of the entry whose FullName is the text, FullName
// of the entry whose PortName is the text; null when none (case counts).
const WCHAR* GetComPortName(const WCHAR* fullName);
const WCHAR* GetComPortFullName(const WCHAR* portName);
