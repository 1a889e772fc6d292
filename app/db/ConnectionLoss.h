#pragma once
// A connection the server ended (a restart, an administrator's command, a session idle too long)
// or the network cut is opened again where the program meets the loss: the statement that met it
// fails and is told so, with what became of the action it served (rolled back by the server:
// nothing of it was kept; or, lost while COMMIT was under way, perhaps kept: SqlError.h); the
// next action runs on the connection opened again. Qt never reopens
// a connection, and its driver reads a lost one as closed.
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>

// A loss met, and what became of the connection.
struct ConnectionLoss {
  QString sqlState;    // why the server ended the session, when it said so
  QString serverText;  // what the client library said of the loss
  bool reopened = false;
  // Why it could not be opened again: our French words when we know why, then libpq's.
  QString reopenExplanation;
  QString reopenText;
};

// Opens the lost connection again, its session as it was; false with libpq's reason, and our
// French words for it when we know why.
using ReopenConnection = std::function<bool(QString& reason, QString& explanation)>;

// Watches db's connection: once lost it is opened again by `reopen`. One watch a connection; a
// second call replaces the first. The watch ends with unwatchConnectionLoss or when the
// connection is removed.
void watchConnectionLoss(const QSqlDatabase& db, ReopenConnection reopen);
void unwatchConnectionLoss(const QString& connectionName);

// Every watched connection found lost is opened again (or tried once more); the first loss, when
// there was one. The program's windows use one thread, so a loss is found by the action that met
// it, before another runs.
std::optional<ConnectionLoss> recoverLostConnections();
