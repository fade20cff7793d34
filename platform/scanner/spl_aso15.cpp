// The scanner library's calls (see spl_aso15.h): the setting beside the library picks the
// backend at SFEP_Initialize; every call but the finger poll is written to the trace when
// the setting names one. The backend is made once and kept for the life of the process,
// so a cancel from one thread never meets a backend another thread replaces.
#include "platform/scanner/spl_aso15.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/scanner/internal.h"

namespace scanner {
namespace {

std::mutex g_lock;  // the setting, the backend's making, the trace
std::unique_ptr<Backend> g_backend;
std::string g_tracePath;
std::string g_dbPath;
std::uint32_t g_imageWnd = 0;
const auto g_t0 = std::chrono::steady_clock::now();

// The folder of this library, ending in '/'.
std::string OwnFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&SFEP_Initialize), &info) || !info.dli_fname) return "./";
  std::string p = info.dli_fname;
  const std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string("./") : p.substr(0, slash + 1);
}

// The backend the setting names; ERR_NOT_USBDEV for none, ERR_FAIL_INIT_ENGINE for a
// setting that cannot be read. Under g_lock.
std::int32_t MakeBackend() {
  if (g_backend) return SFEP_OK;
  std::ifstream f(OwnFolder() + "scanner.json", std::ios::binary);
  if (!f) return ERR_NOT_USBDEV;
  Json setting;
  if (!ParseJson(std::string(std::istreambuf_iterator<char>(f), {}), &setting) ||
      setting.Text("_format", "") != "vestral-scanner-1")
    return ERR_FAIL_INIT_ENGINE;
  const std::string trace = setting.Text("trace", "");
  if (!trace.empty() && trace.find('/') == std::string::npos) g_tracePath = OwnFolder() + trace;
  const std::string backend = setting.Text("backend", "none");
  if (backend == "none") return ERR_NOT_USBDEV;
  const Json* script = setting.Get("sim");
  if (backend != "sim" || !script) return ERR_FAIL_INIT_ENGINE;
  g_backend = MakeSim(*script);
  return SFEP_OK;
}

Backend* Current() {
  std::lock_guard<std::mutex> lk(g_lock);
  return g_backend.get();
}

}  // namespace

void Trace(const char* fmt, ...) {
  std::lock_guard<std::mutex> lk(g_lock);
  if (g_tracePath.empty()) return;
  char text[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  const long long ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_t0).count();
  if (std::FILE* out = std::fopen(g_tracePath.c_str(), "ab")) {
    std::fprintf(out, "%lld %s\n", ms, text);
    std::fclose(out);
  }
}

std::uint32_t ImageWindow() {
  std::lock_guard<std::mutex> lk(g_lock);
  return g_imageWnd;
}

}  // namespace scanner

using namespace scanner;

extern "C" {

std::int32_t SFEP_SetDatabasePath(const char* path) {
  if (!path || !*path) return ERR_INVALID_PARAMETER;
  std::string name = path;
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return ERR_INVALID_PARAMETER;
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  std::string base = state && *state == '/' ? std::string(state) : std::string(home ? home : "") + "/.local/state";
  {
    std::lock_guard<std::mutex> lk(g_lock);
    g_dbPath = base + "/vestral/" + name;
  }
  Trace("SetDatabasePath %s", g_dbPath.c_str());
  return SFEP_OK;
}

std::int32_t SFEP_Initialize() {
  std::int32_t rc;
  {
    std::lock_guard<std::mutex> lk(g_lock);
    rc = MakeBackend();
  }
  if (rc == SFEP_OK) rc = Current()->Initialize();
  Trace("Initialize -> %d", rc);
  return rc;
}

std::int32_t SFEP_SetConfig(std::uint32_t hWndImage) {
  {
    std::lock_guard<std::mutex> lk(g_lock);
    g_imageWnd = hWndImage;
  }
  Trace("SetConfig %u", hWndImage);
  return SFEP_OK;
}

std::int32_t SFEP_IsFingerPress() {
  Backend* b = Current();
  return b ? b->IsFingerPress() : 0;
}

std::int32_t SFEP_CaptureFingerImage(std::int32_t timeout) {
  Backend* b = Current();
  const std::int32_t rc = b ? b->Capture(timeout) : ERR_NOT_USBDEV;
  Trace("CaptureFingerImage %d -> %d", timeout, rc);
  return rc;
}

std::int32_t SFEP_CreateTemplate(std::uint8_t* tmpl) {
  Backend* b = Current();
  const std::int32_t rc = !tmpl ? ERR_INVALID_PARAMETER : b ? b->CreateTemplate(tmpl) : ERR_NOT_USBDEV;
  Trace("CreateTemplate -> %d", rc);
  return rc;
}

std::int32_t SFEP_GetTemplateForRegister(const std::uint8_t* three, std::uint8_t* enrol) {
  Backend* b = Current();
  if (!three || !enrol) return ERR_INVALID_PARAMETER;
  return b ? b->Register(three, enrol) : ERR_NOT_USBDEV;  // traced by the backend
}

std::int32_t SFEP_FpCancel() {
  if (Backend* b = Current()) b->Cancel();
  Trace("FpCancel");
  return SFEP_OK;
}

std::int32_t SFEP_Uninitialize() {
  if (Backend* b = Current()) b->Uninitialize();
  Trace("Uninitialize");
  return SFEP_OK;
}

}  // extern "C"
