// A reader of the RTF subset the system's texts are written in, for the rich edit window
// class ("RichEdit20W"), which shows what it reads. No Qt here: the result is a list of
// paragraphs of text runs with their character formats.
//
// The subset: groups; \par, \line, \tab; \b, \i, \ul (with their 0 forms and \ulnone), \fs,
// \plain; \f with \fonttbl (and \deff), \cf with \colortbl; \pard, \ql, \qc, \qr (\qj reads
// as left), \li, \fi; \'hh in the code page of \ansicpg (1251 when none is given), \uN with
// \ucN; the escapes \\ \{ \} \~ \- \_. Skipped: {\*...} destinations, \pict, \stylesheet,
// \info and every other control word.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"

namespace ui {

struct RTF_CHAR_FORMAT {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  int halfPoints = 24;    // \fs: the size in half points (12 pt when none is given)
  std::u16string face;    // the font table's name of \f; empty: the window's own font
  bool hasColor = false;  // \cf of a colour table entry (\cf0 is the automatic colour)
  COLORREF color = 0;
  bool operator==(const RTF_CHAR_FORMAT&) const = default;
};

struct RTF_RUN {
  std::u16string text;  // \line is '\n', \tab '\t'
  RTF_CHAR_FORMAT format;
};

enum RTF_ALIGN { RTF_ALIGN_LEFT = 0, RTF_ALIGN_CENTER = 1, RTF_ALIGN_RIGHT = 2 };

struct RTF_PARAGRAPH {
  RTF_ALIGN align = RTF_ALIGN_LEFT;
  int leftTwips = 0;   // \li
  int firstTwips = 0;  // \fi, relative to \li
  std::vector<RTF_RUN> runs;
};

struct RTF_DOCUMENT {
  std::vector<RTF_PARAGRAPH> paragraphs;
};

// True when the bytes begin with "{\rtf" (the rich edit's test for an RTF text).
bool IsRtfText(std::string_view bytes);
// Reads the bytes; false (document empty) when they are not RTF. Unbalanced braces at the
// end are forgiven, as the system's control forgives them.
bool RtfRead(std::string_view bytes, RTF_DOCUMENT* doc);
// The text of the document, paragraphs ended by "\r\n" except the last.
std::u16string RtfPlainText(const RTF_DOCUMENT& doc);

}  // namespace ui
