#include "PgTestDb.h"

#include "AppTestSupport.h"
#include "db/Datamodule.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <stdexcept>

namespace testsupport {
namespace {

QString readTrimmed(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(f.readAll()).trimmed();
}

}  // namespace

QString pgServerDir() {
  const QString dir = qEnvironmentVariable("VORNEL_PG_DIR");
  if (!dir.isEmpty()) return dir;
  return QCoreApplication::applicationDirPath() + QStringLiteral("/../pgtest");
}

namespace {

QSqlDatabase connect(const QString& dbName, const QString& connName) {
  const QString dir = pgServerDir();
  if (QSqlDatabase::contains(connName)) QSqlDatabase::removeDatabase(connName);
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connName);
  db.setHostName(QStringLiteral("127.0.0.1"));
  db.setPort(readTrimmed(dir + QStringLiteral("/port")).toInt());
  db.setUserName(QStringLiteral("postgres"));
  db.setPassword(readTrimmed(dir + QStringLiteral("/password")));
  db.setDatabaseName(dbName);
  if (!db.open()) throw std::runtime_error(db.lastError().text().toStdString());
  return db;
}

}  // namespace

bool pgAvailable() {
  const QString dir = pgServerDir();
  return QFile::exists(dir + QStringLiteral("/port")) &&
         QFile::exists(dir + QStringLiteral("/password"));
}

void execSql(QSqlDatabase& db, const QString& sql) {
  QSqlQuery q(db);
  if (!q.exec(sql))
    throw std::runtime_error((sql + QStringLiteral(" : ") + q.lastError().text()).toStdString());
}

qint64 scalarInt(QSqlDatabase& db, const QString& sql) {
  QSqlQuery q(db);
  if (!q.exec(sql) || !q.next())
    throw std::runtime_error((sql + QStringLiteral(" : ") + q.lastError().text()).toStdString());
  return q.value(0).toLongLong();
}

QSqlDatabase openFreshDatabase(const QString& dbName, const QString& connName) {
  {
    QSqlDatabase admin = connect(QStringLiteral("postgres"), connName + QStringLiteral("_admin"));
    const QString quoted = QStringLiteral("\"") + QString(dbName).replace('"', "\"\"") + '"';
    execSql(admin, QStringLiteral("DROP DATABASE IF EXISTS ") + quoted + " WITH (FORCE)");
    execSql(admin, QStringLiteral("CREATE DATABASE ") + quoted + " ENCODING 'UTF8'");
    admin.close();
  }
  QSqlDatabase::removeDatabase(connName + QStringLiteral("_admin"));
  return connect(dbName, connName);
}

QSqlDatabase openDatabase(const QString& dbName, const QString& connName) {
  return connect(dbName, connName);
}

TDM& startDataModule(const QString& dbName) {
  static TDM* dm = nullptr;
  if (dm) return *dm;
  openFreshDatabase(dbName, QStringLiteral("setup_") + dbName);
  QSqlDatabase::removeDatabase(QStringLiteral("setup_") + dbName);
  qputenv("VORNEL_PG_DIR", pgServerDir().toUtf8());
  qputenv("PGPASSWORD", pgPassword().toUtf8());
  MessageRecorder messages;
  dm = new TDM;
  DM = dm;
  dm->DataModuleCreate({QStringLiteral("srv=127.0.0.1"), QStringLiteral("port=%1").arg(pgPort()),
                        QStringLiteral("db=") + dbName});
  if (dm->terminateRequested() || !messages.messages.empty())
    throw std::runtime_error(messages.texts().join('\n').toStdString());
  return *dm;
}

}  // namespace testsupport
