#include "db/SqlError.h"

namespace {
// The driver names itself before its reason: "QPSQL: Unable to create query".
QString withoutDriverName(QString text) {
  const qsizetype colon = text.indexOf(QLatin1String(": "));
  if (colon > 0 && colon <= 8 && text.left(colon).startsWith(QLatin1Char('Q')))
    text.remove(0, colon + 2);
  return text.trimmed();
}
}  // namespace

QString sqlServerText(const QSqlError& error) {
  QString text = error.databaseText();
  // The driver appends the SQLSTATE in brackets to the server's message.
  const QString code = error.nativeErrorCode();
  if (!code.isEmpty() && text.endsWith(QLatin1Char('(') + code + QLatin1Char(')')))
    text.chop(code.size() + 2);
  text = text.trimmed();
  if (!text.isEmpty()) return text;
  return withoutDriverName(error.driverText());
}

QString sqlErrorText(const QSqlError& error) {
  return QStringLiteral("La base de données signale une erreur : ") + sqlServerText(error);
}
