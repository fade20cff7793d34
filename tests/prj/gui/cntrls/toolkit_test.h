// Shared set-up of the toolkit tests: the offscreen application, the theme loaded from a
// fixture work folder, a message-box recorder that reads cDlg_Info, and the assertion
// handler's real box, which the same recorder answers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "prj/funct/dbg_assert.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "tests/support/ui/ui_harness.h"

namespace toolkit_test {

// A fresh folder under the system's temporary folder, removed by the destructor.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/vst_toolkit_XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }
  std::string Write(const std::string& rel, const std::string& bytes) const {
    const std::string p = path_ + "/" + rel;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

 private:
  std::string path_;
};

inline ui_test::BoxRecord ReadInfo(CDialog* d) {
  ui_test::BoxRecord r;
  if (auto* box = dynamic_cast<cDlg_Info*>(d)) {
    r.caption = box->m_pCaption ? box->m_pCaption : u"";
    r.text = box->m_pText ? box->m_pText : u"";
    r.hint = box->m_pHint ? box->m_pHint : u"";
    r.kind = box->m_Kind;
  }
  return r;
}

// Loads the theme once per test program from an empty work folder (the defaults), with
// the icons of the build's Img folder; assertion boxes go to the current recorder.
inline void InitToolkit() {
  static bool done = false;
  if (done) return;
  done = true;
  ui_test::InitApp();
  static TempDir work;
  Layout.Load((work.path() + "/").c_str());
  LoadInfoIcons();
  InstallAssertBox();  // its boxes go to the recorder of the test (or are answered OK)
}

struct Env : ::testing::Environment {
  void SetUp() override { InitToolkit(); }
};

}  // namespace toolkit_test
