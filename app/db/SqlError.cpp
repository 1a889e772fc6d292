#include "db/SqlError.h"

#include "db/ConnectionLoss.h"
#include "db/PgNative.h"

#include <QSqlDatabase>
#include <QStringList>

#include <libpq-events.h>
#include <libpq-fe.h>

#include <optional>

namespace {
// The driver names itself before its reason: "QPSQL: Unable to create query".
QString withoutDriverName(QString text) {
  const qsizetype colon = text.indexOf(QLatin1String(": "));
  if (colon > 0 && colon <= 8 && text.left(colon).startsWith(QLatin1Char('Q')))
    text.remove(0, colon + 2);
  return text.trimmed();
}

// The last refusal a watched connection received. The program's connections are used from its
// main thread only.
struct LastRefusal {
  SqlRefusal fields;
  QString primary;  // the message's first line, to know the refusal when Qt reports it
  const pg_conn* conn = nullptr;
  QString sessionEnd;  // the last SQLSTATE with which the server ended a session of `conn`
};
LastRefusal& lastRefusal() {
  static LastRefusal last;
  return last;
}

QString diagField(const PGresult* result, int field) {
  const char* value = PQresultErrorField(result, field);
  return value ? QString::fromUtf8(value) : QString();
}

// The server's ways of ending a session: an administrator or a shutdown (57P01, 57P02), a
// session or a transaction idle too long (57P05, 25P03), and the connection failures (08...).
bool endsSession(const QString& state) {
  return state.startsWith(QLatin1String("57P0")) || state == QLatin1String("25P03") ||
         state.startsWith(QLatin1String("08"));
}

int onPgEvent(PGEventId id, void* info, void*) {
  LastRefusal& last = lastRefusal();
  if (id == PGEVT_CONNRESET) {
    if (last.conn == static_cast<PGEventConnReset*>(info)->conn) last.sessionEnd.clear();
    return 1;
  }
  if (id != PGEVT_RESULTCREATE) return 1;
  const auto* created = static_cast<PGEventResultCreate*>(info);
  const PGresult* result = created->result;
  if (PQresultStatus(result) != PGRES_FATAL_ERROR) return 1;
  last.fields = {diagField(result, PG_DIAG_SQLSTATE), diagField(result, PG_DIAG_CONSTRAINT_NAME),
                 diagField(result, PG_DIAG_TABLE_NAME)};
  last.primary = diagField(result, PG_DIAG_MESSAGE_PRIMARY);
  if (last.conn != created->conn) last.sessionEnd.clear();
  last.conn = created->conn;
  if (endsSession(last.fields.sqlState)) last.sessionEnd = last.fields.sqlState;
  return 1;
}

struct StateSentence {
  const char* sqlState;
  const char* sentence;
};

// By SQLSTATE (PostgreSQL's appendix of error codes).
const StateSentence kStateSentences[] = {
    {"57014",
     "Le serveur a interrompu l'opération : elle a duré plus longtemps qu'il ne l'accorde à une "
     "commande (statement_timeout), ou elle a été annulée. Rien n'en a été enregistré. Refaites-la "
     "; si cela se reproduit, demandez à l'administrateur de la base d'allonger ce délai."},
    {"55P03",
     "Des données que l'opération devait lire ou modifier étaient retenues par un autre "
     "utilisateur, et le serveur a cessé d'attendre (lock_timeout). Rien n'en a été enregistré. "
     "Refaites-la dans un moment, quand l'autre utilisateur aura fini."},
    {"57P01",
     "Le serveur a mis fin à la session : il s'arrête ou redémarre, ou l'administrateur de la "
     "base l'a fermée."},
    {"57P02", "Le serveur s'est arrêté brutalement, et toutes ses sessions avec lui."},
    {"57P03",
     "Le serveur n'accepte pas de connexion pour l'instant : il démarre, s'arrête ou se remet "
     "d'un arrêt brutal. Réessayez dans un moment."},
    {"57P05",
     "Le serveur a fermé la session, restée inactive plus longtemps qu'il ne le permet "
     "(idle_session_timeout)."},
    {"25P03",
     "Le serveur a fermé la session, restée dans une transaction inactive plus longtemps qu'il ne "
     "le permet (idle_in_transaction_session_timeout)."},
    {"53300",
     "Le serveur a atteint le nombre de connexions qu'il accepte : fermez un programme connecté à "
     "la base dont vous n'avez plus besoin, ou réessayez plus tard ; si cela se reproduit, "
     "demandez à l'administrateur de la base d'en accepter davantage (max_connections)."},
    {"3D000",
     "La base de données demandée n'existe pas, ou plus, sur ce serveur : vérifiez son nom "
     "(argument db=) ou demandez à l'administrateur de la base."},
};

QString databaseSays(const QString& serverText) {
  return QStringLiteral("La base de données signale une erreur : ") + serverText;
}

// libpq's own lines of a loss, without the tabs it indents its hints with.
QString clientLines(const QString& text) {
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& l : lines) l = l.trimmed();
  return lines.join(QLatin1Char('\n'));
}

