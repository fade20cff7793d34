// The private temporary folder (see temp_folder.h).
#include "platform/fs/temp_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/fs/files.h"
#include "platform/fs/internal.h"
#include "platform/fs/known_folders.h"

TempFolder::~TempFolder() { Remove(); }

bool TempFolder::Make(const char* prefix) {
  if (!base_.empty()) Remove();
  std::string tmpl = TempFolderPath() + (prefix ? prefix : "") + "XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  // mkdtemp creates the folder with mode 0700 under a name nobody else had.
  if (!::mkdtemp(buf.data())) return fsi::FailErrno(errno);
  base_ = std::string(buf.data()) + "/";
  return true;
}

bool TempFolder::Remove() {
  if (base_.empty()) return true;
  if (!RemoveTree(base_.substr(0, base_.size() - 1))) return false;
  base_.clear();
  return true;
}
