// The import's transfer at an office's scale, each figure against what it is measured with, in
// one run:
//  - a statement imported by a program that imported others before it, the server's statistics
//    taken in between, against the same statement imported alone by a fresh program on the same
//    base: the two imports' times (read on the server's clock around the import), and their
//    ratio;
//  - the whole import of a generated statement, the application runner as one process, against
//    psql's \copy of the same rows (the columns the import gives) into the same tables, and its
//    peak memory against the engine's own on the same file (the engine's runner); at each size,
//    and the cost per line from the first size to the last.
// Each pair runs BENCH_PAIRS times (default 3), its two sides in turn; the medians are printed.
//
//   bench_transfer [SESSION_LINES [LINES...]]     default 20000, then 100000 1000000
//
// The server is the test run's cluster when VORNEL_PG_DIR names one, else a private cluster
// started (and stopped) with scripts/pg. Prints "name: value unit" lines; BENCH_VERBOSE=1 tells
// each run on standard error.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "BenchSupport.h"
#include "Statements.h"
#include "imports/SacemImportRun.h"

namespace {

using bench::print;

const QString kDatabase = QStringLiteral("vornel_bench_transfer");

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A child's wall time and peak memory as the kernel counts them (/usr/bin/time), and what it
// printed unless told to throw that away.
struct Measure {
  bool ok = false;
  double seconds = 0;
  double peakMiB = 0;
  QString out;
};

Measure timed(const QString& program, const QStringList& args, const QTemporaryDir& tmp,
              bool keepOutput = true) {
  const QString report = tmp.filePath(QStringLiteral("time.txt"));
  QProcess p;
  if (!keepOutput) p.setStandardOutputFile(QProcess::nullDevice());
  p.start(QStringLiteral("/usr/bin/time"),
          QStringList{"-f", "%e %M", "-o", report, program} + args);
  Measure m;
  if (!p.waitForFinished(1800000)) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(program), qPrintable(p.errorString()));
    return m;
  }
  m.out = QString::fromUtf8(p.readAllStandardOutput());
  const QStringList figures = bench::readTrimmed(report).split(QLatin1Char(' '));
  m.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && figures.size() == 2;
  if (!m.ok) {
    std::fprintf(stderr, "%s failed: %s%s\n", qPrintable(program), qPrintable(m.out),
                 qPrintable(QString::fromUtf8(p.readAllStandardError())));
    return m;
  }
  m.seconds = figures[0].toDouble();
  m.peakMiB = figures[1].toDouble() / 1024;
  if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
    std::fprintf(stderr, "  %s %s: %.2f s, %.1f MiB\n", qPrintable(QFileInfo(program).fileName()),
                 qPrintable(args.mid(args.size() - 3).join(' ')), m.seconds, m.peakMiB);
  return m;
}

class Bench {
 public:
  Bench(const bench::Server& server, const QTemporaryDir& tmp) : server_(server), tmp_(tmp) {
    filters_ = tmp.filePath(QStringLiteral("filters"));
    QDir().mkpath(filters_);
    bench::csvFilter(filters_);
    host_ = bench::writeSacemHost(tmp.filePath(QStringLiteral("host")));
  }

  // Drops and creates the database with the program's schema.
  bool freshBase() { return server_.freshDatabase(kDatabase) && appcheck({"schema"}).ok; }
  Measure appcheck(const QStringList& commands, bool timedRun = false) {
    const QStringList args =
        QStringList{"--db",
                    QStringLiteral("host=127.0.0.1 port=%1 user=postgres dbname=%2")
                        .arg(server_.port(), kDatabase),
                    "--filters", filters_} +
        commands;
    if (timedRun) return timed(tool("appcheck"), args, tmp_);
    Measure m;
    m.ok = bench::run(tool("appcheck"), args, &m.out);
    return m;
  }
  QString statement(const QString& name, int lines, int firstFilm = 0) {
    const QString path = tmp_.filePath(name);
    if (!QFile::exists(path)) bench::writeStatementCsv(path, lines, firstFilm);
    return path;
  }