QString lostConnectionText(const ConnectionLoss& loss, const QSqlError& error) {
  QString text = QStringLiteral("La connexion au serveur PostgreSQL a été perdue");
  const QString why = sqlStateExplanation(loss.sqlState);
  text += loss.reopened ? QStringLiteral(", puis rétablie.")
                        : QStringLiteral(" et n'a pas pu être rétablie.");
  if (!why.isEmpty()) text += QLatin1Char(' ') + why;
  text += QStringLiteral(
      " L'opération en cours a été interrompue et annulée par le serveur : rien n'en a été "
      "enregistré.");
  if (loss.reopened) {
    text += QStringLiteral(" Refaites-la.");
  } else {
    if (!loss.reopenExplanation.isEmpty() && loss.reopenExplanation != why)
      text += QLatin1Char(' ') + loss.reopenExplanation;
    text += QStringLiteral(
        " Refaites-la dans un moment : la connexion sera tentée de nouveau ; si le serveur ne "
        "répond toujours pas, fermez le programme et relancez-le plus tard.");
  }
  // What was said when it was lost: the statement's own error may be Qt's alone ("Unable to
  // find table"), written as if the table were missing.
  QString words = loss.serverText.isEmpty() ? sqlServerText(error) : clientLines(loss.serverText);
  const QString reopenWords = clientLines(loss.reopenText);
  if (!loss.reopened && !reopenWords.isEmpty() && reopenWords != words)
    words += QLatin1Char('\n') + reopenWords;
  return explainedSqlError(text, databaseSays(words));
}

// COMMIT was sent and its answer never came: the server may have written the transaction just
// before the connection went, or rolled it back with the session.
QString commitLostText(const ConnectionLoss& loss, const QSqlError& error, const QString& check) {
  QString text = QStringLiteral(
      "La connexion au serveur PostgreSQL a été perdue pendant que le serveur enregistrait "
      "l'opération");
  const QString why = sqlStateExplanation(loss.sqlState);
  text += loss.reopened ? QStringLiteral(", puis rétablie.")
                        : QStringLiteral(" et n'a pas pu être rétablie.");
  if (!why.isEmpty()) text += QLatin1Char(' ') + why;
  text += QStringLiteral(
      " Sa réponse n'est pas parvenue : le serveur a pu garder l'opération comme l'annuler. ");
  text += check;
  if (!loss.reopened) {
    if (!loss.reopenExplanation.isEmpty() && loss.reopenExplanation != why)
      text += QLatin1Char(' ') + loss.reopenExplanation;
    text += QStringLiteral(
        " La connexion sera tentée de nouveau à la prochaine opération ; si le serveur ne répond "
        "toujours pas, fermez le programme et relancez-le plus tard.");
  }
  QString words = loss.serverText.isEmpty() ? sqlServerText(error) : clientLines(loss.serverText);
  const QString reopenWords = clientLines(loss.reopenText);
  if (!loss.reopened && !reopenWords.isEmpty() && reopenWords != words)
    words += QLatin1Char('\n') + reopenWords;
  return explainedSqlError(text, databaseSays(words));
}

