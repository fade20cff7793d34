// Fuzz target of the RTF reader of the rich edit window: the input is the text given to the
// window (the help texts are RTF files). A document is read and its plain text taken; a
// text that is not RTF must leave the document empty, or the target aborts.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/ui/rtf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ui::RTF_DOCUMENT doc;
  const bool ok = ui::RtfRead(bytes, &doc);
  if (!ok && !doc.paragraphs.empty()) std::abort();
  if (ok != ui::IsRtfText(bytes)) std::abort();
  ui::RtfPlainText(doc);
  return 0;
}
