// The desktop link as a desktop entry (new, rewritten keeping what else it holds, refreshed
// only where it exists), and the two access utilities in their safe form: a privilege is
// held only with its capability, and access goes to the installation's group only.
#include <grp.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/base/codepage.h"
#include "setup_log.h"
#include "setup_test_support.h"
#include "u_install.h"

using namespace setuptest;

extern "C" __attribute__((visibility("default"))) void Setup_AssertBox(const char*, const char*) {}

namespace {

class Link : public InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    SetupLogResetState();
    Setup_LogOpen(u"Inst_1", false);
    target_ = Utf16FromUtf8((dir_ / "var/lib/VESTRAL_ACS/Client/Wardesk").string());
    link_ = Utf16FromUtf8((dir_ / "usr/share/applications/VESTRAL ACS.desktop").string());
    fs::create_directories(dir_ / "usr/share/applications");
  }
  void TearDown() override {
    SetupLogResetState();
    InTempDir::TearDown();
  }
  std::string Entry() { return ReadAll(Utf8FromUtf16(link_)); }
  std::u16string target_, link_;
};

TEST_F(Link, CreatedRewrittenAndRefreshed) {
  const std::string client = (dir_ / "var/lib/VESTRAL_ACS/Client/").string();
  // Refresh only: no link file, nothing made, success.
  EXPECT_TRUE(CreateLink(target_.c_str(), link_.c_str(), u"VESTRAL Client", true));
  EXPECT_FALSE(fs::exists(Utf8FromUtf16(link_)));

  ASSERT_TRUE(CreateLink(target_.c_str(), link_.c_str(), u"VESTRAL Client", false));
  EXPECT_EQ(Entry(), "[Desktop Entry]\nComment=VESTRAL Client\nIcon=" + client + "Img/res_128.png\nPath=" + client +
                         "\nType=Application\nName=VESTRAL ACS\nExec=\"" + client + "Wardesk\"\n");

  // A link a person changed: what the link does not set stays, what it sets is rewritten.
  WriteAll(Utf8FromUtf16(link_), "# mine\n[Desktop Entry]\nName=Пропуска\nExec=/bin/false --x\nTerminal=false\n"
                                 "Comment=old\n\n[Desktop Action New]\nExec=other\n");
  ASSERT_TRUE(CreateLink(target_.c_str(), link_.c_str(), u"VESTRAL Client", true));
  EXPECT_EQ(Entry(), "# mine\n[Desktop Entry]\nName=Пропуска\nExec=\"" + client + "Wardesk\"\nTerminal=false\n"
                     "Comment=VESTRAL Client\nIcon=" + client + "Img/res_128.png\nPath=" + client +
                     "\nType=Application\n\n[Desktop Action New]\nExec=other\n");
  EXPECT_TRUE(ReadAll("Inst_1.log").find("Link") == std::string::npos);

  // A target whose path needs the entry's escapes.
  const std::u16string odd = u"/x/a b/\"$p\"";
  ASSERT_TRUE(CreateLink(odd.c_str(), link_.c_str(), u"VESTRAL Client", false));
  EXPECT_NE(Entry().find("Exec=\"/x/a b/\\\\\"\\\\$p\\\\\"\"\n"), std::string::npos) << Entry();
  // No folder to save in: false.
  const std::u16string nowhere = Utf16FromUtf8((dir_ / "none/VESTRAL ACS.desktop").string());
  EXPECT_FALSE(CreateLink(target_.c_str(), nowhere.c_str(), u"VESTRAL Client", false));
}

bool CapPermitted(int cap) {
  __user_cap_header_struct hdr{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &hdr, data) != 0) return false;
  return data[cap / 32].permitted & (1u << (cap % 32));
}

TEST_F(Link, PrivilegeIsItsCapability) {
  EXPECT_FALSE(SetPrivilege(nullptr, u"SeNoSuchPrivilege", true));
  EXPECT_NE(ReadAll("Inst_1.log").find("LookupPrivilegeValue error\r\n"), std::string::npos);
  // Switching off is always possible; on only with the capability permitted.
  EXPECT_TRUE(SetPrivilege(nullptr, u"SeShutdownPrivilege", false));
  EXPECT_EQ(SetPrivilege(nullptr, u"SeShutdownPrivilege", true), CapPermitted(CAP_SYS_BOOT));
  // A process without the capability (a child that dropped it) does not hold the privilege.
  const pid_t kid = fork();
  ASSERT_GE(kid, 0);
  if (kid == 0) {
    __user_cap_header_struct hdr{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    syscall(SYS_capget, &hdr, data);
    data[0].permitted &= ~(1u << CAP_SYS_BOOT);
    data[0].effective &= ~(1u << CAP_SYS_BOOT);
    data[0].inheritable &= ~(1u << CAP_SYS_BOOT);
    if (syscall(SYS_capset, &hdr, data) != 0) _exit(2);
    _exit(SetPrivilege(nullptr, u"SeShutdownPrivilege", true) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(kid, &status, 0), kid);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(ReadAll("Inst_1.log").find("The token does not have the specified privilege\r\n"), std::string::npos);
}

TEST_F(Link, GroupAccessNeverEveryone) {
  WriteAll(dir_ / "d/f", "x");
  fs::permissions(dir_ / "d/f", fs::perms::all);
  SetGroupAccess(Utf16FromUtf8((dir_ / "d/f").string()).c_str());
  SetGroupAccess(Utf16FromUtf8((dir_ / "d").string()).c_str());
  struct stat st{};
  ASSERT_EQ(stat((dir_ / "d/f").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  ASSERT_EQ(stat((dir_ / "d").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 02770u);
  if (const struct group* g = getgrnam("vestral")) {
    EXPECT_EQ(st.st_gid, g->gr_gid);
  }
}

}  // namespace
