#include "db/ConnectionLoss.h"

#include "db/PgNative.h"
#include "db/SqlError.h"

#include <QMap>
#include <QScopedValueRollback>

#include <libpq-fe.h>

namespace {
// By the connection's Qt name (main thread only, like every window).
QMap<QString, ReopenConnection>& watched() {
  static QMap<QString, ReopenConnection> connections;
  return connections;
}
}  // namespace

void watchConnectionLoss(const QSqlDatabase& db, ReopenConnection reopen) {
  watched().insert(db.connectionName(), std::move(reopen));
}

void unwatchConnectionLoss(const QString& connectionName) {
  watched().remove(connectionName);
}

std::optional<ConnectionLoss> recoverLostConnections() {
  // A statement of the reopening that fails must not reopen again.
  static bool reopening = false;
  if (reopening) return std::nullopt;
  const QScopedValueRollback<bool> busy(reopening, true);
  std::optional<ConnectionLoss> first;
  // A copy: a reopen may show a message, and a message may run code that watches again.
  const QMap<QString, ReopenConnection> connections = watched();
  for (auto it = connections.begin(); it != connections.end(); ++it) {
    if (!QSqlDatabase::contains(it.key())) {
      watched().remove(it.key());
      continue;
    }
    const QSqlDatabase db = QSqlDatabase::database(it.key(), false);
    pg_conn* conn = pgDriverHandle(db);
    if (!conn || PQstatus(conn) != CONNECTION_BAD) continue;
    ConnectionLoss loss;
    loss.sqlState = sessionEndStateOn(conn);
    loss.serverText = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    loss.reopened = it.value()(loss.reopenText, loss.reopenExplanation);
    if (!first) first = loss;
  }
  return first;
}
