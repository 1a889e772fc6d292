#pragma once
// A statement that may wait on the server (for a lock another session holds) is sent without
// waiting for its answer, so that the window goes on painting, says that it waits, and may give
// the wait up, while the server holds the statement.
#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>

#include <functional>

// Called while the answer is awaited: with `starting` true when the wait begins (no answer
// within `toldAfterMs` of execWaiting), then about every 100 ms; false gives the wait up.
using ServerWait = std::function<bool(bool starting)>;

// How a statement sent that way ended.
struct WaitedStatement {
  QSqlError error;      // invalid when it ran through
  bool gaveUp = false;  // `waiting` gave up: the statement was cancelled on the server
};

// Runs `sql` with its text parameters on db's connection, every result read so that the
// connection is the driver's again. A connection that is not open gives the driver's error.
WaitedStatement execWaiting(QSqlDatabase& db, const char* sql, const QList<QByteArray>& params,
                            const ServerWait& waiting, int toldAfterMs = 100);
