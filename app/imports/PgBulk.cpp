#include "imports/PgBulk.h"

#include "db/PgNative.h"
#include "db/SqlError.h"
#include "ImpException.h"

#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <libpq-fe.h>
#include <poll.h>
#include <stdexcept>

namespace {

PGconn* nativeHandle(QSqlDatabase& db) {
  PGconn* conn = pgNativeHandle(db);
  if (!conn) throw MessageError(QStringLiteral("La connexion PostgreSQL n'est pas ouverte"));
  return conn;
}

QString connError(PGconn* conn) {
  const QString m = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
  return m.isEmpty() ? QStringLiteral("échec de COPY") : m;
}

// Drains the results of a command so that the connection is ready for the next one.
QString drainResults(PGconn* conn) {
  QString error;
  while (PGresult* res = PQgetResult(conn)) {
    if (PQresultStatus(res) != PGRES_COMMAND_OK && error.isEmpty())
      error = QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
    PQclear(res);
  }
  return error;
}

// Asks the server to stop the statement it is running.
void cancelStatement(PGconn* conn) {
  if (PGcancel* c = PQgetCancel(conn)) {
    char reason[256];
    PQcancel(c, reason, sizeof reason);
    PQfreeCancel(c);
  }
}

// Until the server has answered, lets `waiting` run between short waits on the connection's
// socket. An exception from it cancels the statement; the results are drained, then it goes on.
void awaitAnswer(PGconn* conn, const std::function<void()>& waiting) {
  if (!waiting) return;
  while (PQisBusy(conn)) {
    pollfd p{PQsocket(conn), POLLIN, 0};
    poll(&p, 1, 30);
    if (!PQconsumeInput(conn)) return;  // the results tell what went wrong
    try {
      waiting();
    } catch (...) {
      cancelStatement(conn);
      drainResults(conn);
      throw;
    }
  }
}

// The plans a connection keeps were made for the tables as they stood then. A reference check
// planned while the table it reads was small (and the server's statistics said so) scans that
// table whole for every row it checks, long after the table has grown: within one session of
// imports each statement would then cost more than the one before. Planned anew before each
// COPY, the checks of its rows see the tables as they now stand, as in a connection just opened.
void replanReferenceChecks(PGconn* conn) {
  PGresult* res = PQexec(conn, "DISCARD PLANS");
  const bool ok = res && PQresultStatus(res) == PGRES_COMMAND_OK;
  const QString msg = ok    ? QString()
                      : res ? QString::fromUtf8(PQresultErrorMessage(res)).trimmed()
                            : QString();
  if (res) PQclear(res);
  if (!ok) throw MessageError(msg.isEmpty() ? connError(conn) : msg);
}

}  // namespace

void pgCopyIn(QSqlDatabase& db, const QString& table, const QStringList& columns, PgCopyRows& rows,
              const PgCopyListener& listener) {
  const auto dropped = qScopeGuard([&rows] { rows.clear(); });
  if (!rows.complete() || rows.columns() != columns.size())
    throw std::logic_error("COPY rows do not match their columns");
  if (rows.rowCount() == 0) return;
  QSqlDriver* drv = db.driver();
  QStringList quoted;
  for (const QString& c : columns) quoted << drv->escapeIdentifier(c, QSqlDriver::FieldName);
  const QString sql =
      QStringLiteral("COPY %1 (%2) FROM STDIN")
          .arg(drv->escapeIdentifier(table, QSqlDriver::TableName), quoted.join(QLatin1Char(',')));
  PGconn* conn = nativeHandle(db);
  replanReferenceChecks(conn);
  PGresult* res = PQexec(conn, sql.toUtf8().constData());
  if (!res || PQresultStatus(res) != PGRES_COPY_IN) {
    const QString msg =
        res ? QString::fromUtf8(PQresultErrorMessage(res)).trimmed() : connError(conn);
    if (res) PQclear(res);
    drainResults(conn);
    throw MessageError(msg.isEmpty() ? connError(conn) : msg);
  }
  PQclear(res);
  int sent = 0;
  try {
    rows.drain([&](QByteArrayView text, int rowsEnded) {
      if (PQputCopyData(conn, text.data(), static_cast<int>(text.size())) != 1)
        throw MessageError(connError(conn));
      sent += rowsEnded;
      if (listener.sent) listener.sent(sent);
    });
  } catch (...) {
    PQputCopyEnd(conn, "abandon");
    drainResults(conn);
    throw;
  }
  if (PQputCopyEnd(conn, nullptr) != 1) {
    const QString msg = connError(conn);
    drainResults(conn);
    throw MessageError(msg);
  }
  awaitAnswer(conn, listener.waiting);
  const QString err = drainResults(conn);
  if (!err.isEmpty()) throw MessageError(err);
  if (PQstatus(conn) != CONNECTION_OK) throw MessageError(connError(conn));
}

int PgKeyPool::next(QSqlDatabase& db) {
  if (pos_ < keys_.size()) return keys_[pos_++];
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral(
      "SELECT nextval(pg_get_serial_sequence(:tab, :col)) FROM generate_series(1, :n)"));
  q.bindValue(QStringLiteral(":tab"), table_);
  q.bindValue(QStringLiteral(":col"), column_);
  const int n = qMin(block_, maxBlock_);
  q.bindValue(QStringLiteral(":n"), n);
  if (!q.exec()) throwSqlError(q.lastError());
  keys_.clear();
  pos_ = 0;
  while (q.next()) keys_.push_back(q.value(0).toInt());
  if (keys_.empty())
    throw MessageError(QStringLiteral("Pas de séquence pour %1.%2").arg(table_, column_));
  block_ = qMin(block_ * 4, maxBlock_);
  return keys_[pos_++];
}
