// External command runner (see u_exe.h). Programs start through platform/kernel's
// StartProcess (an argument vector, never a shell); the interpreter's file commands are
// platform/fs operations.
#include "u_exe.h"

#include <algorithm>
#include <cstring>
#include "log.h"
#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/fs/files.h"
#include "platform/fs/find.h"
#include "platform/fs/path.h"
#include "platform/kernel/handle.h"
#include "platform/kernel/process.h"

// Starts child programs from argument vectors and performs a few shell file commands as direct
// file operations. ExeCmmnd and ExeBatFile wait, collect the output and log a non-zero exit code;
// Run and ShellExecAsUser drop the handle as soon as the child has started. ExeSysCmmnd splits its
// words into paths and switches, and the chosen command reports failure through the last error,
// which is then logged. This buffer and XcopyFailedAt are shared by the whole process and reset at
// the start of each call that fills them, so such calls must not overlap.
char ExeCmmndOut[EXE_OUT_BUFF_LEN];

namespace {

std::string U8(const WCHAR* s) { return s ? Utf8FromUtf16(s) : std::string(); }

std::vector<std::string> U8(const EXE_PARAMS& params) {
  std::vector<std::string> out;
  out.reserve(params.size());
  for (const std::u16string& p : params) out.push_back(Utf8FromUtf16(p));
  return out;
}

// "-pa", "-pas" ... "-password": gfix takes any such abbreviation of the switch.
bool IsPasswordSwitch(const std::u16string& p) {
  static const std::u16string SW = u"-password";
  if (p.size() < 3 || p.size() > SW.size()) return false;
  // The parameter is compared with an equally long start of the switch: "-PASS" becomes "-pass"
  // and matches, while "-port" does not.
  return ToLower16(p) == SW.substr(0, p.size());
}

// The parameters as one line for the log: blanks between them, a parameter that holds a
// blank in quotation marks, and the value after a password switch masked.
std::u16string ParamsLine(const EXE_PARAMS& params) {
  std::u16string line;
  bool maskNext = false;
  for (const std::u16string& p : params) {
    if (!line.empty()) line += u' ';
    // Masking is decided before quoting, so the log shows neither the length of the value nor
    // whether it holds blanks.
    if (maskNext) {
      line += u"********";
    } else if (p.find(u' ') != std::u16string::npos || p.empty()) {
      // An empty parameter is written as two quotation marks, otherwise it would vanish from the
      // line.
      line += u'"' + p + u'"';
    } else {
      line += p;
    }
    // A masked value is tested as well, so one that looks like the switch also masks the parameter
    // after it.
    maskNext = IsPasswordSwitch(p);
  }
  return line;
}

// One unstamped line "<prefix><8-bit text>" of any length.
void LogRawLine(const char* prefix, const std::string& text) {
  // The lock is held until the function returns, which keeps the start, append and write steps of
  // one line together.
  LogLocker hold;
  LogStart();
  LogAppend("%s%s\r\n", prefix, text.c_str());
  LogWriteLine();
}

// What a script wrote (its standard output, then its errors) into the log, line by line
// under its name: nothing when it wrote nothing.
void LogOutput(const std::string& file, const std::string& out) {
  if (out.empty()) return;
  LogRawLine("Output of ", Cp1251FromUtf8(file) + ":");
  // For "a\r\nb" the first pass logs a and moves to 3, the second logs b and moves to 5, past the
  // size of 4. A final line break therefore adds no empty line, but blank lines in the middle are
  // kept.
  for (std::size_t at = 0; at < out.size();) {
    std::size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    LogRawLine("\t", Cp1251FromUtf8(line));
    at = end + 1;
  }
}

void LogStartFailure(const char* what, const WCHAR* program) {
  LOG_ERR("%s", what);
  LOG_TXTW(program ? program : u"");
}

// Waits for the child without a limit; its exit code.
DWORD WaitExit(HANDLE h) {
  // The exit code is read only after the wait, since a running child has none yet.
  WaitForSingleObject(h, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(h, &code);
  return code;
}

// Has to run before the handle is closed, because the output is fetched through it. Errors come
// after standard output, so 1023 or more bytes of output leave no room for them.
void KeepOutput(HANDLE h) {
  const std::string out = ProcessOutput(h) + ProcessErrors(h);
  const std::size_t n = std::min(out.size(), static_cast<std::size_t>(EXE_OUT_BUFF_LEN - 1));
  std::memcpy(ExeCmmndOut, out.data(), n);
  ExeCmmndOut[n] = 0;
}

// ---- the interpreter's file commands ----------------------------------------------------

struct SYS_ARGS {
  std::vector<std::string> paths;
  std::u16string flags;  // the letters of the "/X" switches, upper case
  bool badFlag = false;
};

SYS_ARGS SplitArgs(const EXE_PARAMS& params, const char16_t* known) {
  SYS_ARGS a;
  for (const std::u16string& p : params) {
    // Only two-character words are switches: "/s" is stored as S, while "/tmp" stays a path. An
    // unknown letter just sets badFlag, and the commands refuse it before touching a file.
    if (p.size() == 2 && p[0] == u'/') {
      const char16_t f = ToUpper16(p.substr(1))[0];
      if (std::u16string_view(known).find(f) == std::u16string_view::npos) a.badFlag = true;
      a.flags += f;
    } else {
      a.paths.push_back(Utf8FromUtf16(p));
    }
  }
  return a;
}

bool Has(const SYS_ARGS& a, char16_t f) { return a.flags.find(f) != std::u16string::npos; }

// Lets a check set the last error and return false in one statement; ExeSysCmmnd reads that error
// later.
bool Fail(DWORD err) {
  SetLastError(err);
  return false;
}

// The files matching `pattern` (folders left out); false when the folder cannot be read.
bool MatchingFiles(const std::string& pattern, std::vector<std::string>* files) {
  std::vector<DirEntry> found;
  if (!ListDir(pattern, &found)) return false;
  // The folder is taken from the pattern and joined to each entry's name to form a full path. No
  // match still returns true here; the callers turn an empty list into ERROR_FILE_NOT_FOUND.
  const std::string folder = PathFolder(pattern);
  for (const DirEntry& e : found)
    if (!e.IsFolder()) files->push_back(PathJoin(folder, e.name));
  return true;
}

bool CopyFiles(const std::string& from, const std::string& to) {
  std::vector<std::string> files;
  // The list is complete before the first copy, so files created by the copying are not picked up
  // as sources.
  if (!MatchingFiles(from, &files)) return false;
  if (files.empty()) return Fail(ERROR_FILE_NOT_FOUND);
  // A target that ends in a separator counts as a folder even when it does not exist.
  const bool intoFolder = IsFolder(to) || (!to.empty() && IsPathSep(to.back()));
  for (const std::string& src : files) {
    const std::string dst = intoFolder ? PathJoin(to, PathFileName(src)) : to;
    // FALSE lets an existing file be replaced. The first failure stops the loop, and files copied
    // before it stay.
    if (!CopyFileA(src.c_str(), dst.c_str(), FALSE)) return false;
  }
  return true;
}

bool SysCopy(const SYS_ARGS& a) {
  if (a.badFlag || a.paths.size() != 2) return Fail(ERROR_INVALID_PARAMETER);
  return CopyFiles(a.paths[0], a.paths[1]);
}

// Where the latest failed xcopy stopped (empty: nowhere in particular).
std::string XcopyFailedAt;

bool SysXcopy(const SYS_ARGS& a) {
  if (a.badFlag || a.paths.size() != 2) return Fail(ERROR_INVALID_PARAMETER);
  const std::string& from = a.paths[0];
  const std::string& to = a.paths[1];
  if (!IsFolder(from)) return Fail(ERROR_PATH_NOT_FOUND);
  // The target folder is created first because CopyFiles recognizes a folder by its existence.
  // With no files in FROM this branch ends in ERROR_FILE_NOT_FOUND.
  if (!Has(a, u'S') && !Has(a, u'E')) {
    // Without a switch for subfolders only the folder's own files go.
    return CreateDirectoryTree(to) && CopyFiles(PathJoin(from, "*"), to);
  }
  CopyTreeOptions opts;
  opts.overwrite = true;
  opts.onlyNewer = Has(a, u'D');
  opts.copyEmptyFolders = Has(a, u'E');
  // CopyTree reports its stopping place here, and ExeSysCmmnd adds it to the log.
  opts.failedAt = &XcopyFailedAt;
  return CopyTree(from, to, opts);
}

bool SysRmdir(const SYS_ARGS& a) {
  if (a.badFlag || a.paths.size() != 1) return Fail(ERROR_INVALID_PARAMETER);
  const std::string& path = a.paths[0];
  // An existing path that is not a folder gives ERROR_DIRECTORY, a missing one
  // ERROR_PATH_NOT_FOUND.
  if (!IsFolder(path)) return Fail(PathExists(path) ? ERROR_DIRECTORY : ERROR_PATH_NOT_FOUND);
  return Has(a, u'S') ? RemoveTree(path) : RemoveDirectoryA(path.c_str()) != FALSE;
}

bool SysDel(const SYS_ARGS& a) {
  if (a.badFlag || a.paths.size() != 1) return Fail(ERROR_INVALID_PARAMETER);
  std::vector<std::string> files;
  if (!MatchingFiles(a.paths[0], &files)) return false;
  if (files.empty()) return Fail(ERROR_FILE_NOT_FOUND);
  for (const std::string& f : files)
    if (!DeleteFileA(f.c_str())) return false;
  return true;
}

// The command word must already be lower case. The string beside each command lists the switch
// letters it accepts; some, such as Y and Q, are accepted without changing anything.
bool RunSysCmmnd(const std::u16string& cmd, const EXE_PARAMS& params) {
  if (cmd == u"copy") return SysCopy(SplitArgs(params, u"Y"));
  if (cmd == u"xcopy") return SysXcopy(SplitArgs(params, u"SEYDIQ"));
  if (cmd == u"rmdir" || cmd == u"rd") return SysRmdir(SplitArgs(params, u"SQ"));
  if (cmd == u"del" || cmd == u"erase") return SysDel(SplitArgs(params, u"QF"));
  return Fail(ERROR_INVALID_FUNCTION);
}

bool IsScript(const WCHAR* file) {
  // The name needs something before the suffix: "run.SH" is a script, ".sh" alone is not.
  const std::u16string f = ToLower16(file);
  return f.size() > 3 && f.compare(f.size() - 3, 3, u".sh") == 0;
}

}  // namespace

std::int32_t ExeCmmnd(const WCHAR* program, const EXE_PARAMS& params, const EXE_ENV& env) {
  // Cleared first, so a failed start does not leave the output of an earlier program.
  ExeCmmndOut[0] = 0;
  PROCESS_START ps;
  ps.Program = NativePath(U8(program));
  ps.Args = U8(params);
  ps.Env = env;
  ps.CaptureOut = true;
  ps.CaptureErr = true;
  // With no standard input, a program that asks a question reads end of input instead of waiting
  // for an answer.
  ps.NullStdin = true;
  HANDLE h = StartProcess(ps);
  if (!h) {
    if (GetLastError() == ERROR_TOO_MANY_OPEN_FILES) {
      LogStartFailure("CreatePipe", program);
      return -2;
    }
    LogStartFailure("CreateProcess", program);
    return -1;
  }
  const DWORD code = WaitExit(h);
  KeepOutput(h);
  CloseHandle(h);
  if (code != 0) {
    LOG_MSSG("Exit code: %u", code);
    LOG_TXTW(program, "\t Cmmnd: ");
    LogRawLine("\t Params: ", Utf8FromUtf16(ParamsLine(params)));
    if (ExeCmmndOut[0]) LogRawLine("\t ", ExeCmmndOut);
  }
  return static_cast<std::int32_t>(code);
}

bool ExeSysCmmnd(const WCHAR* cmd, const EXE_PARAMS& params) {
  const std::u16string word = ToLower16(cmd ? cmd : u"");
  // Without this, a failing copy or rmdir would log the path of an earlier xcopy.
  XcopyFailedAt.clear();
  if (RunSysCmmnd(word, params)) return true;
  // Read before LOG_ERR, because logging may change the last error.
  const bool link = GetLastError() == ERROR_CANT_RESOLVE_FILENAME;
  LOG_ERR("system");
  LogRawLine("", Utf8FromUtf16(word + u' ' + ParamsLine(params)));
  if (!XcopyFailedAt.empty())
    LogRawLine(link ? "\ta link in place of a folder, not followed: " : "\tstopped at ", Cp1251FromUtf8(XcopyFailedAt));
  return false;
}

std::int32_t ExeBatFile(const WCHAR* file, const EXE_PARAMS& params, const WCHAR* folder) {
  PROCESS_START ps;
  const std::string path = NativePath(U8(file));
  if (IsScript(file)) {
    ps.Program = "/bin/sh";
    // The script path goes ahead of the caller's parameters, so the first of them becomes $1 in
    // the script.
    ps.Args.push_back(path);
  } else {
    ps.Program = path;
  }
  const std::vector<std::string> args = U8(params);
  ps.Args.insert(ps.Args.end(), args.begin(), args.end());
  ps.Dir = folder && *folder ? NativePath(U8(folder)) : std::string();
  ps.NullStdin = true;
  ps.CaptureOut = ps.CaptureErr = true;
  const std::string paramsLine = Utf8FromUtf16(ParamsLine(params));
  // A missing script is a start failure, not an exit code of /bin/sh.
  HANDLE h = nullptr;
  // The check also means that a name found only through PATH is not started here, unlike in
  // ExeCmmnd.
  if (IsRegularFile(path)) h = StartProcess(ps);
  else SetLastError(ERROR_FILE_NOT_FOUND);
  if (!h) {
    LOG_ERR("ShellExecuteEx");
    LOG_TXTW(file ? file : u"", "\t\t\tCmmnd: ");
    LogRawLine("\t\t\tParams: ", paramsLine);
    return -1;
  }
  const DWORD code = WaitExit(h);
  // The whole output is logged even for exit code 0, and ExeCmmndOut is left alone.
  LogOutput(path, ProcessOutput(h) + ProcessErrors(h));
  CloseHandle(h);
  if (code == 0) return 0;
  LOG_ERRNO("ShellExecuteEx");
  LOG_MSSG("Exit code: %u", code);
  LOG_TXTW(file ? file : u"", "\t\t\tCmmnd: ");
  LogRawLine("\t\t\tParams: ", paramsLine);
  LOG_TXTW(folder ? folder : u"", "\t\t\tWorkDir: ");
  return static_cast<std::int32_t>(code);
}

// A result of 0 says only that the program started; its exit code never reaches the caller.
std::int32_t Run(const WCHAR* program, const EXE_PARAMS& params) {
  PROCESS_START ps;
  ps.Program = NativePath(U8(program));
  ps.Args = U8(params);
  HANDLE h = StartProcess(ps);
  if (!h) {
    LogStartFailure("CreateProcess", program);
    return -1;
  }
  CloseHandle(h);  // not waited for; the process layer reaps it when it ends
  return 0;
}

void ShellExecAsUser(const WCHAR* file, const EXE_PARAMS& params, const WCHAR* folder,
                     const WCHAR* verb, int /*showCmd*/) {
  // Any other verb is refused without starting anything and joins the failed start at the logging
  // below.
  if (verb && *verb && ToLower16(verb) != u"open") {
    SetLastError(ERROR_NOT_SUPPORTED);
  } else {
    PROCESS_START ps;
    ps.Program = NativePath(U8(file));
    ps.Args = U8(params);
    ps.Dir = folder && *folder ? NativePath(U8(folder)) : std::string();
    HANDLE h = StartProcess(ps);
    if (h) {
      CloseHandle(h);
      return;
    }
  }
  const DWORD err = GetLastError();
  LOG_MSSG("IShellDispatch2->ShellExecute failed");
  LOG_MSSG("Er: %u %s", err, SysErrText(err).c_str());
}

// A null argument still yields its variable, with an empty value.
EXE_ENV DbToolEnv(const char* user, const char* password) {
  return {std::string("ISC_USER=") + (user ? user : ""),
          std::string("ISC_PASSWORD=") + (password ? password : "")};
}
