// The film list's Excel 97 export at an office's scale, against python3-xlwt writing the same
// rows to the same workbook (bench/export_xlwt.py): the memory each adds while it writes (its peak
// resident memory over what it held before it began, each in its own process, the rows already
// read) and its time. Our side reads its rows from a film grid's model, as the list screen does.
// Each pair runs BENCH_RUNS times (default 3), its two sides in turn; the medians are printed.
//
//   bench_export [ROWS...]           default: 100000
//   bench_export --rows N FILE       writes the N rows it measures with to FILE, to look at them or
//                                    measure another build with: bench_export --child FILE OUT
//
// Prints "name: value unit" lines, the machine's load first.
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <vector>

#include "BenchSupport.h"
#include "catalogue/FilmColumns.h"
#include "export/FilmsExport.h"

namespace {

using bench::median;
using bench::print;

long statusKib(const char* key) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(key)) return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLong();
  return 0;
}

// Rows as a search over many advertisers gives them: advertisers and broadcaster titles that
// repeat, film titles and codes of their own, accents, rights missing on one row in ten.
void writeRows(const QString& path, int count) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return;
  QTextStream out(&f);
  out.setEncoding(QStringConverter::Utf8);
  for (int i = 0; i < count; ++i) {
    out << "Annonceur n°" << (i * 7919) % 2000 << " – Société" << '\t';
    out << "Crème brûlée « épisode " << i << " »" << '\t';
    out << 10 + i % 80 << '\t';
    if (i % 10 != 3) out << QString::number((i * 137) % 5000000 / 100.0, 'f', 2);
    out << '\t' << QStringLiteral("CF%1").arg(100000 + i, 6, 10, QLatin1Char('0'));
    if (i % 5 == 0) out << ", " << QStringLiteral("CF%1").arg(900000 + i);
    out << '\t' << "Pub été " << i % 20000 << '\n';
  }
}

// The child: the rows in a film grid's model, then the export alone measured.
int measureOurs(const QString& rowsFile, const QString& out) {
  QFile f(rowsFile);
  if (!f.open(QIODevice::ReadOnly)) return 1;
  const std::vector<GridColumn> columns = filmColumns();
  std::vector<std::vector<QVariant>> rows;
  const QDateTime created = QDateTime::currentDateTime();
  while (!f.atEnd()) {
    const QStringList v = QString::fromUtf8(f.readLine()).chopped(1).split(QLatin1Char('\t'));
    if (v.size() != 6) continue;
    std::vector<QVariant> row;
    row.reserve(columns.size());
    for (const GridColumn& c : columns) {
      namespace ff = filmfield;
      const QString& n = c.field;
      if (n == ff::annonceur)
        row.emplace_back(v[0]);
      else if (n == ff::titresacem)
        row.emplace_back(v[1]);
      else if (n == ff::duree)
        row.emplace_back(v[2].toInt());
      else if (n == ff::depdrm)
        row.push_back(v[3].isEmpty() ? QVariant() : QVariant(v[3].toDouble()));
      else if (n == ff::codefilm)
        row.emplace_back(v[4]);
      else if (n == ff::titrefilmdiffuseur)
        row.emplace_back(v[5]);
      else if (n == ff::idfilm || n == ff::periode)
        row.emplace_back(int(rows.size()));
      else if (n == ff::documented || n == ff::documentesacem)
        row.emplace_back(false);
      else if (n == ff::created)
        row.emplace_back(created);
      else
        row.emplace_back(QStringLiteral("Diffuseur"));
    }
    rows.push_back(std::move(row));
  }
  RowsModel model(columns);
  model.setRows(std::move(rows));
  std::vector<int> order(size_t(model.rowCount()));
  for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);

  {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");  // the peak starts again from here
  }
  const long before = statusKib("VmRSS:");
  QElapsedTimer timer;
  timer.start();
  bool ok = false;
  const QString message = exportFilmRows(
      order.size(), [&](size_t i) { return filmExportRow(model, order[i]); }, out, &ok);
  const double seconds = timer.nsecsElapsed() / 1e9;
  if (!ok) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
    return 1;
  }
  std::printf("%ld %.4f\n", statusKib("VmHWM:") - before, seconds);
  return 0;
}

struct Side {
  bool ok = false;
  double addedMiB = 0;
  double seconds = 0;
};

Side measure(const QString& program, const QStringList& args) {
  QString out;
  Side s;
  if (!bench::run(program, args, &out)) return s;
  const QStringList figures = out.trimmed().split(QLatin1Char('\n')).last().split(QLatin1Char(' '));
  if (figures.size() != 2) return s;
  s.addedMiB = figures[0].toDouble() / 1024;
  s.seconds = figures[1].toDouble();
  s.ok = true;
  return s;
}

void printLoad() {
  const QStringList load =
      bench::readTrimmed(QStringLiteral("/proc/loadavg")).split(QLatin1Char(' '));
  print("load_1min", load.value(0).toDouble(), "processes");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  if (args.size() == 3 && args[0] == QStringLiteral("--child"))
    return measureOurs(args[1], args[2]);
  if (args.size() == 3 && args[0] == QStringLiteral("--rows")) {
    writeRows(args[2], args[1].toInt());
    return 0;
  }
  std::vector<int> sizes;
  for (const QString& a : args) sizes.push_back(a.toInt());
  if (sizes.empty()) sizes = {100000};
  const int runs = bench::runs(3);
  const QString script = bench::sourceDir() + QStringLiteral("/bench/export_xlwt.py");

  QTemporaryDir tmp;
  printLoad();
  print("runs", runs, "pairs");
  for (int rows : sizes) {
    const QString rowsFile = tmp.filePath(QStringLiteral("rows-%1.tsv").arg(rows));
    writeRows(rowsFile, rows);
    const QString ours = tmp.filePath(QStringLiteral("films.xls"));
    const QString theirs = tmp.filePath(QStringLiteral("xlwt.xls"));
    std::vector<double> oursMiB, theirsMiB, memoryRatio, oursSec, theirsSec, timeRatio;
    for (int r = 0; r < runs; ++r) {
      const Side a = measure(app.applicationFilePath(), {"--child", rowsFile, ours});
      const Side b = measure(QStringLiteral("/usr/bin/python3"), {script, rowsFile, theirs});
      if (!a.ok || !b.ok) return 1;
      oursMiB.push_back(a.addedMiB);
      theirsMiB.push_back(b.addedMiB);
      memoryRatio.push_back(a.addedMiB / b.addedMiB);
      oursSec.push_back(a.seconds);
      theirsSec.push_back(b.seconds);
      timeRatio.push_back(a.seconds / b.seconds);
    }
    auto named = [&](const char* name) {
      return QByteArray(name) + '_' + QByteArray::number(rows);
    };
    print(named("rows").constData(), rows, "rows");
    print(named("export_added_memory").constData(), median(oursMiB), "MiB");
    print(named("xlwt_added_memory").constData(), median(theirsMiB), "MiB");
    print(named("export_memory_vs_xlwt").constData(), median(memoryRatio), "x");
    print(named("export_seconds").constData(), median(oursSec), "s");
    print(named("xlwt_seconds").constData(), median(theirsSec), "s");
    print(named("export_time_vs_xlwt").constData(), median(timeRatio), "x");
    print(named("export_file_size").constData(), QFileInfo(ours).size() / 1e6, "MB");
    print(named("xlwt_file_size").constData(), QFileInfo(theirs).size() / 1e6, "MB");
  }
  printLoad();
  return 0;
}
