// The log is on every hot path: cost of one entry written and flushed to a file in a
// temporary folder, for the common forms.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "log.h"
#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "bench/temp_log.h"

namespace {

void BM_LogMssg(benchmark::State& state) {
  BenchTempLog log("vst_bench_log_");
  int i = 0;
  for (auto _ : state) LOG_MSSG("Connect from: %s port %i", "192.168.1.10", ++i);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogMssg);

void BM_LogMssgCyrillic(benchmark::State& state) {
  BenchTempLog log("vst_bench_log_");
  for (auto _ : state) LOG_MSSG("Карта %u записана на устройство %s", 123456u, "Турникет 1");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogMssgCyrillic);

void BM_LogErr(benchmark::State& state) {
  BenchTempLog log("vst_bench_log_");
  for (auto _ : state) {
    SetLastError(ERROR_ACCESS_DENIED);
    LOG_ERR("CreateFile");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogErr);

void BM_LogTxtW(benchmark::State& state) {
  BenchTempLog log("vst_bench_log_");
  for (auto _ : state) LOG_TXTW(u"Data\\DB\\VESTRAL.FDB Путь", "Path: ");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogTxtW);

}  // namespace

BENCHMARK_MAIN();