  // Point 1: the time of the last import of `commands` (sacem FILE PERIOD), once after the
  // others in one program, once alone in a program of its own after the others in another.
  void session(const char* name, const QStringList& before, const QString& last, int pairs) {
    const QStringList timedImport = {"sql",
                                     "SELECT extract(epoch FROM clock_timestamp())",
                                     "--then",
                                     "sacem",
                                     last,
                                     "630",
                                     "--then",
                                     "sql",
                                     "SELECT extract(epoch FROM clock_timestamp())"};
    std::vector<double> inSession, alone, ratios;
    for (int i = 0; i < pairs; ++i) {
      if (!freshBase()) return;
      const std::optional<double> a = importSeconds(QStringList{"schema", "--then"} + before +
                                                    QStringList{"--then"} + timedImport);
      if (!freshBase() || !appcheck(QStringList{"schema", "--then"} + before).ok) return;
      const std::optional<double> b = importSeconds(QStringList{"schema", "--then"} + timedImport);
      if (!a || !b) return;
      inSession.push_back(*a);
      alone.push_back(*b);
      ratios.push_back(*a / *b);
    }
    print(qPrintable(QStringLiteral("%1_in_session").arg(QLatin1String(name))), median(inSession),
          "s");
    print(qPrintable(QStringLiteral("%1_alone").arg(QLatin1String(name))), median(alone), "s");
    print(qPrintable(QStringLiteral("%1_vs_alone").arg(QLatin1String(name))), median(ratios), "x");
  }

  // What each runner takes for a statement of one line: its libraries and its own start, the
  // part of its peak that no statement's size changes.
  bool idlePeaks() {
    const QString file = statement(QStringLiteral("une-ligne.csv"), 1);
    const Measure engine = timed(
        tool("importcheck"),
        {"--host", host_, "--filter", filters_ + "/diffusionssacem.filter", file}, tmp_, false);
    if (!freshBase()) return false;
    const Measure app = appcheck({"sacem", file, "630"}, true);
    appIdle_ = app.peakMiB;
    engineIdle_ = engine.peakMiB;
    print("idle_app_peak", appIdle_, "MiB");
    print("idle_engine_peak", engineIdle_, "MiB");
    return app.ok && engine.ok;
  }

  // Point 2 at `lines`: the runner's import against \copy of its rows, and its peak against the
  // engine's. Returns the runner's median seconds.
  double whole(int lines, int pairs) {
    const QString file = statement(QStringLiteral("releve-%1.csv").arg(lines), lines);
    // The rows the import writes, as it gives them, for psql to write the same.
    if (!freshBase() || !appcheck({"sacem", file, "630"}).ok) return 0;
    const QString copyIn = dumpRows(lines);
    if (copyIn.isEmpty()) return 0;
    std::vector<double> app, copy, ratios, appPeak, enginePeak, peakRatios;
    for (int i = 0; i < pairs; ++i) {
      const Measure engine = timed(
          tool("importcheck"),
          {"--host", host_, "--filter", filters_ + "/diffusionssacem.filter", file}, tmp_, false);
      if (!freshBase()) return 0;
      const Measure a = appcheck({"sacem", file, "630"}, true);
      if (!freshBase()) return 0;
      const Measure c = timed(QStringLiteral("psql"),
                              server_.psql() + QStringList{"-d", kDatabase, "-f", copyIn}, tmp_);
      if (!engine.ok || !a.ok || !c.ok || !a.out.contains("\"result\":\"prsOk\"")) return 0;
      app.push_back(a.seconds);
      copy.push_back(c.seconds);
      ratios.push_back(a.seconds / c.seconds);
      appPeak.push_back(a.peakMiB);
      enginePeak.push_back(engine.peakMiB);
      peakRatios.push_back(a.peakMiB / engine.peakMiB);
    }
    const auto named = [lines](const char* what) {
      return QStringLiteral("import_%1_%2").arg(lines).arg(QLatin1String(what)).toUtf8();
    };
    print(named("app").constData(), median(app), "s");
    print(named("psql_copy").constData(), median(copy), "s");
    print(named("app_vs_psql_copy").constData(), median(ratios), "x");
    print(named("app_peak").constData(), median(appPeak), "MiB");
    print(named("engine_peak").constData(), median(enginePeak), "MiB");
    print(named("app_peak_vs_engine").constData(), median(peakRatios), "x");
    // The same without what each runner takes for nothing.
    print(named("app_added_vs_engine_added").constData(),
          (median(appPeak) - appIdle_) / (median(enginePeak) - engineIdle_), "x");
    print(named("app_per_line").constData(), median(app) / lines * 1e6, "us");
    return median(app);
  }

