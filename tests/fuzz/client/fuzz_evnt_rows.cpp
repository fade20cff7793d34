// Fuzz target of Wardesk's event records past the receiver: the input is one record as the
// receiver hands it on (44 bytes, then 8 bytes of arrival time). Its texts are made against a
// small DEV_INFO copy (a controller of every family at an access point, a device at none)
// and the live views' row actions follow, with the pending passes kept from record to
// record as the views keep them. Beyond the sanitizers' findings the target aborts on an
// action that names a list or a popup control the views do not have.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "prj/gui/client/evnt_rows.h"
#include "prj/hw/inc/dev_info.h"

namespace {

void AddDevInfo(DWORD idDev, DWORD type, DWORD sn, DWORD ao, const char16_t* name) {
  T_DEV_INFO r;
  r.iE = idDev;
  r.EDT = type;
  r.SN = sn;
  r.ID_AP = idDev;
  r.ID_AO = ao;
  std::u16string n(name);
  n.resize(std::min<std::size_t>(n.size(), DEV_INFO_NAME_LEN - 1));
  std::memcpy(r.NAME, n.c_str(), (n.size() + 1) * sizeof(char16_t));
  DevInfoList.AddKeepId(&r, sizeof r);
}

void Init() {
  AddDevInfo(0, 0, 0, 1, u"Главный вход");
  for (DWORD type = 1; type <= 6; ++type) AddDevInfo(type, type, 1000 * type, 1, u"Турникет");
  AddDevInfo(9, 3, 9999, 7, u"Без объекта");
  // As the list's load links them: each device row to its access object's name.
  T_DEV_INFO* ao = static_cast<T_DEV_INFO*>(DevInfoList.GetFirst());
  for (LIST_ELEM* e = DevInfoList.GetFirst(); e; e = e->pNE) {
    auto* d = static_cast<T_DEV_INFO*>(e);
    if (d->EDT != 0 && d->ID_AO == ao->ID_AO) d->pAO_NAME = ao->NAME;
  }
}

bool Name(DWORD card, std::u16string* name) {
  if (card % 3 == 0) return false;
  *name = u"Иванов И.И.";
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool once = (Init(), true);
  (void)once;
  HW_EVNT_DATA rec;
  if (size < sizeof rec) return 0;
  std::memcpy(&rec, data, sizeof rec);
  std::int64_t now = 1772712000;
  if (size >= sizeof rec + sizeof now) std::memcpy(&now, data + sizeof rec, sizeof now);
  const EVNT_MSG m = MakeEvntMsg(rec, now, Name);
  for (const ROW_ACTION& a : EvntRowActions(m, EVNT_COLORS{1, 2, 3})) {
    if (a.List != EVNT_LIST_ALL && a.List != EVNT_LIST_STATE && a.List != EVNT_LIST_PASS) std::abort();
    if ((a.Kind == ROW_ACTION::POPUP_TEXT) && a.Col != IDC_WARN_AP && a.Col != IDC_WARN_AO &&
        a.Col != IDC_WARN_EVNT && a.Col != IDC_WARN_CARD)
      std::abort();
  }
  return 0;
}
