// ChooseColorW (see commdlg.h) over QColorDialog.
#include <QApplication>
#include <QColorDialog>

#include "platform/ui/commdlg.h"
#include "platform/ui/ui_internal.h"

namespace {

constexpr int kCustomColors = 16;
ui::CHOOSE_COLOR_HOOK g_Hook;

QColor Q(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF Ref(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

}  // namespace

namespace ui {
void SetChooseColorHook(CHOOSE_COLOR_HOOK hook) { g_Hook = std::move(hook); }
}  // namespace ui

BOOL ChooseColorW(CHOOSECOLORW* cc) {
  if (!cc || cc->lStructSize < sizeof(CHOOSECOLORW)) return FALSE;
  // The hook replaces the dialog completely and runs before the check for an application, so it
  // also works without one.
  if (g_Hook) return g_Hook(cc);
  // QColorDialog is a widget and needs a QApplication; a plain QGuiApplication is not enough.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return FALSE;
  // Qt keeps the custom colours for the whole process, so the caller's 16 are loaded before the
  // dialog opens.
  if (cc->lpCustColors)
    for (int i = 0; i < kCustomColors; ++i) QColorDialog::setCustomColor(i, Q(cc->lpCustColors[i]));
  ui::WndState* owner = ui::State(cc->hwndOwner);
  QWidget* parent = owner ? owner->widget.data() : nullptr;
  const QColor start = (cc->Flags & CC_RGBINIT) ? Q(cc->rgbResult) : QColor(Qt::black);
  const QColor got = QColorDialog::getColor(start, parent ? parent->window() : nullptr);
  // After a cancel the caller's rgbResult and custom colours stay as they were.
  if (!got.isValid()) return FALSE;
  cc->rgbResult = Ref(got);
  if (cc->lpCustColors)
    for (int i = 0; i < kCustomColors; ++i) cc->lpCustColors[i] = Ref(QColorDialog::customColor(i));
  return TRUE;
}
