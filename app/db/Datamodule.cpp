#include "db/Datamodule.h"

#include "ImpException.h"
#include "db/PgNative.h"
#include "db/ServerWait.h"
#include "db/SqlError.h"
#include "Rodod32.h"
#include "common/Messages.h"
#include "common/zukInfo.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

const QString AppVersion = QStringLiteral("1.011");
TDM* DM = nullptr;

namespace {
// A table name is "schema.table" or a bare table of the configured schema.
std::pair<QString, QString> splitTableName(const QString& name) {
  if (!name.contains(QLatin1Char('.'))) return {PgConnectSettings.Schema, name};
  return {GetToken(name, 1, QLatin1Char('.')), StrAfterNth(name, 1, QLatin1Char('.'))};
}

}  // namespace

ImageList vornelImageList() {
  // Every index a screen names has a picture (11 is named by none).
  return ImageList(QSize(16, 16), 14,
                   {{0, "audio-x-generic", QStyle::SP_MediaVolume},
                    {1, "video-x-generic", QStyle::SP_MediaPlay},
                    {2, "system-users", QStyle::SP_DirHomeIcon},
                    {3, "network-wireless", QStyle::SP_DriveNetIcon},
                    {4, "document-open", QStyle::SP_DialogOpenButton},
                    {5, "folder-open", QStyle::SP_DirOpenIcon},
                    {6, "document-save", QStyle::SP_DialogSaveButton},
                    {7, "process-stop", QStyle::SP_DialogCancelButton},
                    {8, "insert-link", QStyle::SP_FileLinkIcon},
                    {9, "preferences-system", QStyle::SP_FileDialogDetailedView},
                    {10, "edit-find", QStyle::SP_FileDialogContentsView},
                    {12, "x-office-spreadsheet", QStyle::SP_DialogSaveButton},
                    {13, "view-restore", QStyle::SP_FileDialogListView}});
}

TDM::TDM(QObject* parent) : QObject(parent), ilVornel(vornelImageList()) {
  setObjectName(QStringLiteral("DM"));
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName());
  Q_UNUSED(db);
}

TDM::~TDM() {
  {
    QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    if (db.isOpen()) db.close();
  }
  QSqlDatabase::removeDatabase(connectionName());
  if (DM == this) DM = nullptr;
}

QSqlDatabase TDM::PgConnection1() const {
  return QSqlDatabase::database(connectionName(), false);
}

void TDM::info(const QString& line) {
  infoLines_ << line;
  if (onInfo) onInfo(line);
  if (FInfo) FInfo->NewInfo(line);
}

QString TDM::schemaErrorText(const QSqlError& error, const QString& serverWords) {
  const QString state = error.nativeErrorCode();
  if (state == QLatin1String(sqlstate::kLockNotAvailable))
    return explainedSqlError(
        QStringLiteral("Un autre utilisateur de la base se servait de cette table, et la mise à "
                       "jour a cessé de l'attendre pour ne pas le retenir davantage : elle n'a "
                       "pas été faite. Elle sera tentée de nouveau au prochain démarrage du "
                       "programme."),
        serverWords);
  return explainedSqlError(sqlStateExplanation(state), serverWords);
}

QSqlError TDM::execSchemaStatement(const QString& sql) {
  QSqlDatabase db = PgConnection1();
  const QByteArray utf8 = sql.toUtf8();
  // A busy server may take more than a tenth of a second over a schema statement with nobody
  // else on its table: the splash tells of another user only once a second has gone by.
  const auto tellWait = [this](bool starting) {
    if (starting)
      info(QStringLiteral("Mise à jour de %1 : un autre utilisateur de la base s'en sert, "
                          "attente de sa fin")
               .arg(CurrentTable));
    return true;
  };
  const QSqlError error = execWaiting(db, utf8.constData(), {}, tellWait, 1000).error;
  // Whatever it changed is read again before the next test.
  if (!error.isValid()) catalogueCurrent_ = false;
  return error;
}

void TDM::exec(const QString& sql) {
  const QSqlError error = execSchemaStatement(sql);
  if (error.isValid()) throw MessageError(schemaErrorText(error, sqlServerText(error)));
}

bool TDM::TableExists(const QString& name) {
  const auto [schema, table] = splitTableName(name);
  QSqlQuery q(PgConnection1());
  q.prepare(QStringLiteral(
      "SELECT COUNT(*) cnt FROM information_schema.tables WHERE table_schema ILIKE :schemaname AND "
      "table_type='BASE TABLE' AND table_name ILIKE :tablename"));
  q.bindValue(QStringLiteral(":schemaname"), schema);
  q.bindValue(QStringLiteral(":tablename"), table);
  if (!q.exec() || !q.next()) throw MessageError(sqlServerText(q.lastError()));
  return q.value(0).toLongLong() > 0;
}

const SchemaCatalogue& TDM::catalogue() {
  if (!catalogueCurrent_) {
    QSqlDatabase db = PgConnection1();
    catalogue_.read(db, PgConnectSettings.Schema);
    catalogueCurrent_ = true;
  }
  return catalogue_;
}

