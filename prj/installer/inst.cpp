// The running-program check, the folders and the library commands of Install and UnInstall
// (see inst.h).
#include "prj/installer/inst.h"

#include <dlfcn.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/fs/files.h"
#include "platform/fs/known_folders.h"
#include "platform/kernel/instance_mark.h"
#include "platform/kernel/thread.h"
#include "platform/ui/ui_app.h"
#include "platform/ui/wnd.h"
#include "prj/funct/log.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/installer/instlog.h"
#include "prj/installer/setuplet_loader.h"

// Guards the start of an installation and carries the dialogs' commands to the installation
// library. CheckRunningPrograms takes the two instance marks and keeps them in the globals.
// InitInstall then prepares the folders, loads the library and runs command 1, after which the
// other wrappers can send theirs. CallSetuplet moves a command to a helper thread through
// RunOnHelper, whose loop on the GUI thread also serves the boxes that Setup_AssertBox hands over
// through g_box.
HANDLE hServerMtx = nullptr;
HANDLE hApplMtx = nullptr;
bool RunCheckPassed = false;

namespace {

constexpr DWORD kMarkRetryMs = 100;

// Takes the mark, waiting up to RUN_CHECK_WAIT_MS while another process holds it. Null
// with *running set when it stayed held; null without when it cannot be had otherwise
// (that counts as not running, as a mutex that cannot be opened does).
HANDLE TakeMark(const char* name, bool* running) {
  *running = false;
  // The mark is tried before the deadline is looked at, so at least one try takes place; with 5000
  // ms and pauses of 100 ms there are about 50.
  const ULONGLONG end = GetTickCount64() + RUN_CHECK_WAIT_MS;
  for (;;) {
    if (HANDLE h = CreateInstanceMark(name)) return h;
    // Another error than "already exists" ends the wait at once, with *running still false.
    if (GetLastError() != ERROR_ALREADY_EXISTS) return nullptr;
    if (GetTickCount64() >= end) {
      *running = true;
      return nullptr;
    }
    Sleep(kMarkRetryMs);
  }
}

// Gives back a Server mark already taken when Wardesk turns out to run, so that a later check
// starts from nothing.
bool Refuse() {
  CloseRunMarks();
  RunCheckPassed = false;
  return false;
}

// ---- the library's boxes while a command runs on the helper thread --------------------------

struct BoxRequest {
  // Lives on the stack of the thread that asks. g_box may point at it because that thread does not
  // return before done is set.
  std::u16string text, caption;
  bool done = false;
};
std::mutex g_boxLock;
std::condition_variable g_boxDone;
BoxRequest* g_box = nullptr;
// Atomic, so that the GUI thread's wait condition can read it without g_boxLock.
std::atomic<bool> g_boxPending{false};
std::atomic<bool> g_helperRunning{false};

void ShowLibraryBox(const std::u16string& text, const std::u16string& caption) {
  MessageBoxW(0, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
}

void ServeBox() {
  std::u16string text, caption;
  {
    std::lock_guard<std::mutex> hold(g_boxLock);
    if (!g_box) return;
    text = g_box->text;
    caption = g_box->caption;
  }
  // Shown without the lock, since the box stays open until the user answers; the texts were copied
  // for that reason.
  ShowLibraryBox(text, caption);
  std::lock_guard<std::mutex> hold(g_boxLock);
  // done, the cleared pointer and the flag change under one lock, before the asking thread can
  // wake and destroy its request.
  g_box->done = true;
  g_box = nullptr;
  g_boxPending = false;
  g_boxDone.notify_all();
}

}  // namespace

// The library's assertion report asks the carrying program for its box under this name.
extern "C" __attribute__((visibility("default"))) void Setup_AssertBox(const char* text, const char* caption) {
  const std::u16string t = Utf16FromUtf8(text ? text : ""), c = Utf16FromUtf8(caption ? caption : "");
  // On the GUI thread a handed-over box would wait for itself, as the loop that serves it runs on
  // that same thread; without a helper no such loop runs.
  if (!g_helperRunning || ui::IsGuiThread()) {
    ShowLibraryBox(t, c);
    return;
  }
  BoxRequest r{t, c};
  std::unique_lock<std::mutex> hold(g_boxLock);
  g_box = &r;
  g_boxPending = true;
  // The wait releases g_boxLock, which ServeBox needs; the condition also covers spurious
  // wake-ups.
  g_boxDone.wait(hold, [&] { return r.done; });
}

bool RunOnHelper(const std::function<bool()>& work) {
  if (!ui::IsGuiThread()) return work();
  std::atomic<bool> done{false};
  bool result = false;
  WorkerThread helper;
  g_helperRunning = true;
  if (!helper.Start([&](WorkerThread&) {
        // The result is stored before done, so whoever sees done finds the result complete.
        result = work();
        done = true;
      })) {
    // Without a helper the work runs here; the flag is cleared first so that its boxes are shown
    // directly.
    g_helperRunning = false;
    return work();
  }
  {
    ui::BlockedScope blocked;
    while (!done) {
      ui::WaitPumping([&] { return done.load() || g_boxPending.load(); }, kMarkRetryMs);
      // While a box is pending the helper is blocked in Setup_AssertBox, so done could not come
      // without this call.
      if (g_boxPending) ServeBox();
    }
  }
  // The helper uses this function's locals by reference, so it must have ended before they go.
  helper.Join(INFINITE);
  g_helperRunning = false;
  return result;
}

bool CallSetuplet(std::intptr_t cmd, std::intptr_t a1, std::intptr_t a2, std::intptr_t a3, std::intptr_t a4) {
  return RunOnHelper([=] { return LoadSetuplet(cmd, a1, a2, a3, a4); });
}

void CloseRunMarks() {
  if (hServerMtx) CloseHandle(hServerMtx);
  if (hApplMtx) CloseHandle(hApplMtx);
  hServerMtx = nullptr;
  hApplMtx = nullptr;
}

bool CheckRunningPrograms() {
  if (RunCheckPassed) return true;
  // Cleared without closing: a refused check has closed its marks already.
  hServerMtx = nullptr;
  hApplMtx = nullptr;
  bool running = false;
  hServerMtx = TakeMark(SERVER_MARK_NAME, &running);
  if (running) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"VESTRAL ACS Server запущен", u"Для продолжения установки остановите сервер");
    return Refuse();
  }
  hApplMtx = TakeMark(APPL_MARK_NAME, &running);
  if (running) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"VESTRAL ACS Client запущен",
           u"Для продолжения установки закройте приложение-клиент");
    return Refuse();
  }
  // Also reached with a null mark, when TakeMark failed for another reason than a running program.
  RunCheckPassed = true;
  return true;
}

