#include "catalogue/Diffuseurs.h"

#include "catalogue/MergeBlocker.h"
#include "db/CatalogueLock.h"
#include "db/SqlError.h"

#include <QSqlError>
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

int Diffuseurs::insert() {
  refuseWritesDuringRun(db_);
  QSqlQuery q(db_);
  q.prepare(QStringLiteral("INSERT INTO diffuseurs DEFAULT VALUES RETURNING iddiffuseur"));
  run(q);
  q.next();
  return q.value(0).toInt();
}

void Diffuseurs::remove(int idDiffuseur) {
  refuseWritesDuringRun(db_);
  QSqlQuery q(db_);
  q.prepare(QStringLiteral("DELETE FROM diffuseurs WHERE iddiffuseur=:iddiffuseur"));
  q.bindValue(QStringLiteral(":iddiffuseur"), idDiffuseur);
  run(q);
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
    if (!db_.commit()) throwSqlError(db_.lastError());
  } catch (const SqlRefusedError& e) {
    db_.rollback();
    throw MessageError(explainedSqlError(mergeBlocker(db_, keep, ids, e.refusal()), e.message()));
  } catch (...) {
    db_.rollback();
    throw;
  }
}

bool Diffuseurs::load(int idDiffuseur, QString& nom) {
  QSqlQuery q(db_);
  q.prepare(
      QStringLiteral("SELECT iddiffuseur,nom FROM diffuseurs WHERE iddiffuseur=:iddiffuseur"));
  q.bindValue(QStringLiteral(":iddiffuseur"), idDiffuseur);
  run(q);
  if (!q.next()) return false;
  nom = q.value(1).toString();
  return true;
}

void Diffuseurs::saveName(int idDiffuseur, const QString& nom) {
  refuseWritesDuringRun(db_);
  QSqlQuery q(db_);
  q.prepare(QStringLiteral("UPDATE diffuseurs SET nom=:nom WHERE iddiffuseur=:iddiffuseur"));
  q.bindValue(QStringLiteral(":nom"), nom);
  q.bindValue(QStringLiteral(":iddiffuseur"), idDiffuseur);
  run(q);
}

std::vector<Diffuseurs::Label> Diffuseurs::labels(int idDiffuseur) {
  QSqlQuery q(db_);
  q.prepare(QStringLiteral(
      "SELECT idlibellediffuseur,libelle FROM libellesdiffuseurs WHERE iddiffuseur=:iddiffuseur "
      "ORDER BY idlibellediffuseur"));
  q.bindValue(QStringLiteral(":iddiffuseur"), idDiffuseur);
  run(q);
  std::vector<Label> out;
  while (q.next()) out.push_back({q.value(0).toInt(), q.value(1).toString()});
  return out;
}

int Diffuseurs::addLabel(int idDiffuseur, const QString& libelle) {
  refuseWritesDuringRun(db_);
  QSqlQuery q(db_);
  q.prepare(QStringLiteral(
      "INSERT INTO libellesdiffuseurs (iddiffuseur, libelle) VALUES (:iddiffuseur, :libelle) "
      "RETURNING idlibellediffuseur"));
  q.bindValue(QStringLiteral(":iddiffuseur"), idDiffuseur);
  q.bindValue(QStringLiteral(":libelle"), libelle);
  run(q);
  q.next();
  return q.value(0).toInt();
}

void Diffuseurs::setLabel(int idLabel, const QString& libelle) {
  refuseWritesDuringRun(db_);
  QSqlQuery q(db_);
  q.prepare(QStringLiteral(
      "UPDATE libellesdiffuseurs SET libelle=:libelle WHERE idlibellediffuseur=:id"));
  q.bindValue(QStringLiteral(":libelle"), libelle);
  q.bindValue(QStringLiteral(":id"), idLabel);
  run(q);
}

void Diffuseurs::removeLabel(int idLabel) {
  refuseWritesDuringRun(db_);
  QSqlQuery q(db_);
  q.prepare(QStringLiteral("DELETE FROM libellesdiffuseurs WHERE idlibellediffuseur=:id"));
  q.bindValue(QStringLiteral(":id"), idLabel);
  run(q);
}
