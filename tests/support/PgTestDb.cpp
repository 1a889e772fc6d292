#include "PgTestDb.h"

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

// The folder of the test run's server: VORNEL_PG_DIR, else the build tree's pgtest beside the
// tests folder that holds this program.
QString pgDir() {
  const QString dir = qEnvironmentVariable("VORNEL_PG_DIR");
  if (!dir.isEmpty()) return dir;
  return QCoreApplication::applicationDirPath() + QStringLiteral("/../pgtest");
}

namespace {

QSqlDatabase connect(const QString& dbName, const QString& connName) {
  const QString dir = pgDir();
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
  const QString dir = pgDir();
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

void createVornelSchema(QSqlDatabase& db) {
  const QStringList ddl = {
      "CREATE TABLE Imports (idimport SERIAL PRIMARY KEY, created TIMESTAMP WITHOUT TIME ZONE "
      "DEFAULT now(), nom VARCHAR(100), fichier TEXT)",
      "CREATE TABLE Annonceurs (idannonceur SERIAL PRIMARY KEY, created TIMESTAMP WITHOUT TIME "
      "ZONE DEFAULT now(), idimport INTEGER REFERENCES imports(idimport), NomOriginal "
      "VARCHAR(100), Nom VARCHAR(100), observe BOOLEAN DEFAULT FALSE)",
      "CREATE TABLE Diffuseurs (iddiffuseur SERIAL PRIMARY KEY, created TIMESTAMP WITHOUT TIME "
      "ZONE DEFAULT now(), idimport INTEGER REFERENCES imports(idimport), Nom VARCHAR(100))",
      "CREATE TABLE LibellesDiffuseurs (idlibellediffuseur SERIAL PRIMARY KEY, created TIMESTAMP "
      "WITHOUT TIME ZONE DEFAULT now(), iddiffuseur INTEGER REFERENCES diffuseurs(iddiffuseur), "
      "libelle VARCHAR(100))",
      "CREATE TABLE CodesRubriquesDiffuseurs (idcoderubriquediffuseur SERIAL PRIMARY KEY, created "
      "TIMESTAMP WITHOUT TIME ZONE DEFAULT now(), iddiffuseur INTEGER REFERENCES "
      "diffuseurs(iddiffuseur), coderubrique VARCHAR(20))",
      "CREATE TABLE Films (idfilm SERIAL PRIMARY KEY, created TIMESTAMP WITHOUT TIME ZONE DEFAULT "
      "now(), idimport INTEGER REFERENCES imports(idimport), idannonceur INTEGER REFERENCES "
      "Annonceurs(idannonceur), titresacem VARCHAR(100), duree INTEGER, documented BOOLEAN "
      "DEFAULT FALSE, documentesacem BOOLEAN NOT NULL)",
      "CREATE TABLE CodesFilms (idcodefilm SERIAL PRIMARY KEY, created TIMESTAMP WITHOUT TIME "
      "ZONE DEFAULT now(), idimport INTEGER REFERENCES imports(idimport), idfilm INTEGER "
      "REFERENCES Films(idfilm), codetype VARCHAR(15), code VARCHAR(100))",
      "CREATE INDEX ix_codesfilms_idfilm ON CodesFilms(idfilm)",
      "CREATE TABLE Diffusions (iddiffusion SERIAL PRIMARY KEY, created TIMESTAMP WITHOUT TIME "
      "ZONE DEFAULT now(), idimport INTEGER REFERENCES imports(idimport), iddiffuseur INTEGER "
      "REFERENCES diffuseurs(iddiffuseur), idannonceur INTEGER REFERENCES "
      "annonceurs(idannonceur), idfilm INTEGER REFERENCES films(idfilm), periode INTEGER, "
      "coeffhoraire FLOAT, nbdiffusions INTEGER, titreproduitdiffuseur VARCHAR(200), "
      "titrefilmdiffuseur VARCHAR(200), nomdiffuseur VARCHAR(200))",
      "CREATE INDEX ix_diffusions_idfilm ON Diffusions(idfilm)",
      "CREATE TABLE ValeursSeconde (idvaleurseconde SERIAL PRIMARY KEY, created TIMESTAMP "
      "WITHOUT TIME ZONE DEFAULT now(), iddiffuseur INTEGER REFERENCES diffuseurs(iddiffuseur), "
      "periode INTEGER NOT NULL, dep FLOAT, drm FLOAT, idimport INTEGER REFERENCES "
      "imports(idimport), coderubrique VARCHAR(20))",
      "CREATE UNIQUE INDEX ix_vs_unique ON ValeursSeconde(periode,iddiffuseur)",
  };
  for (const QString& s : ddl) execSql(db, s);
}

}  // namespace testsupport
