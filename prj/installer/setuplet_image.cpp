// MakeSetupletImage over the linked library file, embedded as it is (SETUPLET_SO names the
// file; the build embeds it again whenever the library is linked anew).
#include "setuplet_image.h"

#include <cstring>

asm(".pushsection .rodata.setuplet_image, \"a\"\n"
    ".balign 16\n"
    ".globl SetupletImageData\n"
    ".hidden SetupletImageData\n"
    "SetupletImageData:\n"
    ".incbin \"" SETUPLET_SO "\"\n"
    "SetupletImageEnd:\n"
    ".balign 4\n"
    ".globl SetupletImageSize\n"
    ".hidden SetupletImageSize\n"
    ".type SetupletImageSize, @object\n"
    ".size SetupletImageSize, 4\n"
    "SetupletImageSize:\n"
    ".long SetupletImageEnd - SetupletImageData\n"
    ".popsection\n");

extern "C" const unsigned char SetupletImageData[];

void MakeSetupletImage(void* buffer) {
  auto* out = static_cast<unsigned char*>(buffer);
  std::memcpy(out, SetupletImageData, SetupletImageSize);
  std::memset(out + SetupletImageSize, 0xCD, 4);
}