QString errorText(const QSqlError& error, const std::optional<ConnectionLoss>& loss) {
  if (loss) return lostConnectionText(*loss, error);
  return explainedSqlError(sqlStateExplanation(error.nativeErrorCode()),
                           databaseSays(sqlServerText(error)));
}
}  // namespace

QString sqlServerText(const QSqlError& error) {
  QString text = error.databaseText();
  // The driver appends the SQLSTATE in brackets to the server's message (empty brackets when
  // the result had none).
  const QString code = QLatin1Char('(') + error.nativeErrorCode() + QLatin1Char(')');
  if (text.endsWith(code)) text.chop(code.size());
  text = text.trimmed();
  if (!text.isEmpty()) return text;
  text = withoutDriverName(error.driverText());
  // Qt refuses a statement on a connection it reads as closed without a word.
  return text.isEmpty() ? QStringLiteral("la connexion au serveur n'est pas ouverte") : text;
}

QString sqlStateExplanation(const QString& sqlState) {
  for (const StateSentence& s : kStateSentences)
    if (sqlState == QLatin1String(s.sqlState)) return QString::fromUtf8(s.sentence);
  return {};
}

QString sqlErrorText(const QSqlError& error) {
  return errorText(error, recoverLostConnections());
}

void watchSqlRefusals(const QSqlDatabase& db) {
  if (pg_conn* conn = pgNativeHandle(db)) PQregisterEventProc(conn, onPgEvent, "vornel", nullptr);
}

SqlRefusal sqlRefusal(const QSqlError& error) {
  const LastRefusal& last = lastRefusal();
  const QString state = error.nativeErrorCode();
  if (!state.isEmpty() && last.fields.sqlState == state && !last.primary.isEmpty() &&
      error.databaseText().contains(last.primary))
    return last.fields;
  return {state, {}, {}};
}

QString sessionEndStateOn(const pg_conn* conn) {
  const LastRefusal& last = lastRefusal();
  return last.conn == conn ? last.sessionEnd : QString();
}

SqlRefusedError sqlRefusedError(const QSqlError& error) {
  const std::optional<ConnectionLoss> loss = recoverLostConnections();
  SqlRefusal refusal = sqlRefusal(error);
  refusal.connectionLost = loss.has_value();
  return SqlRefusedError(errorText(error, loss), refusal);
}

void throwSqlError(const QSqlError& error) {
  throw sqlRefusedError(error);
}

void commitOrThrow(QSqlDatabase& db, const QString& check) {
  // Qt sends nothing on a connection it reads as lost: then the server never had COMMIT.
  const pg_conn* conn = pgDriverHandle(db);
  const bool sent = conn && PQstatus(conn) == CONNECTION_OK;
  if (db.commit()) return;
  const QSqlError error = db.lastError();
  const std::optional<ConnectionLoss> loss = recoverLostConnections();
  SqlRefusal refusal = sqlRefusal(error);
  refusal.connectionLost = loss.has_value();
  if (loss && sent) throw CommitUnknownError(commitLostText(*loss, error, check), refusal);
  throw SqlRefusedError(errorText(error, loss), refusal);
}

bool isServerFailure(const SqlRefusal& refusal) {
  return refusal.connectionLost || !sqlStateExplanation(refusal.sqlState).isEmpty();
}

QSqlError pgResultError(const pg_result* result) {
  const QString state = diagField(result, PG_DIAG_SQLSTATE);
  return QSqlError(QString(), QString::fromUtf8(PQresultErrorMessage(result)).trimmed(),
                   QSqlError::StatementError, state);
}

QSqlError pgConnectionError(pg_conn* conn) {
  return QSqlError(QString(), QString::fromUtf8(PQerrorMessage(conn)).trimmed(),
                   QSqlError::ConnectionError);
}

QString explainedSqlError(const QString& explanation, const QString& serverError) {
  if (explanation.isEmpty()) return serverError;
  return explanation + QStringLiteral("\n\n") + serverError;
}
