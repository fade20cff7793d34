// The configuration archive's check (see hw_cnfg_archive.h): its own file, without the
// windows and the database, so that the check can be run alone on any archive.
#include "prj/gui/client/hw_cnfg_archive.h"

#include "prj/data/cnfg_archive.h"

bool CheckCnfgArchive(const std::string& zipPath, T_CNFG_ARCHIVE_MEMBERS* pMembers) {
  return CheckCnfgArchiveMembers(zipPath, "VESTRAL.nbk", "Cnfg archive", pMembers);
}
