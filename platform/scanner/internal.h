// Private parts of the scanner stand-in: a small JSON tree for the setting and the sim
// script, the trace, and the backend interface the nine calls forward to.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace scanner {

struct Json {
  enum Kind { Null, Bool, Num, Str, Arr, Obj } kind = Null;
  double num = 0;
  bool b = false;
  std::string str;
  std::vector<Json> arr;
  std::map<std::string, Json> obj;

  const Json* Get(const std::string& key) const;
  std::int64_t Int(const std::string& key, std::int64_t dflt) const;
  std::string Text(const std::string& key, const std::string& dflt) const;
};
// Parses a whole text; false on a syntax error.
bool ParseJson(const std::string& text, Json* out);

// One line "<ms> <text>" appended to the trace file, when the setting names one.
void Trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::int32_t Initialize() = 0;
  virtual std::int32_t IsFingerPress() = 0;
  virtual std::int32_t Capture(std::int32_t timeout) = 0;
  virtual std::int32_t CreateTemplate(std::uint8_t* tmpl) = 0;
  virtual std::int32_t Register(const std::uint8_t* three, std::uint8_t* enrol) = 0;
  virtual void Cancel() = 0;
  virtual void Uninitialize() = 0;
};
// The sim backend over the setting's "sim" member.
std::unique_ptr<Backend> MakeSim(const Json& script);

// The image window given to SFEP_SetConfig (0: none).
std::uint32_t ImageWindow();

}  // namespace scanner
