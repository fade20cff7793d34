// Creation of a database of the base schema (the tables before the first migration) from
// the statements of schema/base_schema.sql, which CMake embeds as DB_BASE_SCHEMA_SQL.
#include <cstring>
#include <string>
#include "db_schema.h"
#include "platform/base/codepage.h"

extern const char* const DB_BASE_SCHEMA_SQL;

namespace {

std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

}  // namespace

std::vector<std::string> DbSchema_BaseStatements() {
  std::vector<std::string> out;
  std::string stmt;
  const char* p = DB_BASE_SCHEMA_SQL;
  while (*p) {
    const char* nl = std::strchr(p, '\n');
    std::string line = nl ? std::string(p, nl) : std::string(p);
    p = nl ? nl + 1 : p + line.size();
    line = Trim(line);
    if (line.empty() || line.rfind("--", 0) == 0) continue;
    if (!stmt.empty()) stmt += '\n';
    stmt += line;
    if (line.back() == ';') {
      stmt.pop_back();
      out.push_back(Cp1251FromUtf8(stmt));
      stmt.clear();
    }
  }
  return out;
}
