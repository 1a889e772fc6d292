#pragma once
// A failed statement or transaction of the screens' logic leaves as an exception carrying the
// error's text; the handler around it shows the text and rolls back. A refusal that the user can
// do something about is told in French before the server's own words: it is recognised by its
// SQLSTATE and the constraint it names, never by the words of the message, which follow the
// server's language. A connection found lost on the way is opened again (ConnectionLoss.h), and
// the text says so.
#include <QSqlError>
#include <QString>

#include "ImpException.h"

class QSqlDatabase;
struct pg_conn;
struct pg_result;

// What the server (or libpq) said, as it said it: the driver's own words ("QPSQL: Unable to
// create query") and the code it appends are dropped. An error that never reached the server
// gives the driver's reason, in Qt's French; Qt's silent refusal of a closed connection, ours.
QString sqlServerText(const QSqlError& error);

// The text a window shows for a database error: our French words, then the server's message.
// When the error's connection was lost, the connection is opened again first and the text tells
// what became of the action (nothing of it kept, to be done again) and of the connection; a loss
// while COMMIT was under way is commitOrThrow()'s to tell.
QString sqlErrorText(const QSqlError& error);

// What happened and what to do, in French, for the failures of the server that a user meets
// without a fault of the data (a statement cancelled, a lock not granted in time, a server
// stopping or refusing connections, a database gone); empty for every other SQLSTATE.
QString sqlStateExplanation(const QString& sqlState);

namespace sqlstate {
inline constexpr char kForeignKeyViolation[] = "23503";
inline constexpr char kUniqueViolation[] = "23505";
inline constexpr char kLockNotAvailable[] = "55P03";
}  // namespace sqlstate

// The fields of a refusal that tell it apart. Only the SQLSTATE is known for a connection that is
// not watched, and nothing for an error that never reached the server.
struct SqlRefusal {
  QString sqlState;
  QString constraint;
  QString table;  // the table of the constraint: for a reference, the one that refers
  // The connection was lost with the statement (and opened again, or tried).
  bool connectionLost = false;
  bool is(const char* state, const char* constraintName) const {
    return sqlState == QLatin1String(state) && constraint == QLatin1String(constraintName);
  }
};

// Keeps the fields of every refusal of this connection's statements, so that sqlRefusal() can
// give them (Qt's error carries the SQLSTATE and the text only). Once per connection, when it
// opens; a second call does nothing.
void watchSqlRefusals(const QSqlDatabase& db);

// The refusal behind `error`: the last one a watched connection received, when it is this one.
SqlRefusal sqlRefusal(const QSqlError& error);

// The SQLSTATE with which the server last ended a session of this watched connection (57P01 for
// an administrator's command or a shutdown, 57P05 for an idle session...); empty when it did not.
QString sessionEndStateOn(const pg_conn* conn);

// A statement the server refused, raised by the screens' logic with sqlErrorText() as its text.
class SqlRefusedError : public MessageError {
 public:
  SqlRefusedError(const QString& text, SqlRefusal refusal)
      : MessageError(text), refusal_(std::move(refusal)) {}
  const SqlRefusal& refusal() const { return refusal_; }

 private:
  SqlRefusal refusal_;
};

// The refusal the screens' logic raises for `error`, with sqlErrorText() as its text.
SqlRefusedError sqlRefusedError(const QSqlError& error);
[[noreturn]] void throwSqlError(const QSqlError& error);

// The connection was lost after COMMIT was sent, before its answer came: the server may have kept
// the transaction as well as rolled it back, and the text says so, never that nothing was kept.
class CommitUnknownError : public SqlRefusedError {
 public:
  using SqlRefusedError::SqlRefusedError;
};

// Commits db's open transaction. A commit the server refused (it then rolled back), or a
// connection already lost before COMMIT could be sent, is raised as throwSqlError() does. A
// connection lost while COMMIT was under way is raised as CommitUnknownError, its text ending
// with `check`: where the user sees what the base now holds, before doing the action again.
void commitOrThrow(QSqlDatabase& db, const QString& check);

// A failure of the server itself, not of the data: the connection lost, or a SQLSTATE that
// sqlStateExplanation() tells. An import shows it as it stands, never as a fault of its file.
bool isServerFailure(const SqlRefusal& refusal);

// The error of a result that libpq gave on the native connection (a COPY, a statement sent
// without the driver), as the driver would have reported it: sqlRefusal() finds its fields.
QSqlError pgResultError(const pg_result* result);
// libpq's own error of the connection, when it gave no result (the connection failed).
QSqlError pgConnectionError(pg_conn* conn);

// A refusal as the user reads it: what blocks and what to do, then the server's own words.
QString explainedSqlError(const QString& explanation, const QString& serverError);
