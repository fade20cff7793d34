// Conversions and formatting the log and the database layer run on every line and row.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/base/codepage.h"
#include "platform/base/msprintf.h"

namespace {

// Cyrillic, the number sign and the dash all exist in code page 1251, so the row survives the
// round trip, while in UTF-8 they take two or three bytes each.
const std::u16string kRow = u"Иванов Пётр Сергеевич, отдел кадров №3, пропуск 0004711 — выдан 28.10.2026";

void BM_Cp1251FromUtf16(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Cp1251FromUtf16(kRow));
  // Throughput counts input bytes, here two per UTF-16 unit; the 1251 benchmark below counts one
  // per character, so compare times rather than bytes per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kRow.size() * sizeof(char16_t)));
}
BENCHMARK(BM_Cp1251FromUtf16);

void BM_Utf16FromCp1251(benchmark::State& state) {
  // Converted once before the loop, so only the way back is timed.
  const std::string row = Cp1251FromUtf16(kRow);
  for (auto _ : state) benchmark::DoNotOptimize(Utf16FromCp1251(row));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * row.size()));
}
BENCHMARK(BM_Utf16FromCp1251);

void BM_Utf16FromUtf8(benchmark::State& state) {
  const std::string row = Utf8FromUtf16(kRow);
  for (auto _ : state) benchmark::DoNotOptimize(Utf16FromUtf8(row));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * row.size()));
}
BENCHMARK(BM_Utf16FromUtf8);

// The log's stamp, error entry and a wide text converted into the 8-bit line.
void BM_ms_snprintf_LogLine(benchmark::State& state) {
  char buf[512];
  for (auto _ : state) {
    // %S takes the UTF-16 row in a narrow format, and the precision in %.08X pads 5 to 00000005.
    int n = ms_snprintf(buf, sizeof buf, " %02u.%02u.%i %02u:%02u:%02u   \t Err. #%u(0x%.08X)  %S\r\n", 28u,
                        10u, 2026, 15u, 40u, 50u, 5u, 5u, kRow.c_str());
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_ms_snprintf_LogLine);

void BM_ms_snprintf_Numbers(benchmark::State& state) {
  char buf[128];
  for (auto _ : state) {
    // %I64u is Microsoft's 64-bit form; %010u gives 0000004711 and %.4X gives 00FF.
    int n = ms_snprintf(buf, sizeof buf, "%I64u %ld %010u %.4X", 1234567890123ull, -5, 4711u, 255u);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_ms_snprintf_Numbers);

}  // namespace

BENCHMARK_MAIN();
