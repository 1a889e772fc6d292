#include "catalogue/FilmRecord.h"

#include "db/CatalogueLock.h"
#include "db/SqlError.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

std::vector<GridColumn> filmBroadcastColumns() {
  using K = GridColumn;
  return {
      {"idimport", "idimport", "idimport", K::Number, 0},
      {"iddiffusion", "iddiffusion", "iddiffusion", K::Number, 0},
      {"periode", "periode", "Période", K::Number, 0},
      {"coeffhoraire", "coeffhoraire", "Coeff horaire", K::Number, 0},
      {"nomdiffuseur", "nomdiffuseur", "Diffuseur", K::Text, 0},
      {"nbdiffusions", "nbdiffusions", "Nb diff", K::Number, 0},
      {"dep", "dep", "DEP", K::Euros, 0},
      {"drm", "drm", "DRM", K::Euros, 0},
      {"depdrm", "depdrm", "DEP+DRM", K::Euros, 0},
  };
}

namespace {
FilmValues valuesOf(int idFilm, const QSqlRecord& row) {
  FilmValues v;
  v.idfilm = idFilm;
  v.found = true;
  v.titresacem = row.value(QStringLiteral("titresacem")).toString();
  v.duree = row.value(QStringLiteral("duree"));
  v.documented = row.value(QStringLiteral("documented")).toBool();
  v.documentesacem = row.value(QStringLiteral("documentesacem")).toBool();
  v.row = row;
  return v;
}

RecordWriter filmWriter(const QSqlDatabase& db) {
  return RecordWriter(db, QStringLiteral("films"), QStringLiteral("idfilm"),
                      {QStringLiteral("ce film"), false, false});
}
}  // namespace

FilmValues FilmRecord::load(int idFilm) {
  QSqlQuery q(db_);
  q.prepare(
      QStringLiteral("SELECT idfilm, titresacem, duree, documented, documentesacem FROM films "
                     "WHERE idfilm=:idfilm"));
  q.bindValue(QStringLiteral(":idfilm"), idFilm);
  if (!q.exec()) throwSqlError(q.lastError());
  if (!q.next()) {
    FilmValues v;
    v.idfilm = idFilm;
    return v;
  }
  return valuesOf(idFilm, q.record());
}

QStringList FilmRecord::sacemCodes(int idFilm) {
  QSqlQuery q(db_);
  q.prepare(QStringLiteral(
      "SELECT code FROM codesfilms WHERE codetype='SACEM' AND idfilm=:idfilm ORDER BY code"));
  q.bindValue(QStringLiteral(":idfilm"), idFilm);
  if (!q.exec()) throwSqlError(q.lastError());
  QStringList codes;
  while (q.next()) codes << q.value(0).toString();
  return codes;
}

void FilmRecord::broadcasts(int idFilm, int periodeMin, int periodeMax, RowsModel& model) {
  model.clear();
  QSqlQuery q(db_);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral(
      "SELECT di.idimport, di.iddiffusion, di.periode,di.coeffhoraire,du.nom AS "
      "nomdiffuseur,di.nbdiffusions,\n"
      "vs.dep*di.coeffhoraire*f.duree*5*di.nbdiffusions AS dep,\n"
      "vs.drm*di.coeffhoraire*f.duree*5*di.nbdiffusions AS drm,\n"
      "vs.dep*di.coeffhoraire*f.duree*5*di.nbdiffusions+vs.drm*di.coeffhoraire*f.duree*5*di."
      "nbdiffusions AS depdrm\n"
      "FROM diffusions di\n"
      "JOIN diffuseurs du USING (iddiffuseur)\n"
      "JOIN films f USING(idfilm)\n"
      "LEFT JOIN valeursseconde vs ON vs.periode=di.periode AND vs.iddiffuseur=di.iddiffuseur\n"
      "WHERE di.idfilm=:idfilm\n"
      "AND di.periode BETWEEN :periodemin AND :periodemax\n"
      "ORDER BY di.periode, du.nom, di.iddiffusion"));
  q.bindValue(QStringLiteral(":idfilm"), idFilm);
  q.bindValue(QStringLiteral(":periodemin"), periodeMin);
  q.bindValue(QStringLiteral(":periodemax"), periodeMax);
  if (!q.exec()) throwSqlError(q.lastError());
  model.load(q);
}

void FilmRecord::save(FilmValues& read, const FilmValues& wanted, const RecordWait& waiting) {
  RecordWriter writer = filmWriter(db_);
  refuseWritesDuringRun(db_);
  if (!read.found) throw RecordGoneError(writer.goneText(false));
  const std::vector<RecordField> fields = {
      windowField(read.row, QStringLiteral("titresacem"), QStringLiteral("Titre SACEM"),
                  read.titresacem, wanted.titresacem),
      windowField(read.row, QStringLiteral("duree"), QStringLiteral("Durée"), read.duree,
                  read.duree),
      windowField(read.row, QStringLiteral("documented"), QStringLiteral("Documenté"),
                  read.documented, wanted.documented),
      windowField(read.row, QStringLiteral("documentesacem"), QStringLiteral("Documenté SACEM"),
                  read.documentesacem, wanted.documentesacem),
  };
  try {
    read = valuesOf(read.idfilm, writer.update(read.idfilm, fields, waiting));
  } catch (const RecordChangedError& e) {
    read = valuesOf(read.idfilm, e.current());
    throw;
  }
}
