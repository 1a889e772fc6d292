#include "catalogue/AnnonceurRecord.h"

#include "db/CatalogueLock.h"
#include "db/SqlError.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

std::vector<GridColumn> annonceurFilmColumns() {
  using K = GridColumn;
  return {{"VFilmsAnnonceuridfilm", "idfilm", "Id", K::Number, 60},
          {"VFilmsAnnonceurtitresacem", "titresacem", "Titre SACEM", K::Text, 0},
          {"VFilmsAnnonceurduree", "duree", "Durée", K::Number, 0}};
}

namespace {
AnnonceurValues valuesOf(int idAnnonceur, const QSqlRecord& row) {
  AnnonceurValues v;
  v.idannonceur = idAnnonceur;
  v.found = true;
  v.created = row.value(QStringLiteral("created"));
  v.idimport = row.value(QStringLiteral("idimport"));
  v.nomoriginal = row.value(QStringLiteral("nomoriginal")).toString();
  v.nom = row.value(QStringLiteral("nom")).toString();
  v.observe = row.value(QStringLiteral("observe")).toBool();
  v.row = row;
  return v;
}
}  // namespace

AnnonceurValues AnnonceurRecord::load(int idAnnonceur) {
  QSqlQuery q(db_);
  q.prepare(QStringLiteral(
      "SELECT idannonceur, created, idimport, nomoriginal, nom, observe FROM annonceurs "
      "WHERE idannonceur=:idannonceur"));
  q.bindValue(QStringLiteral(":idannonceur"), idAnnonceur);
  if (!q.exec()) throwSqlError(q.lastError());
  if (!q.next()) {
    AnnonceurValues v;
    v.idannonceur = idAnnonceur;
    return v;
  }
  return valuesOf(idAnnonceur, q.record());
}

void AnnonceurRecord::films(int idAnnonceur, RowsModel& model) {
  model.clear();
  QSqlQuery q(db_);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral(
      "SELECT idfilm,titresacem,duree FROM films WHERE idannonceur=:idannonceur ORDER BY idfilm"));
  q.bindValue(QStringLiteral(":idannonceur"), idAnnonceur);
  if (!q.exec()) throwSqlError(q.lastError());
  model.load(q);
}

void AnnonceurRecord::save(AnnonceurValues& read, const AnnonceurValues& wanted,
                           const RecordWait& waiting) {
  RecordWriter writer(db_, QStringLiteral("annonceurs"), QStringLiteral("idannonceur"),
                      {QStringLiteral("cet annonceur"), false, false});
  refuseWritesDuringRun(db_);
  if (!read.found) throw RecordGoneError(writer.goneText(false));
  const std::vector<RecordField> fields = {
      windowField(read.row, QStringLiteral("nom"), QStringLiteral("Nom"), read.nom, wanted.nom),
      windowField(read.row, QStringLiteral("created"), QStringLiteral("Créé le"), read.created,
                  read.created),
      windowField(read.row, QStringLiteral("nomoriginal"), QStringLiteral("Nom original"),
                  read.nomoriginal, read.nomoriginal),
      windowField(read.row, QStringLiteral("observe"), QStringLiteral("Observer"), read.observe,
                  wanted.observe),
  };
  try {
    read = valuesOf(read.idannonceur, writer.update(read.idannonceur, fields, waiting));
  } catch (const RecordChangedError& e) {
    read = valuesOf(read.idannonceur, e.current());
    throw;
  }
}
