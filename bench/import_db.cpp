// The whole SACEM import of a generated statement into a real server, timed beside the limits it
// is measured against: psql's \copy of the same rows into the same tables (the database), the
// engine alone (the reader and the filter), and a bare read-and-split loop over the same text.
//
//   bench_import_db [LINES]          (default 100000)
//
// The server is the test run's cluster when VORNEL_PG_DIR names one, else a private cluster
// started (and stopped) with scripts/pg. Prints "name: value unit" lines.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

#include "BenchSupport.h"
#include "Statements.h"
#include "TImporter.h"
#include "db/Datamodule.h"
#include "imports/SacemImportRun.h"
#include "imports/EngineBridge.h"
#include "common/Messages.h"

namespace {

using bench::csvFilter;
using bench::print;
using bench::run;
using bench::sourceDir;
using bench::writeStatementCsv;

class QuietView : public SacemImportView {
 public:
  void clearLog() override {}
  void appendLog(const QString&) override {}
  void setStatus(const QString& text) override {
    if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
      std::fprintf(stderr, "%8.3f %s\n", clock.nsecsElapsed() / 1e9, qPrintable(text));
    if (text == QStringLiteral("Transfert des données")) transferStart = clock.nsecsElapsed();
    if (text == QStringLiteral("Import terminé") && transferStart)
      transferEnd = clock.nsecsElapsed();
  }
  void processEvents() override {}
  void showMessage(const QString& text) override { messages << text; }
  void setRunning(bool) override {}
  void setProgressMaximum(int m) override { max = m; }
  int progressMaximum() const override { return max; }
  void refreshProgress() override {}
  int periode() const override { return 630; }
  QElapsedTimer clock;
  qint64 transferStart = 0, transferEnd = 0;
  QStringList messages;
  int max = 0;
};

const QStringList kTables = {"imports", "annonceurs", "diffuseurs", "libellesdiffuseurs",
                             "films",   "codesfilms", "diffusions"};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int lines = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
  setMessageHook([](MessageKind, const QString& text) {
    std::fprintf(stderr, "message: %s\n", qPrintable(text));
    return false;
  });

  QTemporaryDir tmp;
  const bench::Server server(tmp);
  if (!server.started()) return 1;
  const QString port = server.port();
  const QStringList psql = server.psql();
  const QString dbName = QStringLiteral("vornel_bench");
  if (!server.freshDatabase(dbName)) return 1;

  auto* dm = new TDM;
  DM = dm;
  dm->DataModuleCreate({"srv=127.0.0.1", "port=" + port, "db=" + dbName});
  if (dm->terminateRequested()) return 1;
  QSqlDatabase db = dm->PgConnection1();

  const QString csv = tmp.filePath(QStringLiteral("releve.csv"));
  writeStatementCsv(csv, lines);
  const QString filterDir = tmp.filePath(QStringLiteral("filters"));
  QDir().mkpath(filterDir);
  csvFilter(filterDir);
  QDir::setCurrent(filterDir);
  print("lines", lines, "lines");

