// The registry store (see registry.h). The file holds one line per key ("[HKLM\path]") and
// below it one line per value ('"name"=sz:text' or '"name"=dword:N'); '\\', '\n', '"' and
// ']' are escaped with a backslash. Each call that changes something reads the store,
// changes it in memory and replaces the file whole (platform/fs/atomic_file.h), holding an
// flock on the store's lock file from the read to the rename.
#include "registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"

// Emulates registry calls on a text file. The A and W entry points convert names and text to
// UTF-8, and the work is done by lambdas that WithStore runs on a freshly parsed copy of the
// store. A key handle holds just a path, so each call that uses one looks the key up again and
// nothing is cached in between. Setting a text value of the Run key, or deleting a value there,
// also writes or deletes a desktop autostart entry once the store has been changed. Handles come
// from the create and open calls and are freed by RegCloseKey.
struct REG_KEY {
  std::string path;  // "HKLM\..." as the caller spelt it
};

namespace {

// Kept in lower case because IsRunKey compares it with the lowered path.
constexpr char kRunKey[] = "hklm\\software\\microsoft\\windows\\currentversion\\run";

struct VALUE {
  std::string name;
  DWORD type = REG_SZ;
  std::string text;  // REG_SZ, UTF-8
  DWORD num = 0;     // REG_DWORD
};

struct KEY {
  std::string path;
  std::vector<VALUE> values;
};

using STORE = std::vector<KEY>;

// Guards the two hook settings below; the store itself is protected by the file lock.
std::mutex HookMtx;
int FailAt = 0;
LSTATUS FailCode = ERROR_ACCESS_DENIED;

// True when this call is the one the test hook fails.
bool Hooked(LSTATUS* code) {
  std::lock_guard<std::mutex> hold(HookMtx);
  if (FailAt <= 0) return false;
  // Counts hooked calls down to the one that fails. With 2, the first call leaves 1 and goes on,
  // the second reaches 0 and fails, and later calls pass because 0 means off.
  if (--FailAt > 0) return false;
  *code = FailCode;
  return true;
}

// Folds ASCII letters alone, which keeps multi-byte UTF-8 intact; other letters match by their
// exact bytes.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool SameName(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

// Separators in a key path: '\' (as written), runs of them and a trailing one dropped.
std::string CleanPath(const std::string& p) {
  // A separator is dropped when nothing or another separator stands before it, so
  // "/Software//App/" becomes "Software\App".
  std::string out;
  for (char c : p) {
    if (c == '/') c = '\\';
    if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

// Joins the root's path and the cleaned subkey; an empty subkey names the root itself. A null root
// is refused and leaves *out alone.
bool KeyPathOf(HKEY root, const std::string& sub, std::string* out) {
  std::string base;
  if (root == HKEY_LOCAL_MACHINE) base = "HKLM";
  else if (root) base = root->path;
  else return false;
  const std::string s = CleanPath(sub);
  *out = s.empty() ? base : base + "\\" + s;
  return true;
}

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == '"' || c == ']') out += '\\';
    // A raw line break would end the record, since Parse splits the text at '\n' before it looks
    // at escapes.
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out;
}

// Reads an escaped text up to the unescaped `end` character; the position after it.
std::size_t Unescape(const std::string& line, std::size_t i, char end, std::string* out) {
  for (; i < line.size(); i++) {
    char c = line[i];
    if (c == end) return i + 1;
    // Taking the character after a backslash in the same step keeps a literal backslash followed
    // by 'n' (stored as two backslashes and 'n') apart from an escaped line break.
    if (c == '\\' && i + 1 < line.size()) {
      c = line[++i];
      if (c == 'n') c = '\n';
    }
    *out += c;
  }
  return std::string::npos;
}

// Lines that start neither a key nor a value are skipped, as is a value before the first key or
// with an unknown type. As the file is rewritten from the parsed form, such lines disappear with
// the next change; Print supplies the heading line anew.
STORE Parse(const std::string& text) {
  STORE st;
  std::size_t b = 0;
  while (b < text.size()) {
    std::size_t e = text.find('\n', b);
    if (e == std::string::npos) e = text.size();
    const std::string line = text.substr(b, e - b);
    b = e + 1;
    if (line.size() > 1 && line[0] == '[') {
      KEY k;
      if (Unescape(line, 1, ']', &k.path) != std::string::npos) st.push_back(k);
    } else if (line.size() > 1 && line[0] == '"' && !st.empty()) {
      VALUE v;
      std::size_t i = Unescape(line, 1, '"', &v.name);
      if (i == std::string::npos || line.compare(i, 1, "=") != 0) continue;
      const std::string rest = line.substr(i + 1);
      if (rest.rfind("sz:", 0) == 0) {
        // A text value runs to the end of the line, so the end character is not expected and the
        // npos result is ignored.
        Unescape(rest, 3, '\0', &v.text);
      } else if (rest.rfind("dword:", 0) == 0) {
        v.type = REG_DWORD;
        v.num = static_cast<DWORD>(std::strtoul(rest.c_str() + 6, nullptr, 10));
      } else {
        continue;
      }
      st.back().values.push_back(v);
    }
  }
  return st;
}

std::string Print(const STORE& st) {
  std::string out = "# Registry of the installation (HKEY_LOCAL_MACHINE); written by the installer.\n";
  for (const KEY& k : st) {
    out += "[" + Escape(k.path) + "]\n";
    for (const VALUE& v : k.values) {
      out += "\"" + Escape(v.name) + "\"=";
      out += v.type == REG_DWORD ? "dword:" + std::to_string(v.num) : "sz:" + Escape(v.text);
      out += "\n";
    }
  }
  return out;
}

LSTATUS ErrFromLast() {
  const DWORD e = GetLastError();
  // Guarantees a failure code: a last error of 0 would otherwise read as ERROR_SUCCESS.
  return static_cast<LSTATUS>(e ? e : ERROR_ACCESS_DENIED);
}

// Runs `fn` on the store under the lock; a change (fn returns true in *changed) is written.
LSTATUS WithStore(bool write, const std::function<LSTATUS(STORE&, bool*)>& fn) {
  const std::string path = RegStorePath();
  if (write && !CreateDirectoryTree(PathFolder(path))) return ErrFromLast();
  // The lock needs a file of its own because each change replaces the store by a rename; a lock on
  // the store would stay with the replaced file, and the next caller would lock a different one.
  const std::string lockPath = path + ".lock";
  const int lk = ::open(lockPath.c_str(), (write ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC, 0644);
  // A reader accepts a missing lock file and goes on without a lock, so reading creates nothing on
  // disk. A writer creates the file and therefore treats every open error as final.
  if (lk < 0 && (write || errno != ENOENT)) return static_cast<LSTATUS>(SetLastErrorFromErrno(errno));
  if (lk >= 0 && ::flock(lk, write ? LOCK_EX : LOCK_SH) != 0) {
    // The error is saved before close, which may change errno.
    const LSTATUS e = static_cast<LSTATUS>(SetLastErrorFromErrno(errno));
    ::close(lk);
    return e;
  }
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  STORE st = Parse(text);
  bool changed = false;
  LSTATUS r = fn(st, &changed);
  // Nothing is written when the callback fails or reports no change, so edits it made to st before
  // an error are dropped with st.
  if (r == ERROR_SUCCESS && changed && write) {
    const std::string out = Print(st);
    AtomicFile af;
    if (!af.OpenNative(path, 0644) || !af.Write(out.data(), out.size()) || !af.Commit()) r = ErrFromLast();
  }
  // Closing the descriptor releases the flock, so this must come after the commit.
  if (lk >= 0) ::close(lk);
  return r;
}

// The pointer leads into the vector and is invalid once a key is added to or erased from the
// store.
KEY* Find(STORE& st, const std::string& path) {
  for (KEY& k : st)
    if (SameName(k.path, path)) return &k;
  return nullptr;
}

VALUE* FindValue(KEY& k, const std::string& name) {
  for (VALUE& v : k.values)
    if (SameName(v.name, name)) return &v;
  return nullptr;
}

// ---- the autostart entry of a Run value --------------------------------------------------

bool IsRunKey(const std::string& path) { return Lower(path) == kRunKey; }

std::string AutostartFile(const std::string& valueName) {
  std::string file;
  for (char c : valueName) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '_' || c == '-';
    // Each byte outside the plain set becomes '-', so "My App" gives "My-App.desktop" and a slash
    // cannot name a subfolder. A non-ASCII letter gives one dash per UTF-8 byte.
    file += plain ? c : '-';
  }
  return PathJoin(RegAutostartFolder(), file + ".desktop");
}

// The program path as one argument of Exec (quoted, with the entry's own escapes on top).
std::string ExecArg(const std::string& path) {
  // Two layers of escaping, undone by the reader in reverse order. For /a$b the first gives
  // "/a\$b" in quotes, and the second doubles the backslash to "/a\\$b".
  std::string q = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') q += '\\';
    q += c;
  }
  q += '"';
  std::string out;
  for (char c : q) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// A line break inside a value would start a new line of the desktop entry and could be taken for
// another setting.
std::string OneLine(const std::string& s) {
  std::string out;
  for (char c : s) out += (c == '\n' || c == '\r') ? ' ' : c;
  return out;
}

// The entry is in every user's session; the program starts only for those who may run it
// (the installation's group: to others its folder is closed). TryExec lets the session skip
// the entry; the check in Exec holds where a session does not look at TryExec.
LSTATUS WriteAutostart(const std::string& name, const std::string& program) {
  const std::string path = AutostartFile(name);
  if (!CreateDirectoryTree(RegAutostartFolder())) return ErrFromLast();
  const std::string prog = OneLine(program);
  // sh takes the argument after the script as $0, so the program's path reaches the shell as data
  // and is not parsed as part of the script.
  const std::string text = "[Desktop Entry]\nType=Application\nName=" + OneLine(name) + "\nTryExec=" + prog +
                           "\nExec=/bin/sh -c " + ExecArg("test -x \"$0\" && exec \"$0\"") + " " + ExecArg(prog) +
                           "\nPath=" + OneLine(PathFolder(program)) + "\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n";
  return WriteFileAtomic(path, text.data(), text.size()) ? static_cast<LSTATUS>(ERROR_SUCCESS) : ErrFromLast();
}

void RemoveAutostart(const std::string& name) { DeleteFileA(AutostartFile(name).c_str()); }

// ---- the calls ------------------------------------------------------------------------------

LSTATUS CreateKey(HKEY root, const std::string& sub, HKEY* result, DWORD* disposition) {
  LSTATUS hooked;
  if (Hooked(&hooked)) return hooked;
  std::string path;
  if (!result || !KeyPathOf(root, sub, &path)) return ERROR_INVALID_PARAMETER;
  bool created = false;
  const LSTATUS r = WithStore(true, [&](STORE& st, bool* changed) -> LSTATUS {
    // The key and every missing parent ("HKLM" itself is no key of the store).
    for (std::size_t at = path.find('\\'); at != std::string::npos || !Find(st, path);
         at = path.find('\\', at + 1)) {
      // Walks the path one separator at a time. For "HKLM\A\B" the parts are "HKLM", which is
      // passed over, then "HKLM\A", and last the whole path once no separator is left. The loop
      // condition skips that last step when the key exists.
      const std::string part = at == std::string::npos ? path : path.substr(0, at);
      if (part.find('\\') != std::string::npos && !Find(st, part)) {
        st.push_back(KEY{part, {}});
        *changed = true;
        // Only the full path has this length, so adding a parent does not count as creating the
        // key.
        created = part.size() == path.size();
      }
      if (at == std::string::npos) break;
    }
    return ERROR_SUCCESS;
  });
  if (r != ERROR_SUCCESS) return r;
  *result = new REG_KEY{path};
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LSTATUS SetValue(HKEY key, const std::string& name, DWORD type, const std::string& text, DWORD num) {
  LSTATUS hooked;
  if (Hooked(&hooked)) return hooked;
  if (!key || key == HKEY_LOCAL_MACHINE || (type != REG_SZ && type != REG_DWORD)) return ERROR_INVALID_PARAMETER;
  LSTATUS r = WithStore(true, [&](STORE& st, bool* changed) -> LSTATUS {
    KEY* k = Find(st, key->path);
    if (!k) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);  // deleted meanwhile
    VALUE* v = FindValue(*k, name);
    if (!v) {
      k->values.push_back(VALUE{name, type, {}, 0});
      // Taken after push_back, which may move the values and would invalidate an earlier pointer.
      v = &k->values.back();
    }
    v->type = type;
    // The field of the other type is cleared, so a value that changes its type keeps no old data.
    v->text = type == REG_SZ ? text : std::string();
    v->num = type == REG_DWORD ? num : 0;
    *changed = true;
    return ERROR_SUCCESS;
  });
  // Runs after the store lock is released. If writing the entry fails, its error is returned
  // although the value is already in the store.
  if (r == ERROR_SUCCESS && type == REG_SZ && IsRunKey(key->path)) r = WriteAutostart(name, text);
  return r;
}

// The text of REG_SZ data of `cb` bytes: up to the first terminator.
template <typename CH>
std::basic_string<CH> TextOf(const BYTE* data, DWORD cb) {
  // The division drops a trailing odd byte of wide data. Text without a terminator is taken whole,
  // and zero bytes give an empty string.
  std::basic_string<CH> s(cb / sizeof(CH), CH{});
  if (!s.empty()) std::memcpy(s.data(), data, s.size() * sizeof(CH));
  const std::size_t z = s.find(CH{});
  if (z != std::basic_string<CH>::npos) s.resize(z);
  return s;
}

LSTATUS SetAny(HKEY key, const std::string& name, DWORD type, const BYTE* data, DWORD cb, bool wide) {
  if (!data && cb) return ERROR_INVALID_PARAMETER;
  if (type == REG_DWORD) {
    // A number needs at least four bytes; further ones are ignored.
    if (cb < 4) return ERROR_INVALID_PARAMETER;
    DWORD n;
    std::memcpy(&n, data, 4);
    return SetValue(key, name, type, {}, n);
  }
  // Other types also come through here as text and are refused by SetValue, which accepts just
  // REG_SZ and REG_DWORD.
  const std::string text = wide ? Utf8FromUtf16(TextOf<char16_t>(data, cb)) : Utf8FromCp1251(TextOf<char>(data, cb));
  return SetValue(key, name, type, text, 0);
}

}  // namespace

