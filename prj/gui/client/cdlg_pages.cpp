// The pages later parts fill (see cdlg_pages.h): their templates and objects.
#include "prj/gui/client/cdlg_pages.h"

namespace {

constexpr DWORD kPageStyle = WS_POPUP | DS_SETFONT;
const DLGTEMPLATE_T kBars[] = {
    {IDD_DLG_HW_CNFG, 0, 0, 484, 17, kPageStyle, 0, "Inter-Regular", 11, nullptr, {}},
    {IDD_DLG_HW_CNTRL, 0, 0, 300, 250, kPageStyle, 0, "Inter-Regular", 12, nullptr, {}},
};
// The constructor registers both templates during static initialisation, before the program's main
// code can open a page. kBars stands above it, so it is initialised first, and its static storage
// keeps the registered addresses valid.
struct Templates {
  Templates() {
    for (const DLGTEMPLATE_T& t : kBars) ui::RegisterDialogTemplate(&t);
  }
} kTemplates;

}  // namespace

cDlg_HW_Cnfg Dlg_HW_Cnfg;
cDlg_HW_Cntrl Dlg_HW_Cntrl;

BOOL cDlg_HW_Cntrl::OnInitDialog() {
  cDlg_Form::OnInitDialog();
  CalcSize(0, 0);
  return TRUE;
}
