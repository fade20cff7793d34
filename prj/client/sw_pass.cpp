// The password form of SW_USERS (see sw_pass.h).
#include "prj/client/sw_pass.h"

#include <sodium.h>

#include <cstring>

namespace {
bool Ready() {
  static const bool ok = sodium_init() >= 0;
  return ok;
}
}  // namespace

bool SwPass_Hash(const char* pass, std::string* stored) {
  if (!Ready() || !pass || !stored) return false;
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, pass, std::strlen(pass), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return false;
  *stored = out;
  return true;
}

bool SwPass_Check(const char* stored, const char* pass) {
  if (!Ready() || !stored || !pass) return false;
  if (std::strlen(stored) >= crypto_pwhash_STRBYTES) return false;
  return crypto_pwhash_str_verify(stored, pass, std::strlen(pass)) == 0;
}

void SwPass_Wipe(void* buf, std::size_t len) {
  if (Ready()) sodium_memzero(buf, len);
}
