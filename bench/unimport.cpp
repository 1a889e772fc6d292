// The un-import of one statement on a large base, beside the same un-import on a base that holds
// the statement's rows alone (with the broadcasters they refer to): what the rest of the base adds
// to undoing the statement, which the foreign keys' checks make grow with it when the referring
// columns have no index. Beside both, the same deletes without the server's checks
// (session_replication_role = replica) on the large base: what the checks themselves cost.
//
//   bench_unimport [BROADCASTS [ADVERTISERS [old] [scattered]]]     (default 1000000 and 1000)
//
// With "old", the bases are left as a program older than the index step on the referring
// columns made them: only the three designed indexes (each check then reads its whole table).
// With "scattered", the statement's broadcasts lie among the rest's instead of after them, one
// every few rows: the un-import then finds them by the index all over the table.
//
// The large base: a first import of 20,000 advertisers, 100,000 films with a code each, 30
// broadcasters with their labels and per-second values, and broadcasts; then the statement to
// undo: ADVERTISERS new advertisers with 3 films each, 2 new broadcasters, 10 broadcasts a film
// on the 32 broadcasters. BROADCASTS counts both imports' broadcasts. Each run un-imports the
// statement from fresh copies of the bases, the three ways in turn (BENCH_RUNS runs, default 5).
// The server is the test run's cluster when VORNEL_PG_DIR names one, else a private cluster
// started (and stopped) with scripts/pg. Prints "name: value unit" lines: each way's median and
// the median of the runs' ratios.
#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchSupport.h"
#include "common/Messages.h"
#include "db/Datamodule.h"
#include "imports/Unimport.h"

