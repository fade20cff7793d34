// The programs' firewall rules in a fake root's rule store: the rules a call adds, the
// matching of names already there (prefix, one leading character, letter case), replace
// set and clear, the profile mask, extra ports, an over-long name; and ufw, where active,
// receiving the same port rules (a recording stand-in).
#include <sys/stat.h>

#include <string>
#include <vector>

#include "firewall_rules.h"
#include "platform/base/codepage.h"
#include "platform/net/firewall.h"
#include "setup_log.h"
#include "setup_test_support.h"

using namespace setuptest;

namespace {

// Filled by Setup_AssertBox and emptied in SetUp, so within one test the texts of all calls add
// up.
std::vector<std::string> Boxes;

}  // namespace

// Stands outside the unnamed namespace because it needs external linkage: the setup code finds it
// by its C name. It keeps the text, drops the second argument and returns at once.
extern "C" __attribute__((visibility("default"))) void Setup_AssertBox(const char* text, const char*) {
  Boxes.push_back(text);
}

namespace {

// Compared as a whole string, so the order of the ports counts as well as their values.
constexpr char kUdpPorts[] = "7000,7001,7003,7004,7005,7006,7007,5001,5002,5003,5004";
const std::u16string kServer = u"/var/lib/VESTRAL_ACS/Server/Server";

// Each test gets its own temporary root through VESTRAL_ROOT, so rules planted by one test are not
// seen by the next.
class Firewall : public InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    setenv("VESTRAL_ROOT", dir_.c_str(), 1);
    // An inherited value would otherwise decide which ufw is asked; only UfwWhereActive sets its
    // own.
    unsetenv("VESTRAL_UFW");
    SetupLogResetState();
    Setup_LogOpen(u"Inst_1", false);
    Boxes.clear();
  }
  void TearDown() override {
    SetupLogResetState();
    unsetenv("VESTRAL_ROOT");
    unsetenv("VESTRAL_UFW");
    InTempDir::TearDown();
  }
  // Uses EXPECT because a gtest ASSERT needs a function returning void; after a failed read the
  // caller goes on with whatever was filled in.
  static std::vector<FW_RULE> Rules() {
    std::vector<FW_RULE> r;
    EXPECT_EQ(FwGetRules(&r), S_OK);
    return r;
  }
  static std::vector<std::string> Names() {
    std::vector<std::string> n;
    for (const FW_RULE& r : Rules()) n.push_back(r.Name);
    return n;
  }
  // Goes straight to the store, past EnableUDP and EnableTCP. The protocol is UDP even under a TCP
  // name, so the TCP cases that find such a rule show that matching goes by name. A failing ASSERT
  // leaves only this helper, not the calling test.
  static void Plant(const std::string& name, const std::string& ports = "1") {
    FW_RULE r;
    r.Name = name;
    r.LocalPorts = ports;
    r.Protocol = NET_FW_IP_PROTOCOL_UDP;
    ASSERT_EQ(FwAddRule(r), S_OK);
  }
  void Profiles(int mask) { WriteAll(FwSettingsPath(), "CurrentProfileTypes=" + std::to_string(mask) + "\n"); }
  std::string Log() { return ReadAll("Inst_1.log"); }
};

TEST_F(Firewall, ServerRulesWithAllTheirProperties) {
  ASSERT_TRUE(EnableUDP(kServer.c_str(), nullptr, true));
  ASSERT_TRUE(EnableTCP(kServer.c_str(), nullptr, true));
  const std::vector<FW_RULE> r = Rules();
  ASSERT_EQ(r.size(), 4u);
  const char* names[] = {"ACS VESTRal Server UDP INBOUND_RULE", "ACS VESTRal Server UDP OUTBOUND_RULE",
                         "ACS VESTRal Server TCP INBOUND_RULE", "ACS VESTRal Server TCP OUTBOUND_RULE"};
  // The store keeps the order of the calls: UDP in, UDP out, TCP in, TCP out. So i < 2 means UDP
  // and an odd i means outbound; i = 3 is TCP (6), direction 2.
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(r[i].Name, names[i]);
    EXPECT_EQ(r[i].Description, std::string("Allow ") + (i % 2 ? "outbound" : "inbound") + " network traffic over " +
                                    (i < 2 ? "UDP" : "TCP"));
    EXPECT_EQ(r[i].ApplicationName, Utf8FromUtf16(kServer));
    EXPECT_EQ(r[i].Protocol, i < 2 ? 17 : 6);
    EXPECT_EQ(r[i].LocalPorts, i < 2 ? kUdpPorts : "30550");
    EXPECT_EQ(r[i].Direction, i % 2 ? 2 : 1);
    EXPECT_EQ(r[i].Grouping, "ACS_VESTRal Rule Group");
    EXPECT_EQ(r[i].Profiles, NET_FW_PROFILE2_PRIVATE);
    EXPECT_EQ(r[i].Action, NET_FW_ACTION_ALLOW);
    EXPECT_TRUE(r[i].Enabled);
  }
  // Nothing was found: no "Found" lines; the store alone took the rules, which is said.
  EXPECT_EQ(Log().find("Found"), std::string::npos);
  EXPECT_NE(Log().find("Firewall rule in the store only (no active ufw): ACS VESTRal Server TCP INBOUND_RULE\r\n"),
            std::string::npos);
}

