// Program block: placeholder window until the real start-up lands.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vornel"));
  QLabel label(QStringLiteral("Vornel"));
  label.resize(400, 200);
  label.show();
  return QApplication::exec();
}
