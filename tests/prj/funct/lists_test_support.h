// Shared fixture of the list, tree and JSON tests: a temporary folder with the log file
// opened in it, a recorder of failed internal checks, and an in-memory stream that tells
// whether it was closed (the list file operations close their stream when they fail).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "log.h"
#include "platform/base/codepage.h"
#include "tests/support/common/test_common.h"

namespace liststest {

namespace fs = std::filesystem;

// The conditions of the failed checks since the fixture started ("Data == l" ...),
// with the operation each was reported for.
struct CHECK {
  std::string cond;
  std::string func;
};
inline std::vector<CHECK>& Checks() {
  static std::vector<CHECK> checks;
  return checks;
}
inline bool RecordBox(const WCHAR* text, const WCHAR*, bool) {
  std::string t = Utf8FromUtf16(text);
  auto cut = [&](const std::string& from, const std::string& to) {
    size_t a = t.find(from);
    if (a == std::string::npos) return std::string();
    a += from.size();
    return t.substr(a, t.find(to, a) - a);
  };
  Checks().push_back({cut("Условие: ", "\n"), cut("функция ", "\n")});
  return true;
}

class ListsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = vsttest::MakeTempDir("/tmp/vst_lists_XXXXXX");
    ASSERT_FALSE(dir_.empty());
    vsttest::LogInto(dir_, u"lists");
    Checks().clear();
    DbgSetAssertBox(&RecordBox);
  }
  void TearDown() override {
    DbgSetAssertBox(nullptr);
    LogClose();
    LogResetState();
    vsttest::RemoveDir(dir_);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string Read(const std::string& name) const { return vsttest::ReadBytes(Path(name)); }
  void Write(const std::string& name, const std::string& bytes) const {
    vsttest::WriteBytes(Path(name), bytes);
  }
  // The log's text so far (the log writes Windows-1251; given back as UTF-8).
  std::string LogText() const {
    std::fflush(LogFile);
    return Utf8FromCp1251(Read("lists.log"));
  }
  bool Checked(const std::string& cond, const std::string& func) const {
    for (const CHECK& c : Checks())
      if (c.cond == cond && c.func == func) return true;
    return false;
  }

  std::string dir_;
};

// A stream over a byte string: reads from `data`, appends writes to it, and records
// whether it was closed. Writes fail once `writeLimit` bytes were taken.
struct MEM_STREAM {
  std::string data;
  size_t pos = 0;
  size_t writeLimit = SIZE_MAX;
  int closed = 0;
  std::FILE* f = nullptr;

  static ssize_t Rd(void* c, char* buf, size_t n) {
    MEM_STREAM* m = static_cast<MEM_STREAM*>(c);
    size_t k = std::min(n, m->data.size() - m->pos);
    std::memcpy(buf, m->data.data() + m->pos, k);
    m->pos += k;
    return static_cast<ssize_t>(k);
  }
  static ssize_t Wr(void* c, const char* buf, size_t n) {
    MEM_STREAM* m = static_cast<MEM_STREAM*>(c);
    if (m->data.size() + n > m->writeLimit) return -1;
    m->data.append(buf, n);
    return static_cast<ssize_t>(n);
  }
  static int Cl(void* c) {
    static_cast<MEM_STREAM*>(c)->closed++;
    return 0;
  }
  std::FILE* Open(const char* mode) {
    cookie_io_functions_t io{&Rd, &Wr, nullptr, &Cl};
    f = fopencookie(this, mode, io);
    std::setvbuf(f, nullptr, _IONBF, 0);  // write failures show at the failing fwrite
    return f;
  }
  // Closes the stream when the code under test left it open.
  ~MEM_STREAM() {
    if (f && !closed) std::fclose(f);
  }
};

// Little-endian words and raw bytes for building list files by hand.
inline void PutU32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; i++) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline std::uint32_t GetU32(const std::string& s, size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}
inline void PutTrailer(std::string& s) {
  for (int i = 0; i < 4; i++) PutU32(s, 0xFFFFFFFFu);
}

}  // namespace liststest
