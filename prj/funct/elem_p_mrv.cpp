// The working-time report's person element: construction and destruction.
#include "elem_p_mrv.h"
#include <cstring>

// Puts new report elements into a known empty state and clears a person's two lists at the end.
// The person's data is reset field by field because it embeds C_LIST objects that a memset over
// the whole would overwrite; a pass holds plain values only and is zeroed in one go.
T_ELEM_P_MRV::T_ELEM_P_MRV() {
  ZeroHead();
  T_P_MRV_DATA& d = Data;
  std::memset(d.FIO, 0, sizeof(d.FIO));
  d.Id_P = d.Id_Card = d.Id_FP = d.Id_WT_Schedule = 0;
  d.dTtotal = d.dTcredit = 0;
  std::memset(d.TotalsRsrv, 0, sizeof(d.TotalsRsrv));
  std::memset(d.MRV, 0, sizeof(d.MRV));
  d.pWT = nullptr;
  d.pE_PG = nullptr;
  d.I_OBJ_In = 0;
}

T_ELEM_P_MRV::~T_ELEM_P_MRV() {
  Data.list_Pass.Clear();
  Data.list_Card.Clear();
}

T_ELEM_PASS::T_ELEM_PASS() {
  ZeroHead();
  std::memset(static_cast<void*>(&Data), 0, sizeof Data);
}
