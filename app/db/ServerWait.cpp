#include "db/ServerWait.h"

#include "db/PgNative.h"
#include "db/SqlError.h"

#include <libpq-fe.h>

#include <QElapsedTimer>

#include <cerrno>
#include <poll.h>
#include <vector>

namespace {
constexpr int kTickMs = 100;

// True when the server has sent something within `ms` (or the socket failed: reading says how).
bool answered(PGconn* conn, int ms) {
  pollfd p{PQsocket(conn), POLLIN, 0};
  int r = 0;
  do r = ::poll(&p, 1, ms);
  while (r < 0 && errno == EINTR);
  return r != 0;
}

void cancelStatement(PGconn* conn) {
  if (PGcancel* c = PQgetCancel(conn)) {
    char error[256];
    PQcancel(c, error, sizeof error);
    PQfreeCancel(c);
  }
}

// Every result of the statement read; the first error, an invalid one when it succeeded.
QSqlError takeResults(PGconn* conn) {
  QSqlError error;
  bool first = true;
  while (PGresult* res = PQgetResult(conn)) {
    const ExecStatusType status = PQresultStatus(res);
    if (first && status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
      error = pgResultError(res);
    first = false;
    PQclear(res);
  }
  if (first) error = pgConnectionError(conn);  // no result at all: the connection is gone
  return error;
}
}  // namespace

WaitedStatement execWaiting(QSqlDatabase& db, const char* sql, const QList<QByteArray>& params,
                            const ServerWait& waiting, int toldAfterMs) {
  WaitedStatement outcome;
  PGconn* conn = pgNativeHandle(db);
  if (!conn) {
    outcome.error = db.lastError();
    return outcome;
  }
  std::vector<const char*> values;
  for (const QByteArray& p : params) values.push_back(p.constData());
  if (!PQsendQueryParams(conn, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr,
                         0)) {
    outcome.error = pgConnectionError(conn);
    return outcome;
  }
  bool started = false;
  QElapsedTimer sent;
  sent.start();
  while (PQisBusy(conn)) {
    if (!answered(conn, kTickMs) && !outcome.gaveUp && sent.elapsed() >= toldAfterMs) {
      if (waiting && !waiting(!started)) {
        cancelStatement(conn);
        outcome.gaveUp = true;
      }
      started = true;
    }
    if (!PQconsumeInput(conn)) break;
  }
  outcome.error = takeResults(conn);
  return outcome;
}
