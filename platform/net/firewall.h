// The firewall of the installation in place of the Windows Firewall's policy and rule
// objects: a rule store, $VESTRAL_ROOT/etc/vestral/firewall, holding each rule with the ten
// properties the installer sets, in the order they were added. The current profile types
// are a setting ($VESTRAL_ROOT/etc/vestral/firewall.conf, "CurrentProfileTypes=N"; default
// Private).
// Where ufw is installed and active, a rule added or removed here is also added to or
// deleted from ufw as a port rule (protocol, direction, local ports; ufw has no rule per
// program). ufw is /usr/sbin/ufw on the real root only; under another root only the
// program named by VESTRAL_UFW is used, so tests never reach the machine's firewall. It is
// run from an argument vector, never through a shell.
// Changes are one read-modify-replace of the store under an exclusive file lock.
// Not given: the other rule properties, enumeration objects, notifications.
#pragma once

#include <string>
#include <vector>
#include "platform/base/wintypes.h"

enum : LONG { NET_FW_IP_PROTOCOL_TCP = 6, NET_FW_IP_PROTOCOL_UDP = 17 };
enum : LONG { NET_FW_RULE_DIR_IN = 1, NET_FW_RULE_DIR_OUT = 2 };
enum : LONG { NET_FW_ACTION_BLOCK = 0, NET_FW_ACTION_ALLOW = 1 };
enum : LONG { NET_FW_PROFILE2_DOMAIN = 1, NET_FW_PROFILE2_PRIVATE = 2, NET_FW_PROFILE2_PUBLIC = 4 };

struct FW_RULE {
  std::string Name;
  std::string Description;
  std::string ApplicationName;
  std::string LocalPorts;  // "7000,7001" as given
  std::string Grouping;
  LONG Protocol = 0;
  LONG Direction = NET_FW_RULE_DIR_IN;
  LONG Profiles = 0;
  LONG Action = NET_FW_ACTION_ALLOW;
  bool Enabled = false;
};

// The rules of the store in their order (S_OK; an absent store holds none).
HRESULT FwGetRules(std::vector<FW_RULE>* rules);
// The current profile types (bit mask).
HRESULT FwGetCurrentProfileTypes(LONG* mask);
// Removes the rule of exactly that name (the first one); a name not in the store is S_OK.
HRESULT FwRemoveRule(const std::string& name);
// Adds the rule at the end; *viaUfw (may be null) tells whether ufw took it as well.
HRESULT FwAddRule(const FW_RULE& rule, bool* viaUfw = nullptr);

std::string FwStorePath();
std::string FwSettingsPath();