// Rules already in the store: which count as found, and what replace does to them.
TEST_F(Firewall, MatchingAndReplace) {
  const std::string in = "ACS VESTRal Server TCP INBOUND_RULE", out = "ACS VESTRal Server TCP OUTBOUND_RULE";
  struct CASE {
    const char* what;
    std::vector<std::string> planted;
    bool replace;
    std::vector<std::string> after;
    const char* logged;  // the Found lines, "" for none
  };
  // The digit in a Found line is the replace flag. In the third case the longer name counts as
  // found, but there is no exact inbound rule to remove, so the new one goes to the end: old, out,
  // in. Then the outbound rule is removed and added again, which gives old, in, out.
  const std::vector<CASE> cases = {
      {"both present, replace clear", {in, out}, false, {in, out}, "FoundInbound: 0|FoundOutbound: 0"},
      {"both present, replace set", {in, out}, true, {in, out}, "FoundInbound: 1|FoundOutbound: 1"},
      {"a longer name counts; replace removes only the exact one",
       {in + " old", out},
       true,
       {in + " old", in, out},
       "FoundInbound: 1|FoundOutbound: 1"},
      {"one leading character counts", {"X" + in, "X" + out}, false, {"X" + in, "X" + out},
       "FoundInbound: 0|FoundOutbound: 0"},
      {"two leading characters do not", {"XY" + in}, false, {"XY" + in, in, out}, ""},
      {"letter case counts", {"acs vestral server tcp inbound_rule"}, false,
       {"acs vestral server tcp inbound_rule", in, out}, ""},
      {"inbound present, outbound missing", {in}, false, {in, out}, "FoundInbound: 0"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove(FwStorePath(), ec);
    // The cases that expect no Found line need a log without the lines of the cases before them.
    SetupLogResetState();
    Setup_LogOpen(u"Inst_1", false);
    for (const std::string& n : c.planted) Plant(n);
    EXPECT_TRUE(EnableTCP(kServer.c_str(), nullptr, c.replace));
    EXPECT_EQ(Names(), c.after);
    const std::string log = Log();
    std::string found;
    // The lines are looked up in a fixed order and joined with "|", so an unexpected extra line
    // also breaks the comparison. The order in the log itself is not checked.
    for (const char* l : {"FoundInbound: 0", "FoundInbound: 1", "FoundOutbound: 0", "FoundOutbound: 1"})
      if (log.find(std::string(l) + "\r\n") != std::string::npos) found += (found.empty() ? "" : "|") + std::string(l);
    EXPECT_EQ(found, c.logged) << log;
  }
  // A replaced rule takes the new values; the UDP operation writes no Found lines.
  std::error_code ec;
  fs::remove(FwStorePath(), ec);
  Plant("ACS VESTRal Server UDP INBOUND_RULE", "9");
  SetupLogResetState();
  Setup_LogOpen(u"Inst_1", false);
  EXPECT_TRUE(EnableUDP(kServer.c_str(), nullptr, true));
  // The planted rule was the only one, so after its removal the new inbound rule comes first; had
  // it stayed, this would read "9".
  EXPECT_EQ(Rules()[0].LocalPorts, kUdpPorts);
  EXPECT_EQ(Log().find("Found"), std::string::npos);
}

TEST_F(Firewall, ProfilesAndPorts) {
  struct CASE {
    int current, given;
  };
  // Bit 4, the public profile, is dropped when another bit is set and kept when it stands alone:
  // 2|4 gives 2, 7 gives 3, 4 stays 4.
  for (const CASE& c : {CASE{2 | 4, 2}, CASE{4, 4}, CASE{1, 1}, CASE{1 | 4, 1}, CASE{7, 3}}) {
    SCOPED_TRACE(c.current);
    std::error_code ec;
    fs::remove(FwStorePath(), ec);
    Profiles(c.current);
    ASSERT_TRUE(EnableUDP(kServer.c_str(), nullptr, true));
    for (const FW_RULE& r : Rules()) EXPECT_EQ(r.Profiles, c.given);
  }
  std::error_code ec;
  fs::remove(FwStorePath(), ec);
  ASSERT_TRUE(EnableUDP(kServer.c_str(), u"9000", true));
  ASSERT_TRUE(EnableTCP(kServer.c_str(), u"9000", true));
  const std::vector<FW_RULE> r = Rules();
  // Extra ports work differently for the two protocols: UDP appends them to its fixed list, while
  // for TCP they take the place of 30550.
  EXPECT_EQ(r[0].LocalPorts, std::string(kUdpPorts) + ",9000");
  EXPECT_EQ(r[2].LocalPorts, "9000");
  // A program name that makes a name of 128 characters: the report, then the call goes on.
  const std::u16string longer = u"/x/" + std::u16string(100, u'a');
  fs::remove(FwStorePath(), ec);
  EXPECT_TRUE(EnableUDP(longer.c_str(), nullptr, true));
  // The inbound name would need 12 + 100 + 17 = 129 characters and the outbound one 130, so each
  // reports once. The count of two also shows that the earlier calls in this test reported
  // nothing.
  ASSERT_EQ(Boxes.size(), 2u);
  EXPECT_NE(Boxes[0].find("l_in < 128"), std::string::npos) << Boxes[0];
  for (const std::string& n : Names()) EXPECT_EQ(n.size(), 127u);
}

// ufw installed and active: the same port rules reach it (argument vector, the rule's name
// as its comment); a removal by replace deletes the old one. Inactive: the store only.
TEST_F(Firewall, UfwWhereActive) {
  const fs::path ufw = dir_ / "ufw";
  // Each call adds one line to ufw.calls with every argument in its own brackets, so a name with
  // spaces shows up as a single argument. The final exit 0 is needed because the test for "status"
  // fails on the other commands.
  WriteAll(ufw, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done >> \"$0.calls\"; echo >> \"$0.calls\"\n"
                "[ \"$1\" = status ] && cat \"$0.status\"\nexit 0\n");
  fs::permissions(ufw, fs::perms::owner_all);
  WriteAll(dir_ / "ufw.status", "Status: inactive\n");
  setenv("VESTRAL_UFW", ufw.c_str(), 1);
  ASSERT_TRUE(EnableTCP(kServer.c_str(), nullptr, true));
  // One status query for each rule added. The store was empty, so replace had nothing to delete.
  EXPECT_EQ(ReadAll(dir_ / "ufw.calls"), "[status]\n[status]\n");
  EXPECT_NE(Log().find("in the store only"), std::string::npos);

  WriteAll(dir_ / "ufw.status", "Status: active\n\nTo  Action  From\n");
  // The script only appends, so the earlier queries must be cleared out. The store is left as it
  // is: its two rules are what the next call replaces.
  WriteAll(dir_ / "ufw.calls", "");
  SetupLogResetState();
  Setup_LogOpen(u"Inst_1", false);
  ASSERT_TRUE(EnableTCP(kServer.c_str(), nullptr, true));
  // The status is asked again before each command, and the inbound rule is deleted and added
  // before the outbound one is touched.
  EXPECT_EQ(ReadAll(dir_ / "ufw.calls"),
            "[status]\n[delete][allow][in][proto][tcp][to][any][port][30550]\n"
            "[status]\n[allow][in][proto][tcp][to][any][port][30550][comment][ACS VESTRal Server TCP INBOUND_RULE]\n"
            "[status]\n[delete][allow][out][proto][tcp][to][any][port][30550]\n"
            "[status]\n[allow][out][proto][tcp][to][any][port][30550][comment][ACS VESTRal Server TCP OUTBOUND_RULE]\n");
  EXPECT_EQ(Log().find("in the store only"), std::string::npos);
  // Still two rules after two calls: the second replaced the first pair instead of adding to it.
  EXPECT_EQ(Names().size(), 2u);
}

}  // namespace
