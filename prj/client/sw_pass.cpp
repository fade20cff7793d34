// The password form of SW_USERS (see sw_pass.h).
#include "prj/client/sw_pass.h"

#include <sodium.h>

#include <cstring>

#include "platform/base/codepage.h"

namespace {

// Hashes and verifies passwords through libsodium; the mark before the stored text selects which
// encoding of the typed password is verified, and the converted bytes are wiped when their holder
// is destroyed.
constexpr char kUtf8Mark[] = "u8";
constexpr std::size_t kUtf8MarkLen = sizeof kUtf8Mark - 1;

bool Ready() {
  // sodium_init returns 1 when already initialised, which counts as success; the static runs it
  // once.
  static const bool ok = sodium_init() >= 0;
  return ok;
}

// The bytes of a password, wiped when they go.
struct Bytes {
  ~Bytes() { SwPass_Wipe(s.data(), s.size()); }
  std::string s;
};

bool Verify(const char* argon, const std::string& bytes) {
  // The longest accepted text leaves room for its terminator within crypto_pwhash_STRBYTES.
  if (std::strlen(argon) >= crypto_pwhash_STRBYTES) return false;
  return crypto_pwhash_str_verify(argon, bytes.data(), bytes.size()) == 0;
}

}  // namespace

bool SwPass_Hash(std::u16string_view pass, std::string* stored) {
  if (!Ready() || !stored) return false;
  const Bytes utf8{Utf8FromUtf16(pass)};
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, utf8.s.data(), utf8.s.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return false;
  *stored = std::string(kUtf8Mark) + out;
  return true;
}

bool SwPass_Check(const char* stored, std::u16string_view pass, bool* legacy) {
  if (legacy) *legacy = false;
  if (!Ready() || !stored) return false;
  if (std::strncmp(stored, kUtf8Mark, kUtf8MarkLen) == 0)
    return Verify(stored + kUtf8MarkLen, Bytes{Utf8FromUtf16(pass)}.s);
  // Set before verifying, so it is true even for a wrong password; callers must test the result as
  // well.
  if (legacy) *legacy = true;
  return Verify(stored, Bytes{Cp1251FromUtf16(pass)}.s);
}

void SwPass_Wipe(void* buf, std::size_t len) {
  if (Ready()) sodium_memzero(buf, len);
}