bool MakeInstallFolder(const std::u16string& known, WCHAR* out, std::int32_t* len) {
  std::u16string path = known;
  if (path.empty() || (path.back() != u'/' && path.back() != u'\\')) path += u'/';
  path += u"VESTRAL_ACS/";
  // The terminator needs a place too, so 260 characters are the most: a known folder without a
  // closing separator may have 247, as 13 are added.
  if (path.size() >= static_cast<std::size_t>(SETUP_PATH_SIZE)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  *len = static_cast<std::int32_t>(wcsncpy16(out, SETUP_PATH_SIZE, path));
  return true;
}

namespace {

bool MakeFolder(const WCHAR* path, const char* what) {
  if (CreateDirectoryW(path)) return true;
  // The code is read before LOG_ERR can change it. An existing folder is logged as well, but
  // counts as success.
  const DWORD e = GetLastError();
  LOG_ERR("%s", what);
  return e == ERROR_ALREADY_EXISTS;
}

}  // namespace

bool InitInstall(std::int32_t resId) {
  std::u16string known;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &known))) return false;
  if (!MakeInstallFolder(known, DataPath, &DataPathLen)) {
    LOG_ERR("DataPath");
    return false;
  }
  if (FAILED(SHGetKnownFolderPath(FOLDERID_ProgramFilesX86, 0, nullptr, &known))) return false;
  if (!MakeInstallFolder(known, InstPath, &InstPathLen)) {
    LOG_ERR("InstPath");
    return false;
  }
  LOG_MSSG("mkdir");
  LOG_TXTW(DataPath);
  if (!MakeFolder(DataPath, "CreateDirectoryW(DataPath)")) return false;
  if (!MakeFolder(InstPath, "CreateDirectoryW(InstPath)")) return false;
  if (!LoadSetuplet(0)) {
    // The library's image goes through the temporary folder: name it with the real cause.
    LOG_ERR("LoadSetuplet");
    LOG_TXTW(Utf16FromUtf8(TempFolderPath()).c_str(), "\t TMPDIR: ");
    return false;
  }
  ResetDllLogMerge();
  // The handle of the main program lets the library look up exported names in it, such as the
  // payload table.
  const bool ok = CallSetuplet(1, reinterpret_cast<std::intptr_t>(dlopen(nullptr, RTLD_NOW)), resId);
  MergeDllLog();
  return ok;
}

bool DoInstall(std::int32_t client, std::int32_t link, std::int32_t autoStart, std::int32_t runAfter) {
  // No reset here: the pass opened by InitInstall goes on, and the merge copies what was added
  // since.
  const bool ok = CallSetuplet(2, client, link, autoStart, runAfter);
  MergeDllLog();
  return ok;
}

bool DoUpdate() {
  const bool ok = CallSetuplet(3);
  MergeDllLog();
  return ok;
}

bool DoUnInstall() {
  ResetDllLogMerge();
  const bool ok = CallSetuplet(4);
  MergeDllLog();
  return ok;
}

void StartAsUser(const WCHAR* file, const WCHAR* folder) {
  // The pointers travel as integers, and the call returns after the command has ended, so the
  // caller's strings need to last just that long.
  CallSetuplet(5, reinterpret_cast<std::intptr_t>(file), reinterpret_cast<std::intptr_t>(folder));
}
