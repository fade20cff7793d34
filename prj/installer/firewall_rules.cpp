// The programs' firewall rules (see firewall_rules.h) over platform/net/firewall.h.
#include "firewall_rules.h"

#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/msprintf.h"
#include "platform/fs/path.h"
#include "platform/net/firewall.h"
#include "setup_log.h"

namespace {

// Turns a program path and a protocol into two allow rules, one inbound and one outbound. Both
// public functions go through Enable, which builds the names, descriptions and ports, reads the
// store for rules of those names, narrows the profiles and then adds, replaces or skips per
// direction. Nothing is kept between calls; what exists is read from the store anew. A failed step
// returns false at once, so a rule added before it stays.
constexpr int kTxtSize = 128;  // the texts' buffer: at most 127 characters each

struct PROTO {
  LONG number;
  const char* word;  // "UDP", "TCP"
};

// The formatted text, cut to the buffer; a longer one raises the assertion report with
// `cond` (the call goes on with the cut text).
std::string Txt(const std::string& text, const char* cond, const char* func) {
  // A text of 127 characters passes unchanged; one of 128 raises the report and comes back as 127,
  // which leaves room for a terminator within kTxtSize.
  if (text.size() < static_cast<std::size_t>(kTxtSize)) return text;
  SetupAssertFailed(cond, __FILE__, __LINE__, func);
  return text.substr(0, kTxtSize - 1);
}

// A name of the store counts as the formatted one when it or its text from the second
// character on begins with it (case-sensitive).
bool Matches(const std::string& name, const std::string& formatted) {
  const std::size_t n = formatted.size();
  // compare clips at the end of the name, so a shorter name just differs. The empty check is
  // needed because compare throws when the start position lies beyond the end, as 1 does for an
  // empty name.
  return name.compare(0, n, formatted) == 0 || (!name.empty() && name.compare(1, n, formatted) == 0);
}

FW_RULE Rule(const std::string& name, const std::string& desc, LONG dir, const PROTO& p, const std::string& program,
             const std::string& ports, LONG profiles) {
  FW_RULE r;
  r.Name = name;
  r.Direction = dir;
  r.Description = desc;
  r.ApplicationName = program;
  r.Protocol = p.number;
  r.LocalPorts = ports;
  r.Grouping = "ACS_VESTRal Rule Group";
  r.Profiles = profiles;
  r.Action = NET_FW_ACTION_ALLOW;
  r.Enabled = true;
  return r;
}

bool AddRule(const FW_RULE& r) {
  bool viaUfw = false;
  if (FAILED(FwAddRule(r, &viaUfw))) return false;
  // A rule that did not go through ufw still counts as added.
  if (!viaUfw) SetupLogLine("Firewall rule in the store only (no active ufw): %s", r.Name.c_str());
  return true;
}

bool Enable(const WCHAR* program, const WCHAR* extra, bool replace, const PROTO& p, const char* func) {
  const std::string path = program ? Utf8FromUtf16(program) : std::string();
  const std::string file(PathFileName(path));
  const bool tcp = p.number == NET_FW_IP_PROTOCOL_TCP;
  const std::string inName = Txt(ms_format("ACS VESTRal %s %s INBOUND_RULE", file.c_str(), p.word), "l_in < 128", func);
  const std::string outName =
      Txt(ms_format("ACS VESTRal %s %s OUTBOUND_RULE", file.c_str(), p.word), "l_in < 128", func);
  const std::string inDesc = std::string("Allow inbound network traffic over ") + p.word;
  const std::string outDesc = std::string("Allow outbound network traffic over ") + p.word;
  const std::string more = extra ? Utf8FromUtf16(extra) : std::string();
  std::string ports;
  // For UDP without extra ports the list is 54 characters long, ending in "5001,5002,5003,5004";
  // with extra ports a comma follows, so up to 72 more characters fit before Txt cuts the list.
  if (tcp) ports = extra ? more : "30550";
  else ports = ms_format(extra ? "7000,7001,7003,7004,7005,7006,7007,%i,%i,%i,%i,%s" : "7000,7001,7003,7004,7005,7006,7007,%i,%i,%i,%i",
                         5001, 5002, 5003, 5004, more.c_str());
  ports = Txt(ports, "l < 128", func);

  std::vector<FW_RULE> rules;
  if (FAILED(FwGetRules(&rules))) return false;
  bool foundIn = false, foundOut = false;
  for (const FW_RULE& r : rules) {
    foundIn = foundIn || Matches(r.Name, inName);
    foundOut = foundOut || Matches(r.Name, outName);
  }
  LONG profiles = 0;
  if (FAILED(FwGetCurrentProfileTypes(&profiles))) return false;
  // Public is dropped when another profile is current as well: public with private (4 + 2 = 6)
  // becomes 2, while public alone stays 4, as the rule would otherwise have no profile.
  if ((profiles & NET_FW_PROFILE2_PUBLIC) && profiles != NET_FW_PROFILE2_PUBLIC) profiles &= ~NET_FW_PROFILE2_PUBLIC;

  struct DIR {
    bool found;
    // The references point at Enable's local strings, which outlive the table.
    const std::string& name;
    const std::string& desc;
    LONG dir;
    const char* line;
  };
  const DIR dirs[] = {{foundIn, inName, inDesc, NET_FW_RULE_DIR_IN, "FoundInbound: %i"},
                      {foundOut, outName, outDesc, NET_FW_RULE_DIR_OUT, "FoundOutbound: %i"}};
  for (const DIR& d : dirs) {
    if (d.found) {
      if (tcp) SetupLogLine(d.line, replace ? 1 : 0);
      if (!replace) continue;
      if (FAILED(FwRemoveRule(d.name))) return false;
    }
    if (!AddRule(Rule(d.name, d.desc, d.dir, p, path, ports, profiles))) return false;
  }
  return true;
}

}  // namespace

bool EnableUDP(const WCHAR* program, const WCHAR* ports, bool replace) {
  // __func__ is taken here so that an assertion report names the public function, not Enable.
  return Enable(program, ports, replace, PROTO{NET_FW_IP_PROTOCOL_UDP, "UDP"}, __func__);
}

bool EnableTCP(const WCHAR* program, const WCHAR* ports, bool replace) {
  return Enable(program, ports, replace, PROTO{NET_FW_IP_PROTOCOL_TCP, "TCP"}, __func__);
}
