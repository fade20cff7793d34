// The file-choice dialog of the pages that import or export files (GetFileNameDlg): the
// Open or Save dialog, starting in the user's Documents folder (the home folder when there is
// none). Library vst_data_dlg
// (Qt's file dialog; tests replace the dialog and the message box through the hooks).
#pragma once

#include <string>
#include <vector>
#include "platform/base/wintypes.h"
#include "platform/ui/winuser.h"

// Flags the dialog is asked for, as the common dialog names them.
enum : DWORD {
  OFN_HIDEREADONLY = 0x4,
  OFN_PATHMUSTEXIST = 0x800,
  OFN_FILEMUSTEXIST = 0x1000,
  OFN_EXPLORER = 0x80000,
  OFN_ENABLESIZING = 0x800000,
};
// Extended error codes a dialog may report after choosing nothing.
enum : DWORD {
  CDERR_DIALOGFAILURE = 0xFFFF,
  FNERR_SUBCLASSFAILURE = 0x3001,
  FNERR_INVALIDFILENAME = 0x3002,
  FNERR_BUFFERTOOSMALL = 0x3003,
};
constexpr int FILE_NAME_DLG_PATH = 260;  // path buffer units with the terminator

// One filter row: the text shown and its patterns (";"-separated, as "*.csv;*.txt").
struct FILE_DLG_FILTER {
  std::u16string text;
  std::u16string patterns;
};

// What is asked of the dialog.
struct FILE_NAME_DLG_RQST {
  HWND owner;
  std::u16string title;
  std::vector<FILE_DLG_FILTER> filters;
  std::u16string initialDir;  // empty: none
  DWORD flags;                // OFN_* (0x880804, plus OFN_FILEMUSTEXIST for Open)
  bool open;                  // true: Open dialog; false: Save dialog
};

// Shows the dialog: true with the chosen path, or false with the extended error code
// (0 when cancelled).
using FILE_NAME_DLG_FN = bool (*)(const FILE_NAME_DLG_RQST& rq, std::u16string* path, DWORD* extErr);
// Shows an error message box on the owner.
using FILE_DLG_BOX_FN = void (*)(HWND owner, const WCHAR* text, const WCHAR* caption);
// Installs replacements (null restores Qt's dialog and message box).
void SetFileNameDlgHooks(FILE_NAME_DLG_FN dlg, FILE_DLG_BOX_FN box);

// The filter in the common dialog's form: pairs of zero-terminated texts, ended by an
// empty text ("CSV\0*.csv\0\0").
std::vector<FILE_DLG_FILTER> ParseFileDlgFilter(const WCHAR* filter);
// The box for an extended error, or false when the error ends silently.
bool FileDlgErrBox(DWORD extErr, const WCHAR** text, const WCHAR** caption);

// path: FILE_NAME_DLG_PATH units, receives the chosen path or is emptied; ppFileName,
// when given, receives the address of the file-name part inside it. `unused` is not read.
void GetFileNameDlg(HWND owner, const WCHAR* title, const WCHAR* filter, DWORD unused,
                    WCHAR* path, bool open, WCHAR** ppFileName);

// The chosen name made to end in ext (a dot and three letters, ".zip", ".csv"): kept when it
// ends so already; otherwise another three-letter ending, or a lone final dot, gives way to
// ext. Every export's name completion follows this one rule.
inline std::u16string NameWithExt(std::u16string name, const char16_t* ext) {
  const std::size_t n = name.size();
  if (n >= 4 && name.compare(n - 4, 4, ext) == 0) return name;
  if (n >= 4 && name[n - 4] == u'.') name.resize(n - 4);
  else if (n >= 1 && name[n - 1] == u'.') name.resize(n - 1);
  return name + ext;
}
