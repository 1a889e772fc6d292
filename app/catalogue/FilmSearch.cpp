#include "catalogue/FilmSearch.h"

#include "db/CatalogueLock.h"
#include "db/SqlError.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {

QString documentedCondition(FilmCriteria::YesNoAny t, const QString& column) {
  switch (t) {
    case FilmCriteria::YesNoAny::Yes:
      return QStringLiteral("AND ") + column;
    case FilmCriteria::YesNoAny::No:
      return QStringLiteral("AND NOT ") + column;
    case FilmCriteria::YesNoAny::Any:
      break;
  }
  return {};
}

}  // namespace

FilmSearch::Query FilmSearch::query(const FilmCriteria& c) {
  Query out;
  out.values = {{QStringLiteral(":periodemin"), c.periodeMin},
                {QStringLiteral(":periodemax"), c.periodeMax}};
  QString whereannonceur;
  if (c.advertisers == FilmCriteria::Advertisers::Single && c.idAnnonceur) {
    whereannonceur = QStringLiteral("AND f.idannonceur=:idannonceur");
    out.values.emplace_back(QStringLiteral(":idannonceur"), *c.idAnnonceur);
  } else if (c.advertisers == FilmCriteria::Advertisers::Observed) {
    whereannonceur = QStringLiteral("AND a.observe");
  }
  QString wherecodefilm;
  if (!c.codeFilm.isEmpty()) {
    wherecodefilm = QStringLiteral(
        "AND f.idfilm IN (SELECT cfx.idfilm FROM codesfilms cfx WHERE cfx.code=:codefilm)");
    out.values.emplace_back(QStringLiteral(":codefilm"), c.codeFilm);
  }
  out.statement =
      QStringLiteral(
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
          // The broadcaster and the period, then what else tells two rows apart, so that one
          // search always lists its rows in one order.
          "ORDER BY annonceur,titresacem,nomdiffuseur,di.periode,f.idfilm,"
          "di.titreproduitdiffuseur,di.titrefilmdiffuseur");
  return out;
}

void FilmSearch::run(const FilmCriteria& c, RowsModel& model) {
  model.clear();
  QSqlQuery q(db_);
  q.setForwardOnly(true);
  const Query search = query(c);
  if (!q.prepare(search.statement)) throwSqlError(q.lastError());
  for (const auto& [name, value] : search.values) q.bindValue(name, value);
  if (!q.exec()) throwSqlError(q.lastError());
  model.load(q);
}

std::vector<int> FilmSearch::markDocumented(const std::vector<int>& idFilms) {
  refuseWritesDuringRun(db_);
  QSqlQuery q(db_);
  if (!q.prepare(QStringLiteral("UPDATE films SET documented=TRUE WHERE idfilm=:idfilm")))
    throwSqlError(q.lastError());
  std::vector<int> gone;
  for (int id : idFilms) {
    q.bindValue(QStringLiteral(":idfilm"), id);
    if (!q.exec()) throwSqlError(q.lastError());
    if (q.numRowsAffected() == 0 && std::find(gone.begin(), gone.end(), id) == gone.end())
      gone.push_back(id);
  }
  return gone;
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
