// Tipscan's side of the fingerprint exchange, for the tests: opens the events, serves
// requests through the shared block until the stop event, as the helper program does.
//   fps_child open LOGDIR            exit 0 when Initialize_FP_Data(false) succeeded, else 2
//   fps_child serve LOGDIR ACK GO    serve; after each request set ACK and wait for GO;
//                                    the exit code is the number of requests served
#include <cstring>
#include <string>
#include "fp_data.h"
#include "log.h"
#include "platform/base/codepage.h"
#include "platform/kernel/named_event.h"

namespace {

void OpenLog(const char* dir) {
  std::u16string d = Utf16FromUtf8(std::string(dir) + "/");
  wcsncpy16(LogDir, LOG_PATH_SIZE, d);
  LogOpen(u"fps_child", false);
}

int Serve(const char* ackName, const char* goName) {
  HANDLE ack = OpenEventA(EVENT_ALL_ACCESS, FALSE, ackName);
  HANDLE go = OpenEventA(SYNCHRONIZE, FALSE, goName);
  FP_EX_DATA* blk = FP_MapExData(nullptr);
  if (!ack || !go || !blk || !Initialize_FP_Data(false)) return 90;
  blk->isRun = 1;
  blk->Rslt = FP_RSLT_BUSY;
  SetEvent(ack);
  int served = 0;
  HANDLE wait[2] = {hEvnt_Stop, hEvnt_Tipscan};
  while (WaitForMultipleObjects(2, wait, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
    blk->Rslt = FP_RSLT_BUSY;
    ++served;
    std::memset(blk->Tmpl, 0x40 + served, FP_TMPL_LEN);
    blk->Rslt = FP_RSLT_READY;
    SetEvent(ack);
    WaitForSingleObject(go, INFINITE);
  }
  blk->isRun = 0;
  blk->Rslt = FP_RSLT_BUSY;
  blk->hWndImage = 0;
  Close_FP_Data();
  return served;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 99;
  OpenLog(argv[2]);
  std::string cmd = argv[1];
  int rc = 99;
  if (cmd == "open") {
    rc = Initialize_FP_Data(false) ? 0 : 2;
    Close_FP_Data();
  } else if (cmd == "serve" && argc == 5) {
    rc = Serve(argv[3], argv[4]);
  }
  LogClose();
  return rc;
}
