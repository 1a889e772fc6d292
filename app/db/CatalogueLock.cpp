#include "db/CatalogueLock.h"

#include "db/ServerWait.h"
#include "db/SqlError.h"

#include <QByteArray>
#include <QSet>

namespace {
// The connections on which a claim stands (main thread only, like every window).
QSet<QString>& claimed() {
  static QSet<QString> connections;
  return connections;
}
}  // namespace

QString catalogueWaitText() {
  return QStringLiteral(
      "Un import, un désimport ou une fusion de diffuseurs est en cours sur la base : attente de "
      "sa fin");
}

bool lockCatalogue(QSqlDatabase& db, const CatalogueWait& waiting) {
  const WaitedStatement lock = execWaiting(db, "SELECT pg_advisory_xact_lock($1::bigint)",
                                           {QByteArray::number(kCatalogueLockKey)}, waiting);
  if (lock.gaveUp) return false;
  if (lock.error.isValid()) throwSqlError(lock.error);
  return true;
}

CatalogueClaim::CatalogueClaim(const QSqlDatabase& db) : connection_(db.connectionName()) {
  if (claimed().contains(connection_))
    throw MessageError(
        QStringLiteral("Un import, un désimport ou une fusion de diffuseurs est déjà en cours "
                       "dans une autre fenêtre : attendez sa fin."));
  claimed().insert(connection_);
}

CatalogueClaim::~CatalogueClaim() {
  claimed().remove(connection_);
}

bool CatalogueClaim::standsOn(const QSqlDatabase& db) {
  return claimed().contains(db.connectionName());
}

QString writeDuringRunText() {
  return QStringLiteral(
      "Un import, un désimport ou une fusion de diffuseurs est en cours dans une autre fenêtre : "
      "cette modification serait perdue s'il échouait. Attendez sa fin, puis enregistrez de "
      "nouveau ; rien de ce que vous avez saisi n'est perdu.");
}

void refuseWritesDuringRun(const QSqlDatabase& db) {
  if (CatalogueClaim::standsOn(db)) throw MessageError(writeDuringRunText());
}
