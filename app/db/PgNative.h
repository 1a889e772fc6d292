#pragma once
// libpq behind the Qt driver: the native handle of a QPSQL connection and the helpers that need it.
#include <QSqlDatabase>
#include <QString>

struct pg_conn;

// The libpq connection behind an open QPSQL connection, or nullptr.
pg_conn* pgNativeHandle(const QSqlDatabase& db);
// The same, open or not: the driver keeps its libpq connection after the server lost it (the
// driver then reads as closed) until it is closed itself.
pg_conn* pgDriverHandle(const QSqlDatabase& db);

// An identifier quoted by libpq (double quotes, inner quotes doubled), ready to stand in a
// statement. Without an open connection the same rule is applied by hand.
QString quoteIdentifier(const QSqlDatabase& db, const QString& identifier);

// A value for a libpq connect option: always single-quoted, backslashes and quotes escaped.
QString conninfoValue(const QString& value);
