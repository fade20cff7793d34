// Between the dialogs of Install and UnInstall and the installation library: the check that
// neither Server nor Wardesk runs (their single-instance marks, held from a passing check
// on), the work folder and the program folder with the library's load and initialisation,
// and one wrapper per further library command, each followed by the merge of the library's
// log into the program's own.
//
// The library's commands run on a helper thread while the GUI thread waits (windows keep
// painting, the busy bar moves, input stays blocked, the order of steps is kept); a box the
// library asks for (its assertion report) is shown by the GUI thread meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include "platform/base/wintypes.h"

// The marks of Server ("Global\VESTRAL_SERVER_MTX") and Wardesk ("Global\VESTRAL_APPL_MTX")
// while this program holds them; null when not.
extern HANDLE hServerMtx;
extern HANDLE hApplMtx;
// A check has passed and the marks it took are held.
extern bool RunCheckPassed;

constexpr const char* SERVER_MARK_NAME = "Global\\VESTRAL_SERVER_MTX";
constexpr const char* APPL_MARK_NAME = "Global\\VESTRAL_APPL_MTX";
constexpr DWORD RUN_CHECK_WAIT_MS = 5000;  // how long a held mark is waited for

// True when the installation may go on (both marks then held, or at least tried); false
// after a box has said which program runs. A check that passed once passes at once.
bool CheckRunningPrograms();
// Closes and clears the two marks (the flag stays).
void CloseRunMarks();

// The installer's folder preparation: DataPath (ProgramData + "VESTRAL_ACS/") and InstPath
// (program files + "VESTRAL_ACS/") computed anew and created, the library loaded, command 1
// run with this program's module and the payload resource. False when a folder cannot be had
// or created, when the library does not load, or as command 1 returns.
bool InitInstall(std::int32_t resId);

// DataPath or InstPath: the known folder with one separator, "VESTRAL_ACS" and a separator;
// false (nothing written) when it does not fit the buffer.
bool MakeInstallFolder(const std::u16string& known, WCHAR* out, std::int32_t* len);

bool DoInstall(std::int32_t client, std::int32_t link, std::int32_t autoStart, std::int32_t runAfter);
bool DoUpdate();
bool DoUnInstall();
void StartAsUser(const WCHAR* file, const WCHAR* folder);

// Runs the work on a helper thread while the GUI thread waits as described above (on another
// thread: at once); its result.
bool RunOnHelper(const std::function<bool()>& work);
// A library command as the wrappers call it: LoadSetuplet on the helper thread (see above).
bool CallSetuplet(std::intptr_t cmd, std::intptr_t a1 = -1, std::intptr_t a2 = -1, std::intptr_t a3 = -1,
                  std::intptr_t a4 = -1);
