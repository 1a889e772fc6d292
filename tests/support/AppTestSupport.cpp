#include "AppTestSupport.h"

#include "TestSupport.h"
#include "widgets/GridView.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QAbstractButton>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QMouseEvent>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <QWidget>

void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}
void PrintTo(const QStringList& l, std::ostream* os) {
  *os << '[';
  for (int i = 0; i < l.size(); ++i) *os << (i ? ", " : "") << '"' << l[i].toStdString() << '"';
  *os << ']';
}

namespace testsupport {

QString pgDir() {
  return qEnvironmentVariable("VORNEL_PG_DIR");
}

namespace {
QString readTrimmed(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(f.readAll()).trimmed();
}

QSqlDatabase openAdmin(const QString& connName, const QString& database) {
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connName);
  db.setHostName(QStringLiteral("127.0.0.1"));
  db.setPort(pgPort());
  db.setUserName(QStringLiteral("postgres"));
  db.setPassword(pgPassword());
  db.setDatabaseName(database);
  if (!db.open())
    ADD_FAILURE() << "cannot open " << database.toStdString() << ": "
                  << db.lastError().text().toStdString();
  return db;
}
}  // namespace

int pgPort() {
  return readTrimmed(pgDir() + QStringLiteral("/port")).toInt();
}
QString pgPassword() {
  return readTrimmed(pgDir() + QStringLiteral("/password"));
}

int closedPort() {
  // A port the system just handed out and nobody listens on any more.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

ScratchDatabase::ScratchDatabase(const QString& prefix) {
  name_ =
      prefix + QStringLiteral("_") + QUuid::createUuid().toString(QUuid::Id128).left(12).toLower();
  qputenv("PGPASSWORD", pgPassword().toUtf8());
  {
    QSqlDatabase admin = openAdmin(QStringLiteral("scratch_admin"), QStringLiteral("postgres"));
    QSqlQuery q(admin);
    if (!q.exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(name_)))
      ADD_FAILURE() << q.lastError().text().toStdString();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("scratch_admin"));
  connName_ = QStringLiteral("scratch_") + name_;
  openAdmin(connName_, name_);
}

ScratchDatabase::~ScratchDatabase() {
  {
    QSqlDatabase d = QSqlDatabase::database(connName_, false);
    d.close();
  }
  QSqlDatabase::removeDatabase(connName_);
  {
    QSqlDatabase admin = openAdmin(QStringLiteral("scratch_admin"), QStringLiteral("postgres"));
    QSqlQuery q(admin);
    q.exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(name_));
  }
  QSqlDatabase::removeDatabase(QStringLiteral("scratch_admin"));
}

QSqlDatabase ScratchDatabase::db() const {
  return QSqlDatabase::database(connName_);
}

void ScratchDatabase::exec(const QString& sql) const {
  QSqlQuery q(db());
  if (!q.exec(sql))
    ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

QStringList ScratchDatabase::column(const QString& sql) const {
  QSqlQuery q(db());
  QStringList values;
  if (!q.exec(sql)) {
    ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
    return values;
  }
  while (q.next()) values << q.value(0).toString();
  return values;
}

QString ScratchDatabase::scalar(const QString& sql) const {
  const QStringList values = column(sql);
  return values.isEmpty() ? QString() : values.first();
}

QStringList ScratchDatabase::args() const {
  return {QStringLiteral("srv=127.0.0.1"), QStringLiteral("port=%1").arg(pgPort()),
          QStringLiteral("db=") + name_};
}

InFiltersFolder::InFiltersFolder() : previous_(QDir::currentPath()) {
  QDir::setCurrent(sourceDir() + QStringLiteral("/filters"));
}

InFiltersFolder::~InFiltersFolder() {
  QDir::setCurrent(previous_);
}

MessageRecorder::MessageRecorder(bool answer) {
  previous_ = setMessageHook([this, answer](MessageKind kind, const QString& text) {
    messages.emplace_back(kind, text);
    return answer;
  });
}

MessageRecorder::~MessageRecorder() {
  setMessageHook(std::move(previous_));
}

QStringList MessageRecorder::texts() const {
  QStringList list;
  for (const auto& m : messages) list << m.second;
  return list;
}

MessageBoxShots::MessageBoxShots(const QString& name, bool answer)
    : name_(name), answer_(answer), previous_(setMessageHook({})), timer_(new QTimer) {
  // A box runs its own event loop: the timer looks for it from there.
  timer_->setInterval(10);
  QObject::connect(timer_, &QTimer::timeout, [this] { look(); });
  timer_->start();
}

MessageBoxShots::~MessageBoxShots() {
  delete timer_;
  setMessageHook(std::move(previous_));
}

void MessageBoxShots::look() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (!box || box->property("shot").toBool()) return;
  box->setProperty("shot", true);
  texts << box->text();
  pictures << saveScreenshot(box, name_ + QStringLiteral("-%1").arg(texts.size()));
  QAbstractButton* b = box->button(answer_ ? QMessageBox::Yes : QMessageBox::No);
  if (!b) b = box->button(QMessageBox::Ok);
  if (!b) b = box->button(QMessageBox::Cancel);
  if (b) QMetaObject::invokeMethod(b, &QAbstractButton::click, Qt::QueuedConnection);
}

