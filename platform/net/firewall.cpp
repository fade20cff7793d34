// The firewall's rule store and its ufw side (see firewall.h). The store holds one line per
// rule: the ten properties as tab-separated fields, tabs, line ends and backslashes in the
// texts escaped.
#include "firewall.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "platform/base/lasterror.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/kernel/process.h"

namespace {

// Keeps the installation's firewall rules in a text store and repeats additions and removals in
// ufw when that is active. Store access runs through WithStore, which takes a lock, parses the
// whole file, hands the rules to a callback and rewrites the file if the callback reports a
// change. ufw runs after the lock is released, and its failure does not alter the returned result,
// which speaks for the store alone. System errors leave as HRESULTs: code 5 becomes 0x80070005.
HRESULT FromErr(DWORD e) { return static_cast<HRESULT>(0x80070000u | (e & 0xFFFF)); }

// Parse cuts the text at line ends and Fields cuts at tabs before escapes are undone, so a raw one
// inside a name would split the rule.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

// Undoes Escape. The result has one field more than the line has raw tabs, so empty fields keep
// their place; a lone backslash at the very end is kept.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> f(1);
  for (std::size_t i = 0; i < line.size(); i++) {
    char c = line[i];
    if (c == '\t') {
      f.emplace_back();
      continue;
    }
    if (c == '\\' && i + 1 < line.size()) {
      c = line[++i];
      c = c == 't' ? '\t' : c == 'n' ? '\n' : c;
    }
    f.back() += c;
  }
  return f;
}

std::string ReadText(const std::string& path) {
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  return text;
}

std::vector<FW_RULE> Parse(const std::string& text) {
  std::vector<FW_RULE> rules;
  std::size_t b = 0;
  while (b < text.size()) {
    std::size_t e = text.find('\n', b);
    if (e == std::string::npos) e = text.size();
    const std::string line = text.substr(b, e - b);
    b = e + 1;
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> f = Fields(line);
    // Lines with another field count are skipped; as Print writes parsed rules only, such lines
    // and hand-written comments are gone after the next change.
    if (f.size() != 10) continue;
    FW_RULE r;
    r.Name = f[0];
    r.Description = f[1];
    r.ApplicationName = f[2];
    r.Protocol = std::atol(f[3].c_str());
    r.LocalPorts = f[4];
    r.Direction = std::atol(f[5].c_str());
    r.Grouping = f[6];
    r.Profiles = std::atol(f[7].c_str());
    r.Action = std::atol(f[8].c_str());
    r.Enabled = f[9] == "1";
    rules.push_back(r);
  }
  return rules;
}

// The field order must match the indexes in Parse, which skips the two heading lines because they
// start with '#'.
std::string Print(const std::vector<FW_RULE>& rules) {
  std::string out =
      "# Firewall rules of the installation: name, description, program, protocol, local ports,\n"
      "# direction, group, profiles, action, enabled.\n";
  for (const FW_RULE& r : rules) {
    out += Escape(r.Name) + "\t" + Escape(r.Description) + "\t" + Escape(r.ApplicationName) + "\t" +
           std::to_string(r.Protocol) + "\t" + Escape(r.LocalPorts) + "\t" + std::to_string(r.Direction) + "\t" +
           Escape(r.Grouping) + "\t" + std::to_string(r.Profiles) + "\t" + std::to_string(r.Action) + "\t" +
           (r.Enabled ? "1" : "0") + "\n";
  }
  return out;
}

