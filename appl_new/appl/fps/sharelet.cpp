// Sharelet: the library whose only content is the fingerprint exchange's shared block. The
// block is a shared-memory object of the user, mapped when the library is loaded (before
// the static initialisation of the programs that link it) and reached through the one
// export FP_ExData, a pointer: an exported data object would be copied into each program
// at load, so a mapping inside the library would not be the bytes the programs use.
// Loaded by Wardesk and Tipscan at their start; nothing runs at unload (the mapping and
// the object go with the process, the object's name with its last user).
#include "prj/fps/fp_data.h"

extern "C" {
FP_EX_DATA* FP_ExData = nullptr;
}

namespace {

HANDLE hBlock = nullptr;

__attribute__((constructor)) void MapExData() { FP_ExData = FP_MapExData(&hBlock); }

}  // namespace
