// The yardstick of bench_startup: the least a Qt Widgets program does to put a window on the
// screen (the window's title is the first argument).
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget w;
  w.setWindowTitle(argc > 1 ? QString::fromUtf8(argv[1]) : QStringLiteral("bare"));
  w.resize(312, 242);
  w.show();
  return app.exec();
}
