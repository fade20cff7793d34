// The device information list: LoadDevInfo fills DevInfoList from DEV_INFO and links each
// device row to the name of its access object.
#include "dev_info.h"

#include <cstring>
#include <string>
#include "platform/base/codepage.h"
#include "u_db.h"

SRWLOCK DevInfoLock;
C_LIST DevInfoList(nullptr);

T_DEV_INFO::T_DEV_INFO() : SN(0), ID_AP(0), ID_AO(0), NAME{}, pAO_NAME(nullptr) { ZeroHead(); }

namespace {

constexpr int kNumOfFields = 6;

void GetRowData_DevInfo(T_DB_TBL_FIELD* f, void*) {
  T_DEV_INFO r;
  r.iE = f[0].ToU32();
  r.EDT = f[1].ToU32();
  r.SN = f[2].ToU32();
  r.ID_AP = f[3].ToU32();
  r.ID_AO = f[4].ToU32();
  if (f[5].Type == DB_TBL_FIELD_TYPE_TEXT) {
    std::size_t len = strnlen(f[5].Bytes.Txt, DB_TXT_SIZE);
    // The database text is Windows-1251; the row keeps at most 127 characters.
    std::u16string name = Utf16FromCp1251(std::string_view(f[5].Bytes.Txt, len));
    wcsncpy16(r.NAME, DEV_INFO_NAME_LEN, name);
  }
  DevInfoList.AddKeepId(&r, sizeof r);
}

// Each device row points at the NAME of the first access-object row (ID_DEV 0) that has
// its ID_AO.
void LinkAO_Names() {
  for (LIST_ELEM* pE = DevInfoList.GetFirst(); pE != nullptr; pE = pE->pNE) {
    auto* pDev = static_cast<T_DEV_INFO*>(pE);
    if (pDev->EDT == 0) continue;
    for (LIST_ELEM* pA = DevInfoList.GetFirst(); pA != nullptr; pA = pA->pNE) {
      auto* pAO = static_cast<T_DEV_INFO*>(pA);
      if (pAO != pDev && pAO->iE == 0 && pAO->ID_AO == pDev->ID_AO) {
        pDev->pAO_NAME = pAO->NAME;
        break;
      }
    }
  }
}

}  // namespace

void LoadDevInfo() {
  AcquireSRWLockExclusive(&DevInfoLock);
  DevInfoList.Clear();
  DB_Select("SELECT ID_DEV, TYPE, SN, ID_AP, ID_AO, NAME from DEV_INFO", kNumOfFields, GetRowData_DevInfo,
            nullptr);
  LinkAO_Names();
  ReleaseSRWLockExclusive(&DevInfoLock);
}
