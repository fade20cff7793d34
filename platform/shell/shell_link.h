// The shell link object (IShellLinkW with its IPersistFile) as a freedesktop desktop entry:
// a link file "<name>.desktop" that starts a program. Load reads an existing entry, the
// setters change its fields, Save writes it whole (atomically). What the entry held besides
// the fields set here (other keys, other groups, comments) is written back unchanged, as
// a shell link keeps its hot key and show command.
//   target path  -> Exec (the quoted path, then the arguments)
//   description  -> Comment
//   icon         -> Icon: the target's icon resource N (index -N) is the picture
//                   Img/res_N.png beside the target; a plain index names the file itself
//   working dir  -> Path
// Name is the link file's name (without ".desktop") when the entry has none; Type is
// Application. SHChangeNotify is a no-op here: desktops watch their folders themselves.
#pragma once

#include <string>
#include <vector>
#include "platform/base/wintypes.h"

class ShellLink {
 public:
  // S_OK when the file exists and is a desktop entry; E_FAIL otherwise (the link stays empty).
  HRESULT Load(const std::string& path);
  HRESULT SetPath(const std::string& target);
  HRESULT SetArguments(const std::string& args);
  HRESULT SetDescription(const std::string& text);
  HRESULT SetIconLocation(const std::string& file, int index);
  HRESULT SetWorkingDirectory(const std::string& dir);
  HRESULT Save(const std::string& path);

  // The entry's value of a key of its [Desktop Entry] group ("" when missing).
  std::string Value(const std::string& key) const;

 private:
  void Put(const std::string& key, const std::string& value);

  std::vector<std::string> lines_;  // the file as loaded, one element per line
  std::string target_, args_;
  bool haveExec_ = false;
};

// The text of one argument of an Exec line: in quotes, with the entry's escapes.
std::string DesktopExecArg(const std::string& arg);

enum : LONG { SHCNE_ASSOCCHANGED = 0x08000000 };
enum : UINT { SHCNF_IDLIST = 0x0000 };
void SHChangeNotify(LONG eventId, UINT flags, const void* item1, const void* item2);
