// The workstation's own interface settings, Client/workplace.json under the work folder: a
// flat JSON object of key and scalar value pairs ("vestral-workplace-1"), read tolerantly,
// every pair kept with its value text as it stood, written whole and atomically. GUI thread
// only; nothing is cached between calls.
#pragma once

#include <string>
#include <utility>
#include <vector>

// (key, raw value text) in file order, duplicates included.
using WP_PAIRS = std::vector<std::pair<std::string, std::string>>;

// The file's pairs; empty when it is missing. `whole`, when given, is false when the scan
// stopped before the end of the text (an unterminated key or value).
WP_PAIRS WP_Load(bool* whole = nullptr);
// The pairs of a text, as WP_Load scans a file.
WP_PAIRS WP_Scan(const std::string& text, bool* whole);
// The file's text for the pairs (the fixed format tag first, CR LF lines).
std::string WP_Text(const WP_PAIRS& pairs);
bool WP_GetBool(const char* key, bool def);
// Sets every pair of the key (appends one when none) and writes the file. A file the scan
// could not read to its end is first kept beside as workplace.json.bad.
bool WP_SetBool(const char* key, bool value);
bool WP_Write(const WP_PAIRS& pairs);
std::string WP_Path();
