// The file-choice dialog (see funct_dlg.h). The dialog itself is Qt's; everything around
// it (initial folder, flags, path buffer, file-name part, error boxes) is done here.
#include "prj/data/funct_dlg.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QStandardPaths>
#include <QStringList>
#include <QTreeView>

#include <cstring>

#include "platform/base/codepage.h"
#include "platform/fs/path.h"

namespace {

QString Q(const std::u16string& s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

// "Text (*.a *.b)" rows of Qt's filter; the patterns of the common dialog use ';'.
QString QtFilter(const std::vector<FILE_DLG_FILTER>& filters) {
  QStringList rows;
  for (const FILE_DLG_FILTER& f : filters) {
    QString patterns = Q(f.patterns);
    patterns.replace(u';', u' ');
    rows << Q(f.text) + " (" + patterns.simplified() + ")";
  }
  return rows.join(";;");
}

// The file list's size, type and date columns in Russian: Qt's translations leave a folder's
// type ("Folder") in English, and its sizes and dates follow the system's locale ("5 bytes",
// English month names) rather than the program's.
const QString kFileDate = QStringLiteral("dd.MM.yyyy HH:mm");
class RussianFileColumns : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || !files || !index.isValid()) return QIdentityProxyModel::data(index, role);
    const QModelIndex at = mapToSource(index);
    if (index.column() == 1 && !files->isDir(at)) {
      const qint64 bytes = files->size(at);  // Qt's own "5 байты" reads wrong
      return bytes < 1024 ? QLocale().toString(bytes) + QString::fromUtf16(u" байт")
                          : QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
    }
    if (index.column() == 2 && files->isDir(at)) return QString::fromUtf16(u"Папка");
    if (index.column() == 3) return QLocale().toString(files->lastModified(at), kFileDate);
    return QIdentityProxyModel::data(index, role);
  }
};

bool QtFileDlg(const FILE_NAME_DLG_RQST& rq, std::u16string* path, DWORD* extErr) {
  *extErr = 0;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    *extErr = CDERR_DIALOGFAILURE;  // no window system in this process
    return false;
  }
  // Qt's own dialog, never the desktop's: that one speaks the desktop's language.
  QFileDialog dlg(nullptr, Q(rq.title), Q(rq.initialDir), QtFilter(rq.filters));
  dlg.setOption(QFileDialog::DontUseNativeDialog);
  dlg.setAcceptMode(rq.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dlg.setFileMode(rq.open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dlg.setProxyModel(new RussianFileColumns(&dlg));
  // The size, type and date columns as wide as their texts, the names' column taking the rest.
  if (auto* view = dlg.findChild<QTreeView*>(QStringLiteral("treeView"))) {
    QHeaderView* h = view->header();
    h->setStretchLastSection(false);
    h->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c <= 3; ++c) h->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  }
  // The places at the left ("Компьютер", the home folder) as wide as their names.
  if (auto* side = dlg.findChild<QListView*>(QStringLiteral("sidebar")))
    side->setMinimumWidth(side->sizeHintForColumn(0) + 2 * side->frameWidth() + 8);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
  const QString chosen = dlg.selectedFiles().constFirst();
  if (chosen.isEmpty()) return false;
  path->assign(reinterpret_cast<const char16_t*>(chosen.utf16()), static_cast<std::size_t>(chosen.size()));
  return true;
}

void QtBox(HWND, const WCHAR* text, const WCHAR* caption) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  QMessageBox::critical(nullptr, QString::fromUtf16(caption), QString::fromUtf16(text));
}

FILE_NAME_DLG_FN g_Dlg = QtFileDlg;
FILE_DLG_BOX_FN g_Box = QtBox;

std::u16string U16(const QString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size()));
}

// The user's Documents folder, or the home folder where there is none (a fresh account, a
// server's desktop): never the folder the program was started in.
std::u16string DocumentsFolder() {
  const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!docs.isEmpty() && QDir(docs).exists()) return U16(docs);
  const QString home = QDir::homePath();
  if (!home.isEmpty() && QDir(home).exists()) return U16(home);
  return {};
}

}  // namespace

void SetFileNameDlgHooks(FILE_NAME_DLG_FN dlg, FILE_DLG_BOX_FN box) {
  g_Dlg = dlg ? dlg : QtFileDlg;
  g_Box = box ? box : QtBox;
}

std::vector<FILE_DLG_FILTER> ParseFileDlgFilter(const WCHAR* filter) {
  std::vector<FILE_DLG_FILTER> rows;
  for (const WCHAR* p = filter; p && *p;) {
    FILE_DLG_FILTER row;
    row.text = p;
    p += row.text.size() + 1;
    if (!*p) break;  // a text without patterns ends the filter
    row.patterns = p;
    p += row.patterns.size() + 1;
    rows.push_back(std::move(row));
  }
  return rows;
}

bool FileDlgErrBox(DWORD extErr, const WCHAR** text, const WCHAR** caption) {
  if (extErr <= 11 || extErr == FNERR_SUBCLASSFAILURE || extErr == FNERR_INVALIDFILENAME ||
      extErr == CDERR_DIALOGFAILURE)
    return false;
  if (extErr == FNERR_BUFFERTOOSMALL) {
    *text = u"Выбрано слишком много файлов.\r\nПовторите выбор";
    *caption = u"Ошибка";
  } else {
    *text = u"Окно выбора файла не открылось";
    *caption = u"Неизвестный код ошибки";
  }
  return true;
}

void GetFileNameDlg(HWND owner, const WCHAR* title, const WCHAR* filter, DWORD /*unused*/,
                    WCHAR* path, bool open, WCHAR** ppFileName) {
  if (!path) return;
  path[0] = 0;
  FILE_NAME_DLG_RQST rq{owner, title ? title : u"", ParseFileDlgFilter(filter), DocumentsFolder(),
                        OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING, open};
  if (open) rq.flags |= OFN_FILEMUSTEXIST;

  std::u16string chosen;
  DWORD extErr = 0;
  bool ok = g_Dlg(rq, &chosen, &extErr);
  if (ok && chosen.size() >= FILE_NAME_DLG_PATH) {  // as the common dialog reports a short buffer
    ok = false;
    extErr = FNERR_BUFFERTOOSMALL;
  }
  if (!ok || chosen.empty()) {
    const WCHAR* text = nullptr;
    const WCHAR* caption = nullptr;
    if (!ok && FileDlgErrBox(extErr, &text, &caption)) g_Box(owner, text, caption);
    return;
  }
  std::memcpy(path, chosen.data(), chosen.size() * sizeof(WCHAR));
  path[chosen.size()] = 0;
  if (!ppFileName) return;
  for (std::size_t i = chosen.size(); i-- > 1;) {  // the first character is not looked at
    if (IsPathSep(path[i])) {
      *ppFileName = path + i + 1;
      return;
    }
  }
}
