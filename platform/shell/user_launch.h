// Starting a program as the user of the desktop, from a program that runs as root (the
// installer started through sudo or pkexec), so that the program gets that user's rights and
// session and not the installer's. In place of asking the desktop shell to start it.
//
// The desktop user: the user who called sudo (SUDO_UID) or pkexec (PKEXEC_UID); without
// either, the user of the active session of seat0 (loginctl); a program that does not run as
// root starts its programs as its own user. The session: the display and the session bus of
// one of that user's processes that shows windows (DISPLAY or WAYLAND_DISPLAY in its
// environment), preferably one of the same login session; for the program's own user, its
// own environment. There is no session without a display: then nothing is started.
//
// The program runs as that user with the user's groups read anew (a group the installation
// has just granted applies at once), in its working folder, in a session of its own, with a
// clean environment: HOME, USER, LOGNAME, SHELL, PATH, the session's DISPLAY, XAUTHORITY,
// WAYLAND_DISPLAY, XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS and LANG, and the installation's
// root (VESTRAL_ROOT) when one is set. It is not waited for; nothing of it comes back.
//
// Under a test root (VESTRAL_ROOT set), VESTRAL_LAUNCH_RECORD=<file> records each start as
// the line "<program>\t<folder>" in that file instead of starting anything.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct DESKTOP_SESSION {
  uid_t Uid = 0;
  gid_t Gid = 0;
  std::string User;
  std::string Home;
  std::string Shell;
  std::vector<std::string> Env;  // "NAME=value": the session's variables that were found
};

// The session variables a started program gets.
extern const char* const kSessionVars[];

// The desktop user whose uid is given, and that user's session: the display of a process of
// that user under `procRoot` (/proc), one of login session `sessionId` first when that is not
// empty. False when the user is unknown or no process of the user shows windows.
bool FindUserSession(uid_t uid, const std::string& sessionId, const std::string& procRoot, DESKTOP_SESSION* out);
// The desktop user and session of this computer (see above); false when there is none.
bool FindDesktopSession(DESKTOP_SESSION* out);

// The environment a program started in the session gets ("NAME=value").
std::vector<std::string> SessionEnvironment(const DESKTOP_SESSION& s);

// Starts `program` (a full path) in `folder` (empty: the user's home) as the desktop user in
// its session, without waiting; false when there is no session or it could not be started.
bool StartAsDesktopUser(const std::string& program, const std::string& folder);
// The same for a session already found.
bool StartInSession(const DESKTOP_SESSION& s, const std::string& program, const std::string& folder);
