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
  return execWaiting(db, utf8.constData(), {},
                     [this](bool starting) {
                       if (starting)
                         info(QStringLiteral("Mise à jour de %1 : un autre utilisateur de la "
                                             "base s'en sert, attente de sa fin")
                                  .arg(CurrentTable));
                       return true;
                     })
      .error;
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

bool TDM::CheckTable(const QString& name) {
  info(QStringLiteral("Mise à jour de ") + name);
  CurrentTable = name;
  return TableExists(name);
}

bool TDM::ColumnExists(const QString& column) {
  const auto [schema, table] = splitTableName(CurrentTable);
  QSqlQuery q(PgConnection1());
  q.prepare(QStringLiteral(
      "SELECT COUNT(*) cnt FROM information_schema.columns WHERE table_schema ILIKE :schemaname "
      "AND table_name ILIKE :tablename AND column_name ILIKE :columnname"));
  q.bindValue(QStringLiteral(":schemaname"), schema);
  q.bindValue(QStringLiteral(":tablename"), table);
  q.bindValue(QStringLiteral(":columnname"), column);
  if (!q.exec() || !q.next()) throw MessageError(sqlServerText(q.lastError()));
  return q.value(0).toLongLong() > 0;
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
  const auto [schema, table] = splitTableName(CurrentTable);
  QSqlQuery q(PgConnection1());
  q.prepare(QStringLiteral(
      "select 'x' from pg_class c join pg_namespace n on n.oid = c.relnamespace where "
      "c.relkind='i' and c.relname ILIKE ? and n.nspname ILIKE ?"));
  q.addBindValue(name);
  q.addBindValue(schema);
  if (!q.exec()) throw MessageError(sqlServerText(q.lastError()));
  if (q.next()) return;
  const QString sql = QStringLiteral("CREATE ") + (unique ? QStringLiteral("UNIQUE ") : QString()) +
                      QStringLiteral("INDEX ") + name + QStringLiteral(" ON ") + CurrentTable +
                      QLatin1Char('(') + columns + QLatin1Char(')');
  const QSqlError error = execSchemaStatement(sql);
  if (error.isValid())
    ShowMessage(schemaErrorText(error, CurrentTable + QStringLiteral(" : CreateIndex(") + name +
                                           QLatin1Char(',') + columns + QStringLiteral(") : ") +
                                           sqlServerText(error)));
}

bool TDM::takeSchemaLock(QString& errorText) {
  QSqlDatabase db = PgConnection1();
  // The wait is the splash's to tell, however long: the session's own lock_timeout is no limit
  // for it (the steps set theirs afterwards).
  if (!setLockTimeout(QStringLiteral("0"), errorText)) return false;
  const WaitedStatement lock = execWaiting(
      db, "SELECT pg_advisory_lock($1::bigint)", {QByteArray::number(kSchemaLockKey)},
      [this](bool starting) {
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

bool TDM::setLockTimeout(const QString& value, QString& errorText) {
  QSqlQuery q(PgConnection1());
  q.prepare(QStringLiteral("SELECT set_config('lock_timeout', ?, false)"));
  q.addBindValue(value);
  if (q.exec()) return true;
  errorText = sqlServerText(q.lastError());
  return false;
}

void TDM::releaseSchemaLock() {
  QSqlQuery q(PgConnection1());
  q.prepare(QStringLiteral("SELECT pg_advisory_unlock(?::bigint)"));
  q.addBindValue(kSchemaLockKey);
  q.exec();  // a session that is gone has let it go
}

bool TDM::setRole(const QString& role, QString& errorText) {
  QSqlQuery q(PgConnection1());
  if (q.exec(QStringLiteral("SET ROLE ") + quoteIdentifier(PgConnection1(), role))) return true;
  errorText = sqlServerText(q.lastError());
  return false;
}
