// Hand-made generation-0 data for the converter's tests: record images written word by word
// at the byte offsets of the generation's layouts (never through the converter's structs,
// so a wrong offset there is caught), list files in the one-size-word form, and the groups'
// blobs as one 4-byte segment per value. Every pointer slot holds a value of the writing
// process (STALE, or whatever a test plants), as the old files do.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace gen0 {

constexpr std::uint32_t NONE = 0xFFFFFFFFu;
constexpr std::uint32_t STALE = 0x0012F3A0u;  // an address of the old process

inline std::string U32(std::uint32_t v) {
  return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

struct Rec {
  std::string b;
  explicit Rec(std::size_t n) : b(n, '\0') {}
  Rec& W(std::size_t off, std::uint32_t v) {
    b.replace(off, 4, U32(v));
    return *this;
  }
  // `n` value slots of 8 bytes from `off`, both words -1 (a fresh T_DEV_VAL).
  Rec& Unset(std::size_t off, int n) {
    for (int i = 0; i < 2 * n; i++) W(off + 4 * i, NONE);
    return *this;
  }
  Rec& Name(const std::u16string& t) {
    for (std::size_t i = 0; i < t.size(); i++) {
      b[16 + 2 * i] = char(t[i] & 0xFF);
      b[17 + 2 * i] = char(t[i] >> 8);
    }
    return *this;
  }
  std::uint32_t R(std::size_t off) const {
    auto c = [&](std::size_t i) { return std::uint32_t(std::uint8_t(b[off + i])); };
    return c(0) | c(1) << 8 | c(2) << 16 | c(3) << 24;
  }
};

inline Rec Head(std::size_t size, std::uint32_t iE, std::uint32_t EDT) {
  return Rec(size).W(0, iE).W(4, EDT).W(8, STALE).W(12, 0x5A5A5A5Au);
}

// The device records: Data at 16 (iAP 16, SN 20, Type 24, PZ_type 40, iAO 56), four
// run-time words 64-79, DevData from 80.
inline Rec Dev(std::size_t size, std::uint32_t iE, std::uint32_t type) {
  return Head(size, iE, type).W(16, 0).W(20, NONE).W(24, type).W(40, 1000).W(64, 0x11111111u)
      .W(68, 0x22222222u).W(72, 0x33333333u).W(76, 0x44444444u);
}
inline Rec QxUdp(std::uint32_t iE, std::uint32_t sn, std::uint32_t iDevOnLine) {
  return Dev(336, iE, 2).Unset(80, 10).Unset(160, 5).W(80, sn).W(168, iDevOnLine).W(332, NONE);
}
inline Rec QxRs485(std::uint32_t iE) { return Dev(308, iE, 1).Unset(80, 10).Unset(160, 1).W(168, NONE).W(304, NONE); }
inline Rec Plx(std::uint32_t iE, std::uint32_t sn) { return Dev(216, iE, 3).Unset(80, 17).W(160, sn); }
inline Rec Zrg(std::uint32_t iE, std::uint32_t sn) { return Dev(240, iE, 4).Unset(80, 20).W(184, sn); }
inline Rec Com(std::uint32_t iE) {
  Rec r = Head(1236, iE, 8);
  for (std::size_t i = 16; i < 1236; i++) r.b[i] = char(i * 7);
  return r;
}
// An ETH converter: destinations -1, every channel empty with stale slot links, Vals -1.
inline Rec Eth(std::uint32_t iE, std::uint32_t sn) {
  Rec r = Dev(736, iE, 7).W(80, NONE).W(84, NONE).W(88, NONE).Unset(680, 7).W(680, sn);
  for (int ch = 0; ch < 3; ch++) {
    r.W(92 + 196 * ch, 0);
    for (int j = 0; j < 16; j++) r.W(96 + 196 * ch + 12 * j, NONE).W(100 + 196 * ch + 12 * j, NONE).W(104 + 196 * ch + 12 * j, STALE);
  }
  return r;
}
inline std::size_t EthSlot(int ch, int j) { return 96 + 196 * ch + 12 * j; }

// The tree part at 280-315: the old links, iParent, Level, Sel, run-time words.
inline Rec Tree(std::size_t size, std::uint32_t iE, std::uint32_t EDT, const std::u16string& name,
                std::int32_t iParent, std::int32_t level, bool hadChildren) {
  return Head(size, iE, EDT).Name(name).W(280, STALE).W(284, STALE).W(288, hadChildren ? STALE : 0)
      .W(292, std::uint32_t(iParent)).W(296, std::uint32_t(level)).W(300, 0).W(304, 0x77u).W(308, 0x88u).W(312, 0x99u);
}
// Data\HW_AP.dat: a location (EDT 0) or an access point; 316 iDev (or iPZ), 320 pDev (or pPZ).
inline Rec Ap(std::uint32_t iE, std::uint32_t EDT, const std::u16string& name, std::int32_t iParent,
              std::int32_t level, bool hadChildren, std::uint32_t iDev, std::uint32_t storedDev) {
  return Tree(324, iE, EDT, name, iParent, level, hadChildren).W(316, iDev).W(320, storedDev);
}
// Data\PZ.dat: 316 iAO, 320 Type, 324-347 the old device list's header (336 its count).
inline Rec Zone(std::uint32_t iE, std::uint32_t type, const std::u16string& name, std::uint32_t iAO,
                std::uint32_t storedCnt) {
  return Tree(348, iE, type, name, -1, 0, false).W(316, iAO).W(320, type).W(324, STALE).W(328, STALE)
      .W(332, STALE).W(336, storedCnt).W(340, 5).W(344, STALE);
}
inline Rec ZoneDev(std::uint32_t iE, std::uint32_t EDT, std::uint32_t mrv) {
  return Head(32, iE, EDT).W(16, STALE).W(20, mrv).W(24, 0xABABABABu).W(28, 0xCDCDCDCDu);
}

inline std::string EndMarks() { return U32(NONE) + U32(NONE) + U32(NONE) + U32(NONE); }

// The generation's list file: count, next id, one size word when there are records, the
// records, four end marks.
inline std::string ListFile(std::uint32_t nextId, std::size_t size, const std::vector<Rec>& recs) {
  std::string f = U32(std::uint32_t(recs.size())) + U32(nextId);
  if (!recs.empty()) f += U32(std::uint32_t(size));
  for (const Rec& r : recs) f += r.b;
  return f + EndMarks();
}

// The current form of the same list: a size word before every record.
inline std::string ListFileCurrent(std::uint32_t nextId, std::size_t size, const std::vector<Rec>& recs) {
  std::string f = U32(std::uint32_t(recs.size())) + U32(nextId);
  for (const Rec& r : recs) f += U32(std::uint32_t(size)) + r.b;
  return f + EndMarks();
}

// Data\PZ.dat's device part: per zone its count and entries.
inline std::string ZoneDevices(const std::vector<std::vector<Rec>>& perZone) {
  std::string f;
  for (const auto& devs : perZone) {
    f += U32(std::uint32_t(devs.size()));
    for (const Rec& d : devs) f += d.b;
  }
  return f;
}

}  // namespace gen0
