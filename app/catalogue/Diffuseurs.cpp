#include "catalogue/Diffuseurs.h"

#include "catalogue/MergeBlocker.h"
#include "common/FrenchText.h"
#include "db/CatalogueLock.h"
#include "db/SqlError.h"

#include <QSqlError>
#include <QSet>
#include <QSqlQuery>
#include <QStringList>

namespace {
void run(QSqlQuery& q) {
  if (!q.exec()) throwSqlError(q.lastError());
}

// ":c0,:c1,..." for the candidates, bound one by one.
QString placeholders(size_t count) {
  QStringList names;
  for (size_t i = 0; i < count; ++i) names << QStringLiteral(":c%1").arg(i);
  return names.join(QLatin1Char(','));
}
void bindCandidates(QSqlQuery& q, const std::vector<int>& ids) {
  for (size_t i = 0; i < ids.size(); ++i) q.bindValue(QStringLiteral(":c%1").arg(i), ids[i]);
}

RecordWriter writer(const QSqlDatabase& db) {
  return RecordWriter(db, QStringLiteral("diffuseurs"), QStringLiteral("iddiffuseur"),
                      {QStringLiteral("ce diffuseur"), false, false});
}

// Under the catalogue's lock, before anything moves: the candidates that another user merged or
// deleted since the list was read stop the merge.
void requireCandidates(QSqlDatabase& db, const std::vector<int>& ids) {
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT iddiffuseur FROM diffuseurs WHERE iddiffuseur IN (") +
            placeholders(ids.size()) + QLatin1Char(')'));
  bindCandidates(q, ids);
  run(q);
  QSet<int> found;
  while (q.next()) found.insert(q.value(0).toInt());
  QStringList gone;
  for (int id : ids)
    if (!found.contains(id)) gone << QStringLiteral("n° %1").arg(id);
  if (gone.isEmpty()) return;
  throw RecordGoneError(
      (gone.size() == 1
           ? QStringLiteral("Le diffuseur %1 n'existe plus : un autre utilisateur l'a déjà "
                            "fusionné ou supprimé.")
           : QStringLiteral("Les diffuseurs %1 n'existent plus : un autre utilisateur les a déjà "
                            "fusionnés ou supprimés."))
          .arg(frenchList(gone)) +
      QStringLiteral(" La fusion n'a rien changé ; la liste des diffuseurs est relue : "
                     "sélectionnez de nouveau ceux à fusionner."));
}
}  // namespace

std::vector<GridColumn> diffuseurColumns() {
  using K = GridColumn;
  return {{"VDiffuseursiddiffuseur", "iddiffuseur", "Id", K::Number, 60},
          {"VDiffuseursnom", "nom", "Nom", K::Text, 0},
          {"VDiffuseurscreated", "created", "Créé", K::DateTime, 120},
          {"VDiffuseursidimport", "idimport", "N° import", K::Number, 60}};
}

void Diffuseurs::list(RowsModel& model) {
  model.clear();
  QSqlQuery q(db_);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT * FROM diffuseurs ORDER BY nom"));
  run(q);
  model.load(q);
}

int Diffuseurs::create(const QString& nom) {
  if (nom.trimmed().isEmpty())
    throw MessageError(QStringLiteral(
        "Donnez un nom au diffuseur avant de l'enregistrer, ou fermez la fiche avec « Annuler » : "
        "rien n'a été enregistré."));
  const QSqlRecord row =
      writer(db_).insert({{QStringLiteral("nom"), nom}}, {QStringLiteral("iddiffuseur")});
  return row.value(0).toInt();
}

void Diffuseurs::remove(const RowsModel& list, int row) {
  std::vector<RecordField> fields;
  for (const GridColumn& c : list.columns()) {
    const QVariant v = list.value(row, c.field);
    fields.push_back({c.field, c.caption, v, v});
  }
  RecordWriter w(db_, QStringLiteral("diffuseurs"), QStringLiteral("iddiffuseur"),
                 {QStringLiteral("ce diffuseur"), false, true});
  w.remove(list.value(row, QStringLiteral("iddiffuseur")), fields);
}

