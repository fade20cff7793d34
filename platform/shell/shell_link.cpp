// The desktop-entry link (see shell_link.h).
#include "shell_link.h"

#include <fstream>
#include <iterator>

#include "platform/base/lasterror.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/path.h"

namespace {

// Edits a desktop entry as a list of text lines. Load splits the file, Put replaces or inserts one
// line and Save joins the list again; GroupRange is the lookup that confines Value and Put to the
// main group. The target and arguments take another way: they wait in their own fields and reach
// the Exec line only in Save, so until then Value still gives the loaded one.
constexpr char kGroup[] = "[Desktop Entry]";

// Where the group's lines are: [begin, end) after the header; begin == npos when absent.
void GroupRange(const std::vector<std::string>& lines, std::size_t* begin, std::size_t* end) {
  *begin = *end = std::string::npos;
  for (std::size_t i = 0; i < lines.size(); i++) {
    if (lines[i] == kGroup) {
      *begin = i + 1;
      *end = lines.size();
      // Keys of a later group, such as an action with its own Name and Exec, must stay out of
      // reach. For the lines header, Name=a, Exec=b, [Other] the range is 1 to 3.
      for (std::size_t j = i + 1; j < lines.size(); j++) {
        if (!lines[j].empty() && lines[j][0] == '[') {
          *end = j;
          break;
        }
      }
      return;
    }
  }
}

// A line break inside a value would start a new line of the entry, which could read as another key
// or group.
std::string OneLine(const std::string& s) {
  std::string out;
  for (char c : s) out += (c == '\n' || c == '\r') ? ' ' : c;
  return out;
}

}  // namespace

std::string DesktopExecArg(const std::string& arg) {
  std::string q = "\"";
  for (char c : OneLine(arg)) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') q += '\\';
    // A lone percent sign starts a field code in Exec, so it is written twice.
    q += c == '%' ? "%%" : std::string(1, c);
  }
  q += '"';
  std::string out;
  // This pass must follow the quoting, since it also doubles the backslashes added there: a$b
  // becomes "a\$b" and then "a\\$b", and one backslash in the path ends as four.
  for (char c : q) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string ShellLink::Value(const std::string& key) const {
  std::size_t b, e;
  GroupRange(lines_, &b, &e);
  if (b == std::string::npos) return "";
  for (std::size_t i = b; i < e; i++)
    if (lines_[i].compare(0, key.size() + 1, key + "=") == 0) return lines_[i].substr(key.size() + 1);
  return "";
}

void ShellLink::Put(const std::string& key, const std::string& value) {
  std::size_t b, e;
  GroupRange(lines_, &b, &e);
  if (b == std::string::npos) {
    lines_.insert(lines_.begin(), kGroup);
    b = e = 1;
  }
  const std::string line = key + "=" + OneLine(value);
  for (std::size_t i = b; i < e; i++) {
    if (lines_[i].compare(0, key.size() + 1, key + "=") == 0) {
      lines_[i] = line;
      return;
    }
  }
  // A new key goes behind the group's last key (before trailing blank lines).
  std::size_t at = e;
  while (at > b && lines_[at - 1].empty()) --at;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), line);
}

HRESULT ShellLink::Load(const std::string& path) {
  lines_.clear();
  std::ifstream in(NativePath(path), std::ios::binary);
  if (!in) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return E_FAIL;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  std::size_t b = 0;
  while (b < text.size()) {
    std::size_t e = text.find('\n', b);
    if (e == std::string::npos) e = text.size();
    lines_.push_back(text.substr(b, e - b));
    b = e + 1;
  }
  std::size_t gb, ge;
  GroupRange(lines_, &gb, &ge);
  if (gb == std::string::npos) {
    lines_.clear();
    SetLastError(ERROR_INVALID_DATA);
    return E_FAIL;
  }
  return S_OK;
}

HRESULT ShellLink::SetPath(const std::string& target) {
  target_ = target;
  haveExec_ = true;
  return S_OK;
}

HRESULT ShellLink::SetArguments(const std::string& args) {
  args_ = args;
  return S_OK;
}

HRESULT ShellLink::SetDescription(const std::string& text) {
  Put("Comment", text);
  return S_OK;
}

HRESULT ShellLink::SetIconLocation(const std::string& file, int index) {
  Put("Icon", index < 0 ? PathFolder(file) + "Img/res_" + std::to_string(-index) + ".png" : file);
  return S_OK;
}

HRESULT ShellLink::SetWorkingDirectory(const std::string& dir) {
  Put("Path", dir);
  return S_OK;
}

HRESULT ShellLink::Save(const std::string& path) {
  Put("Type", "Application");
  if (Value("Name").empty()) {
    std::string name(PathFileName(path));
    // The name must be longer than the suffix, so a file called just .desktop keeps its name
    // instead of giving an empty one.
    if (name.size() > 8 && name.compare(name.size() - 8, 8, ".desktop") == 0) name.resize(name.size() - 8);
    Put("Name", name);
  }
  // Without SetPath the loaded Exec line stays as it was, and arguments set alone are not written.
  if (haveExec_) Put("Exec", DesktopExecArg(target_) + (args_.empty() ? "" : " " + args_));
  std::string text;
  for (const std::string& l : lines_) text += l + "\n";
  return WriteFileAtomic(path, text.data(), text.size()) ? S_OK : E_FAIL;
}

void SHChangeNotify(LONG, UINT, const void*, const void*) {}
