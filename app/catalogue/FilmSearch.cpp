#include "catalogue/FilmSearch.h"

#include "db/CatalogueLock.h"
#include "db/SqlError.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

QString documentedCondition(FilmCriteria::Tri t, const QString& column) {
  switch (t) {
    case FilmCriteria::Tri::Yes:
      return QStringLiteral("AND ") + column;
    case FilmCriteria::Tri::No:
      return QStringLiteral("AND NOT ") + column;
    case FilmCriteria::Tri::Any:
      break;
  }
  return {};
}

bool singleAdvertiser(const FilmCriteria& c) {
  return c.advertisers == FilmCriteria::Advertisers::Single && c.idAnnonceur.has_value();
}

}  // namespace

std::vector<GridColumn> filmColumns() {
  using K = GridColumn;
  return {
      {"vFilmsidfilm", "idfilm", "Id", K::Number, 60},
      {"vFilmsperiode", "periode", "Période", K::Number, 40},
      {"vFilmsannonceur", "annonceur", "Annonceur", K::Text, 0},
      {"vFilmstitresacem", "titresacem", "Titre SACEM", K::Text, 0},
      {"vFilmsduree", "duree", "Durée", K::Number, 40},
      {"vFilmsdocumented", "documented", "", K::Boolean, 0},
      {"vFilmsdocumentesacem", "documentesacem", "", K::Boolean, 0},
      {"vFilmsdepdrm", "depdrm", "Droits", K::Amount, 100},
      {"vFilmstitreproduitdiffuseur", "titreproduitdiffuseur", "Titre produit diffuseur", K::Text,
       0},
      {"vFilmstitrefilmdiffuseur", "titrefilmdiffuseur", "Titre film diffuseur", K::Text, 0},
      {"vFilmsnomdiffuseur", "nomdiffuseur", "Diffuseur", K::Text, 80},
      {"vFilmscodefilm", "codefilm", "CFCV", K::Text, 0},
      {"vFilmscreated", "created", "Créé", K::DateTime, 120},
  };
}

std::vector<FooterSum> filmFooterSums() {
  return {{"depdrm", 2, {}}};
}

QString FilmSearch::statement(const FilmCriteria& c) {
  QString whereannonceur;
  if (singleAdvertiser(c))
    whereannonceur = QStringLiteral("AND f.idannonceur=:idannonceur");
  else if (c.advertisers == FilmCriteria::Advertisers::Observed)
    whereannonceur = QStringLiteral("AND a.observe");
  const QString wherecodefilm =
      c.codeFilm.isEmpty()
          ? QString()
          : QStringLiteral(
                "AND f.idfilm IN (SELECT cfx.idfilm FROM codesfilms cfx WHERE cfx.code=:codefilm)");
  return QStringLiteral(
             "WITH sacemcodes AS (SELECT idfilm, STRING_AGG(code,', ')::VARCHAR(200) AS codefilm "
             "FROM codesfilms WHERE codetype='SACEM' GROUP BY idfilm)\n"
             // The creation time travels as text: a local date-time built for every row costs a
             // look at the system's time zone each, a third of the search on a long list.
             "SELECT f.idfilm, to_char(f.created, 'YYYY-MM-DD\"T\"HH24:MI:SS') AS created, "
             "a.nom AS annonceur, f.titresacem, duree, documented, documentesacem,\n"
             "di.titreproduitdiffuseur,di.titrefilmdiffuseur, cf.codefilm,\n"
             "SUM(vs.dep*di.coeffhoraire*f.duree*5*di.nbdiffusions+vs.drm*di.coeffhoraire*f.duree*"
             "5*di.nbdiffusions) AS depdrm,\n"
             "du.nom AS nomdiffuseur, di.periode\n"
             "FROM films f\n"
             "LEFT JOIN sacemcodes cf USING (idfilm)\n"
             "JOIN annonceurs a USING (idannonceur)\n"
             "LEFT JOIN diffusions di USING(idfilm)\n"
             "LEFT JOIN diffuseurs du USING (iddiffuseur)\n"
             "LEFT JOIN valeursseconde vs ON vs.periode=di.periode AND "
             "vs.iddiffuseur=di.iddiffuseur\n"
             "WHERE di.periode BETWEEN :periodemin AND :periodemax\n") +
         whereannonceur + QLatin1Char('\n') + documentedCondition(c.docSacem, "f.documentesacem") +
         QLatin1Char('\n') + documentedCondition(c.documente, "f.documented") + QLatin1Char('\n') +
         wherecodefilm +
         QStringLiteral(
             "\nGROUP BY f.idfilm, cf.codefilm, f.created, a.nom, f.titresacem, duree, "
             "documented, documentesacem, di.titreproduitdiffuseur, di.titrefilmdiffuseur, "
             "du.nom, di.periode\n"
             "ORDER BY annonceur,titresacem");
}

void FilmSearch::run(const FilmCriteria& c, RowsModel& model) {
  model.clear();
  QSqlQuery q(db_);
  q.setForwardOnly(true);
  if (!q.prepare(statement(c))) throwSqlError(q.lastError());
  q.bindValue(QStringLiteral(":periodemin"), c.periodeMin);
  q.bindValue(QStringLiteral(":periodemax"), c.periodeMax);
  if (singleAdvertiser(c)) q.bindValue(QStringLiteral(":idannonceur"), *c.idAnnonceur);
  if (!c.codeFilm.isEmpty()) q.bindValue(QStringLiteral(":codefilm"), c.codeFilm);
  if (!q.exec()) throwSqlError(q.lastError());
  model.load(q);
}

void FilmSearch::markDocumented(const std::vector<int>& idFilms) {
  refuseWritesDuringRun(db_);
  QSqlQuery q(db_);
  if (!q.prepare(QStringLiteral("UPDATE films SET documented=TRUE WHERE idfilm=:idfilm")))
    throwSqlError(q.lastError());
  for (int id : idFilms) {
    q.bindValue(QStringLiteral(":idfilm"), id);
    if (!q.exec()) throwSqlError(q.lastError());
  }
}

std::vector<std::pair<int, QString>> FilmSearch::advertisers() {
  QSqlQuery q(db_);
  q.setForwardOnly(true);
  if (!q.exec(QStringLiteral("SELECT idannonceur, nom FROM annonceurs ORDER BY nom")))
    throwSqlError(q.lastError());
  std::vector<std::pair<int, QString>> out;
  while (q.next()) out.emplace_back(q.value(0).toInt(), q.value(1).toString());
  return out;
}
