// The file-choice dialog around the dialog itself: the request (flags, filter, initial
// folder), the path buffer and its file-name part, and which failures show a box.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "prj/data/funct_dlg.h"
#include "tests/support/ui/ui_harness.h"
#include "tests/support/ui/x_server.h"

namespace {

struct Script {
  bool ok = false;
  std::u16string path;
  DWORD extErr = 0;
  FILE_NAME_DLG_RQST seen{};
  std::vector<std::u16string> boxes;  // "caption|text"
};
Script g;

bool FakeDlg(const FILE_NAME_DLG_RQST& rq, std::u16string* path, DWORD* extErr) {
  g.seen = rq;
  *path = g.path;
  *extErr = g.extErr;
  return g.ok;
}
void FakeBox(HWND, const WCHAR* text, const WCHAR* caption) {
  g.boxes.push_back(std::u16string(caption) + u"|" + text);
}

class FileDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g = Script();
    SetFileNameDlgHooks(FakeDlg, FakeBox);
  }
  void TearDown() override { SetFileNameDlgHooks(nullptr, nullptr); }
  WCHAR path_[FILE_NAME_DLG_PATH];
};

TEST_F(FileDlgTest, RequestCarriesFlagsTitleAndFilter) {
  const WCHAR filter[] = u"CSV (*.csv)\0*.csv;*.txt\0Все\0*.*\0";
  for (bool open : {true, false}) {
    GetFileNameDlg(17, u"Экспорт", filter, 0, path_, open, nullptr);
    EXPECT_EQ(g.seen.flags, open ? 0x881804u : 0x880804u);
    EXPECT_EQ(g.seen.open, open);
    EXPECT_EQ(g.seen.owner, 17u);
    EXPECT_EQ(g.seen.title, u"Экспорт");
    ASSERT_EQ(g.seen.filters.size(), 2u);
    EXPECT_EQ(g.seen.filters[0].patterns, u"*.csv;*.txt");
    EXPECT_EQ(g.seen.filters[1].text, u"Все");
  }
  EXPECT_TRUE(ParseFileDlgFilter(nullptr).empty());
  EXPECT_EQ(ParseFileDlgFilter(u"Only text\0\0").size(), 0u);
}

// The chosen path fills the buffer; the out pointer gets the part after the last
// separator and stays unchanged without one.
TEST_F(FileDlgTest, ChosenPathAndItsFileNamePart) {
  g.ok = true;
  g.path = u"/home/u/Documents/report.csv";
  WCHAR* name = nullptr;
  GetFileNameDlg(0, u"t", nullptr, 0, path_, true, &name);
  EXPECT_EQ(std::u16string(path_), g.path);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::u16string(name), u"report.csv");

  g.path = u"report.csv";
  WCHAR* keep = path_ + 3;
  GetFileNameDlg(0, u"t", nullptr, 0, path_, false, &keep);
  EXPECT_EQ(keep, path_ + 3);
  g.path = u"/x";  // the first character is not looked at
  GetFileNameDlg(0, u"t", nullptr, 0, path_, false, &keep);
  EXPECT_EQ(keep, path_ + 3);
}

// Cancel and the general errors end silently with an empty buffer; a path that does not
// fit and an unknown code show their boxes.
TEST_F(FileDlgTest, FailuresEmptyThePathAndShowOnlyTheirBoxes) {
  struct Case {
    bool ok;
    std::u16string path;
    DWORD extErr;
    std::u16string box;  // empty: none
  } cases[] = {
      {false, u"", 0, u""},
      {false, u"", 5, u""},
      {false, u"", 0x3002, u""},
      {false, u"", 0xFFFF, u""},
      {false, u"", 0x3003, u"Ошибка|Выбрано слишком много файлов.\r\nПовторите выбор"},
      {true, std::u16string(300, u'a'), 0, u"Ошибка|Выбрано слишком много файлов.\r\nПовторите выбор"},
      {false, u"", 0x4001, u"Неизвестный код ошибки|Окно выбора файла не открылось"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extErr);
    g.ok = c.ok;
    g.path = c.path;
    g.extErr = c.extErr;
    g.boxes.clear();
    path_[0] = u'x';
    path_[1] = 0;
    GetFileNameDlg(0, u"t", nullptr, 0, path_, true, nullptr);
    EXPECT_EQ(path_[0], 0);
    if (c.box.empty())
      EXPECT_TRUE(g.boxes.empty());
    else
      EXPECT_EQ(g.boxes, std::vector<std::u16string>{c.box});
  }
}

