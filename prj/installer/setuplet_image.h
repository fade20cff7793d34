// The installation library's image, carried inside the programs that load it (a build step
// embeds the linked libSetuplet.so).
#pragma once

#include <cstdint>

// The library file's size in bytes (n).
extern "C" const std::uint32_t SetupletImageSize;
// Writes the library file's n bytes into `buffer`, then four bytes 0xCD: the buffer must
// hold n + 4 bytes.
void MakeSetupletImage(void* buffer);
