// The stored form of the system users' passwords (column PASS of SW_USERS): the standard
// self-describing Argon2id text of libsodium (algorithm, parameters, random salt and hash),
// written by the login's first run and by the system-users page, checked at every login.
#pragma once

#include <string>

// The stored text for a password; false (nothing set) when it cannot be made.
bool SwPass_Hash(const char* pass, std::string* stored);
// Whether the password matches the stored text; false for a text of another form.
bool SwPass_Check(const char* stored, const char* pass);
// Overwrites a password buffer so that it does not stay in memory.
void SwPass_Wipe(void* buf, std::size_t len);