  // The reader's limit: read the file and split every line.
  {
    QElapsedTimer t;
    t.start();
    QFile f(csv);
    f.open(QIODevice::ReadOnly);
    QTextStream in(&f);
    qint64 fields = 0;
    QString line;
    while (in.readLineInto(&line)) fields += line.split(QLatin1Char(';')).size();
    benchmark::DoNotOptimize(fields);
    print("read_split_loop", t.nsecsElapsed() / 1e9, "s");
  }
  // The engine alone, the post callback doing nothing; then with the log and progress callbacks
  // a screen gives (the engine then formats its trace lines too).
  auto engineOnly = [&](const QString& file, bool callbacks, const char* name) {
    QElapsedTimer t;
    t.start();
    auto imp = TImporter::Create();
    ImpValue cells[SacemImportRun::chCount];
    TImpLevel* level = imp->AddLevel(nullptr, QStringLiteral("diffusions"));
    QuietView quiet;
    SacemImportRun specs(db, quiet);
    for (const ImportFieldSpec& s : specs.fieldSpecs())
      imp->AddFieldDef(level, s.name, s.type, s.cell ? &cells[s.cell - specs.Champs] : nullptr,
                       s.maxLength);
    imp->LoadFilter(QStringLiteral("diffusionssacem.filter"));
    imp->AddFileName(file);
    int posts = 0;
    TImporterLogCallback log = nullptr;
    TImporterProgressCallback progress = nullptr;
    if (callbacks) {
      log = [](TImporter*, const QString&, bool, int) {};
      progress = [](TImporter*, impProgressEventType) {};
    }
    imp->DoImport(false, 0, log, progress, [&](TImporter*, TImpZone*) { ++posts; });
    print(name, t.nsecsElapsed() / 1e9, "s");
    if (posts != lines) std::fprintf(stderr, "%s: %d records posted\n", name, posts);
  };
  engineOnly(csv, false, "engine_only_csv");
  engineOnly(csv, true, "engine_with_callbacks_csv");
  // The same statement as a workbook, read with the delivered filter itself.
  const QString xlsx = tmp.filePath(QStringLiteral("releve.xlsx"));
  if (run(QStringLiteral("/usr/bin/python3"),
          {QStringLiteral("-c"),
           QStringLiteral("import csv,sys,openpyxl\n"
                          "wb=openpyxl.Workbook(write_only=True); ws=wb.create_sheet('Avril')\n"
                          "num=lambda v: (float(v.replace(',','.')) if ',' in v else int(v)) "
                          "if v.replace(',','').isdigit() else v\n"
                          "for r in csv.reader(open(sys.argv[1],encoding='utf-8'),delimiter=';'):\n"
                          "  ws.append([num(v) for v in r])\n"
                          "wb.save(sys.argv[2])\n"),
           csv, xlsx})) {
    QDir::setCurrent(sourceDir() + QStringLiteral("/filters"));
    engineOnly(xlsx, false, "engine_only_xlsx");
    QDir::setCurrent(filterDir);
  }
  // The whole import: caches, engine, records, transfer and commit.
  QuietView view;
  {
    SacemImportRun runner(db, view);
    view.clock.start();
    runner.run(csv, makeEngineBridge);
    const double total = view.clock.nsecsElapsed() / 1e9;
    if (!view.messages.isEmpty())
      std::fprintf(stderr, "%s\n", qPrintable(view.messages.join('\n')));
    print("import_total", total, "s");
    print("import_transfer", (view.transferEnd - view.transferStart) / 1e9, "s");
  }
  QSqlQuery q(db);
  q.exec(QStringLiteral("SELECT count(*) FROM diffusions"));
  q.next();
  print("diffusions_written", q.value(0).toDouble(), "rows");

  // The database's limit: the same rows, out with \copy, then in again with \copy in one
  // transaction.
  QString script;
  for (const QString& t : kTables)
    script += QStringLiteral("\\copy %1 TO '%2/%1.copy'\n").arg(t, tmp.path());
  run(QStringLiteral("psql"), psql + QStringList{"-d", dbName, "-c", "SELECT 1"});
  QFile out(tmp.filePath(QStringLiteral("out.sql")));
  out.open(QIODevice::WriteOnly);
  out.write(script.toUtf8());
  out.close();
  if (!run(QStringLiteral("psql"), psql + QStringList{"-d", dbName, "-f", out.fileName()}))
    return 1;
  QString in =
      QStringLiteral("BEGIN;\nTRUNCATE %1 RESTART IDENTITY CASCADE;\n").arg(kTables.join(','));
  in += QStringLiteral("\\timing on\n");
  for (const QString& t : kTables)
    in += QStringLiteral("\\copy %1 FROM '%2/%1.copy'\n").arg(t, tmp.path());
  in += QStringLiteral("COMMIT;\n");
  QFile inFile(tmp.filePath(QStringLiteral("in.sql")));
  inFile.open(QIODevice::WriteOnly);
  inFile.write(in.toUtf8());
  inFile.close();
  QElapsedTimer t;
  t.start();
  QString timing;
  if (!run(QStringLiteral("psql"), psql + QStringList{"-d", dbName, "-f", inFile.fileName()},
           &timing))
    return 1;
  if (qEnvironmentVariableIsSet("BENCH_VERBOSE")) std::fprintf(stderr, "%s", qPrintable(timing));
  const double copy = t.nsecsElapsed() / 1e9;
  print("psql_copy_same_rows", copy, "s");
  print("transfer_vs_psql_copy", (view.transferEnd - view.transferStart) / 1e9 / copy, "x");

  q = QSqlQuery();
  db = QSqlDatabase();
  delete dm;
  DM = nullptr;
  return 0;
}