// The steps name their tables without a schema: all of them are in the configured one, whose
// catalogue the steps read.
bool TDM::CheckTable(const QString& name) {
  info(QStringLiteral("Mise à jour de ") + name);
  CurrentTable = name;
  return catalogue().hasTable(name);
}

bool TDM::ColumnExists(const QString& column) {
  return catalogue().hasColumn(CurrentTable, column);
}

// Table, column and type are constants of this unit, never text from outside.
void TDM::AddColumn(const QString& column, const QString& type) {
  if (ColumnExists(column)) return;
  const QSqlError error =
      execSchemaStatement(QStringLiteral("ALTER TABLE ") + CurrentTable +
                          QStringLiteral(" ADD COLUMN ") + column + QLatin1Char(' ') + type);
  if (error.isValid())
    ShowMessage(schemaErrorText(error, CurrentTable + QStringLiteral(" : AddColumn(") + column +
                                           QLatin1Char(',') + type + QStringLiteral(") : ") +
                                           sqlServerText(error)));
}

void TDM::CreateIndex(const QString& name, const QString& columns, bool unique) {
  // Looked up in the table's own schema: an index of the same name in another schema (a second
  // copy of the tables) must not leave this one without it.
  if (catalogue().hasIndex(name)) return;
  const QString sql = QStringLiteral("CREATE ") + (unique ? QStringLiteral("UNIQUE ") : QString()) +
                      QStringLiteral("INDEX ") + name + QStringLiteral(" ON ") + CurrentTable +
                      QLatin1Char('(') + columns + QLatin1Char(')');
  const QSqlError error = execSchemaStatement(sql);
  if (error.isValid())
    ShowMessage(schemaErrorText(error, CurrentTable + QStringLiteral(" : CreateIndex(") + name +
                                           QLatin1Char(',') + columns + QStringLiteral(") : ") +
                                           sqlServerText(error)));
}

// The owner role, the session's lock_timeout read and lifted for the wait that follows, in one
// exchange with the server. Run as one implicit transaction: a failure after SET ROLE undoes it,
// so the role is taken again alone.
bool TDM::takeOwnerRole(QString& lockTimeout, QString& roleError, QString& failure) {
  QSqlDatabase db = PgConnection1();
  const QString setRole =
      QStringLiteral("SET ROLE ") + quoteIdentifier(db, PgConnectSettings.Owner);
  const QList<PgRow> rows = pgExecStatements(
      db,
      setRole + QStringLiteral("; SELECT current_setting('lock_timeout'); SET lock_timeout = 0"));
  if (!rows[0].ok()) {
    roleError = sqlServerText(rows[0].error);
    return false;
  }
  if (rows.size() == 3 && rows[2].ok()) {
    if (!rows[1].values.isEmpty()) lockTimeout = rows[1].values[0];
    return true;
  }
  failure = sqlServerText(rows.last().error);
  const QList<PgRow> again = pgExecStatements(db, setRole);
  if (again[0].ok()) return true;
  roleError = sqlServerText(again[0].error);
  return false;
}

bool TDM::takeSchemaLock(QString& errorText) {
  QSqlDatabase db = PgConnection1();
  // The wait is the splash's to tell, however long: the session's lock_timeout was lifted with
  // the owner role. Once the lock is held, the steps' own limit: the function in FROM has taken
  // the lock before the row's value is computed.
  const WaitedStatement lock = execWaiting(
      db, "SELECT set_config('lock_timeout', $2, false) FROM pg_advisory_lock($1::bigint)",
      {QByteArray::number(kSchemaLockKey), QByteArray(kSchemaLockTimeout)}, [this](bool starting) {
        if (starting)
          info(QStringLiteral(
              "Un autre utilisateur met à jour la base : attente de la fin de sa mise à jour"));
        return true;
      });
  if (!lock.error.isValid()) return true;
  errorText = explainedSqlError(
      QStringLiteral("La mise à jour de la base n'a pas pu attendre celle d'un autre "
                     "utilisateur : elle n'a pas été faite. ") +
          sqlStateExplanation(lock.error.nativeErrorCode()),
      sqlServerText(lock.error));
  return false;
}

// The lock let go, the session's lock_timeout given back and the login role taken again, in one
// exchange; the role alone again when what came before it failed (a session that is gone has let
// the lock go).
bool TDM::endSchemaSteps(bool locked, const QString& lockTimeout, QString& roleError) {
  QSqlDatabase db = PgConnection1();
  const QString setRole = QStringLiteral("SET ROLE ") + quoteIdentifier(db, PgConnectSettings.User);
  QStringList statements;
  if (locked) statements << QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kSchemaLockKey);
  if (!lockTimeout.isNull())
    statements << QStringLiteral("SET lock_timeout = ") + quoteLiteral(db, lockTimeout);
  statements << setRole;
  QList<PgRow> rows = pgExecStatements(db, statements.join(QStringLiteral("; ")));
  if (rows.size() < statements.size()) rows = pgExecStatements(db, setRole);
  if (rows.last().ok()) return true;
  roleError = sqlServerText(rows.last().error);
  return false;
}
