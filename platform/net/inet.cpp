// Dotted IPv4 text to and from addresses, with the inet_addr rules of BSD and Winsock.
#include <arpa/inet.h>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include "platform/net/winsock.h"

namespace {

// One part: decimal, 0x hex or leading-0 octal; false on no digits, a bad digit or
// overflow past 32 bits.
bool ParsePart(const char*& p, std::uint64_t* value) {
  int base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  } else if (p[0] == '0') {
    base = 8;
  }
  std::uint64_t v = 0;
  int digits = 0;
  for (;; ++p, ++digits) {
    int d;
    unsigned char c = static_cast<unsigned char>(*p);
    if (std::isdigit(c)) d = c - '0';
    else if (base == 16 && std::isxdigit(c)) d = std::tolower(c) - 'a' + 10;
    else break;
    if (d >= base) return false;
    v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    if (v > 0xFFFFFFFFull) return false;
  }
  // "0x" alone has no digits; a lone "0" is octal zero and counts.
  if (digits == 0 && base != 8) return false;
  *value = v;
  return true;
}

}  // namespace

namespace ws {

DWORD inet_addr(const char* text) {
  if (text == nullptr || *text == 0) return INADDR_NONE;
  std::uint64_t parts[4];
  int n = 0;
  const char* p = text;
  for (;;) {
    if (n == 4 || !ParsePart(p, &parts[n])) return INADDR_NONE;
    ++n;
    if (*p == 0) break;
    if (*p != '.') return INADDR_NONE;
    ++p;
  }
  // The last part fills the bytes the earlier parts left.
  static constexpr std::uint64_t kLastMax[] = {0xFFFFFFFFull, 0xFFFFFFull, 0xFFFFull, 0xFFull};
  std::uint32_t host = 0;
  for (int i = 0; i < n - 1; ++i) {
    if (parts[i] > 0xFF) return INADDR_NONE;
    host |= static_cast<std::uint32_t>(parts[i]) << (24 - 8 * i);
  }
  if (parts[n - 1] > kLastMax[n - 1]) return INADDR_NONE;
  host |= static_cast<std::uint32_t>(parts[n - 1]);
  return htonl(host);
}

const char* inet_ntoa(in_addr addr) {
  thread_local char buf[16];
  const auto* b = reinterpret_cast<const unsigned char*>(&addr.s_addr);
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return buf;
}

}  // namespace ws
