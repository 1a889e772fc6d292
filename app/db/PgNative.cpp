#include "db/PgNative.h"

#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>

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