 private:
  static QString tool(const char* name) {
    return QStringLiteral(VORNEL_TOOLS_DIR "/") + QLatin1String(name);
  }
  std::optional<double> importSeconds(const QStringList& commands) {
    const Measure m = appcheck(commands);
    static const QRegularExpression clock(QStringLiteral("\\{\"sqlrow\":\"([0-9.]+)\"\\}"));
    std::vector<double> clocks;
    for (auto it = clock.globalMatch(m.out); it.hasNext();)
      clocks.push_back(it.next().captured(1).toDouble());
    if (!m.ok || clocks.size() < 2 || !m.out.contains("\"result\":\"prsOk\"")) {
      std::fprintf(stderr, "import failed: %s\n", qPrintable(m.out.right(2000)));
      return std::nullopt;
    }
    return clocks[clocks.size() - 1] - clocks[clocks.size() - 2];
  }
  // Every table's rows as the import wrote them, its columns only, then the script that copies
  // them in again in one transaction.
  QString dumpRows(int lines) {
    QString in = QStringLiteral("BEGIN;\n");
    for (const SacemImportRun::WrittenTable& t : SacemImportRun::writtenTables()) {
      const QString file = tmp_.filePath(QStringLiteral("%1-%2.copy").arg(t.table).arg(lines));
      const QString cols = t.columns.join(QLatin1Char(','));
      if (!bench::run(
              QStringLiteral("psql"),
              server_.psql() + QStringList{"-d", kDatabase, "-c",
                                           QStringLiteral("\\copy (SELECT %1 FROM %2) TO '%3'")
                                               .arg(cols, t.table, file)}))
        return {};
      in += QStringLiteral("\\copy %1 (%2) FROM '%3'\n").arg(t.table, cols, file);
    }
    in += QStringLiteral("COMMIT;\n");
    const QString path = tmp_.filePath(QStringLiteral("in-%1.sql").arg(lines));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(in.toUtf8());
    return path;
  }

  const bench::Server& server_;
  const QTemporaryDir& tmp_;
  QString filters_;
  QString host_;
  double appIdle_ = 0;
  double engineIdle_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  const int sessionLines = args.isEmpty() ? 20000 : args.takeFirst().toInt();
  std::vector<int> sizes;
  for (const QString& a : args) sizes.push_back(a.toInt());
  if (sizes.empty()) sizes = {100000, 1000000};
  const int pairs = qEnvironmentVariableIsSet("BENCH_PAIRS")
                        ? std::max(1, qEnvironmentVariableIntValue("BENCH_PAIRS"))
                        : 3;
  if (!QFile::exists(QStringLiteral(VORNEL_TOOLS_DIR "/appcheck"))) {
    std::fprintf(stderr, "the application and engine runners are built with the tests\n");
    return 1;
  }

  QTemporaryDir tmp;
  const bench::Server server(tmp);
  if (!server.started()) return 1;
  Bench b(server, tmp);
  print("pairs", pairs, "runs");

  // Two small statements, then a large one of films all new.
  const QString small1 = b.statement(QStringLiteral("petit-1.csv"), qMax(10, sessionLines / 100));
  const QString small2 =
      b.statement(QStringLiteral("petit-2.csv"), qMax(10, sessionLines / 100), 1000000);
  const QString large = b.statement(QStringLiteral("grand.csv"), sessionLines, 2000000);
  print("session_lines", sessionLines, "lines");
  // As the issue tells it: one statement, the statistics, the next.
  b.session("after_analyze", {"sacem", small1, "630", "--then", "sql", "ANALYZE"}, large, pairs);
  // The statistics taken between two statements, a third after them: the second was checked with
  // plans made for the small tables the statistics described.
  b.session("after_analyze_and_another",
            {"sacem", small1, "630", "--then", "sql", "ANALYZE", "--then", "sacem", small2, "630"},
            large, pairs);

  if (!b.idlePeaks()) return 1;
  double first = 0, last = 0;
  for (int lines : sizes) {
    print("lines", lines, "lines");
    const double seconds = b.whole(lines, pairs);
    if (seconds <= 0) return 1;
    if (first == 0) first = seconds / lines;
    last = seconds / lines;
  }
  if (sizes.size() > 1) print("import_per_line_last_vs_first", last / first, "x");
  return 0;
}
