// What the windows of Install and UnInstall share: their pictures (banner 104, icon 128),
// built into the program so that the uninstaller in the program folder has them too; the
// opening of the program's folder, theme and message-box pictures; the painting of a
// minimised dialog; and what the start of the program checks (display, rights).
#pragma once

#include "platform/ui/dialog.h"

enum : UINT { IDB_INSTALL_BANNER = 104, IDI_INSTALL_ICON = 128 };

// The two pictures as the program's image resources.
void RegisterInstallImages();
// ExeDir from the program file's path (cut after its last separator), made the current
// folder, "Curr Dir: %s" logged when logCurDir; a path without a separator leaves both. Then
// the theme from ExeDir + "Client/layout.json".
void OpenProgramFolder(bool logCurDir);
// The message-box pictures from "Img/" under the current folder; one whose size reads as 0
// is replaced by the system icon of its kind.
void LoadMsgBoxImages();
// Painting of a minimised dialog: the icon background, then the icon centred.
void PaintIconic(CWnd* dlg, HICON icon, int cxIcon, int cyIcon);

// The installation's programs change the system: they need root, unless VESTRAL_ROOT names a
// test root. True when they may run.
bool HasInstallRights();
// Before the application object runs the dialog: the window system (false with a line on
// standard error when there is no display), the pictures, the library's assertion box; then
// the rights (false after an error box when they are missing).
bool PrepareInstallProgram(const char* name);
