#include "db/PgNative.h"

#include <QSqlDriver>
#include <QVariant>

#include "db/SqlError.h"

#include <libpq-fe.h>

#include <vector>

pg_conn* pgNativeHandle(const QSqlDatabase& db) {
  return db.isValid() && db.isOpen() ? pgDriverHandle(db) : nullptr;
}

pg_conn* pgDriverHandle(const QSqlDatabase& db) {
  if (!db.isValid() || !db.driver()) return nullptr;
  const QVariant handle = db.driver()->handle();
  const char* type = handle.typeName();
  // Qt names the pointer after libpq's struct tag; older builds used the typedef.
  if (!handle.isValid() || !type ||
      (qstrcmp(type, "pg_conn*") != 0 && qstrcmp(type, "PGconn*") != 0))
    return nullptr;
  return *static_cast<pg_conn* const*>(handle.constData());
}

QString quoteIdentifier(const QSqlDatabase& db, const QString& identifier) {
  if (pg_conn* conn = pgNativeHandle(db)) {
    const QByteArray utf8 = identifier.toUtf8();
    if (char* quoted = PQescapeIdentifier(conn, utf8.constData(), size_t(utf8.size()))) {
      QString result = QString::fromUtf8(quoted);
      PQfreemem(quoted);
      return result;
    }
  }
  QString doubled = identifier;
  doubled.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + doubled + QLatin1Char('"');
}

QString conninfoValue(const QString& value) {
  QString escaped = value;
  escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
  escaped.replace(QLatin1Char('\''), QLatin1String("\\'"));
  return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QString quoteLiteral(const QSqlDatabase& db, const QString& value) {
  pg_conn* conn = pgNativeHandle(db);
  if (!conn) return {};
  const QByteArray utf8 = value.toUtf8();
  char* quoted = PQescapeLiteral(conn, utf8.constData(), size_t(utf8.size()));
  if (!quoted) return {};
  QString result = QString::fromUtf8(quoted);
  PQfreemem(quoted);
  return result;
}

namespace {
PgRow rowOf(PGresult* res) {
  PgRow row;
  const ExecStatusType status = PQresultStatus(res);
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
    row.error = pgResultError(res);
    return row;
  }
  if (PQntuples(res) > 0)
    for (int c = 0; c < PQnfields(res); ++c)
      row.values << QString::fromUtf8(PQgetvalue(res, 0, c), PQgetlength(res, 0, c));
  return row;
}

PgRow notOpen(const QSqlDatabase& db) {
  PgRow row;
  row.error = db.lastError().isValid()
                  ? db.lastError()
                  : QSqlError(QString(), QString(), QSqlError::ConnectionError);
  return row;
}
}  // namespace

PgRow pgExecRow(const QSqlDatabase& db, const char* sql, const QList<QByteArray>& params) {
  pg_conn* conn = pgNativeHandle(db);
  if (!conn) return notOpen(db);
  std::vector<const char*> values;
  for (const QByteArray& p : params) values.push_back(p.constData());
  PGresult* res =
      PQexecParams(conn, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
  if (!res) {
    PgRow row;
    row.error = pgConnectionError(conn);
    return row;
  }
  PgRow row = rowOf(res);
  PQclear(res);
  return row;
}

QList<PgRow> pgExecStatements(const QSqlDatabase& db, const QString& sql) {
  pg_conn* conn = pgNativeHandle(db);
  if (!conn) return {notOpen(db)};
  if (!PQsendQuery(conn, sql.toUtf8().constData())) {
    PgRow row;
    row.error = pgConnectionError(conn);
    return {row};
  }
  QList<PgRow> rows;
  while (PGresult* res = PQgetResult(conn)) {
    rows << rowOf(res);
    PQclear(res);
  }
  if (rows.isEmpty()) {
    PgRow row;
    row.error = pgConnectionError(conn);  // no answer at all: the connection is gone
    rows << row;
  }
  return rows;
}
