// The least a start-up can do: a Qt window that connects to PostgreSQL, checks that one table
// exists, and draws its first frame. What the program's own start is measured against.
//
//   bench_bare_window HOST PORT DATABASE USER      (the password from PGPASSWORD)
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cstdio>

#include "FirstFrame.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 5) {
    std::fprintf(stderr, "usage: bench_bare_window HOST PORT DATABASE USER\n");
    return 2;
  }
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bare"));
  db.setHostName(QString::fromLocal8Bit(argv[1]));
  db.setPort(QString::fromLocal8Bit(argv[2]).toInt());
  db.setDatabaseName(QString::fromLocal8Bit(argv[3]));
  db.setUserName(QString::fromLocal8Bit(argv[4]));
  if (!db.open()) {
    std::fprintf(stderr, "%s\n", qPrintable(db.lastError().text()));
    return 1;
  }
  {
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "SELECT COUNT(*) cnt FROM information_schema.tables WHERE table_schema ILIKE ? AND "
        "table_type='BASE TABLE' AND table_name ILIKE ?"));
    q.addBindValue(QStringLiteral("public"));
    q.addBindValue(QStringLiteral("imports"));
    if (!q.exec() || !q.next() || q.value(0).toInt() != 1) {
      std::fprintf(stderr, "no table imports: %s\n", qPrintable(q.lastError().text()));
      return 1;
    }
  }
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Vornel"));
  window.setCentralWidget(new QLabel(QStringLiteral("Connexion établie"), &window));
  // The program's main window is this size until a window manager maximises it (none does on a
  // bare X server): both first frames then cover as many pixels.
  window.resize(1024, 720);
  const bench::QuitAtFirstFrame quit([&](const QWidget* w) { return w == &window; });
  window.showMaximized();
  const int code = QApplication::exec();
  db.close();
  return code;
}
