// cPickListBox: the pop-up lists of the personnel pages (the list kind, the person search).
// Unlike the toolkit's pop-up list, which takes a line only on Enter or a double click, these
// take it as soon as it is selected: one click on a search hit opens that person.
#pragma once

#include "prj/gui/cntrls/cadjlistbox.h"

class cPickListBox : public cAdjListBox {
 public:
  void OnSelPick();

  DECLARE_MESSAGE_MAP()
};
