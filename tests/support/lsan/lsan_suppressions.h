// Leaks the leak checker must not report: process-wide state the libraries keep to the end
// of the process by design — the engine client's (its authentication plugin's big numbers,
// the embedded engine's ICU and iconv tables) and fontconfig's caches (Qt never finalises
// it). Not leaks of ours. Test programs get them through vst_test_lsan; a program a test
// starts gets them as a suppressions file.
#pragma once

inline constexpr char kLsanSuppressions[] =
    "leak:libfbclient.so\nleak:libtommath.so\nleak:libicuuc.so\nleak:libEngine12.so\nleak:libfontconfig.so\n"
    // Qt's xcb platform talks to the session bus; the bus library keeps its buffers to the end.
    "leak:libdbus-1.so\n"
    // Held through thread-local storage only, for programs checked without TLS as roots: the
    // main loop's per-thread state of glib and the dynamic loader's records of loaded libraries.
    "leak:libglib-2.0.so\nleak:_dl_map_object_deps\n";
