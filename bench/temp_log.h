// The log of a benchmark: Bench.log in a temporary folder of its own, as a program's log is
// a file (the hot paths write and flush their lines); the folder goes with the object.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "log.h"
#include "platform/base/codepage.h"

class BenchTempLog {
 public:
  // prefix names the folder (/tmp/<prefix>XXXXXX), so a run left behind shows whose it is.
  explicit BenchTempLog(const std::string& prefix) {
    std::string tmpl = "/tmp/" + prefix + "XXXXXX";
    dir_ = mkdtemp(tmpl.data()) ? tmpl : "";
    LogResetState();
    wcsncpy16(LogDir, LOG_PATH_SIZE, Utf16FromUtf8(dir_ + "/"));
    LogOpen(u"Bench.log", true);
  }
  ~BenchTempLog() {
    LogResetState();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  BenchTempLog(const BenchTempLog&) = delete;
  BenchTempLog& operator=(const BenchTempLog&) = delete;

 private:
  std::string dir_;
};