std::string RegStorePath() { return PathJoin(VestralRoot(), "etc/vestral/registry"); }
std::string RegAutostartFolder() { return PathJoin(VestralRoot(), "etc/xdg/autostart"); }

void RegFailCall(int k, LSTATUS code) {
  std::lock_guard<std::mutex> hold(HookMtx);
  FailAt = k;
  FailCode = code;
}

LSTATUS RegCreateKeyExA(HKEY root, const char* subKey, DWORD, char*, DWORD, DWORD, const void*, HKEY* result,
                        DWORD* disposition) {
  return CreateKey(root, subKey ? Utf8FromCp1251(subKey) : std::string(), result, disposition);
}

LSTATUS RegCreateKeyExW(HKEY root, const WCHAR* subKey, DWORD, WCHAR*, DWORD, DWORD, const void*, HKEY* result,
                        DWORD* disposition) {
  return CreateKey(root, subKey ? Utf8FromUtf16(subKey) : std::string(), result, disposition);
}

LSTATUS RegOpenKeyExW(HKEY root, const WCHAR* subKey, DWORD, DWORD, HKEY* result) {
  LSTATUS hooked;
  if (Hooked(&hooked)) return hooked;
  std::string path;
  if (!result || !KeyPathOf(root, subKey ? Utf8FromUtf16(subKey) : std::string(), &path))
    return ERROR_INVALID_PARAMETER;
  const LSTATUS r = WithStore(false, [&](STORE& st, bool*) -> LSTATUS {
    return Find(st, path) ? static_cast<LSTATUS>(ERROR_SUCCESS) : static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
  });
  if (r == ERROR_SUCCESS) *result = new REG_KEY{path};
  return r;
}

