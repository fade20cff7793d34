// The help viewer (see cdlg_help.h).
#include "prj/gui/client/cdlg_help.h"

#include "platform/base/codepage.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/ui_app.h"
#include "prj/data/funct.h"
#include "prj/gui/client/cdlg_appl.h"

namespace {

// Shows one text or one help topic in a read-only rich edit that fills the dialog. OnInitDialog
// takes m_Text first if it is set; otherwise it needs a valid topic and streams m_pFile, or the
// topic's own file, into the control through HelpStreamIn. OnSelChange then undoes selections
// while the window is open.
const DLGTEMPLATE_T kHelpDlg{
    IDD_DLG_HELP, 0, 0, 320, 240, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0,
    "Inter-Regular", 10, " Информация ",
    {{"RichEdit20W", IDC_HELP_TEXT, "", 0, 0, 320, 240,
      ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_VISIBLE | WS_TABSTOP, 0}}};
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kHelpDlg); }
} kTemplates;

}  // namespace

std::string HelpFileName(int topic) {
  if (topic < HELP_AO_AP || topic > HELP_PG) return {};
  return "Data/Help/Help" + std::to_string(topic) + ".rtf";
}

DWORD HelpStreamIn(DWORD_PTR file, BYTE* buffer, LONG size, LONG* read) {
  auto* f = reinterpret_cast<FILE*>(file);
  // A negative size would turn into a huge count in the cast, so it reads nothing.
  const std::size_t n = size > 0 ? std::fread(buffer, 1, static_cast<std::size_t>(size), f) : 0;
  *read = static_cast<LONG>(n);
  // Zero lets the rich edit go on asking; the stream ends when *read is 0, which a read error
  // gives as well.
  return 0;
}

BEGIN_MESSAGE_MAP(cDlg_Help, CDialog)
ON_NOTIFY(EN_SELCHANGE, IDC_HELP_TEXT, OnSelChange)
END_MESSAGE_MAP()

cDlg_Help::cDlg_Help(CWnd* parent) : CDialog(IDD_DLG_HELP, parent) {
  m_hIcon = LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME));
}

// The layer gives every LoadIcon an icon of its own, so the dialog frees the one it took.
cDlg_Help::~cDlg_Help() {
  if (m_hIcon) DestroyIcon(m_hIcon);
}

void cDlg_Help::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }

BOOL cDlg_Help::OnInitDialog() {
  CDialog::OnInitDialog();
  CWnd* text = GetDlgItem(IDC_HELP_TEXT);
  if (!text) return TRUE;
  // A rich edit sends EN_SELCHANGE only when its event mask asks for it, so without this
  // OnSelChange would not run.
  text->SendMessage(EM_SETEVENTMASK, 0, ENM_SELCHANGE);
  ::HideCaret(text->GetSafeHwnd());
  if (!m_Text.empty()) {
    text->SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Utf16FromCp1251(m_Text).c_str()));
    return TRUE;
  }
  const std::string rel = HelpFileName(m_nHelp);
  // This also stops an m_pFile given without a topic: m_nHelp must be 1 to 3 for it to be read.
  if (rel.empty()) return TRUE;
  FILE* f = m_pFile;
  // The two parts are joined without a separator, so WorkDir has to end with its own.
  if (!f) f = std::fopen((std::string(WorkDir, static_cast<std::size_t>(WorkDir_len)) + rel).c_str(), "rb");
  if (!f) return TRUE;
  EDITSTREAM es{reinterpret_cast<DWORD_PTR>(f), 0, HelpStreamIn};
  text->SendMessage(EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&es));
  // Only the file opened here is closed.
  if (f != m_pFile) std::fclose(f);
  return TRUE;
}

void cDlg_Help::OnSelChange(NMHDR*, LRESULT* result) {
  if (CWnd* text = GetDlgItem(IDC_HELP_TEXT)) text->SendMessage(EM_SETSEL, static_cast<WPARAM>(-1), -1);
  *result = 1;
}
