// A private temporary folder of one operation: made with mkdtemp under the temporary folder
// (TempFolderPath), mode 0700, so that no other user can plant names or links in it or read
// what goes there. Programs that need a fixed folder name (an archive's top entry) create it
// inside. Removed with everything in it, links not followed, by Remove or the destructor.
#pragma once

#include <string>

class TempFolder {
 public:
  TempFolder() = default;
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Makes the folder "<prefix>XXXXXX"; false with the last error set when it cannot be made.
  bool Make(const char* prefix = "vestral-");
  // Its path with the trailing '/', empty before Make.
  const std::string& Base() const { return base_; }
  // Removes it with everything in it; true when it is gone (also when never made). A
  // failure (last error set) leaves the path for the destructor's second try.
  bool Remove();

 private:
  std::string base_;
};