LSTATUS RegSetValueExA(HKEY key, const char* name, DWORD, DWORD type, const BYTE* data, DWORD cb) {
  return SetAny(key, name ? Utf8FromCp1251(name) : std::string(), type, data, cb, false);
}

LSTATUS RegSetValueExW(HKEY key, const WCHAR* name, DWORD, DWORD type, const BYTE* data, DWORD cb) {
  return SetAny(key, name ? Utf8FromUtf16(name) : std::string(), type, data, cb, true);
}

LSTATUS RegQueryValueExW(HKEY key, const WCHAR* name, DWORD*, DWORD* type, BYTE* data, DWORD* cb) {
  LSTATUS hooked;
  if (Hooked(&hooked)) return hooked;
  if (!key || key == HKEY_LOCAL_MACHINE) return ERROR_INVALID_PARAMETER;
  const std::string n = name ? Utf8FromUtf16(name) : std::string();
  return WithStore(false, [&](STORE& st, bool*) -> LSTATUS {
    KEY* k = Find(st, key->path);
    VALUE* v = k ? FindValue(*k, n) : nullptr;
    if (!v) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    std::string bytes;
    if (v->type == REG_DWORD) {
      bytes.assign(reinterpret_cast<const char*>(&v->num), 4);
    } else {
      const std::u16string w = Utf16FromUtf8(v->text);
      // The size includes the terminator: "ab" takes 3 units, so 6 bytes.
      bytes.assign(reinterpret_cast<const char*>(w.c_str()), (w.size() + 1) * sizeof(char16_t));
    }
    if (type) *type = v->type;
    LSTATUS r = ERROR_SUCCESS;
    // With a short buffer nothing is copied, but type and needed size are still reported. A null
    // data pointer is a size query and succeeds.
    if (data && cb && *cb < bytes.size()) r = ERROR_MORE_DATA;
    else if (data) std::memcpy(data, bytes.data(), bytes.size());
    if (cb) *cb = static_cast<DWORD>(bytes.size());
    return r;
  });
}

