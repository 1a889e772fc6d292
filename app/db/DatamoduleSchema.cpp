// The data module's creation: connection, then the schema steps that every start runs. There is
// no version table: each step is idempotent and brings an older database up to date.
#include "db/Datamodule.h"

#include "ImpException.h"
#include "db/SqlError.h"
#include "common/Messages.h"
#include "common/zukInfo.h"

#include <QSqlQuery>
#include <QVariant>

void TDM::initConnection() {
  ConnectionSettings& s = PgConnectSettings;
  s = ConnectionSettings{};
  s.Server = QStringLiteral("localhost");
  s.Database = QStringLiteral("vornel");
  s.User = QStringLiteral("postgres");
  s.Owner = QStringLiteral("postgres");
  s.Password.clear();  // libpq's own sources supply it unless "pwd=" does
  s.Schema = QStringLiteral("public");
  pgConnect_.InitPgConnect(connectionName(), QStringLiteral("Vornel ") + AppVersion);
}

bool TDM::ConnectWith(const QString& conninfo, QString& errorText) {
  initConnection();
  return pgConnect_.UseConnInfo(conninfo, errorText) && pgConnect_.ConnectDatabase(errorText);
}

void TDM::DataModuleCreate(const QStringList& arguments) {
  ConnectionSettings& s = PgConnectSettings;
  initConnection();
  pgConnect_.ParseCommandLine(arguments);
  pgConnect_.SetupSSL();

  QString error;
  if (!pgConnect_.ConnectDatabase(error)) {
    // The client library's reason follows: a refused handshake or password says why only there.
    ShowMessage(QStringLiteral("La connexion au serveur PostgreSQL a échoué \r\n %1.%2@%3")
                    .arg(s.Schema, s.Database, s.Server) +
                QStringLiteral("\r\n") + error);
    terminateRequested_ = true;
    return;
  }
  info(QStringLiteral("Connexion établie"));
  CreateSchema();
}

bool TDM::CreateSchema() {
  const ConnectionSettings& s = PgConnectSettings;
  QString error;
  // The session's own lock_timeout, given back once the steps have theirs; null when unknown.
  QString lockTimeout;
  QString failure;
  if (!takeOwnerRole(lockTimeout, error, failure)) {
    ShowMessage(QStringLiteral("Erreur sur SET ROLE ") + s.Owner + QStringLiteral(" : ") + error);
    terminateRequested_ = true;
    return false;
  }
  bool locked = false;
  if (failure.isEmpty() && takeSchemaLock(failure)) {
    locked = true;
    try {
      runSchemaSteps();
    } catch (const std::exception& e) {
      failure = exceptionText(e);
    }
  }
  QString roleError;
  if (!endSchemaSteps(locked, lockTimeout, roleError) && failure.isEmpty()) failure = roleError;
  if (!failure.isEmpty()) ShowError(failure);
  return true;
}