// Runs `fn` on the rules under the store's lock; a change is written back.
HRESULT WithStore(bool write, const std::function<HRESULT(std::vector<FW_RULE>&, bool*)>& fn) {
  const std::string path = FwStorePath();
  if (write && !CreateDirectoryTree(PathFolder(path))) return FromErr(GetLastError());
  // The lock is a file of its own, so it can be held before the store exists. fn must not start
  // another store write: flock through a second descriptor would wait for this one.
  const int lk = ::open((path + ".lock").c_str(), (write ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC, 0644);
  // A reader that finds no lock file goes on without a lock, since a writer creates that file
  // before it touches the store.
  if (lk < 0 && (write || errno != ENOENT)) return FromErr(SetLastErrorFromErrno(errno));
  if (lk >= 0 && ::flock(lk, write ? LOCK_EX : LOCK_SH) != 0) {
    const HRESULT hr = FromErr(SetLastErrorFromErrno(errno));
    ::close(lk);
    return hr;
  }
  std::vector<FW_RULE> rules = Parse(ReadText(path));
  bool changed = false;
  HRESULT hr = fn(rules, &changed);
  if (SUCCEEDED(hr) && changed) {
    const std::string out = Print(rules);
    AtomicFile af;
    if (!af.OpenNative(path, 0644) || !af.Write(out.data(), out.size()) || !af.Commit()) hr = FromErr(GetLastError());
  }
  if (lk >= 0) ::close(lk);
  return hr;
}

// ---- ufw ------------------------------------------------------------------------------------

std::string UfwProgram() {
  const char* named = std::getenv("VESTRAL_UFW");
  if (named && *named) return named;
  // Without the variable, an installation under another root gets no ufw, so its rules stay in its
  // store and leave the system's firewall alone.
  if (VestralRoot() != "/") return "";
  return IsRegularFile("/usr/sbin/ufw") ? "/usr/sbin/ufw" : "";
}

// Returns -1 when the program cannot be started, else its exit code. With a null stdin, a question
// from the program meets end of file instead of waiting for an answer.
int RunUfw(const std::string& ufw, const std::vector<std::string>& args, std::string* out = nullptr) {
  PROCESS_START ps;
  ps.Program = ufw;
  ps.Args = args;
  ps.NullStdin = true;
  ps.CaptureOut = ps.CaptureErr = true;
  HANDLE h = StartProcess(ps);
  if (!h) return -1;
  WaitForSingleObject(h, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(h, &code);
  if (out) *out = ProcessOutput(h);
  CloseHandle(h);
  return static_cast<int>(code);
}

// The ufw program when it is there and active, else "".
std::string ActiveUfw() {
  const std::string ufw = UfwProgram();
  if (ufw.empty()) return "";
  std::string out;
  if (RunUfw(ufw, {"status"}, &out) != 0) return "";
  return out.rfind("Status: active", 0) == 0 ? ufw : "";
}

// "allow in proto udp to any port 7000,7001 comment NAME" (the verb first for a deletion).
std::vector<std::string> UfwRuleArgs(const FW_RULE& r, bool remove) {
  // Program, group and profiles have no part in the ufw rule. A deletion names the rule by the
  // same terms as the addition, without the comment.
  std::vector<std::string> a;
  if (remove) a.push_back("delete");
  a.push_back(r.Action == NET_FW_ACTION_ALLOW ? "allow" : "deny");
  a.push_back(r.Direction == NET_FW_RULE_DIR_OUT ? "out" : "in");
  a.insert(a.end(), {"proto", r.Protocol == NET_FW_IP_PROTOCOL_TCP ? "tcp" : "udp", "to", "any", "port", r.LocalPorts});
  if (!remove) a.insert(a.end(), {"comment", r.Name});
  return a;
}

}  // namespace

std::string FwStorePath() { return PathJoin(VestralRoot(), "etc/vestral/firewall"); }
std::string FwSettingsPath() { return PathJoin(VestralRoot(), "etc/vestral/firewall.conf"); }

HRESULT FwGetRules(std::vector<FW_RULE>* rules) {
  if (!rules) return E_INVALIDARG;
  return WithStore(false, [&](std::vector<FW_RULE>& st, bool*) -> HRESULT {
    *rules = st;
    return S_OK;
  });
}

HRESULT FwGetCurrentProfileTypes(LONG* mask) {
  if (!mask) return E_INVALIDARG;
  *mask = NET_FW_PROFILE2_PRIVATE;
  const std::string text = ReadText(FwSettingsPath());
  const std::string key = "CurrentProfileTypes=";
  const std::size_t at = text.find(key);
  // The key counts only at the start of a line. A value of 4 is taken; 8, or text that atol reads
  // as 0, leaves the private profile set above.
  if (at != std::string::npos && (at == 0 || text[at - 1] == '\n')) {
    const LONG v = std::atol(text.c_str() + at + key.size());
    if (v > 0 && v <= 7) *mask = v;
  }
  return S_OK;
}

HRESULT FwRemoveRule(const std::string& name) {
  FW_RULE gone;
  bool found = false;
  // Takes out the first rule of that name; a later one with the same name stays. No match is still
  // a success, and nothing is written.
  const HRESULT hr = WithStore(true, [&](std::vector<FW_RULE>& st, bool* changed) -> HRESULT {
    for (auto it = st.begin(); it != st.end(); ++it) {
      if (it->Name == name) {
        // Copied before the erase, because the ufw deletion after the lock needs the rule's terms.
        gone = *it;
        found = true;
        st.erase(it);
        *changed = true;
        break;
      }
    }
    return S_OK;
  });
  if (SUCCEEDED(hr) && found) {
    const std::string ufw = ActiveUfw();
    if (!ufw.empty()) RunUfw(ufw, UfwRuleArgs(gone, true));
  }
  return hr;
}

HRESULT FwAddRule(const FW_RULE& rule, bool* viaUfw) {
  if (viaUfw) *viaUfw = false;
  // Names are not compared, so adding the same name twice stores two rules.
  const HRESULT hr = WithStore(true, [&](std::vector<FW_RULE>& st, bool* changed) -> HRESULT {
    st.push_back(rule);
    *changed = true;
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  const std::string ufw = ActiveUfw();
  // A disabled rule goes to the store only. viaUfw is tested last, so ufw is run even when the
  // caller passes null.
  if (!ufw.empty() && rule.Enabled && RunUfw(ufw, UfwRuleArgs(rule, false)) == 0 && viaUfw) *viaUfw = true;
  return hr;
}