// ---- the dialog itself ------------------------------------------------------------------------

// The texts a user reads in the file dialog: its labels and buttons.
std::vector<QString> Texts(QWidget* dlg) {
  std::vector<QString> texts;
  for (QLabel* l : dlg->findChildren<QLabel*>())
    if (l->isVisible() && !l->text().isEmpty()) texts.push_back(l->text());
  for (QAbstractButton* b : dlg->findChildren<QAbstractButton*>())
    if (b->isVisible() && !b->text().isEmpty()) texts.push_back(b->text());
  return texts;
}

bool HasLatinWord(const QString& s) {
  int run = 0;
  for (QChar c : s) {
    run = (c.unicode() < 128 && c.isLetter()) ? run + 1 : 0;
    if (run >= 3) return true;
  }
  return false;
}

// Opens the real dialog through GetFileNameDlg; `look` sees it once it shows, then it is cancelled.
void WithRealDialog(bool open, const std::function<void(QFileDialog*)>& look) {
  ui_test::InitApp();
  SetFileNameDlgHooks(nullptr, nullptr);
  bool seen = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible()) return;
    poll.stop();
    seen = true;
    look(dlg);
    dlg->reject();
  });
  poll.start(10);
  WCHAR path[FILE_NAME_DLG_PATH] = u"x";
  GetFileNameDlg(0, u"Экспорт", u"CSV\0*.csv\0", 0, path, open, nullptr);
  EXPECT_TRUE(seen);
  EXPECT_EQ(path[0], 0);
}

// Qt's own texts of the dialog are Russian, as the program's are.
TEST(FileDlgRealTest, TextsAreRussian) {
  for (bool open : {true, false}) {
    SCOPED_TRACE(open);
    WithRealDialog(open, [&](QFileDialog* dlg) {
      EXPECT_EQ(dlg->windowTitle(), QString::fromUtf16(u"Экспорт"));
      const std::vector<QString> texts = Texts(dlg);
      EXPECT_GE(texts.size(), 4u);
      for (const QString& t : texts) EXPECT_FALSE(HasLatinWord(QString(t).remove(QStringLiteral("CSV")))) << t.toStdString();
      const QString accept = dlg->labelText(QFileDialog::Accept);
      EXPECT_EQ(QString(accept).remove(u'&'), QString::fromUtf16(open ? u"Открыть" : u"Сохранить"));
      EXPECT_EQ(QString(dlg->labelText(QFileDialog::Reject)).remove(u'&'), QString::fromUtf16(u"Отмена"));
    });
  }
}

// A home folder whose documents folder (where the dialog opens) holds a subfolder and a file of
// the dialog's kind, for as long as it lives; the home before it then comes back.
class TempDocuments {
 public:
  // withDocuments false: a home folder without its documents folder (a fresh account).
  explicit TempDocuments(bool withDocuments = true) {
    const char* home = std::getenv("HOME");
    if (home) home_ = home;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config) config_ = config;
    EXPECT_TRUE(dir_.isValid());
    QDir d(dir_.path());
    const QString docs = withDocuments ? QStringLiteral("Documents/") : QString();
    EXPECT_TRUE(d.mkpath(docs + QStringLiteral("reports")));
    QFile csv(d.filePath(docs + QStringLiteral("journal.csv")));
    EXPECT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("1;2\r\n");
    setenv("HOME", dir_.path().toLocal8Bit().constData(), 1);
    unsetenv("XDG_CONFIG_HOME");  // no user-dirs file: the documents are $HOME/Documents
  }
  QString Home() const { return dir_.path(); }
  ~TempDocuments() {
    if (home_) setenv("HOME", home_->c_str(), 1);
    else unsetenv("HOME");
    if (config_) setenv("XDG_CONFIG_HOME", config_->c_str(), 1);
  }

 private:
  QTemporaryDir dir_;
  std::optional<std::string> home_, config_;
};

