#include "catalogue/FilmSearch.h"

#include "db/CatalogueLock.h"
#include "db/PgNative.h"
#include "db/SqlError.h"
#include "widgets/PgRows.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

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

bool startsName(QChar c) {
  return c.isLetter() || c == QLatin1Char('_');
}
bool inName(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char('_');
}

}  // namespace

FilmSearch::Positional FilmSearch::positional(const Query& search) {
  Positional out;
  const QString& s = search.statement;
  QString sql;
  sql.reserve(s.size());
  for (qsizetype i = 0; i < s.size();) {
    // ":name", never the second colon of a cast ("::VARCHAR").
    if (s[i] == QLatin1Char(':') && (i == 0 || s[i - 1] != QLatin1Char(':')) && i + 1 < s.size() &&
        startsName(s[i + 1])) {
      qsizetype end = i + 1;
      while (end < s.size() && inName(s[end])) ++end;
      const QStringView name = QStringView(s).mid(i, end - i);
      int number = 0;
      for (size_t p = 0; p < search.values.size() && !number; ++p)
        if (search.values[p].first == name) number = int(p) + 1;
      if (number) {
        sql += QLatin1Char('$') + QString::number(number);
        i = end;
        continue;
      }
    }
    sql += s[i++];
  }
  out.statement = sql.toUtf8();
  for (const auto& [name, value] : search.values) out.params << value.toString().toUtf8();
  return out;
}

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
  const Query search = query(c);
  // Read through libpq a row at a time: the driver would hold the list a second time. A closed
  // connection goes through the driver, which says why.
  if (pg_conn* conn = pgNativeHandle(db_)) {
    const Positional sent = positional(search);
    QStringList fields;
    for (const GridColumn& column : model.columns()) fields << column.field;
    RowStore rows;
    const QSqlError error = readRows(conn, sent.statement, sent.params, fields, rows);
    if (error.isValid()) throwSqlError(error);
    model.setStore(std::move(rows));
    return;
  }
  QSqlQuery q(db_);
  q.setForwardOnly(true);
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