namespace {

using bench::median;
using bench::print;
using bench::run;

constexpr int kBaseAnnonceurs = 20000;
constexpr int kBaseFilms = 100000;
constexpr int kBaseDiffuseurs = 30;
constexpr int kFilmsPerAnnonceur = 3;
constexpr int kDiffusionsPerFilm = 10;
constexpr int kStatement = 2;  // the import undone
const QString kDiffusionColumns = QStringLiteral(
    "idimport, iddiffuseur, idannonceur, idfilm, periode, coeffhoraire, nbdiffusions, "
    "titreproduitdiffuseur, titrefilmdiffuseur, nomdiffuseur");

// The statement and, with `rest`, the rest of the large base, written by the server itself. The
// rows are consistent, so their checks are left out while they are written.
// With `scattered`, the statement's broadcasts are written among the rest's, one every few rows,
// as rows end up when space freed by other imports' deletes and updates is reused.
QStringList generator(int broadcasts, int advertisers, bool rest, bool scattered) {
  const int films = advertisers * kFilmsPerAnnonceur;
  const int statementBroadcasts = films * kDiffusionsPerFilm;
  const int diffuseurs = kBaseDiffuseurs + 2;
  const int first = rest ? 1 : 0;  // the first import's rows, but for its broadcasters
  const int baseCount = std::max(0, broadcasts - statementBroadcasts) * first;
  // Each row with its place k in the table, from 0 to 1.
  const QString baseBroadcasts =
      QStringLiteral(
          "SELECT 1 AS idimport, 1 + i % %1 AS iddiffuseur, 1 + f % %2 AS idannonceur, "
          "f AS idfilm, 629 + i % 4 AS periode, 1 AS coeffhoraire, 1 + i % 40 AS "
          "nbdiffusions, 'Produit' AS titreproduitdiffuseur, 'FILM ' || f AS "
          "titrefilmdiffuseur, 'Chaîne' AS nomdiffuseur, i::float8 / %3 AS k FROM "
          "generate_series(1, %3) i, LATERAL (SELECT 1 + (i::bigint * 7919) % %4 AS f) "
          "x")
          .arg(kBaseDiffuseurs)
          .arg(kBaseAnnonceurs)
          .arg(baseCount)
          .arg(kBaseFilms);
  const QString statementBroadcastRows =
      QStringLiteral(
          "SELECT 2 AS idimport, 1 + i % %1 AS iddiffuseur, %2 + 1 + (f - 1) / %3 AS "
          "idannonceur, %4 + f AS idfilm, 630 AS periode, 1 AS coeffhoraire, 1 AS nbdiffusions, "
          "'Produit' AS titreproduitdiffuseur, 'FILM' AS titrefilmdiffuseur, 'Chaîne' AS "
          "nomdiffuseur, (i + 0.5) / %5 AS k FROM generate_series(0, %5 - 1) i, LATERAL "
          "(SELECT 1 + i / %6 AS f) x")
          .arg(diffuseurs)
          .arg(kBaseAnnonceurs)
          .arg(kFilmsPerAnnonceur)
          .arg(kBaseFilms)
          .arg(statementBroadcasts)
          .arg(kDiffusionsPerFilm);
  return {
      QStringLiteral("SET session_replication_role = replica"),
      QStringLiteral("INSERT INTO imports (idimport, nom) VALUES (1, 'base'), (2, 'relevé')"),
      QStringLiteral("INSERT INTO annonceurs (idannonceur, idimport, nomoriginal, nom) SELECT i, "
                     "CASE WHEN i <= %1 THEN 1 ELSE 2 END, 'Annonceur ' || i, 'Annonceur ' || i "
                     "FROM generate_series(%2, %3) i")
          .arg(kBaseAnnonceurs)
          .arg(rest ? 1 : kBaseAnnonceurs + 1)
          .arg(kBaseAnnonceurs + advertisers),
      QStringLiteral("INSERT INTO films (idfilm, idimport, idannonceur, titresacem, duree, "
                     "documentesacem) SELECT i, 1, 1 + i % %1, 'Film ' || i, 30, false FROM "
                     "generate_series(1, %2) i")
          .arg(kBaseAnnonceurs)
          .arg(kBaseFilms * first),
      QStringLiteral("INSERT INTO films (idfilm, idimport, idannonceur, titresacem, duree, "
                     "documentesacem) SELECT %1 + i, 2, %2 + 1 + (i - 1) / %3, 'Film ' || "
                     "(%1 + i), 20, false FROM generate_series(1, %4) i")
          .arg(kBaseFilms)
          .arg(kBaseAnnonceurs)
          .arg(kFilmsPerAnnonceur)
          .arg(films),
      QStringLiteral("INSERT INTO codesfilms (idimport, idfilm, codetype, code) SELECT idimport, "
                     "idfilm, 'SACEM', 'SP' || idfilm FROM films"),
      QStringLiteral("INSERT INTO diffuseurs (iddiffuseur, idimport, nom) SELECT i, CASE WHEN i "
                     "<= %1 THEN 1 ELSE 2 END, 'Chaîne ' || i FROM generate_series(1, %2) i")
          .arg(kBaseDiffuseurs)
          .arg(diffuseurs),
      QStringLiteral("INSERT INTO libellesdiffuseurs (iddiffuseur, libelle) SELECT iddiffuseur, "
                     "nom FROM diffuseurs"),
      QStringLiteral("INSERT INTO valeursseconde (idimport, iddiffuseur, periode, dep, drm) "
                     "SELECT 1, d, p, 0.001 * d, 0.0005 * p FROM generate_series(1, %1) d, "
                     "generate_series(629, 632) p")
          .arg(kBaseDiffuseurs * first),
      scattered ? QStringLiteral("INSERT INTO diffusions (%1) SELECT %1 FROM (%2 UNION ALL %3) x "
                                 "ORDER BY x.k")
                      .arg(kDiffusionColumns, baseBroadcasts, statementBroadcastRows)
                : QStringLiteral("INSERT INTO diffusions (%1) SELECT %1 FROM (%2) x")
                      .arg(kDiffusionColumns, baseBroadcasts),
      scattered ? QStringLiteral("SELECT 1")
                : QStringLiteral("INSERT INTO diffusions (%1) SELECT %1 FROM (%2) x")
                      .arg(kDiffusionColumns, statementBroadcastRows),
      QStringLiteral("SET session_replication_role = origin"),
  };
}

bool execAll(QSqlDatabase& db, const QStringList& statements) {
  for (const QString& sql : statements) {
    QSqlQuery q(db);
    if (!q.exec(sql)) {
      std::fprintf(stderr, "%s\n%s\n", qPrintable(sql), qPrintable(q.lastError().text()));
      return false;
    }
  }
  return true;
}

QString scalar(QSqlDatabase& db, const QString& sql) {
  QSqlQuery q(db);
  return q.exec(sql) && q.next() ? q.value(0).toString() : QString();
}

// What a base holds after an un-import: rows per table, and the statement's rows left.
QString rowCounts(QSqlDatabase& db) {
  QStringList counts;
  for (const char* t : {"imports", "annonceurs", "films", "codesfilms", "diffuseurs",
                        "libellesdiffuseurs", "diffusions", "valeursseconde"})
    counts << scalar(db, QStringLiteral("SELECT count(*) || '/' || count(*) FILTER (WHERE "
                                        "idimport = %1) FROM %2")
                             .arg(kStatement)
                             .arg(QLatin1String(t) == QLatin1String("libellesdiffuseurs")
                                      ? QStringLiteral("libellesdiffuseurs JOIN diffuseurs "
                                                       "USING (iddiffuseur)")
                                      : QLatin1String(t)));
  return counts.join(QLatin1Char(' '));
}

// A fresh copy of the base, un-imported once; the seconds it took, or a negative number.
double unimportCopy(const bench::Server& server, const QString& base, const QString& copy,
                    bool checks, QString& counts) {
  if (!run(QStringLiteral("psql"),
           server.psql() + QStringList{"-d", "postgres", "-c",
                                       QStringLiteral("DROP DATABASE IF EXISTS %1").arg(copy), "-c",
                                       QStringLiteral("CREATE DATABASE %1 TEMPLATE %2 STRATEGY "
                                                      "FILE_COPY")
                                           .arg(copy, base)}))
    return -1;
  double seconds = -1;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), copy);
    db.setHostName(QStringLiteral("127.0.0.1"));
    db.setPort(server.port().toInt());
    db.setDatabaseName(copy);
    db.setUserName(QStringLiteral("postgres"));
    if (!db.open()) {
      std::fprintf(stderr, "%s\n", qPrintable(db.lastError().text()));
      return -1;
    }
    if (!checks && !execAll(db, {QStringLiteral("SET session_replication_role = replica")}))
      return -1;
    try {
      QElapsedTimer t;
      t.start();
      unimport(db, kStatement, {});
      seconds = t.nsecsElapsed() / 1e9;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
    }
    counts = rowCounts(db);
    db.close();
  }
  QSqlDatabase::removeDatabase(copy);
  run(QStringLiteral("psql"),
      server.psql() +
          QStringList{"-d", "postgres", "-c", QStringLiteral("DROP DATABASE %1").arg(copy)});
  return seconds;
}

