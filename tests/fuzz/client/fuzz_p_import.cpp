// Fuzz target of the person-list import: the input is the source file. Its lines are split
// (Windows-1251 or UTF-8), each is parsed and given its report record, as the import does.
// Beyond the sanitizers' findings, a parsed field longer than the import keeps, or a card
// taken from a field the parser refused, aborts.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "prj/gui/client/pg_p_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  bool utf8 = false;
  int lineNo = 0;
  for (const T_IMPORT_SRC_LINE& src : SplitImportFile(bytes, &utf8)) {
    ++lineNo;
    const T_IMPORT_LINE l = ParseImportSrcLine(src);
    for (const std::string& f : l.Field)
      if (f.size() > static_cast<std::size_t>(IMPORT_FIELD_MAX)) std::abort();
    if (l.CardBad && l.Card != 0) std::abort();
    if (l.Kind != IMP_LINE_PERSONE && l.Kind != IMP_LINE_HEADER) ImportLineRecord(lineNo, src.Text, l);
    if (l.Kind == IMP_LINE_PERSONE && l.CardBad) ImportCardFieldRecord(lineNo, src.Text, l.Field[IMP_CARD]);
  }
  return 0;
}
