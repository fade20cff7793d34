// cPickListBox (see pick_listbox.h).
#include "prj/gui/client/pick_listbox.h"

BEGIN_MESSAGE_MAP(cPickListBox, cAdjListBox)
  ON_CONTROL_REFLECT(LBN_SELCHANGE, OnSelPick)
END_MESSAGE_MAP()

void cPickListBox::OnSelPick() {
  OnSelChange();
  // The callback may destroy this window; nothing of it is touched afterwards.
  if (OnChoose && CurSel >= 0) OnChoose(GetItemDataPtr(CurSel));
}
