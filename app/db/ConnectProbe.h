#pragma once
// Why a connection could not be opened. Qt's driver hands over libpq's text alone, in the words
// of the client library and of the server's language; the SQLSTATE the server sent, and whether
// it was reached at all, come from one more attempt with the same parameters that asks libpq for
// them.
#include <QString>

struct ConnectFailure {
  QString sqlState;      // what the server refused with; empty when it said no SQLSTATE
  bool reached = false;  // a connection to the server's address was made
};

// One attempt with `conninfo` (libpq's syntax), bounded by `timeoutSeconds`; its session, when
// it opens, is closed at once.
ConnectFailure probeConnection(const QString& conninfo, int timeoutSeconds = 5);

// The French words for a connection that could not be opened, before libpq's own; empty when
// there are none to add.
QString connectFailureExplanation(const ConnectFailure& failure, const QString& server, int port);
