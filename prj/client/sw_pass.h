// The stored form of the system users' passwords (column PASS of SW_USERS), written by the
// login's first run and by the system-users page, checked at every login: "u8" followed by the
// standard self-describing Argon2id text of libsodium (algorithm, parameters, random salt and
// hash) over the password's UTF-8 bytes, so that every typed character counts.
//
// Texts written before carry no "u8": their hash was made over the password's Windows-1251
// bytes, every character that page lacks turned into '?'. Such a text still verifies the
// password in that old form (SwPass_Check reports it), and the login then stores the typed
// password anew in the current form.
#pragma once

#include <string>
#include <string_view>

// The stored text for a password; false (nothing set) when it cannot be made.
bool SwPass_Hash(std::u16string_view pass, std::string* stored);
// Whether the password matches the stored text; false for a text of no known form. *legacy
// (when given) tells whether the text is of the old Windows-1251 form.
bool SwPass_Check(const char* stored, std::u16string_view pass, bool* legacy = nullptr);
// Overwrites a password buffer so that it does not stay in memory.
void SwPass_Wipe(void* buf, std::size_t len);
