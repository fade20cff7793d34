// The fingerprint capture dialog (see cdlg_fp.h): template 307, the request to Tipscan, the
// prompts on the message window, the finger images and the result.
#include "prj/gui/client/cdlg_fp.h"

#include <algorithm>
#include <cstring>

#include "platform/base/codepage.h"
#include "platform/kernel/named_event.h"
#include "platform/scanner/spl_aso15.h"
#include "platform/ui/gdiplus.h"
#include "prj/client/init.h"
#include "prj/funct/log.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/mssgwnd.h"

namespace {

// Runs one fingerprint enrolment as a modal dialog. Opening it numbers the request and publishes
// the dialog and image window handles in the shared block; showing it puts up the first text and
// signals the event. From then on messages drive it: prompts change the text, images go to the
// picture control, and a result with the right number or a cancel ends the dialog. Closing it
// withdraws the handles.
constexpr DWORD kHidden = SS_LEFT;
// The seven small labels lack WS_VISIBLE, so only the picture control is seen.
const DLGTEMPLATE_T kFP_Dlg{
    IDD_DLG_FP, 0, 0, 172, 102, WS_POPUP | DS_CENTER | DS_SETFONT, 0, "Tahoma", 12, nullptr,
    {{"Static", IDC_FP_IMAGE, "", 46, 6, 80, 90, SS_BLACKFRAME | WS_VISIBLE, 0},
     {"Static", 1434, "", 4, 4, 30, 8, kHidden, 0},
     {"Static", 1294, "", 4, 14, 30, 8, kHidden, 0},
     {"Static", 1295, "", 4, 24, 30, 8, kHidden, 0},
     {"Static", 1296, "", 4, 34, 30, 8, kHidden, 0},
     {"Static", 1279, "", 136, 4, 30, 8, kHidden, 0},
     {"Static", 1280, "", 136, 14, 30, 8, kHidden, 0},
     {"Static", 1468, "", 136, 24, 30, 8, kHidden, 0}}};
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kFP_Dlg); }
} kTemplates;

// Request numbers of this process; each dialog takes the next one.
DWORD g_RqstNo = 0;

void SetText(const char16_t* text, bool panel, COLORREF colour) {
  const std::string t = text ? Cp1251FromUtf16(text) : std::string();
  // A null text is passed on as null, not as an empty string, so the two stay distinct for the
  // message window.
  MssgWnd_SetText(text ? t.c_str() : nullptr, panel ? 1 : 0, colour);
}

}  // namespace

LRESULT cFP_Image::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    SFEP_IMAGE hdr{};
    // The block must hold at least a whole header before any of it is copied.
    if (!cds || cds->dwData != SFEP_IMAGE_COPYDATA || cds->cbData < sizeof hdr || !cds->lpData) return 0;
    std::memcpy(&hdr, cds->lpData, sizeof hdr);
    const std::size_t n = std::size_t{hdr.Width} * hdr.Height;
    // The size must match exactly, one byte per pixel: a 256 by 360 image needs 92160 bytes after
    // the header. A refused image returns 0 and leaves the last one in place.
    if (hdr.Width == 0 || hdr.Height == 0 || hdr.Width > 4096 || hdr.Height > 4096 || cds->cbData != sizeof hdr + n)
      return 0;
    m_W = hdr.Width;
    m_H = hdr.Height;
    const BYTE* px = static_cast<const BYTE*>(cds->lpData) + sizeof hdr;
    // Copied because the sender's data is valid only while WM_COPYDATA is being handled.
    m_Grey.assign(px, px + n);
    ++m_Frames;
    // No background erase is needed, as Paint fills the whole client area itself.
    Invalidate(FALSE);
    return 1;
  }
  if (message == WM_PAINT) {
    Paint();
    return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

void cFP_Image::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hWnd, &ps);
  RECT rc;
  GetClientRect(&rc);
  const INT W = rc.right, H = rc.bottom;
  FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  Gdiplus::Graphics g(dc);
  if (!m_Grey.empty() && W > 2 && H > 2) {
    BITMAPINFO bi{};
    // The negative height makes the bitmap top-down, matching the row order of m_Grey. At 32 bits
    // per pixel rows have no padding, so pixel i starts at byte i * 4.
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), static_cast<LONG>(m_W), -static_cast<LONG>(m_H), 1, 32,
                                    BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bm && bits) {
      auto* p = static_cast<BYTE*>(bits);
      for (std::size_t i = 0; i < m_Grey.size(); ++i) {
        p[i * 4] = p[i * 4 + 1] = p[i * 4 + 2] = m_Grey[i];
        p[i * 4 + 3] = 255;
      }
      Gdiplus::Bitmap img(bm, nullptr);
      // The smaller ratio keeps the proportions and leaves a pixel for the frame on each side. A
      // 256 by 360 image in a 130 by 202 control gives 0.5 and 0.55, so it is drawn 128 by 180 at
      // 1, 11.
      const float s = std::min(static_cast<float>(W - 2) / static_cast<float>(m_W),
                               static_cast<float>(H - 2) / static_cast<float>(m_H));
      const INT w = static_cast<INT>(static_cast<float>(m_W) * s), h = static_cast<INT>(static_cast<float>(m_H) * s);
      g.DrawImage(&img, (W - w) / 2, (H - h) / 2, w, h);
    }
    // Done outside the block above, so the GDI+ bitmap made from this handle has already ended.
    if (bm) DeleteObject(bm);
  }
  Gdiplus::Pen frame(Gdiplus::Color(0, 0, 0));
  // DrawRectangle includes its far edge, hence the minus one to stay inside the control.
  g.DrawRectangle(&frame, 0, 0, W - 1, H - 1);
  EndPaint(m_hWnd, &ps);
}

