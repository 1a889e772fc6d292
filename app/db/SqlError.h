#pragma once
// A failed statement or transaction of the screens' logic leaves as an exception carrying the
// driver's text; the handler around it shows the text and rolls back.
#include <QSqlError>
#include <QString>
#include <stdexcept>

[[noreturn]] inline void throwSqlError(const QSqlError& error) {
  throw std::runtime_error(error.text().toStdString());
}
