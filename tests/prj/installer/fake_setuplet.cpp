// A library that exports the installation library's names but is of another build: the
// carriers must leave its log alone.
#include <cstdint>
#include <cstdio>

extern "C" {
__attribute__((visibility("default"))) std::uintptr_t AT[13] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0x20202020};
__attribute__((visibility("default"))) std::FILE* Setup_LogFile = nullptr;
__attribute__((visibility("default"))) extern const char Setup_LogBuild[] = "another build";
__attribute__((visibility("default"))) int FakeCloseCalls = 0;
__attribute__((visibility("default"))) void Setup_LogClose() { FakeCloseCalls++; }
}
