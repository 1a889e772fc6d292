#include "imports/PgBulk.h"

#include "db/PgNative.h"
#include "db/SqlError.h"
#include "ImpException.h"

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
  if (!conn) throwSqlError(db.lastError());  // a lost connection is reopened and told
  return conn;
}

// The first error among the results of a command, read to their end so that the connection is
// ready for the next one; an invalid error when none failed.
QSqlError drainResults(PGconn* conn) {
  QSqlError error;
  while (PGresult* res = PQgetResult(conn)) {
    if (PQresultStatus(res) != PGRES_COMMAND_OK && !error.isValid()) error = pgResultError(res);
    PQclear(res);
  }
  return error;
}

// libpq failed with the connection itself: what it says of it, once the results are read.
[[noreturn]] void throwConnectionError(PGconn* conn) {
  const QSqlError error = pgConnectionError(conn);
  drainResults(conn);
  throwSqlError(error);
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

}  // namespace

void PgCopyRows::beginValue() {
  if (inRow_ > 0) data_.append('\t');
  ++inRow_;
}

void PgCopyRows::endValue() {
  if (inRow_ < columns_) return;
  data_.append('\n');
  inRow_ = 0;
  ++rows_;
}

void PgCopyRows::addNull() {
  beginValue();
  data_.append("\\N");
  endValue();
}

void PgCopyRows::addInt(qint64 v) {
  beginValue();
  data_.append(QByteArray::number(v));
  endValue();
}

void PgCopyRows::addDouble(double v) {
  beginValue();
  // 17 significant digits read back to the same double on the server.
  data_.append(QByteArray::number(v, 'g', 17));
  endValue();
}

void PgCopyRows::addBool(bool v) {
  beginValue();
  data_.append(v ? 't' : 'f');
  endValue();
}

void PgCopyRows::addText(const QString& v) {
  beginValue();
  const QByteArray u = v.toUtf8();
  data_.reserve(data_.size() + u.size());
  for (char c : u) {
    switch (c) {
      case '\\':
        data_.append("\\\\");
        break;
      case '\t':
        data_.append("\\t");
        break;
      case '\n':
        data_.append("\\n");
        break;
      case '\r':
        data_.append("\\r");
        break;
      default:
        data_.append(c);
    }
  }
  endValue();
}

void PgCopyRows::addOptionalInt(const std::optional<int>& v) {
  if (v)
    addInt(*v);
  else
    addNull();
}

void PgCopyRows::addOptionalText(const std::optional<QString>& v) {
  if (v)
    addText(*v);
  else
    addNull();
}

void pgCopyIn(QSqlDatabase& db, const QString& table, const QStringList& columns,
              const PgCopyRows& rows, const std::function<void()>& waiting) {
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
  PGresult* res = PQexec(conn, sql.toUtf8().constData());
  if (!res) throwConnectionError(conn);
  if (PQresultStatus(res) != PGRES_COPY_IN) {
    const QSqlError error = pgResultError(res);
    PQclear(res);
    drainResults(conn);
    throwSqlError(error);
  }
  PQclear(res);
  const QByteArray& data = rows.data();
  constexpr qsizetype chunk = 1 << 20;
  for (qsizetype off = 0; off < data.size(); off += chunk) {
    const int len = static_cast<int>(qMin(chunk, data.size() - off));
    if (PQputCopyData(conn, data.constData() + off, len) != 1) {
      const QSqlError error = pgConnectionError(conn);
      PQputCopyEnd(conn, "abandon");
      drainResults(conn);
      throwSqlError(error);
    }
    if (waiting) {
      try {
        waiting();
      } catch (...) {
        PQputCopyEnd(conn, "abandon");
        drainResults(conn);
        throw;
      }
    }
  }
  if (PQputCopyEnd(conn, nullptr) != 1) throwConnectionError(conn);
  // The references of every row are checked once all are in: the longest wait.
  awaitAnswer(conn, waiting);
  const QSqlError error = drainResults(conn);
  if (error.isValid()) throwSqlError(error);
  if (PQstatus(conn) != CONNECTION_OK) throwSqlError(pgConnectionError(conn));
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