PrivateSettings::PrivateSettings() {
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
}

PrivateSettings::~PrivateSettings() {
  const QString home = QDir::homePath() + QStringLiteral("/.config");
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home);
}

QString saveScreenshot(QWidget* widget, const QString& name) {
  const QString dir = binaryDir() + QStringLiteral("/screenshots");
  QDir().mkpath(dir);
  const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
  EXPECT_TRUE(widget->grab().save(path)) << path.toStdString();
  return path;
}

void dragMouse(QWidget* w, const QPoint& from, const QPoint& to) {
  QMouseEvent press(QEvent::MouseButtonPress, from, w->mapToGlobal(from), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent move(QEvent::MouseMove, to, w->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(w, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, to, w->mapToGlobal(to), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

QAction* menuAction(const QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions())
    if (a->text() == text) return a;
  ADD_FAILURE() << "no action " << text.toStdString();
  return nullptr;
}

QString footerLine(const GridView& grid) {
  QStringList parts;
  for (int c = 0; c < grid.model()->columnCount(); ++c) {
    if (grid.summary(c) == SummaryKind::None) continue;
    parts << grid.model()->headerData(c, Qt::Horizontal).toString() + QStringLiteral(" : ") +
                 grid.footerCellText(c);
  }
  return parts.join(QStringLiteral("    "));
}

TestCertificates makeTestCertificates(const QString& dir, const QString& user) {
  TestCertificates c{dir, QStringLiteral("s3cret phrase")};
  QDir().mkpath(dir);
  if (QFile::exists(c.plainPrefix() + QStringLiteral(".key"))) return c;
  const QString openssl = QStringLiteral("openssl");
  auto run = [&](const QStringList& args) {
    QString out;
    if (!runProgram(openssl, args, &out))
      ADD_FAILURE() << "openssl " << args.join(' ').toStdString() << "\n" << out.toStdString();
  };
  const QString d = dir + QLatin1Char('/');
  run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "3650", "-subj",
       "/CN=Vornel test CA", "-keyout", d + "rootca.key", "-out", d + "rootca.crt"});
  QFile ext(d + "server.ext");
  ext.open(QIODevice::WriteOnly);
  ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n");
  ext.close();
  run({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout",
       d + "server.key", "-out", d + "server.csr"});
  run({"x509", "-req", "-in", d + "server.csr", "-CA", d + "rootca.crt", "-CAkey", d + "rootca.key",
       "-CAcreateserial", "-days", "3650", "-extfile", d + "server.ext", "-out", d + "server.crt"});
  for (const QString& who : {QStringLiteral("client"), QStringLiteral("plain")}) {
    run({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + user, "-keyout",
         d + who + "_clear.key", "-out", d + who + ".csr"});
    run({"x509", "-req", "-in", d + who + ".csr", "-CA", d + "rootca.crt", "-CAkey",
         d + "rootca.key", "-CAcreateserial", "-days", "3650", "-out", d + who + ".crt"});
  }
  run({"pkey", "-in", d + "client_clear.key", "-aes256", "-passout", "pass:" + c.passPhrase, "-out",
       d + "client.key"});
  QFile::remove(d + "client_clear.key");
  QFile::rename(d + "plain_clear.key", d + "plain.key");
  for (const QString& key : {d + "client.key", d + "plain.key", d + "server.key", d + "rootca.key"})
    QFile::setPermissions(key, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return c;
}

}  // namespace testsupport
