/*
 * Maps the labels written in imported files to broadcaster ids: read loads every label from the
 * database, find looks a name up, and add records broadcasters created during the run.
 */
#include "imports/DiffuseurLabels.h"

#include <QSqlQuery>
#include <QVariant>

#include "db/SqlError.h"

void DiffuseurLabels::read(QSqlDatabase& db) {
  // Clearing first means a second read drops labels from the previous one.
  ids_.clear();
  QSqlQuery q(db);
  q.setForwardOnly(true);
  // Rows come in idlibellediffuseur order, so the older label of a shared name is read first.
  if (!q.exec(QStringLiteral("SELECT l.libelle, l.iddiffuseur FROM libellesdiffuseurs l "
                             "JOIN diffuseurs d ON d.iddiffuseur = l.iddiffuseur "
                             "WHERE l.libelle IS NOT NULL ORDER BY l.idlibellediffuseur")))
    throwSqlError(q.lastError());
  while (q.next()) {
    const QString libelle = q.value(0).toString();
    ids_.emplace(libelle, q.value(1).toInt());
  }
}

std::optional<int> DiffuseurLabels::find(const QString& nom) const {
  if (nom.isEmpty()) return std::nullopt;
  const auto it = ids_.find(nom);
  if (it == ids_.end()) return std::nullopt;
  return it->second;
}

void DiffuseurLabels::add(const QString& nom, int iddiffuseur) {
  ids_.insert_or_assign(nom, iddiffuseur);
}
