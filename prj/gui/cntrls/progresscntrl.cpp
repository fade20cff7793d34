// The busy bar (see progresscntrl.h). The animation thread and the GUI thread share the
// slider state and the back buffer under one lock; the state word is atomic, and the thread
// is stopped by the state, woken from its pause between frames and joined (it only waits and
// draws, so a stop takes at most the frame being drawn, not the rest of a 100 ms pause).
#include "prj/gui/cntrls/progresscntrl.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/base/clock.h"
#include "prj/funct/dbg_assert.h"
#include "prj/gui/cntrls/layout.h"

std::int32_t cnt_obj = 0;
cProgressCntrl* pPrgCurrent = nullptr;
std::atomic<std::int32_t> PrgState{-1};
HWND hPrgWnd = 0;
CWnd* pMainDlg = nullptr;
BYTE isBusy = 0;

namespace {
HDC g_wndDC = nullptr;       // GetWindowDC of hPrgWnd
HDC g_memDC = nullptr;       // the back buffer
HBITMAP g_memBm = nullptr;
INT g_W = 0, g_H = 0, g_start = 15, g_pos = 15;
std::thread g_thread;
std::recursive_mutex g_draw;  // position, back buffer and window context (painting re-enters)
COLORREF g_clr[4];
std::once_flag g_clrOnce;

void ReleaseBuffers() {
  std::lock_guard<std::recursive_mutex> lk(g_draw);
  if (g_memDC) DeleteDC(g_memDC);
  DeleteObject(g_memBm);
  if (g_wndDC) ReleaseDC(hPrgWnd, g_wndDC);
  g_memDC = nullptr;
  g_memBm = nullptr;
  g_wndDC = nullptr;
}

std::mutex g_pauseMx;  // the pause between frames, woken by a stop
std::condition_variable g_pauseCv;

void JoinThread() {
  if (g_thread.joinable()) g_thread.join();
}

// Sets the state to stopped and wakes the thread from its pause: the previous state.
std::int32_t StopState() {
  std::int32_t old;
  {
    std::lock_guard<std::mutex> lk(g_pauseMx);
    old = PrgState.exchange(-1);
  }
  g_pauseCv.notify_all();
  return old;
}

void AnimationThread() {
  while (PrgState.load() != -1) {
    if (PrgState.load() == 1 && pPrgCurrent) pPrgCurrent->DrawStep();
    std::unique_lock<std::mutex> lk(g_pauseMx);
    g_pauseCv.wait_for(lk, std::chrono::milliseconds(100), [] { return PrgState.load() == -1; });
  }
}

bool MainWindowExists() { return pMainDlg && ::IsWindow(pMainDlg->m_hWnd); }

// exit() from inside a library (Qt ends the process when the display goes away) would find the
// bar still animating: a joinable std::thread aborts the process, and the thread would draw with
// objects the static destructors already took. Registered at the first start, this runs before them.
void StopAtExit() {
  StopState();
  JoinThread();
}
}  // namespace

BEGIN_MESSAGE_MAP(cProgressCntrl, CWnd)
  ON_WM_PAINT()
END_MESSAGE_MAP()

cProgressCntrl::cProgressCntrl() {
  StopAnnimation();
  ++cnt_obj;
  hPrgWnd = 0;
  PrgState = -1;
  DBG_ASSERT(cnt_obj < 3);
  pPrgCurrent = this;
}

cProgressCntrl::~cProgressCntrl() {
  --cnt_obj;
  StopAnnimation();
  ReleaseBuffers();
  pPrgCurrent = nullptr;
}

BOOL cProgressCntrl::CreateCentered(CWnd* dialog) {
  if (PrgState.load() != -1 || cnt_obj > 2) return FALSE;
  RECT ref;
  if (dialog && dialog->m_hWnd) dialog->GetWindowRect(&ref);
  else ref = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  const INT w = (ref.right - ref.left) / 2;
  const INT x = ref.left + w / 2;
  const INT h = 28;
  const INT y = ref.top + ((ref.bottom - ref.top) - 28) / 2;
  if (!CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "STATIC", u"", WS_POPUP | WS_VISIBLE | SS_NOTIFY,
                RECT{x, y, x + w, y + h}, nullptr, 0))
    return FALSE;
  CreateOver(this);
  return TRUE;
}

void cProgressCntrl::CreateOver(CWnd* window) {
  if (!window) return;
  if (hPrgWnd && hPrgWnd == window->m_hWnd) return;
  ReleaseBuffers();
  if (!m_hWnd) {
    RECT r;
    window->GetWindowRect(&r);
    INT x = r.left, y = r.top, w = r.right - r.left, h = r.bottom - r.top;
    if (h != 28) {
      y += (h - 28) / 2;
      h = 28;
    }
    if (!CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "STATIC", u"", WS_POPUP | WS_VISIBLE | SS_NOTIFY,
                  RECT{x, y, x + w, y + h}, nullptr, 0))
      return;
  }
  UpdateWindow();
  ShowWindow(SW_SHOW);
  SetFocus();
  RECT wr;
  GetWindowRect(&wr);
  m_W = wr.right - wr.left;
  m_H = wr.bottom - wr.top;
  std::lock_guard<std::recursive_mutex> lk(g_draw);
  hPrgWnd = m_hWnd;
  g_wndDC = ::GetWindowDC(hPrgWnd);
  g_W = m_W + 1;
  g_H = m_H + 1;
  g_memDC = CreateCompatibleDC(g_wndDC);
  g_memBm = CreateCompatibleBitmap(g_wndDC, g_W, g_H);
  SelectObject(g_memDC, g_memBm);
  g_start = (g_W % 45 != 0) ? (g_W % 45 + 15) / 2 : 15;
  g_pos = g_start;
}

