// cDlg_Help: the modal help viewer (dialog 257, " Информация "): one read-only rich edit
// that shows a help topic read from "Data/Help/HelpN.rtf" of the work folder, or a text
// given as it is (Windows-1251, RTF or plain). The text can be read and scrolled but not
// selected: every selection change is collapsed at the end and the caret stays hidden.
// A missing or unreadable help file leaves the viewer empty, without a message.
#pragma once

#include <cstdio>
#include <string>

#include "platform/ui/dialog.h"

enum : UINT {
  IDD_DLG_HELP = 257,
  IDC_HELP_TEXT = 1343,
};

// The help topics and their files under the work folder.
enum : int { HELP_NONE = 0, HELP_AO_AP = 1, HELP_PZ = 2, HELP_PG = 3 };
// The file of a topic relative to the work folder ("Data/Help/Help2.rtf"); empty for none.
std::string HelpFileName(int topic);

// The stream-in callback of the viewer: reads up to `size` bytes of the FILE* in `file`
// into `buffer` and reports the number read in *read (0 at the end of the file); always 0.
DWORD HelpStreamIn(DWORD_PTR file, BYTE* buffer, LONG size, LONG* read);

class cDlg_Help : public CDialog {
 public:
  explicit cDlg_Help(CWnd* parent = nullptr);
  ~cDlg_Help() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnSelChange(NMHDR* hdr, LRESULT* result);

  // The source, set by the caller before DoModal: a text shown as it is, or else a topic.
  std::string m_Text;
  int m_nHelp = HELP_NONE;
  // An already open file read for the topic instead of its file; the caller closes it.
  FILE* m_pFile = nullptr;
  HICON m_hIcon = nullptr;

  DECLARE_MESSAGE_MAP()
};
