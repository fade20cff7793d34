// cDlg_FP: the modal fingerprint capture dialog (307). It scans nothing itself: it numbers
// one enrolment request, signals Tipscan through the named event and waits. Tipscan's
// prompts come as WM_FP_PROMPT and are shown by the message window over the dialog; the
// scanner's finger images come to picture control 1340 as WM_COPYDATA and are painted
// there; the result comes as WM_FP_RESULT and ends the dialog. Esc in the message window
// cancels. A result of an earlier request (one that was cancelled) is ignored.
#pragma once

#include <cstdint>
#include <vector>

#include "prj/fps/fp_data.h"
#include "prj/gui/cntrls/cdlg_modal.h"

enum : UINT { IDD_DLG_FP = 307, IDC_FP_IMAGE = 1340 };

// The picture control: keeps the last finger image (8-bit grey, rows top down) and paints it
// scaled into its frame.
class cFP_Image : public CWnd {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  std::uint32_t m_W = 0, m_H = 0;
  std::vector<BYTE> m_Grey;
  int m_Frames = 0;  // images received

 private:
  void Paint();
};

class cDlg_FP : public cDlg_Modal {
 public:
  explicit cDlg_FP(CWnd* parent);
  ~cDlg_FP() override;
  BOOL DestroyWindow() override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnInitDialog() override;
  void OnShowWindow(BOOL show, UINT status);

  // The outcome for the editor: FP_RSLT_NONE cancelled, FP_RSLT_BUSY failed, FP_RSLT_READY
  // with the template copied into m_Tmpl.
  LONG m_Rslt = FP_RSLT_NONE;
  BYTE m_Tmpl[FP_TMPL_LEN] = {};
  DWORD m_RqstNo = 0;
  cFP_Image m_Image;
  HFONT m_hFont = nullptr;

  DECLARE_MESSAGE_MAP()
};