void cProgressCntrl::StartAnnimation() {
  if (MainWindowExists()) pMainDlg->EnableWindow(FALSE);
  PrgState = 1;
  {
    std::lock_guard<std::recursive_mutex> lk(g_draw);
    g_pos = g_start;
  }
  if (g_thread.joinable()) {
    // A previous thread sees the state word only at -1; the stop sets it.
    const std::int32_t keep = StopState();
    JoinThread();
    PrgState = keep;
  }
  static const bool stopAtExit = (std::atexit(StopAtExit), true);
  (void)stopAtExit;
  g_thread = std::thread(AnimationThread);
  DrawStep();
}

void cProgressCntrl::StopAnnimation() {
  if (MainWindowExists()) pMainDlg->EnableWindow(TRUE);
  if (PrgState.load() == -1) {
    if (g_thread.joinable()) {
      DbgAssertFailed(__FILE__, __LINE__, __func__, "hThrd == 0", DBG_MODE_WARN);
      JoinThread();
    }
    return;
  }
  StopState();
  JoinThread();
  if (hPrgWnd && hPrgWnd == m_hWnd) {
    ReleaseBuffers();
    DestroyWindow();
  } else if (hPrgWnd) {
    ::RedrawWindow(hPrgWnd, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ERASE | RDW_ERASENOW | RDW_UPDATENOW | RDW_FRAME);
  }
}

void cProgressCntrl::ResetPos() {
  std::lock_guard<std::recursive_mutex> lk(g_draw);
  g_pos = g_start;
}

void cProgressCntrl::DrawStep() {
  std::call_once(g_clrOnce, [] {
    g_clr[0] = Layout.clr_Progress_Dark;
    g_clr[1] = Layout.clr_Progress_Light;
    g_clr[2] = Layout.clr_Progress_Slider_Dark;
    g_clr[3] = Layout.clr_Progress_Slider_Light;
  });
  std::lock_guard<std::recursive_mutex> lk(g_draw);
  if (!g_memDC || !g_wndDC) return;
  if (g_pos + 15 > g_W) g_pos = g_start;
  const INT p = g_pos;
  auto v = [](LONG x, LONG y, COLORREF c) {
    return TRIVERTEX{x, y, static_cast<USHORT>(GetRValue(c) << 8), static_cast<USHORT>(GetGValue(c) << 8),
                     static_cast<USHORT>(GetBValue(c) << 8), 0};
  };
  TRIVERTEX vx[8] = {v(0, 0, g_clr[0]),      v(p - 15, g_H, g_clr[1]), v(p - 15, 0, g_clr[2]), v(p, g_H, g_clr[2]),
                     v(p, 0, g_clr[2]),      v(p + 15, g_H, g_clr[3]), v(p + 15, 0, g_clr[1]), v(g_W, g_H, g_clr[0])};
  GRADIENT_RECT rects[4] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}};
  GradientFill(g_memDC, vx, 8, rects, 4, GRADIENT_FILL_RECT_H);
  BitBlt(g_wndDC, 0, 0, g_W, g_H, g_memDC, 0, 0, SRCCOPY);
  g_pos = p + 15;
}

void cProgressCntrl::OnPaint() {
  PAINTSTRUCT ps;
  BeginPaint(m_hWnd, &ps);
  {
    std::lock_guard<std::recursive_mutex> lk(g_draw);
    if (g_memDC) BitBlt(ps.hdc, 0, 0, g_W, g_H, g_memDC, 0, 0, SRCCOPY);
  }
  EndPaint(m_hWnd, &ps);
}

LRESULT cProgressCntrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER) {
    DrawStep();
    return 0;
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}

void PrgPause() {
  if (!pPrgCurrent || PrgState.load() == -2) return;
  PrgState = 0;
  if (hPrgWnd && hPrgWnd == pPrgCurrent->m_hWnd) {
    ::ShowWindow(hPrgWnd, SW_HIDE);
  } else if (hPrgWnd) {
    ::RedrawWindow(hPrgWnd, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ERASE | RDW_ERASENOW | RDW_UPDATENOW | RDW_FRAME);
  }
}

void PrgResume() {
  if (!pPrgCurrent || PrgState.load() == -2) return;
  PrgState = 1;
  if (hPrgWnd && hPrgWnd == pPrgCurrent->m_hWnd) ::ShowWindow(hPrgWnd, SW_RESTORE);
}

void PrgTimerProc(HWND, UINT, UINT_PTR, DWORD) {
  if (pPrgCurrent) pPrgCurrent->DrawStep();
}

PRG_GEOMETRY PrgGeometry() {
  std::lock_guard<std::recursive_mutex> lk(g_draw);
  return PRG_GEOMETRY{g_start, g_pos, g_W, g_H};
}
