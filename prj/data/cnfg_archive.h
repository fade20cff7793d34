// The configuration archive's checks shared by the two imports (Server's control window and
// the workstation's hardware bar): the members against the layout
//   _Vestral_cnfg_/                            the one top folder
//   _Vestral_cnfg_/Data/HW_*.dat, HW_*.json    the hardware list files
//   _Vestral_cnfg_/Data/DB/<database member>   the database (each import names its own form)
// read from the archive's directory before anything is unpacked, the room on the disks for
// what it unpacks to, and the hardware files taken over with a way back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr const char* CNFG_ARCHIVE_TOP = "_Vestral_cnfg_";

// What the check found.
struct T_CNFG_ARCHIVE_MEMBERS {
  bool HasDb = false;       // the database member
  bool HasHw = false;       // at least one hardware file
  std::uint64_t Total = 0;  // bytes of every member as the directory gives them (saturated)
};

// True when the archive can be read and holds nothing but the layout's members: plain files
// and folders only (no links), nothing outside its top folder, no hardware file larger than
// its readers load (4 MiB for the access objects, 16 MiB for the others), and at least a
// hardware file or the database. Each refusal is logged under `who`.
bool CheckCnfgArchiveMembers(const std::string& zipPath, const char* dbMember, const char* who,
                             T_CNFG_ARCHIVE_MEMBERS* pOut);

// Room on the file system of `dir` for `need` bytes and a reserve, so that a member larger
// than the disk is refused before it fills the disk; false (logged) otherwise.
bool CnfgArchiveRoomFor(const std::string& dir, std::uint64_t need);

// The hardware files of an unpacked archive copied over the installation's Data folder, each
// replaced file kept aside first, so that Undo puts the folder back as it was.
class HW_FILES_TAKEOVER {
 public:
  // dataDir: the installation's Data folder; aside: a private folder for the kept files
  // (both with their trailing separator).
  HW_FILES_TAKEOVER(std::string dataDir, std::string aside) : data_(std::move(dataDir)), aside_(std::move(aside)) {}
  // The archive's HW_* files of fromDir over the Data folder; true when every copy succeeded
  // (also when there was none).
  bool Copy(const std::string& fromDir);
  // Puts every file back as it was; true when all were.
  bool Undo();

 private:
  struct T_DONE {
    std::string Dst, Aside;
    bool Had;
  };
  std::string data_, aside_;
  std::vector<T_DONE> done_;
};