BEGIN_MESSAGE_MAP(cDlg_FP, cDlg_Modal)
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

cDlg_FP::cDlg_FP(CWnd* parent) : cDlg_Modal(IDD_DLG_FP, parent) {}
cDlg_FP::~cDlg_FP() = default;

BOOL cDlg_FP::OnInitDialog() {
  cDlg_Modal::OnInitDialog();
  MSSG_WND::hOwner = m_hWnd;
  // Must come before the block is filled, since m_Image.m_hWnd is published there.
  if (CWnd* pic = GetDlgItem(IDC_FP_IMAGE)) m_Image.SubclassWindow(pic->m_hWnd);
  m_RqstNo = ++g_RqstNo;
  if (FP_EX_DATA* ex = ClientFP_ExData()) {
    ex->hWndDlg = static_cast<SLOT32>(m_hWnd);
    ex->hWndImage = static_cast<SLOT32>(m_Image.m_hWnd);
    ex->RqstNo = m_RqstNo;
  }
  m_hFont = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
  return TRUE;
}

void cDlg_FP::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  if (!show) return;
  AttachWnd(m_hWnd, m_hFont);
  // This text stays up until the first prompt replaces it, so it is what the user sees if nothing
  // answers.
  SetText(u"Проверьте подключение сканера отпечатка пальца к компьютеру\r\nПосле этого перезапустите приложение\r\n\r\n\r\n\r\nEsc- отмена",
          true, Layout.clr_Warning);
  // Signalled last, when the handles and the number are already in the block. A failure is only
  // logged; the dialog stays open until it is cancelled.
  if (!hEvnt_Tipscan || !SetEvent(hEvnt_Tipscan)) LOG_MSSG("cDlg_FP: no fingerprint request signalled");
}

LRESULT cDlg_FP::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_FP_RESULT) {
    FP_EX_DATA* ex = ClientFP_ExData();
    if (static_cast<LONG>(wParam) == -1 && static_cast<LONG>(lParam) == -1) {
      // Esc: the request is given up; its late result will carry an old number.
      if (ex) ex->Rslt = FP_RSLT_NONE;
      m_Rslt = FP_RSLT_NONE;
      EndDialog(0);
      return 0;
    }
    // If request 4 was cancelled and this dialog is number 5, a late result numbered 4 is logged
    // and the wait goes on.
    if (!ex || ex->RsltNo != m_RqstNo) {
      LOG_MSSG("cDlg_FP: the result of request %u ignored (waiting for %u)", ex ? ex->RsltNo : 0u, m_RqstNo);
      return 0;
    }
    m_Rslt = ex->Rslt;
    // For other outcomes m_Tmpl keeps its zeros, so m_Rslt must be checked before the template is
    // used.
    if (m_Rslt == FP_RSLT_READY) std::memcpy(m_Tmpl, ex->Tmpl, FP_TMPL_LEN);
    // The dialog's return value is 0 in each case; the outcome is in m_Rslt.
    EndDialog(0);
    return 0;
  }
  if (message == WM_FP_PROMPT) {
    switch (static_cast<int>(wParam)) {
      case FP_PROMPT_PLACE_FIRST:
        SetText(u"В процессе регистрации вам нужно будет несколько раз приложить и убрать палец со сканера.\r\n\r\n"
                u"Приложите палец.\r\n\r\nEsc - отмена",
                true, Layout.clr_Dlg_Info_txt_caption);
        break;
      case FP_PROMPT_PLACE_AGAIN: SetText(u"Приложите палец", false, RGB(250, 100, 50)); break;
      case FP_PROMPT_REMOVE: SetText(u"Уберите палец", false, RGB(50, 50, 250)); break;
      case FP_PROMPT_TIMEOUT: SetText(u"Время ожидания истекло", false, RGB(200, 100, 50)); break;
      case FP_PROMPT_CANCELLED: SetText(u"Отменено", false, RGB(200, 100, 50)); break;
      default: SetText(nullptr, false, RGB(255, 255, 255)); break;
    }
    return CDialog::DefWindowProc(message, wParam, lParam);
  }
  return cDlg_Modal::DefWindowProc(message, wParam, lParam);
}

BOOL cDlg_FP::DestroyWindow() {
  MssgWnd_Close();
  MSSG_WND::hOwner = 0;
  // Late messages of Tipscan go nowhere.
  if (FP_EX_DATA* ex = ClientFP_ExData()) {
    // Each handle is cleared only if it is still this dialog's, so one published by another dialog
    // is kept.
    if (ex->hWndDlg == static_cast<SLOT32>(m_hWnd)) ex->hWndDlg = 0;
    if (ex->hWndImage == static_cast<SLOT32>(m_Image.m_hWnd)) ex->hWndImage = 0;
  }
  // Comes after the comparison above, which needs m_Image.m_hWnd, and before the control's window
  // is destroyed.
  if (m_Image.m_hWnd) m_Image.UnsubclassWindow();
  return cDlg_Modal::DestroyWindow();
}
