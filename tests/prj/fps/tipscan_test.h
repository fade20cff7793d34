// What the Tipscan tests share: a work folder whose Client folder holds Tipscan beside
// libSharelet.so and the scanner stand-in with its setting, and a stand-in of Wardesk's
// capture dialog (with its picture control) that records what Tipscan sends it.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/handle.h"
#include "platform/kernel/process.h"
#include "platform/scanner/spl_aso15.h"
#include "platform/ui/wnd.h"
#include "prj/fps/fp_data.h"
#include "tests/support/ui/ui_harness.h"

namespace tipscan_test {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// A fresh work folder under the test's root: Client/ with the programs of the build.
class WorkFolder {
 public:
  explicit WorkFolder(const std::string& name, bool withScanner = true) {
    const char* root = std::getenv("VESTRAL_ROOT");
    dir_ = fs::path(root ? root : "/tmp") / name;
    std::error_code ec;
    fs::remove_all(dir_, ec);
    fs::create_directories(dir_ / "Client");
    const fs::path bin = fs::path(std::getenv("VESTRAL_TEST_BIN")) / "bin";
    for (const char* f : {"Tipscan", "libSharelet.so", "libSPL_ASO15.so"}) {
      if (!withScanner && std::string(f) == "libSPL_ASO15.so") continue;
      fs::copy_file(bin / f, dir_ / "Client" / f, fs::copy_options::overwrite_existing);
    }
  }
  const fs::path& Dir() const { return dir_; }
  fs::path Client() const { return dir_ / "Client"; }
  // Client/scanner.json: the sim backend with this script and a trace file.
  void Sim(const std::string& script) const {
    std::ofstream(Client() / "scanner.json")
        << R"({"_format": "vestral-scanner-1", "backend": "sim", "trace": "trace.log", "sim": )" << script << "}";
  }
  void NoScanner() const { std::ofstream(Client() / "scanner.json") << R"({"_format": "vestral-scanner-1", "backend": "none"})"; }
  std::string Trace() const { return ReadFile(Client() / "trace.log"); }
  std::string Log() const { return ReadFile(dir_ / "FPS.log.log"); }
  std::vector<std::string> Env() const {
    return {"XDG_STATE_HOME=" + (dir_ / "state").string(), "QT_QPA_PLATFORM"};
  }
  // Tipscan as Wardesk starts it: "-run", our environment and the work folder as current folder.
  HANDLE Start(DWORD* pid = nullptr) const {
    PROCESS_START ps;
    ps.Program = (Client() / "Tipscan").string();
    ps.Args = {"-run"};
    ps.Env = Env();
    ps.Dir = dir_.string();
    ps.CaptureErr = true;
    ps.NullStdin = true;
    ps.EndWithParent = true;  // an aborted test leaves no helper behind
    return StartProcess(ps, pid);
  }

 private:
  fs::path dir_;
};

template <class F>
bool PumpUntil(F f, int ms = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!f()) {
    if (std::chrono::steady_clock::now() >= end) return f();
    ui_test::Pump(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The exit code of a process, pumping meanwhile (it may send to our windows).
inline DWORD Finish(HANDLE h, int ms = 20000) {
  PumpUntil([&] { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }, ms);
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(h, &code);
  CloseHandle(h);
  return code;
}

// The capture dialog's picture control: the finger images that arrive.
class ImageWnd : public CWnd {
 public:
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    if (m == WM_COPYDATA) {
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
      SFEP_IMAGE hdr{};
      if (cds->dwData == SFEP_IMAGE_COPYDATA && cds->cbData >= sizeof hdr) {
        std::memcpy(&hdr, cds->lpData, sizeof hdr);
        if (cds->cbData == sizeof hdr + std::size_t{hdr.Width} * hdr.Height) sizes.emplace_back(hdr.Width, hdr.Height);
      }
      return 1;
    }
    return CWnd::WindowProc(m, w, l);
  }
};

// The capture dialog in Wardesk's place: the prompt codes and the result it receives.
class DlgStandIn : public CWnd {
 public:
  std::vector<int> prompts;
  std::vector<std::pair<LPARAM, LPARAM>> results;
  ImageWnd image;
  bool Open() {
    if (!CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{20, 20, 300, 220}, nullptr, 0)) return false;
    return image.CreateEx(0, "Static", u"", WS_CHILD | WS_VISIBLE, RECT{10, 10, 110, 130}, this, 1340) != FALSE;
  }
  // What cDlg_FP::OnInitDialog writes into the block.
  void Register(FP_EX_DATA* ex) const {
    ex->hWndDlg = m_hWnd;
    ex->hWndImage = image.m_hWnd;
  }
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    if (m == WM_FP_PROMPT) {
      prompts.push_back(static_cast<int>(w));
      return 0;
    }
    if (m == WM_FP_RESULT) {
      results.emplace_back(static_cast<LPARAM>(w), l);
      return 0;
    }
    return CWnd::WindowProc(m, w, l);
  }
};

}  // namespace tipscan_test