void Diffuseurs::candidates(const std::vector<int>& ids, RowsModel& model) {
  model.clear();
  if (ids.empty()) return;
  QSqlQuery q(db_);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT iddiffuseur, nom FROM diffuseurs WHERE iddiffuseur IN (") +
            placeholders(ids.size()) + QStringLiteral(") ORDER BY nom, iddiffuseur"));
  bindCandidates(q, ids);
  run(q);
  model.load(q);
}

void Diffuseurs::merge(int keep, const std::vector<int>& ids, const CatalogueWait& waiting) {
  if (ids.empty()) return;
  // A statement being imported finds its broadcasters by their labels: it ends first.
  const CatalogueClaim claim(db_);
  if (!db_.transaction()) throwSqlError(db_.lastError());
  try {
    if (!lockCatalogue(db_, waiting))
      throw MessageError(QStringLiteral("fusion abandonnée, rien n'a changé"));
    requireCandidates(db_, ids);
    const QString in = placeholders(ids.size());
    const QString statements[] = {
        QStringLiteral("UPDATE libellesdiffuseurs SET iddiffuseur=:newid WHERE iddiffuseur IN (") +
            in + QLatin1Char(')'),
        QStringLiteral("UPDATE diffusions SET iddiffuseur=:newid WHERE iddiffuseur IN (") + in +
            QLatin1Char(')'),
        QStringLiteral("DELETE FROM diffuseurs WHERE iddiffuseur IN (") + in +
            QStringLiteral(") AND iddiffuseur<>:newid"),
    };
    for (const QString& sql : statements) {
      QSqlQuery q(db_);
      if (!q.prepare(sql)) throwSqlError(q.lastError());
      q.bindValue(QStringLiteral(":newid"), keep);
      bindCandidates(q, ids);
      run(q);
    }
    commitOrThrow(
        db_, QStringLiteral("La liste des diffuseurs, relue, montre ceux qui restent : fusionnez "
                            "de nouveau seulement si les diffuseurs choisis y figurent encore."));
  } catch (const CommitUnknownError&) {
    db_.rollback();
    throw;
  } catch (const SqlRefusedError& e) {
    db_.rollback();
    throw MessageError(explainedSqlError(mergeBlocker(db_, keep, ids, e.refusal()), e.message()));
  } catch (...) {
    db_.rollback();
    throw;
  }
}

DiffuseurValues Diffuseurs::load(int idDiffuseur) {
  QSqlQuery q(db_);
  q.prepare(
      QStringLiteral("SELECT iddiffuseur,nom FROM diffuseurs WHERE iddiffuseur=:iddiffuseur"));
  q.bindValue(QStringLiteral(":iddiffuseur"), idDiffuseur);
  run(q);
  DiffuseurValues v;
  v.iddiffuseur = idDiffuseur;
  if (!q.next()) return v;
  v.found = true;
  v.nom = q.value(1).toString();
  v.row = q.record();
  return v;
}

void Diffuseurs::saveName(DiffuseurValues& read, const QString& nom, const RecordWait& waiting) {
  RecordWriter w = writer(db_);
  refuseWritesDuringRun(db_);
  if (!read.found) throw RecordGoneError(w.goneText(false));
  const auto valuesOf = [&read](const QSqlRecord& row) {
    read.nom = row.value(QStringLiteral("nom")).toString();
    read.row = row;
  };
  try {
    valuesOf(w.update(
        read.iddiffuseur,
        {windowField(read.row, QStringLiteral("nom"), QStringLiteral("Nom"), read.nom, nom)},
        waiting));
  } catch (const RecordChangedError& e) {
    valuesOf(e.current());
    throw;
  }
}
