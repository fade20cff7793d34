// The uninstall entry and the product key in a fake root's registry store: the thirteen
// values in type and text, a re-install that keeps foreign values, and a failure at every
// registry call in turn (what stays, what is logged, no product key).
#include <string>
#include <vector>

#include "f_install.h"
#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/reg/registry.h"
#include "setup_log.h"
#include "setup_test_support.h"

using namespace setuptest;

extern "C" __attribute__((visibility("default"))) void Setup_AssertBox(const char*, const char*) {}

namespace {

class UninstallEntry : public InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    setenv("VESTRAL_ROOT", dir_.c_str(), 1);
    SetupLogResetState();
    Setup_LogOpen(u"Inst_1", false);
    inst_ = (dir_ / "opt/VESTRAL_ACS").string() + "/";
    InstPathLen = static_cast<std::int32_t>(wcsncpy16(InstPath, SETUP_PATH_SIZE, Utf16FromUtf8(inst_)));
  }
  void TearDown() override {
    RegFailCall(0);
    SetupLogResetState();
    unsetenv("VESTRAL_ROOT");
    InTempDir::TearDown();
  }
  static HKEY Open(const char* path) {
    HKEY k = nullptr;
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, Utf16FromUtf8(path).c_str(), 0, KEY_QUERY_VALUE, &k) == 0 ? k : nullptr;
  }
  // A value as text ("dword:N" for numbers), "-" when missing.
  static std::string Value(HKEY k, const char* name) {
    BYTE buf[1024];
    DWORD cb = sizeof buf, type = 0;
    if (RegQueryValueExW(k, Utf16FromUtf8(name).c_str(), nullptr, &type, buf, &cb) != 0) return "-";
    if (type == REG_DWORD) return "dword:" + std::to_string(*reinterpret_cast<DWORD*>(buf));
    return Utf8FromUtf16(reinterpret_cast<const char16_t*>(buf));
  }
  std::string inst_;
};

const char* const kNames[] = {"Comments",       "DisplayName",     "DisplayVersion", "HelpLink", "Publisher",
                              "URLUpdateInfo",  "URLInfoAbout",    "InstallLocation", "UninstallString",
                              "DisplayIcon",    "NoModify",        "NoRepair",       "EstimatedSize"};

TEST_F(UninstallEntry, ThirteenValuesAndAnEmptyProductKey) {
  // An entry of an earlier installation: its own values are overwritten, a foreign one kept.
  HKEY old = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, SETUP_UNINST_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &old, nullptr),
            0);
  ASSERT_EQ(RegSetValueExA(old, "DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>("1.0"), 4), 0);
  ASSERT_EQ(RegSetValueExA(old, "Foreign", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2), 0);
  RegCloseKey(old);

  ASSERT_TRUE(CreateProgRefEntry()) << ReadAll("Inst_1.log");
  HKEY k = Open(SETUP_UNINST_KEY);
  ASSERT_NE(k, nullptr);
  const std::vector<std::string> want = {"VESTRAL СКУД (x86 ru-ru)",
                                         "VESTRAL ACS",
                                         "2.1.3.0",
                                         SETUP_MAKER_HOST,
                                         "VESTRAL",
                                         SETUP_MAKER_HOST,
                                         SETUP_MAKER_HOST,
                                         inst_,
                                         inst_ + "UnInstall",
                                         inst_ + "UnInstall",
                                         "dword:0",
                                         "dword:0",
                                         "dword:300000"};
  for (std::size_t i = 0; i < want.size(); i++) EXPECT_EQ(Value(k, kNames[i]), want[i]) << kNames[i];
  EXPECT_EQ(Value(k, "Foreign"), "x");
  RegCloseKey(k);
  EXPECT_EQ(std::string(SETUP_MAKER_HOST).find_first_of(":/"), std::string::npos) << "a bare host name";
  HKEY prog = Open(SETUP_PROG_KEY);
  EXPECT_NE(prog, nullptr);
  RegCloseKey(prog);
  // The program folder's buffer: the uninstaller behind the unchanged length.
  EXPECT_EQ(Utf8FromUtf16(InstPath), inst_ + "UnInstall");
  InstPath[InstPathLen] = 0;
  EXPECT_EQ(Utf8FromUtf16(InstPath), inst_);
  EXPECT_EQ(ReadAll("Inst_1.log").find("RegSetValueEx"), std::string::npos);
}

// Call k of the fifteen fails: the values before it stay, the step text is logged with the
// registry's code, nothing after it is written, no product key.
TEST_F(UninstallEntry, EachRegistryCallFailingInTurn) {
  const char* const steps[] = {"RegCreateKeyExA(Uninst)",        "RegSetValueEx(Comments)",
                               "RegSetValueEx(DisplayName)",     "RegSetValueEx(DisplayVersion)",
                               "RegSetValueEx(HelpLink)",        "RegSetValueEx(Publisher)",
                               "RegSetValueEx(URLUpdateInfo)",   "RegSetValueEx(URLInfoAbout)",
                               "RegSetValueEx(_InstallLocation", "RegSetValueEx(_UninstallString)",
                               "RegSetValueEx(_DisplayIcon)",    "RegSetValueEx(NoModify)",
                               "RegSetValueEx(NoRepair)",        "RegSetValueEx(EstimatedSize)",
                               "RegCreateKeyExA(Prog)"};
  for (int k = 1; k <= 15; k++) {
    SCOPED_TRACE(steps[k - 1]);
    std::error_code ec;
    fs::remove_all(dir_ / "etc", ec);
    SetupLogResetState();
    Setup_LogOpen(u"Inst_1", false);
    RegFailCall(k, ERROR_ACCESS_DENIED);
    EXPECT_FALSE(CreateProgRefEntry());
    RegFailCall(0);
    const std::string log = ReadAll("Inst_1.log");
    EXPECT_NE(log.find(std::string(steps[k - 1]) + "\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("CreateProgRefEntry \r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\t Err. #5(0x00000005)  \r\n\t Access is denied."), std::string::npos) << log;
    HKEY e = Open(SETUP_UNINST_KEY);
    EXPECT_EQ(e != nullptr, k > 1);
    for (int v = 0; e && v < 13; v++) EXPECT_EQ(Value(e, kNames[v]) != "-", v + 2 < k) << kNames[v];
    RegCloseKey(e);
    HKEY prog = Open(SETUP_PROG_KEY);
    EXPECT_EQ(prog, nullptr);
    RegCloseKey(prog);
  }
}

}  // namespace