// The dialog's file list there: each row's size, type and date in Russian and whole in its column.
void ExpectRussianFileList(QFileDialog* dlg) {
  auto* view = dlg->findChild<QTreeView*>(QStringLiteral("treeView"));
  ASSERT_TRUE(view);
  dlg->setViewMode(QFileDialog::Detail);
  QElapsedTimer bound;
  bound.start();
  while (view->model()->rowCount(view->rootIndex()) < 2 && bound.elapsed() < 10000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  const QAbstractItemModel* m = view->model();
  ASSERT_EQ(m->rowCount(view->rootIndex()), 2);
  QApplication::processEvents();
  if (auto* side = dlg->findChild<QListView*>(QStringLiteral("sidebar"))) {
    for (int row = 0; row < side->model()->rowCount(); ++row) {
      const QModelIndex i = side->model()->index(row, 0);
      EXPECT_LE(side->sizeHintForIndex(i).width(), side->viewport()->width()) << i.data().toString().toStdString();
    }
  }
  const QFontMetrics fm(view->font());
  for (int row = 0; row < 2; ++row) {
    const QString name = m->index(row, 0, view->rootIndex()).data().toString();
    SCOPED_TRACE(name.toStdString());
    const QString type = m->index(row, 2, view->rootIndex()).data().toString();
    const QString date = m->index(row, 3, view->rootIndex()).data().toString();
    EXPECT_FALSE(type.isEmpty());
    EXPECT_FALSE(HasLatinWord(QString(type).remove(QStringLiteral("CSV")))) << type.toStdString();
    if (name == QStringLiteral("reports")) {
      EXPECT_EQ(type, QString::fromUtf16(u"Папка"));
    }
    EXPECT_FALSE(HasLatinWord(date)) << date.toStdString();
    const QString size = m->index(row, 1, view->rootIndex()).data().toString();
    EXPECT_FALSE(HasLatinWord(size)) << size.toStdString();
    for (int col = 1; col <= 3; ++col) {
      const QString text = m->index(row, col, view->rootIndex()).data().toString();
      EXPECT_LE(fm.horizontalAdvance(text) + 8, view->header()->sectionSize(col)) << text.toStdString();
    }
  }
}

// The dialog starts in Documents, or in the home folder where there is none: never in the
// folder the program runs in.
TEST_F(FileDlgTest, StartsInDocumentsElseInTheHomeFolder) {
  for (bool withDocuments : {true, false}) {
    SCOPED_TRACE(withDocuments);
    TempDocuments docs(withDocuments);
    const QString want = withDocuments ? docs.Home() + QStringLiteral("/Documents") : docs.Home();
    GetFileNameDlg(0, u"t", nullptr, 0, path_, true, nullptr);
    EXPECT_EQ(QString::fromUtf16(g.seen.initialDir.c_str()), want);
  }
}

TEST(FileDlgRealTest, FileListInRussian) {
  TempDocuments docs;
  WithRealDialog(true, [&](QFileDialog* dlg) { ExpectRussianFileList(dlg); });
}

class FileDlgRealTestOnX : public ::testing::Test {};
TEST_F(FileDlgRealTestOnX, Shown) {
  TempDocuments docs;
  WithRealDialog(true, [&](QFileDialog* dlg) {
    ExpectRussianFileList(dlg);
    ui_test::ShotOnX(dlg, "file_dialog_open");
    for (const QString& t : Texts(dlg)) EXPECT_FALSE(HasLatinWord(QString(t).remove(QStringLiteral("CSV")))) << t.toStdString();
  });
}

// Without a documents folder the dialog shows the home folder's files.
TEST_F(FileDlgRealTestOnX, ShownInTheHomeFolder) {
  TempDocuments docs(false);
  WithRealDialog(true, [&](QFileDialog* dlg) {
    EXPECT_EQ(dlg->directory().absolutePath(), QDir(docs.Home()).absolutePath());
    ExpectRussianFileList(dlg);
    ui_test::ShotOnX(dlg, "file_dialog_home");
  });
}

}  // namespace
