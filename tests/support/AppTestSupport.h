#pragma once
// Helpers of the application's tests: the test run's PostgreSQL cluster, scratch databases,
// recorded message boxes, private settings, screenshots and test certificates.
#include "common/Messages.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <ostream>
#include <utility>
#include <vector>

class GridView;
class QAction;
class QMenu;
class QPoint;
class QTimer;
class QWidget;

// Readable QString values in the assertions' messages.
void PrintTo(const QString& s, std::ostream* os);
void PrintTo(const QStringList& l, std::ostream* os);

namespace testsupport {

// The cluster of the test run (scripts/pg start $VORNEL_PG_DIR).
QString pgDir();
int pgPort();
QString pgPassword();
// A port on which nothing listens.
int closedPort();

// A new empty database, dropped at the end. libpq finds the password in PGPASSWORD, so the
// program's arguments never carry it.
class ScratchDatabase {
 public:
  explicit ScratchDatabase(const QString& prefix = QStringLiteral("t"));
  ~ScratchDatabase();
  ScratchDatabase(const ScratchDatabase&) = delete;
  ScratchDatabase& operator=(const ScratchDatabase&) = delete;

  QString name() const { return name_; }
  // An open superuser connection to the scratch database (for set-up and checks).
  QSqlDatabase db() const;
  // Runs statements on db(); a failing one fails the test.
  void exec(const QString& sql) const;
  QStringList column(const QString& sql) const;
  QString scalar(const QString& sql) const;
  // srv=, port= and db= for the program.
  QStringList args() const;

 private:
  QString name_;
  QString connName_;
};

// Records message boxes instead of showing them; confirmations answer `answer`.
class MessageRecorder {
 public:
  explicit MessageRecorder(bool answer = true);
  ~MessageRecorder();
  std::vector<std::pair<MessageKind, QString>> messages;
  QStringList texts() const;

 private:
  MessageHook previous_;
};

// While it lives, the application's real message boxes are shown: each is saved as a picture
// (screenshots/<name>-<n>.png, n from 1), its text kept, and it is answered with `answer` (Yes or
// No for a question, OK otherwise).
class MessageBoxShots {
 public:
  explicit MessageBoxShots(const QString& name, bool answer = true);
  ~MessageBoxShots();
  MessageBoxShots(const MessageBoxShots&) = delete;
  MessageBoxShots& operator=(const MessageBoxShots&) = delete;
  QStringList texts;
  QStringList pictures;

 private:
  void look();
  QString name_;
  bool answer_;
  MessageHook previous_;
  QTimer* timer_;
};

// While it lives, the current folder is the delivered filters' one: the imports look their
// filters up by their bare names there, as the program does.
class InFiltersFolder {
 public:
  InFiltersFolder();
  ~InFiltersFolder();
  InFiltersFolder(const InFiltersFolder&) = delete;
  InFiltersFolder& operator=(const InFiltersFolder&) = delete;

 private:
  QString previous_;
};

// Points QSettings("Zuk", "Vornel") at a private folder for the test's life.
class PrivateSettings {
 public:
  PrivateSettings();
  ~PrivateSettings();
  QString folder() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
};

// Saves a picture of the widget under $VORNEL_BINARY_DIR/screenshots/<name>.png; returns the path.
QString saveScreenshot(QWidget* widget, const QString& name);

// A press, a move with the left button held and a release, as the user drags the mouse.
void dragMouse(QWidget* widget, const QPoint& from, const QPoint& to);
// The menu's action of that text (a failure of the test, and none, when there is none).
QAction* menuAction(const QMenu* menu, const QString& text);
// A grid's footer as one line, its summarised columns in order: "Caption : text    Caption : text".
QString footerLine(const GridView& grid);

// Certificates made for a test: a CA, a server certificate for localhost and 127.0.0.1, a client
// certificate with an encrypted key ("client") and one with a plain key ("plain").
struct TestCertificates {
  QString dir;
  QString passPhrase;
  QString caCrt() const { return dir + QStringLiteral("/rootca.crt"); }
  QString serverCrt() const { return dir + QStringLiteral("/server.crt"); }
  QString serverKey() const { return dir + QStringLiteral("/server.key"); }
  QString clientPrefix() const { return dir + QStringLiteral("/client"); }
  QString plainPrefix() const { return dir + QStringLiteral("/plain"); }
};
// Makes them in dir once (kept when already there); the client's CN is `user`.
TestCertificates makeTestCertificates(const QString& dir, const QString& user);

}  // namespace testsupport
