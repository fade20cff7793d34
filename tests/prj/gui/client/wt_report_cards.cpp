// The cards of a report person for test_wt_report: apart, since the device upload's header
// and the client's declare DelFP differently.
#include <cstdint>
#include <vector>

#include "prj/data/upload/hw_cards.h"
#include "prj/funct/elem_p_mrv.h"

struct WT_TEST_CARD {
  DWORD idP, idPG, idCard;
  std::int64_t created, del;
};

std::vector<WT_TEST_CARD> WT_TestCards(const T_ELEM_P_MRV* p) {
  std::vector<WT_TEST_CARD> out;
  for (LIST_ELEM* c = p->Data.list_Card.GetFirst(); c; c = c->pNE) {
    const T_CARD_DATA& d = static_cast<T_ELEM_CARD*>(c)->Data;
    out.push_back({d.Id_P, d.Id_PG, d.Id_Card, d.Created_T, d.Del_T});
  }
  return out;
}
