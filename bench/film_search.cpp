// The film search over a large catalogue beside the same query through psql -At (the server and
// a plain client reading every row: the search's limit), each a whole process of its own: the
// program's search (this program again, as a runner that connects as the program does and runs
// the search into the film grid's model) and psql. Each pair runs in turn, so that a busy moment
// of the machine weighs on both alike.
//
//   bench_film_search [BROADCASTS [FILMS]]     (default 1000000 and 20000; up to 10000000)
//
// The server is the test run's cluster when VORNEL_PG_DIR names one, else a private cluster
// started (and stopped) with scripts/pg. Prints "name: value unit" lines: for time, the search
// inside the runner against psql's whole run; for memory, each process's peak resident size;
// each side's median over BENCH_RUNS pairs (default 5) and the median of the pairs' ratios.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "BenchSupport.h"
#include "catalogue/FilmColumns.h"
#include "catalogue/FilmSearch.h"
#include "db/Datamodule.h"
#include "common/Messages.h"
#include "widgets/GridView.h"

namespace {

using bench::median;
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

// One whole run of a child process: its wall time and its peak resident size.
struct ChildRun {
  bool ok = false;
  double seconds = 0;
  double peakMiB = 0;
};

// Runs PROGRAM ARGS... as a child of this small process and writes "seconds peak-KiB status" to
// OUT. The peak the system keeps for a child starts from what its parent held when it forked, so
// the measured program is forked from here, before this process has loaded anything of its own,
// never from the benchmark that holds a toolkit and a connection.
int measureMain(char** argv) {
  const char* out = argv[2];
  timespec start{}, end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return 1;
  clock_gettime(CLOCK_MONOTONIC, &end);
  const double seconds = double(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9;
  FILE* f = std::fopen(out, "w");
  if (!f) return 1;
  std::fprintf(f, "%.6f %ld %d\n", seconds, usage.ru_maxrss,
               WIFEXITED(status) ? WEXITSTATUS(status) : 128);
  std::fclose(f);
  return 0;
}

ChildRun measured(const QString& self, const QString& out, const QString& program,
                  const QStringList& args) {
  ChildRun r;
  if (!run(self, QStringList{"--measure", out, program} + args)) return r;
  const QStringList figures = bench::readTrimmed(out).split(QLatin1Char(' '));
  if (figures.size() != 3 || figures[2] != QLatin1String("0")) {
    std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), qPrintable(figures.join(' ')));
    return r;
  }
  r.ok = true;
  r.seconds = figures[0].toDouble();
  r.peakMiB = figures[1].toDouble() / 1024;
  return r;
}

// The statement as psql receives it: the bench's own numbers in place of the parameters.
QString literalStatement(const FilmCriteria& c) {
  const FilmSearch::Query search = FilmSearch::query(c);
  QString sql = search.statement;
  for (const auto& [name, value] : search.values) sql.replace(name, QString::number(value.toInt()));
  return sql;
}

FilmCriteria benchCriteria() {
  FilmCriteria c;
  c.periodeMin = kPeriodeMin;
  c.periodeMax = kPeriodeMax;
  c.advertisers = FilmCriteria::Advertisers::All;
  c.docSacem = FilmCriteria::YesNoAny::Any;
  return c;
}

// The runner: connects as the program does, runs the search into the film grid as the film list
// shows it (its footer sums the rights), and writes "rows seconds" (the search alone) to OUT.
int searchMain(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList a = QApplication::arguments();
  const QString port = a.value(2), dbName = a.value(3), out = a.value(4);
  setMessageHook([](MessageKind, const QString& text) {
    std::fprintf(stderr, "message: %s\n", qPrintable(text));
    return false;
  });
  int rows = 0;
  double seconds = 0;
  {
    TDM dm;
    DM = &dm;
    dm.DataModuleCreate({"srv=127.0.0.1", "port=" + port, "db=" + dbName});
    if (dm.terminateRequested()) return 1;
    GridView grid(filmColumns(), true);
    grid.setFooterSums(filmFooterSums());
    RowsModel& model = *grid.model();
    FilmSearch search(dm.PgConnection1());
    QElapsedTimer t;
    t.start();
    try {
      search.run(benchCriteria(), model);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
    seconds = t.nsecsElapsed() / 1e9;
    rows = model.rowCount();
    DM = nullptr;
  }
  QFile f(out);
  if (!f.open(QIODevice::WriteOnly)) return 1;
  f.write(QStringLiteral("%1 %2").arg(rows).arg(seconds, 0, 'f', 6).toUtf8());
  return rows > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && std::strcmp(argv[1], "--measure") == 0) return measureMain(argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc > 4 && std::strcmp(argv[1], "--search") == 0) return searchMain(argc, argv);
  QApplication app(argc, argv);
  const int broadcasts = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
  const int films = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 20000;
  const int runs = bench::runs(5);
  setMessageHook([](MessageKind, const QString& text) {
    std::fprintf(stderr, "message: %s\n", qPrintable(text));
    return false;
  });

  QTemporaryDir tmp;
  const bench::Server server(tmp);
  const QString dbName = QStringLiteral("vornel_bench_films");
  if (!server.started() || !server.freshDatabase(dbName)) return 1;
  {
    TDM dm;
    DM = &dm;
    // The schema as the program makes it, then the catalogue.
    dm.DataModuleCreate({"srv=127.0.0.1", "port=" + server.port(), "db=" + dbName});
    if (dm.terminateRequested()) return 1;
    QSqlDatabase db = dm.PgConnection1();
    for (const QString& sql : generator(broadcasts, films)) {
      QSqlQuery q(db);
      if (!q.exec(sql)) {
        std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
        return 1;
      }
    }
    DM = nullptr;
  }
  print("broadcasts", broadcasts, "rows");
  print("films", films, "rows");

  const QString self = QCoreApplication::applicationFilePath();
  const QString figures = tmp.filePath(QStringLiteral("figures"));
  const QString searched = tmp.filePath(QStringLiteral("searched"));
  const QStringList runner = {"--search", server.port(), dbName, searched};
  const QStringList psql =
      server.psql() +
      QStringList{"-d", dbName, "-At", "-o", "/dev/null", "-c", literalStatement(benchCriteria())};
  std::vector<double> appTime, psqlTime, timeRatio, appPeak, psqlPeak, peakRatio, appWhole;
  int rows = 0;
  for (int i = 0; i < runs; ++i) {
    const ChildRun a = measured(self, figures, self, runner);
    const QStringList search = bench::readTrimmed(searched).split(QLatin1Char(' '));
    const ChildRun b = measured(self, figures, QStringLiteral("psql"), psql);
    if (!a.ok || !b.ok || search.size() != 2) return 1;
    rows = search[0].toInt();
    appTime.push_back(search[1].toDouble());
    appWhole.push_back(a.seconds);
    psqlTime.push_back(b.seconds);
    timeRatio.push_back(appTime.back() / b.seconds);
    appPeak.push_back(a.peakMiB);
    psqlPeak.push_back(b.peakMiB);
    peakRatio.push_back(a.peakMiB / b.peakMiB);
  }
  print("film_search_runs", runs, "pairs");
  print("film_search_rows", rows, "rows");
  print("film_search_app", median(appTime), "s");
  print("film_search_app_process", median(appWhole), "s");
  print("film_search_psql", median(psqlTime), "s");
  print("film_search_vs_psql", median(timeRatio), "x");
  print("film_search_peak_app", median(appPeak), "MiB");
  print("film_search_peak_psql", median(psqlPeak), "MiB");
  print("film_search_peak_vs_psql", median(peakRatio), "x");
  return 0;
}
