// The busy bar of one command: a running bar is stopped first, the new one runs over a
// control or centred on a window until the command returns (or Stop).
#pragma once

#include "prj/gui/cntrls/progresscntrl.h"

class cBusyBar {
 public:
  enum Where { Over, Centred };
  cBusyBar(CWnd* wnd, Where where) {
    if (pPrgCurrent) pPrgCurrent->StopAnnimation();
    if (!wnd || !wnd->IsWindow()) return;
    if (where == Over) bar_.CreateOver(wnd);
    else bar_.CreateCentered(wnd);
    if (bar_.IsWindow()) bar_.StartAnnimation();
  }
  ~cBusyBar() { Stop(); }
  cBusyBar(const cBusyBar&) = delete;
  cBusyBar& operator=(const cBusyBar&) = delete;
  void Stop() {
    bar_.StopAnnimation();
    if (bar_.IsWindow()) bar_.DestroyWindow();
  }

 private:
  cProgressCntrl bar_;
};
