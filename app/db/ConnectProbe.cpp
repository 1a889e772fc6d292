/*
 * Opens a second, non-blocking libpq connection with the same parameters to learn why one failed.
 * probeConnection drives PQconnectPoll, waiting on the socket through ready until one shared
 * deadline. It notes whether the attempt got past its first stage, then reads the SQLSTATE from
 * libpq's terse error text. connectFailureExplanation turns that result into French words.
 */
#include "db/ConnectProbe.h"

#include "db/SqlError.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>

namespace {
// Waits until the socket is ready the way libpq asked, or the deadline passes.
bool ready(PGconn* conn, PostgresPollingStatusType status, const QDeadlineTimer& deadline) {
  const short events = status == PGRES_POLLING_WRITING ? POLLOUT : POLLIN;
  pollfd p{PQsocket(conn), events, 0};
  if (p.fd < 0) return false;
  int r = 0;
  // A signal that interrupts poll retries it; once the deadline has passed the timeout is 0, so
  // poll returns at once and the attempt ends.
  do r = ::poll(&p, 1, int(qMax<qint64>(0, deadline.remainingTime())));
  while (r < 0 && errno == EINTR);
  return r > 0;
}
}  // namespace

ConnectFailure probeConnection(const QString& conninfo, int timeoutSeconds) {
  ConnectFailure failure;
  PGconn* conn = PQconnectStart(conninfo.toUtf8().constData());
  if (!conn) return failure;
  // The severity and the code alone, whatever the server's language.
  PQsetErrorVerbosity(conn, PQERRORS_SQLSTATE);
  const QDeadlineTimer deadline(qint64(timeoutSeconds) * 1000);
  // Writing first: after PQconnectStart, libpq's first poll waits for the socket to be writable.
  PostgresPollingStatusType status = PGRES_POLLING_WRITING;
  while (PQstatus(conn) != CONNECTION_BAD && status != PGRES_POLLING_OK) {
    if (!ready(conn, status, deadline)) break;
    status = PQconnectPoll(conn);
    const ConnStatusType state = PQstatus(conn);
    // Any state past CONNECTION_STARTED means the socket reached the server.
    if (state != CONNECTION_STARTED && state != CONNECTION_BAD) failure.reached = true;
  }
  static const QRegularExpression code(QStringLiteral(":  ([0-9A-Z]{5})\\s*$"),
                                       QRegularExpression::MultilineOption);
  const QRegularExpressionMatch m = code.match(QString::fromUtf8(PQerrorMessage(conn)));
  if (m.hasMatch()) failure.sqlState = m.captured(1);
  PQfinish(conn);
  return failure;
}

QString connectFailureExplanation(const ConnectFailure& failure, const QString& server, int port) {
  // A server's code comes first; a server reached without one gets no words of ours.
  if (!failure.sqlState.isEmpty()) return sqlStateExplanation(failure.sqlState);
  if (failure.reached) return {};
  return QStringLiteral(
             "Le serveur PostgreSQL ne répond pas à l'adresse %1, port %2 : vérifiez les "
             "arguments srv= et port=, que le serveur est démarré et qu'il accepte les connexions "
             "de ce poste.")
      .arg(server, QString::number(port));
}
