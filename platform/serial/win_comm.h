// Windows serial communications on Linux serial devices (termios), for the RS-485 line of
// the QX controllers: the port opened by its COMn name, its line settings (DCB), time-outs
// (COMMTIMEOUTS), purging, DTR, the error and queue report (ClearCommError) and
// synchronous reads and writes, all through kernel handles closed with CloseHandle.
//
// Naming: COMn is looked up in the port table file when one is set (SetComPortMapFile;
// lines "<PortName> <device> [<description>]", '#' starts a comment), else COM1, COM2 ...
// are the present ports in the order /dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM* (by number).
// A ttyS port counts as present when the kernel knows its hardware type.
//
// Differences from Windows that callers see: "no sharing" means an exclusive advisory lock
// plus TIOCEXCL, so a second open of a port fails with ERROR_ACCESS_DENIED; a device
// without modem lines (a pseudo-terminal) accepts SETDTR/CLRDTR as done; line errors come
// from the driver's error counters where it keeps them (none on pseudo-terminals); the
// COMSTAT hold flags are never set. Not given: overlapped I/O, events, XON/XOFF characters.
#pragma once

#include <string>
#include <vector>
#include "platform/base/wintypes.h"
#include "platform/kernel/handle.h"

// The line settings (the Windows DCB, 28 bytes).
struct DCB {
  DWORD DCBlength;
  DWORD BaudRate;
  DWORD fBinary : 1;
  DWORD fParity : 1;
  DWORD fOutxCtsFlow : 1;
  DWORD fOutxDsrFlow : 1;
  DWORD fDtrControl : 2;
  DWORD fDsrSensitivity : 1;
  DWORD fTXContinueOnXoff : 1;
  DWORD fOutX : 1;
  DWORD fInX : 1;
  DWORD fErrorChar : 1;
  DWORD fNull : 1;
  DWORD fRtsControl : 2;
  DWORD fAbortOnError : 1;
  DWORD fDummy2 : 17;
  WORD wReserved;
  WORD XonLim;
  WORD XoffLim;
  BYTE ByteSize;
  BYTE Parity;
  BYTE StopBits;
  char XonChar;
  char XoffChar;
  char ErrorChar;
  char EofChar;
  char EvtChar;
  WORD wReserved1;
};
static_assert(sizeof(DCB) == 28);

struct COMMTIMEOUTS {
  DWORD ReadIntervalTimeout;
  DWORD ReadTotalTimeoutMultiplier;
  DWORD ReadTotalTimeoutConstant;
  DWORD WriteTotalTimeoutMultiplier;
  DWORD WriteTotalTimeoutConstant;
};

struct COMSTAT {
  DWORD fCtsHold : 1;
  DWORD fDsrHold : 1;
  DWORD fRlsdHold : 1;
  DWORD fXoffHold : 1;
  DWORD fXoffSent : 1;
  DWORD fEof : 1;
  DWORD fTxim : 1;
  DWORD fReserved : 25;
  DWORD cbInQue;
  DWORD cbOutQue;
};

enum : DWORD {
  NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2, MARKPARITY = 3, SPACEPARITY = 4,
  ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2,
  PURGE_TXABORT = 0x0001, PURGE_RXABORT = 0x0002, PURGE_TXCLEAR = 0x0004, PURGE_RXCLEAR = 0x0008,
  SETRTS = 3, CLRRTS = 4, SETDTR = 5, CLRDTR = 6,
  CE_RXOVER = 0x0001, CE_OVERRUN = 0x0002, CE_RXPARITY = 0x0004, CE_FRAME = 0x0008, CE_BREAK = 0x0010,
  CE_TXFULL = 0x0100, CE_PTO = 0x0200, CE_IOE = 0x0400, CE_DNS = 0x0800, CE_OOP = 0x1000, CE_MODE = 0x8000,
  GENERIC_READ = 0x80000000u, GENERIC_WRITE = 0x40000000u, OPEN_EXISTING = 3,
  MAXDWORD = 0xFFFFFFFFu,
};
#ifndef ERROR_IO_PENDING
#define ERROR_IO_PENDING 997u
#endif

// Opens the port "\\.\COMn" (or "COMn"); null with the last error set (ERROR_FILE_NOT_FOUND
// for a name that maps to no device, ERROR_ACCESS_DENIED when the port is in use).
HANDLE CreateCommFileA(const char* path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
BOOL GetCommState(HANDLE h, DCB* dcb);
// The baud rate must be one the driver knows (ERROR_INVALID_PARAMETER otherwise).
BOOL SetCommState(HANDLE h, DCB* dcb);
BOOL EscapeCommFunction(HANDLE h, DWORD func);
BOOL GetCommTimeouts(HANDLE h, COMMTIMEOUTS* t);
BOOL SetCommTimeouts(HANDLE h, COMMTIMEOUTS* t);
BOOL PurgeComm(HANDLE h, DWORD flags);
// The line errors since the last call (CE_* mask) and the queue counts.
BOOL ClearCommError(HANDLE h, DWORD* errors, COMSTAT* stat);
// ReadFile and WriteFile of a port, bounded by its COMMTIMEOUTS. On the GUI thread inside a
// ui::BlockedScope the windows keep painting while they wait (platform/base/blocking.h).
BOOL ReadCommFile(HANDLE h, void* buf, DWORD len, DWORD* read);
BOOL WriteCommFile(HANDLE h, const void* buf, DWORD len, DWORD* written);

// ---- port names --------------------------------------------------------------------------

// The port table of the work folder; the program sets its full path at start-up.
constexpr const char* COM_PORT_MAP_FILE = "Data\\com_ports.map";
// The port table file (empty: the default order).
void SetComPortMapFile(const std::string& path);
// The folder standing for "/" when looking for ports (tests use a fake tree).
void SetComPortSysRoot(const std::string& root);

struct COMM_PORT_DEV {
  std::string PortName;      // the name the table or the default order gives, "COM3"
  std::string Device;        // "/dev/ttyUSB0"
  std::u16string Descr;      // the device's description
};
// The ports present now, in table or default order.
std::vector<COMM_PORT_DEV> CommPortsPresent();
