#pragma once
// libpq behind the Qt driver: the native handle of a QPSQL connection and the helpers that need it.
#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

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

// A literal quoted by libpq (single quotes, inner quotes and backslashes escaped), ready to stand
// in a statement; empty without an open connection.
QString quoteLiteral(const QSqlDatabase& db, const QString& value);

// What one statement sent through libpq gave: its first row as text, or its error.
struct PgRow {
  QSqlError error;  // invalid when the statement ran
  QStringList values;
  bool ok() const { return !error.isValid(); }
};

// One statement with text parameters on db's open connection, in one exchange with the server
// (the driver prepares, runs and deallocates a statement with parameters: three).
PgRow pgExecRow(const QSqlDatabase& db, const char* sql, const QList<QByteArray>& params = {});

// Statements without parameters, separated by ';', in one exchange: the outcome of each that
// ran, in order. The server runs them in one implicit transaction: after the first that fails it
// runs none, and what those before it changed is undone (the list then ends with the failure).
QList<PgRow> pgExecStatements(const QSqlDatabase& db, const QString& sql);
