#pragma once
// A failed statement or transaction of the screens' logic leaves as an exception carrying the
// error's text; the handler around it shows the text and rolls back.
#include <QSqlError>
#include <QString>

#include "ImpException.h"

// What the server (or libpq) said, as it said it: the driver's own words ("QPSQL: Unable to
// create query") and the code it appends are dropped. An error that never reached the server
// gives the driver's reason, in Qt's French.
QString sqlServerText(const QSqlError& error);

// The text a window shows for a database error: our French words, then the server's message.
QString sqlErrorText(const QSqlError& error);

[[noreturn]] inline void throwSqlError(const QSqlError& error) {
  throw MessageError(sqlErrorText(error));
}