// A base made as the program leaves one: its schema from a start, then the rows.
bool makeBase(const bench::Server& server, const QString& name, const QStringList& rows, bool old) {
  if (!server.freshDatabase(name)) return false;
  TDM dm;
  DM = &dm;
  dm.DataModuleCreate({"srv=127.0.0.1", "port=" + server.port(), "db=" + name});
  DM = nullptr;
  if (dm.terminateRequested()) return false;
  QSqlDatabase db = dm.PgConnection1();
  if (old) {
    QSqlQuery q(db);
    QStringList drops;
    q.exec(
        QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = 'public' AND "
                       "indexname LIKE 'ix\\_%' AND indexname NOT IN "
                       "('ix_codesfilms_idfilm', 'ix_diffusions_idfilm', 'ix_vs_unique')"));
    while (q.next()) drops << QStringLiteral("DROP INDEX ") + q.value(0).toString();
    if (!execAll(db, drops)) return false;
  }
  return execAll(db, rows) && execAll(db, {QStringLiteral("VACUUM ANALYZE")});
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int broadcasts = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
  const int advertisers = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 1000;
  const QStringList words = app.arguments().mid(3);
  const bool old = words.contains(QLatin1String("old"));
  const bool scattered = words.contains(QLatin1String("scattered"));
  const int runs = bench::runs(5);
  setMessageHook([](MessageKind, const QString& text) {
    std::fprintf(stderr, "message: %s\n", qPrintable(text));
    return false;
  });

  QTemporaryDir tmp;
  const bench::Server server(tmp);
  const QString large = QStringLiteral("vornel_bench_unimport");
  const QString alone = QStringLiteral("vornel_bench_unimport_alone");
  if (!server.started() ||
      !makeBase(server, large, generator(broadcasts, advertisers, true, scattered), old) ||
      !makeBase(server, alone, generator(broadcasts, advertisers, false, scattered), old))
    return 1;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), large);
    db.setHostName(QStringLiteral("127.0.0.1"));
    db.setPort(server.port().toInt());
    db.setDatabaseName(large);
    db.setUserName(QStringLiteral("postgres"));
    if (!db.open()) return 1;
    print("unimport_base_broadcasts", scalar(db, "SELECT count(*) FROM diffusions").toDouble(),
          "rows");
    print("unimport_statement_advertisers",
          scalar(db, "SELECT count(*) FROM annonceurs WHERE idimport = 2").toDouble(), "rows");
    print("unimport_statement_broadcasts",
          scalar(db, "SELECT count(*) FROM diffusions WHERE idimport = 2").toDouble(), "rows");
    db.close();
  }
  QSqlDatabase::removeDatabase(large);

  std::vector<double> onLarge, onAlone, unchecked, vsAlone, vsUnchecked;
  for (int i = 0; i < runs; ++i) {
    QString countsLarge, countsAlone, countsUnchecked;
    const double a = unimportCopy(server, large, large + "_a", true, countsLarge);
    const double b = unimportCopy(server, alone, alone + "_b", true, countsAlone);
    const double c = unimportCopy(server, large, large + "_c", false, countsUnchecked);
    if (a < 0 || b < 0 || c < 0) return 1;
    // The statement's rows are gone from both bases, and the checks changed nothing.
    if (countsLarge != countsUnchecked || countsLarge.contains(QRegularExpression("/[1-9]")) ||
        countsAlone.contains(QRegularExpression("/[1-9]"))) {
      std::fprintf(stderr, "rows left: %s / %s / %s\n", qPrintable(countsLarge),
                   qPrintable(countsAlone), qPrintable(countsUnchecked));
      return 1;
    }
    onLarge.push_back(a);
    onAlone.push_back(b);
    unchecked.push_back(c);
    vsAlone.push_back(a / b);
    vsUnchecked.push_back(a / c);
  }
  print("unimport_runs", runs, "runs");
  print("unimport", median(onLarge), "s");
  print("unimport_own_rows_alone", median(onAlone), "s");
  print("unimport_vs_own_rows_alone", median(vsAlone), "x");
  print("unimport_deletes_unchecked", median(unchecked), "s");
  print("unimport_vs_deletes_unchecked", median(vsUnchecked), "x");
  return 0;
}
