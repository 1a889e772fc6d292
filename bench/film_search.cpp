// The film search over a large catalogue, timed beside the same query through psql -At (the
// server and a plain client reading every row: the search's limit).
//
//   bench_film_search [BROADCASTS [FILMS]]     (default 1000000 and 20000)
//
// The server is the test run's cluster when VORNEL_PG_DIR names one, else a private cluster
// started (and stopped) with scripts/pg. Prints "name: value unit" lines; the search is run
// RUNS times (BENCH_RUNS, default 5) each way, in turn, and the best of each is kept.
#include <QApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

#include "BenchSupport.h"
#include "catalogue/FilmSearch.h"
#include "db/Datamodule.h"
#include "common/Messages.h"

namespace {

using bench::print;
using bench::run;

constexpr int kDiffuseurs = 12;
constexpr int kPeriodeMin = 629;
constexpr int kPeriodeMax = 632;

// The catalogue, made by the server itself: advertisers, films with one SACEM code each,
// broadcasters, per-second values for every broadcaster and period, and broadcasts spread over
// them with a few titles a film.
QStringList generator(int broadcasts, int films) {
  const int annonceurs = std::max(1, films / 20);
  return {
      QStringLiteral("INSERT INTO imports (nom) VALUES ('bench')"),
      QStringLiteral("INSERT INTO annonceurs (idimport, nomoriginal, nom, observe) SELECT 1, "
                     "'Annonceur ' || i, 'Annonceur ' || i, i % 2 = 0 FROM "
                     "generate_series(1, %1) i")
          .arg(annonceurs),
      QStringLiteral("INSERT INTO films (idimport, idannonceur, titresacem, duree, documented, "
                     "documentesacem) SELECT 1, 1 + i % %2, 'Film ' || i, 10 + 5 * (i % 6), "
                     "i % 3 = 0, i % 4 = 0 FROM generate_series(1, %1) i")
          .arg(films)
          .arg(annonceurs),
      QStringLiteral("INSERT INTO codesfilms (idimport, idfilm, codetype, code) SELECT 1, idfilm, "
                     "'SACEM', 'SP' || (1000000 + idfilm) FROM films"),
      QStringLiteral("INSERT INTO diffuseurs (idimport, nom) SELECT 1, 'Chaîne ' || i FROM "
                     "generate_series(1, %1) i")
          .arg(kDiffuseurs),
      QStringLiteral("INSERT INTO valeursseconde (idimport, iddiffuseur, periode, dep, drm) "
                     "SELECT 1, d, p, 0.001 * d, 0.0005 * p FROM generate_series(1, %1) d, "
                     "generate_series(%2, %3) p")
          .arg(kDiffuseurs)
          .arg(kPeriodeMin)
          .arg(kPeriodeMax),
      // A statement line is a film on a broadcaster under its titles: nearly every broadcast is
      // a row of the list, as in a real statement.
      QStringLiteral("INSERT INTO diffusions (idimport, iddiffuseur, idannonceur, idfilm, periode, "
                     "coeffhoraire, nbdiffusions, titreproduitdiffuseur, titrefilmdiffuseur, "
                     "nomdiffuseur) SELECT 1, 1 + (i / 7) % %3, f.idannonceur, f.idfilm, "
                     "%4 + (i / 84) % 4, 0.5 + (i % 4) * 0.5, 1 + i % 40, 'Produit ' || (i % 5), "
                     "'FILM ' || f.idfilm, 'Chaîne' FROM generate_series(1, %1) i JOIN films f "
                     "ON f.idfilm = 1 + (i::bigint * 7919) % %2")
          .arg(broadcasts)
          .arg(films)
          .arg(kDiffuseurs)
          .arg(kPeriodeMin),
      // VACUUM sets the rows' visibility hints now, so that the first timed read does not.
      QStringLiteral("VACUUM ANALYZE"),
  };
}

// Times each way RUNS times, one after the other in turn, so that a busy moment of the machine
// weighs on both alike; keeps the best of each.
std::pair<double, double> bestOfBoth(int runs, const std::function<bool()>& first,
                                     const std::function<bool()>& second) {
  double a = 1e300, b = 1e300;
  for (int i = 0; i < runs; ++i) {
    for (auto [once, out] : {std::pair{&first, &a}, std::pair{&second, &b}}) {
      QElapsedTimer t;
      t.start();
      if (!(*once)()) return {-1, -1};
      *out = std::min(*out, t.nsecsElapsed() / 1e9);
    }
  }
  return {a, b};
}

// The statement as psql receives it: the bench's own numbers in place of the parameters.
QString literalStatement(const FilmCriteria& c) {
  const FilmSearch::Query search = FilmSearch::query(c);
  QString sql = search.statement;
  for (const auto& [name, value] : search.values) sql.replace(name, QString::number(value.toInt()));
  return sql;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int broadcasts = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
  const int films = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 20000;
  const int runs = qEnvironmentVariableIsSet("BENCH_RUNS")
                       ? std::max(1, qEnvironmentVariableIntValue("BENCH_RUNS"))
                       : 5;
  setMessageHook([](MessageKind, const QString& text) {
    std::fprintf(stderr, "message: %s\n", qPrintable(text));
    return false;
  });

  QTemporaryDir tmp;
  const bench::Server server(tmp);
  const QString dbName = QStringLiteral("vornel_bench_films");
  if (!server.started() || !server.freshDatabase(dbName)) return 1;
  auto* dm = new TDM;
  DM = dm;
  dm->DataModuleCreate({"srv=127.0.0.1", "port=" + server.port(), "db=" + dbName});
  if (dm->terminateRequested()) return 1;
  QSqlDatabase db = dm->PgConnection1();
  for (const QString& sql : generator(broadcasts, films)) {
    QSqlQuery q(db);
    if (!q.exec(sql)) {
      std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
      return 1;
    }
  }
  print("broadcasts", broadcasts, "rows");
  print("films", films, "rows");

  FilmCriteria c;
  c.periodeMin = kPeriodeMin;
  c.periodeMax = kPeriodeMax;
  c.advertisers = FilmCriteria::Advertisers::All;
  c.docSacem = FilmCriteria::YesNoAny::Any;
  FilmSearch search(db);
  RowsModel model(filmColumns());
  const QStringList psql =
      server.psql() +
      QStringList{"-d", dbName, "-At", "-o", "/dev/null", "-c", literalStatement(c)};
  const auto [inApp, inPsql] = bestOfBoth(
      runs,
      [&] {
        search.run(c, model);
        return model.rowCount() > 0;
      },
      [&] { return run(QStringLiteral("psql"), psql); });
  print("film_search_rows", model.rowCount(), "rows");
  print("film_search_app", inApp, "s");
  print("film_search_psql", inPsql, "s");
  print("film_search_vs_psql", inApp / inPsql, "x");

  model.clear();
  search = FilmSearch(QSqlDatabase());
  db = QSqlDatabase();
  delete dm;
  DM = nullptr;
  return inApp > 0 && inPsql > 0 ? 0 : 1;
}
