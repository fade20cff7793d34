// The log is on every hot path: cost of one entry written and flushed to a file in a
// temporary folder, for the common forms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "log.h"
#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"

namespace {

class TempLog {
 public:
  TempLog() {
    char tmpl[] = "/tmp/vst_bench_log_XXXXXX";
    dir_ = mkdtemp(tmpl) ? tmpl : "";
    LogResetState();
    wcsncpy16(LogDir, LOG_PATH_SIZE, Utf16FromUtf8(dir_ + "/"));
    LogOpen(u"Bench.log", true);
  }
  ~TempLog() {
    LogResetState();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
 private:
  std::string dir_;
};

void BM_LogMssg(benchmark::State& state) {
  TempLog log;
  int i = 0;
  for (auto _ : state) LOG_MSSG("Connect from: %s port %i", "192.168.1.10", ++i);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogMssg);

void BM_LogMssgCyrillic(benchmark::State& state) {
  TempLog log;
  for (auto _ : state) LOG_MSSG("Карта %u записана на устройство %s", 123456u, "Турникет 1");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogMssgCyrillic);

void BM_LogErr(benchmark::State& state) {
  TempLog log;
  for (auto _ : state) {
    SetLastError(ERROR_ACCESS_DENIED);
    LOG_ERR("CreateFile");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogErr);

void BM_LogTxtW(benchmark::State& state) {
  TempLog log;
  for (auto _ : state) LOG_TXTW(u"Data\\DB\\VESTRAL.FDB Путь", "Path: ");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogTxtW);

}  // namespace

BENCHMARK_MAIN();
