// The busy bar: a 28-pixel bar over a control or centred on a dialog, in which a light
// slider runs while a page does long work on the GUI thread. A worker thread draws each
// frame into the bar window ten times a second; the windowing layer shows those frames
// while the GUI thread waits at its blocking points (ui::BlockedScope, ui::WaitPumping).
// One bar runs at a time per process; the main window is disabled while it runs.
#pragma once

#include <atomic>
#include <cstdint>
#include "platform/ui/wnd.h"

class cProgressCntrl : public CWnd {
 public:
  cProgressCntrl();
  ~cProgressCntrl() override;

  BOOL CreateCentered(CWnd* dialog);
  void CreateOver(CWnd* window);
  void StartAnnimation();
  void StopAnnimation();
  void DrawStep();
  void ResetPos();
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnPaint();

  INT m_W = 0, m_H = 0;  // the bar's width and height

  DECLARE_MESSAGE_MAP()
};

extern std::int32_t cnt_obj;
extern cProgressCntrl* pPrgCurrent;
extern std::atomic<std::int32_t> PrgState;  // -1 stopped, 1 running, 0 paused, -2 hidden by the login
extern HWND hPrgWnd;
extern CWnd* pMainDlg;                      // the program's main window (set by it)
// Set by a page around a long operation that lets messages through; the main window ignores
// its menu buttons while it is set and clears it at the end of every page switch.
extern BYTE isBusy;

// Hide and restore the bar around a message box.
void PrgPause();
void PrgResume();
// A timer callback that draws one frame.
void PrgTimerProc(HWND hwnd, UINT msg, UINT_PTR id, DWORD time);
// The slider's state, for tests: first position, current position, W and H.
struct PRG_GEOMETRY {
  INT start, position, W, H;
};
PRG_GEOMETRY PrgGeometry();