void TDM::runSchemaSteps() {
  if (!CheckTable(QStringLiteral("Imports")))
    exec(
        QStringLiteral("CREATE TABLE Imports (   idimport SERIAL PRIMARY KEY  ,created TIMESTAMP "
                       "WITHOUT TIME ZONE "
                       "DEFAULT now()  ,nom VARCHAR(100)  ,fichier TEXT );"));

  if (!CheckTable(QStringLiteral("Annonceurs")))
    exec(QStringLiteral(
        "CREATE TABLE Annonceurs (   idannonceur SERIAL PRIMARY KEY  ,created TIMESTAMP WITHOUT "
        "TIME ZONE DEFAULT now()  ,idimport INTEGER REFERENCES imports(idimport)  ,NomOriginal "
        "VARCHAR(100)  ,Nom VARCHAR(100) );"));
  AddColumn(QStringLiteral("observe"), QStringLiteral("BOOLEAN DEFAULT FALSE"));

  if (!CheckTable(QStringLiteral("Diffuseurs")))
    exec(QStringLiteral(
        "CREATE TABLE Diffuseurs(   iddiffuseur SERIAL PRIMARY KEY  ,created TIMESTAMP WITHOUT "
        "TIME ZONE DEFAULT now()  ,idimport INTEGER REFERENCES imports(idimport)  ,Nom "
        "VARCHAR(100) "
        ");"));

  if (!CheckTable(QStringLiteral("LibellesDiffuseurs"))) {
    exec(QStringLiteral(
        "CREATE TABLE LibellesDiffuseurs (   idlibellediffuseur SERIAL PRIMARY KEY  ,created "
        "TIMESTAMP WITHOUT TIME ZONE DEFAULT now()  ,iddiffuseur INTEGER REFERENCES "
        "diffuseurs(iddiffuseur)  ,libelle VARCHAR(100) );"));
    exec(QStringLiteral(
        "INSERT INTO libellesdiffuseurs (iddiffuseur,libelle) SELECT iddiffuseur,nom FROM "
        "diffuseurs"));
  }

  if (!CheckTable(QStringLiteral("CodesRubriquesDiffuseurs")))
    exec(QStringLiteral(
        "CREATE TABLE CodesRubriquesDiffuseurs (   idcoderubriquediffuseur SERIAL PRIMARY KEY  "
        ",created TIMESTAMP WITHOUT TIME ZONE DEFAULT now()  ,iddiffuseur INTEGER REFERENCES "
        "diffuseurs(iddiffuseur)  ,coderubrique VARCHAR(20) );"));

  if (!CheckTable(QStringLiteral("Films")))
    exec(QStringLiteral(
        "CREATE TABLE Films (   idfilm SERIAL PRIMARY KEY  ,created TIMESTAMP WITHOUT TIME ZONE "
        "DEFAULT now()  ,idimport INTEGER REFERENCES imports(idimport)  ,idannonceur INTEGER "
        "REFERENCES Annonceurs(idannonceur) ,titresacem VARCHAR(100)  ,duree INTEGER  ,documented "
        "BOOLEAN DEFAULT FALSE  ,documentesacem BOOLEAN NOT NULL );"));

  if (!CheckTable(QStringLiteral("CodesFilms")))
    exec(QStringLiteral(
        "CREATE TABLE CodesFilms (   idcodefilm SERIAL PRIMARY KEY  ,created TIMESTAMP WITHOUT "
        "TIME ZONE DEFAULT now()  ,idimport INTEGER REFERENCES imports(idimport)  ,idfilm INTEGER "
        "REFERENCES Films(idfilm) ,codetype VARCHAR(15)  ,code VARCHAR(100) );"));
  if (CheckTable(QStringLiteral("CodesFilms")))
    CreateIndex(QStringLiteral("ix_codesfilms_idfilm"), QStringLiteral("idfilm"), false);

  if (CheckTable(QStringLiteral("Diffusions")))
    AddColumn(QStringLiteral("nomdiffuseur"), QStringLiteral("VARCHAR(200)"));
  else
    exec(QStringLiteral(
        "CREATE TABLE Diffusions (   iddiffusion SERIAL PRIMARY KEY  ,created TIMESTAMP WITHOUT "
        "TIME ZONE DEFAULT now()  ,idimport INTEGER REFERENCES imports(idimport)  ,iddiffuseur "
        "INTEGER REFERENCES diffuseurs(iddiffuseur)  ,idannonceur INTEGER REFERENCES "
        "annonceurs(idannonceur)  ,idfilm INTEGER REFERENCES films(idfilm)  ,periode INTEGER  "
        ",coeffhoraire FLOAT  ,nbdiffusions INTEGER  ,titreproduitdiffuseur VARCHAR(200)  "
        ",titrefilmdiffuseur VARCHAR(200)  ,nomdiffuseur VARCHAR(200) );"));
  if (CheckTable(QStringLiteral("Diffusions")))
    CreateIndex(QStringLiteral("ix_diffusions_idfilm"), QStringLiteral("idfilm"), false);

  if (!CheckTable(QStringLiteral("ValeursSeconde")))
    exec(QStringLiteral(
        "CREATE TABLE ValeursSeconde (   idvaleurseconde SERIAL PRIMARY KEY  ,created TIMESTAMP "
        "WITHOUT TIME ZONE DEFAULT now()  ,iddiffuseur INTEGER REFERENCES diffuseurs(iddiffuseur)  "
        ",periode INTEGER NOT NULL ,dep FLOAT  ,drm FLOAT );"));
  AddColumn(QStringLiteral("idimport"), QStringLiteral("INTEGER REFERENCES imports(idimport)"));
  AddColumn(QStringLiteral("coderubrique"), QStringLiteral("VARCHAR(20)"));
  CreateIndex(QStringLiteral("ix_vs_unique"), QStringLiteral("periode,iddiffuseur"), true);

  CreateReferenceIndexes();
}

namespace {
// Every column that refers to another table, but for the two the designed steps index.
struct ReferenceIndex {
  const char* table;
  const char* column;
};
const ReferenceIndex kReferenceIndexes[] = {
    {"Annonceurs", "idimport"},
    {"Diffuseurs", "idimport"},
    {"LibellesDiffuseurs", "iddiffuseur"},
    {"CodesRubriquesDiffuseurs", "iddiffuseur"},
    {"Films", "idimport"},
    {"Films", "idannonceur"},
    {"CodesFilms", "idimport"},
    {"Diffusions", "idimport"},
    {"Diffusions", "iddiffuseur"},
    {"Diffusions", "idannonceur"},
    {"ValeursSeconde", "idimport"},
    {"ValeursSeconde", "iddiffuseur"},
};
}  // namespace

// A row deleted from a table that others refer to (an un-import's advertisers, films,
// broadcasters and import row, a merged broadcaster) has the server look for the rows that still
// refer to it, once per deleted row: without an index each look reads the whole referring table,
// and an un-import costs the product of the two. The splash shows no line of its own for this
// step, so that every start shows the same lines.
void TDM::CreateReferenceIndexes() {
  for (const ReferenceIndex& r : kReferenceIndexes) {
    CurrentTable = QLatin1String(r.table);
    const QString column = QLatin1String(r.column);
    // A base older than the column has nothing that refers through it.
    if (!ColumnExists(column)) continue;
    CreateIndex(QStringLiteral("ix_") + CurrentTable.toLower() + QLatin1Char('_') + column, column,
                false);
  }
}
