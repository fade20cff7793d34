// DrawText with the DT_* rules the programs use: CR LF and LF break lines; DT_WORDBREAK
// wraps at blanks, and a word wider than the rectangle stays whole on its own line (so
// DT_CALCRECT reports a wider rectangle, which the message box relies on to grow);
// DT_SINGLELINE with DT_VCENTER / DT_BOTTOM; DT_CALCRECT measures only;
// '&' marks a mnemonic unless DT_NOPREFIX; DT_END_ELLIPSIS cuts with "...".
#include <QFontMetrics>
#include <cstring>

#include "platform/base/codepage.h"
#include "platform/ui/gdi.h"
#include "platform/ui/ui_internal.h"

namespace {

QString StripPrefix(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] == u'&') {
      if (i + 1 < s.size() && s[i + 1] == u'&') {
        out += u'&';
        ++i;
      }
      continue;
    }
    out += s[i];
  }
  return out;
}

// Breaks one paragraph into lines no wider than width.
void WrapParagraph(const QString& para, const QFontMetrics& fm, int width, QStringList* lines) {
  if (para.isEmpty()) {
    lines->append(QString());
    return;
  }
  QString line;
  qsizetype i = 0;
  while (i < para.size()) {
    // Next word with the blanks before it.
    qsizetype j = i;
    while (j < para.size() && para[j] == u' ') ++j;
    qsizetype k = j;
    while (k < para.size() && para[k] != u' ') ++k;
    const QString blanks = para.mid(i, j - i);
    QString word = para.mid(j, k - j);
    const QString candidate = line + blanks + word;
    if (line.isEmpty() || fm.horizontalAdvance(candidate) <= width) {
      line = candidate;  // a word wider than the line stands alone on it
      i = k;
      continue;
    }
    lines->append(line);
    line.clear();
    i = j;  // blanks at a break are dropped
  }
  lines->append(line);
}

QStringList LayoutLines(const QString& text, const QFontMetrics& fm, int width, UINT fmt) {
  QStringList lines;
  if (fmt & DT_SINGLELINE) {
    QString one = text;
    one.remove(u'\r');
    one.remove(u'\n');
    lines.append(one);
    return lines;
  }
  QString t = text;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(u'\r', u'\n');
  const QStringList paras = t.split(u'\n');
  for (const QString& p : paras) {
    if (fmt & DT_WORDBREAK) WrapParagraph(p, fm, std::max(width, 1), &lines);
    else lines.append(p);
  }
  return lines;
}

}  // namespace

int DrawTextW(HDC hdc, const WCHAR* text, int len, RECT* rc, UINT fmt) {
  if (!hdc || !rc) return 0;
  if (!text) text = u"";
  const qsizetype n = len < 0 ? static_cast<qsizetype>(wcslen16(text)) : len;
  QString s = QString::fromUtf16(text, n);
  if (!(fmt & DT_NOPREFIX)) s = StripPrefix(s);
  DcData* d = hdc->Data();
  const QFont font = ui::QFontOf(d->font);
  const QFontMetrics fm(font);
  const int width = rc->right - rc->left;
  const QStringList lines = LayoutLines(s, fm, width, fmt);
  const int lh = fm.height();
  const int total = lh * static_cast<int>(lines.size());
  int maxw = 0;
  for (const QString& l : lines) maxw = std::max(maxw, fm.horizontalAdvance(l));
  if (fmt & DT_CALCRECT) {
    rc->right = rc->left + maxw;
    rc->bottom = rc->top + total;
    return total;
  }
  int y = rc->top;
  if (fmt & DT_SINGLELINE) {
    if (fmt & DT_VCENTER) y = rc->top + (rc->bottom - rc->top - lh) / 2;
    else if (fmt & DT_BOTTOM) y = rc->bottom - lh;
  }
  DcPainter dp(hdc);
  if (dp.ok()) {
    QPainter& p = dp.p();
    p.setFont(font);
    if (!(fmt & DT_NOCLIP)) p.setClipRect(QRect(rc->left, rc->top, width, rc->bottom - rc->top), Qt::IntersectClip);
    int ly = y;
    for (QString line : lines) {
      if ((fmt & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) && fm.horizontalAdvance(line) > width)
        line = fm.elidedText(line, Qt::ElideRight, width);
      const int lw = fm.horizontalAdvance(line);
      int x = rc->left;
      if (fmt & DT_CENTER) x = rc->left + (width - lw) / 2;
      else if (fmt & DT_RIGHT) x = rc->right - lw;
      if (d->bkMode == OPAQUE && lw > 0) p.fillRect(QRect(x, ly, lw, lh), ui::QColorOf(d->bkColor));
      p.setPen(ui::QColorOf(d->textColor));
      p.drawText(QPoint(x, ly + fm.ascent()), line);
      ly += lh;
    }
  }
  return (fmt & DT_SINGLELINE) && (fmt & (DT_VCENTER | DT_BOTTOM)) ? (y - rc->top) + total : total;
}

int DrawTextA(HDC hdc, const char* text, int len, RECT* rc, UINT fmt) {
  const std::string_view v(text ? text : "", len < 0 ? std::strlen(text ? text : "") : static_cast<size_t>(len));
  const std::u16string w = Utf16FromCp1251(v);
  return DrawTextW(hdc, w.c_str(), static_cast<int>(w.size()), rc, fmt);
}
