// Constructors of the generation-0 records and the delete callbacks of their lists.
#include "rec_0.h"

T_PZ_DATA_0::T_PZ_DATA_0() : iAO(0), Type(PZ_TYPE_FRESH) {}

T_ELEM_PG_PZ_0::T_ELEM_PG_PZ_0() : Rsrv(0), PrmLo(0), PrmHi(0) { pData = nullptr; }

T_PG_DATA_0::T_PG_DATA_0()
    : ID(0), db_parent_id(0), Type(0), cnt_PZ(0), cnt_P(0), list_PZ(OnDelPG_PZ_0), MRV_Objs_len(0),
      Rsrv0(0), db_wt_id(0), Rsrv1(0) {
  // Empties the text by its terminator alone; this constructor leaves the other 8191 bytes unset,
  // so nothing past the zero may be read.
  MRV_Objs[0] = 0;
}

void OnDelPZ_0(LIST_ELEM* pE) { static_cast<T_ELEM_PZ_0*>(pE)->Data.DevList.Clear(); }
// list_PZ was built with OnDelPG_PZ_0, so this Clear reaches each entry's DevList too.
void OnDelPG_0(LIST_ELEM* pE) { static_cast<T_ELEM_PG_0*>(pE)->Data.list_PZ.Clear(); }
void OnDelPG_PZ_0(LIST_ELEM* pE) { static_cast<T_ELEM_PG_PZ_0*>(pE)->DevList.Clear(); }