LSTATUS RegDeleteKeyA(HKEY root, const char* subKey) {
  LSTATUS hooked;
  if (Hooked(&hooked)) return hooked;
  std::string path;
  if (!subKey || !*subKey || !KeyPathOf(root, Utf8FromCp1251(subKey), &path)) return ERROR_INVALID_PARAMETER;
  // The closing backslash limits the match to real subkeys: "HKLM\App" is not held back by
  // "HKLM\Application".
  const std::string prefix = Lower(path) + "\\";
  return WithStore(true, [&](STORE& st, bool* changed) -> LSTATUS {
    auto it = st.end();
    for (auto k = st.begin(); k != st.end(); ++k) {
      // The match is just remembered, because a subkey may come later in the list and still refuse
      // the deletion.
      if (SameName(k->path, path)) it = k;
      else if (Lower(k->path).rfind(prefix, 0) == 0) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
    }
    if (it == st.end()) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    st.erase(it);
    *changed = true;
    return static_cast<LSTATUS>(ERROR_SUCCESS);
  });
}

LSTATUS RegDeleteKeyValueW(HKEY key, const WCHAR* subKey, const WCHAR* valueName) {
  LSTATUS hooked;
  if (Hooked(&hooked)) return hooked;
  std::string path;
  if (!KeyPathOf(key, subKey ? Utf8FromUtf16(subKey) : std::string(), &path)) return ERROR_INVALID_PARAMETER;
  const std::string name = valueName ? Utf8FromUtf16(valueName) : std::string();
  const LSTATUS r = WithStore(true, [&](STORE& st, bool* changed) -> LSTATUS {
    KEY* k = Find(st, path);
    if (!k) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    for (auto v = k->values.begin(); v != k->values.end(); ++v) {
      if (SameName(v->name, name)) {
        k->values.erase(v);
        *changed = true;
        return static_cast<LSTATUS>(ERROR_SUCCESS);
      }
    }
    return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
  });
  // The autostart entry goes only after the value was really removed; the outcome of deleting the
  // file does not change the result.
  if (r == ERROR_SUCCESS && IsRunKey(path)) RemoveAutostart(name);
  return r;
}

LSTATUS RegCloseKey(HKEY key) {
  // HKEY_LOCAL_MACHINE is a predefined handle that was not allocated here, so it must not reach
  // delete.
  if (!key || key == HKEY_LOCAL_MACHINE) return ERROR_INVALID_HANDLE;
  delete key;
  return ERROR_SUCCESS;
}
