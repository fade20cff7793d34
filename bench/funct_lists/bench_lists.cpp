// Record lists on the sizes the device and person lists reach: adding, finding by id
// and walking 10,000 elements. Every step of a walk resolves a 32-bit link slot through
// the element table, so these show what the 4-byte links cost against plain pointers.
#include <benchmark/benchmark.h>

#include "list.h"

namespace {

constexpr DWORD kCount = 10000;

struct T_DEV : T_ELEM_HEAD {
  DWORD SN = 0;
  BYTE rest[200] = {};
};

void Fill(C_LIST& l) {
  T_DEV d;
  for (DWORD i = 0; i < kCount; i++) {
    d.SN = i;
    l.Add(&d, sizeof d);
  }
}

void BM_ListAdd10k(benchmark::State& state) {
  for (auto _ : state) {
    C_LIST l;
    Fill(l);
    benchmark::DoNotOptimize(l.m_Cnt);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ListAdd10k);

void BM_ListFindLast10k(benchmark::State& state) {
  C_LIST l;
  Fill(l);
  for (auto _ : state) benchmark::DoNotOptimize(l.Find(kCount));
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ListFindLast10k);

void BM_ListWalk10k(benchmark::State& state) {
  C_LIST l;
  Fill(l);
  for (auto _ : state) {
    DWORD sum = 0;
    for (LIST_ELEM* p = l.GetFirst(); p; p = p->pNE) sum += static_cast<T_DEV*>(p)->SN;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ListWalk10k);

}  // namespace

BENCHMARK_MAIN();
