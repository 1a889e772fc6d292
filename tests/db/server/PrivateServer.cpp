#include "PrivateServer.h"

#include "AppTestSupport.h"
#include "TestSupport.h"
#include "db/Datamodule.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>
#include <QVariant>

#include <csignal>
#include <sys/types.h>

namespace {
QString readTrimmed(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

bool pg(const QStringList& args) {
  QString out;
  const bool ok = testsupport::runProgram(testsupport::sourceDir() + "/scripts/pg", args, &out);
  EXPECT_TRUE(ok) << out.toStdString();
  return ok;
}
}  // namespace

PrivateServer::PrivateServer(const QString& name) : dir_(testsupport::binaryDir() + '/' + name) {
  // A port the system hands out, away from the range where the other clusters of the machine
  // look for theirs: one of them could take it while this one is stopped for a restart.
  if (!pg({"fresh", dir_, QString::number(testsupport::closedPort())})) return;
  port_ = readTrimmed(dir_ + "/port").toInt();
  // libpq finds it there, for the program as for the tests' own connections.
  qputenv("PGPASSWORD", readTrimmed(dir_ + "/password").toUtf8());
}

PrivateServer::~PrivateServer() {
  stop();
}

void PrivateServer::stop() {
  pg({"stop", dir_});
}

void PrivateServer::start() {
  pg({"start", dir_, QString::number(port_)});
}

void PrivateServer::beginSmartShutdown() {
  // The postmaster's own signal for it; its number is the first line of its pid file.
  QFile pidFile(dir_ + "/data/postmaster.pid");
  ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
  const pid_t pid = pid_t(pidFile.readLine().trimmed().toLongLong());
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
}

void PrivateServer::startAfterShutdown() {
  while (QFile::exists(dir_ + "/data/postmaster.pid")) QThread::msleep(20);
  start();
}

void PrivateServer::restart() {
  stop();
  start();
}

QString PrivateServer::createDatabase(const QString& prefix) {
  const QString name = prefix + '_' + QUuid::createUuid().toString(QUuid::Id128).left(12).toLower();
  exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(name));
  return name;
}

QString PrivateServer::exec(const QString& sql, const QString& database) {
  const QString conn = QStringLiteral("private_admin");
  QString first;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), conn);
    db.setHostName(QStringLiteral("127.0.0.1"));
    db.setPort(port_);
    db.setUserName(QStringLiteral("postgres"));
    db.setDatabaseName(database);
    if (!db.open()) {
      ADD_FAILURE() << db.lastError().text().toStdString();
    } else {
      QSqlQuery q(db);
      if (!q.exec(sql))
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
      else if (q.next())
        first = q.value(0).toString();
    }
  }
  QSqlDatabase::removeDatabase(conn);
  return first;
}

QStringList PrivateServer::args(const QString& database) const {
  return {QStringLiteral("srv=127.0.0.1"), QStringLiteral("port=%1").arg(port_),
          QStringLiteral("db=") + database};
}

std::unique_ptr<TDM> PrivateServer::startProgram(const QString& database) const {
  testsupport::MessageRecorder messages;
  auto dm = std::make_unique<TDM>();
  DM = dm.get();
  dm->DataModuleCreate(args(database));
  EXPECT_FALSE(dm->terminateRequested()) << messages.texts().join('\n').toStdString();
  EXPECT_TRUE(messages.messages.empty()) << messages.texts().join('\n').toStdString();
  return dm;
}
