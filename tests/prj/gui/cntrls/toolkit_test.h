// Shared set-up of the toolkit tests: the offscreen application, the theme loaded from a
// fixture work folder, a message-box recorder that reads cDlg_Info, and the assertion
// handler's real box, which the same recorder answers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/base/codepage.h"
#include "prj/funct/log.h"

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

// Runs f with the log open in a temporary folder; what the log file holds afterwards
// (Windows-1251 text).
inline std::string LogDuring(const std::function<void()>& f) {
  TempDir d;
  wcsncpy16(LogDir, LOG_PATH_SIZE, Utf16FromUtf8(d.path() + "/"));
  LogOpen(u"Toolkit.log", true);
  f();
  LogResetState();
  std::string all;
  for (const auto& e : std::filesystem::directory_iterator(d.path())) {
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    all += ss.str();
  }
  return all;
}

inline size_t CountOf(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + needle.size())) ++n;
  return n;
}

struct Env : ::testing::Environment {
  void SetUp() override { InitToolkit(); }
};

// A window whose background is one brush of the theme (the desk behind a screenshot).
class BrushWnd : public CWnd {
 public:
  explicit BrushWnd(HBRUSH cLayout::*brush) : brush_(brush) {}
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    if (m == WM_ERASEBKGND) {
      RECT rc;
      GetClientRect(&rc);
      FillRect(reinterpret_cast<HDC>(w), &rc, Layout.*brush_);
      return 1;
    }
    return CWnd::WindowProc(m, w, l);
  }

 private:
  HBRUSH cLayout::*brush_;
};

}  // namespace toolkit_test
