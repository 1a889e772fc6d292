#pragma once
// The statements the whole-run benchmarks import: generated in the delivered filter's layout, the
// delivered filter read from the same columns of a delimited text, and the host declarations of
// the SACEM screen for the engine's own runner.
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QString>
#include <QTextStream>

#include "BenchSupport.h"
#include "imports/SacemImportRun.h"

namespace bench {

// A title block, the header row, then LINES lines over a twentieth as many films (at least 10),
// drawn at random; films are numbered from `firstFilm`, so that statements made with different
// first films share none.
inline void writeStatementCsv(const QString& path, int lines, int firstFilm = 0) {
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  QTextStream out(&f);
  out << "SACEM - Relevé des diffusions\nRépartition 630\n\n"
         "Annonceur;Code film;Titre du film;Diffuseur;Durée (s);Documenté SACEM;"
         "Coefficient horaire;Nombre de diffusions;Titre produit diffuseur;Titre film diffuseur\n";
  QRandomGenerator rnd(630);
  const int films = qMax(10, lines / 20);
  for (int i = 0; i < lines; ++i) {
    const int film = firstFilm + static_cast<int>(rnd.bounded(films));
    const int adv = film % 997;
    out << "Annonceur " << adv << ";SP" << (1000000 + film) << ";Film " << film << ";Chaîne "
        << rnd.bounded(40) << ';' << (10 + 5 * (film % 6)) << ';' << (film % 3 ? "Oui" : "Non")
        << ';' << (film % 4 ? "1,5" : "0,8") << ';' << (1 + rnd.bounded(40)) << ";Produit "
        << film % 50 << ";FILM " << film << '\n';
  }
}

// The delivered filter's zone, read from the same columns of a delimited text, written into
// `dir` under the delivered name.
inline QString csvFilter(const QString& dir) {
  QFile in(sourceDir() + QStringLiteral("/filters/diffusionssacem.filter"));
  in.open(QIODevice::ReadOnly);
  QString text = QString::fromUtf8(in.readAll());
  text.replace(QStringLiteral("<filter type=\"xls\" engine=\"auto\""),
               QStringLiteral("<filter type=\"csv\" engine=\"fileread\" delim=\";\""));
  const QString path = dir + QStringLiteral("/diffusionssacem.filter");
  QFile out(path);
  out.open(QIODevice::WriteOnly);
  out.write(text.toUtf8());
  return path;
}

// The SACEM screen's level and fields, as the engine's runner (importcheck) reads a host.
inline QString writeSacemHost(const QString& path) {
  class NoView : public SacemImportView {
   public:
    void clearLog() override {}
    void appendLog(const QString&) override {}
    void setStatus(const QString&) override {}
    void processEvents() override {}
    void showMessage(const QString&) override {}
    void setRunning(bool) override {}
    void setProgressMaximum(int) override {}
    int progressMaximum() const override { return 0; }
    void refreshProgress() override {}
    int periode() const override { return 0; }
  } view;
  SacemImportRun run(QSqlDatabase(), view);
  QString host = QStringLiteral("level diffusions\n");
  for (const ImportFieldSpec& f : run.fieldSpecs()) {
    const char* type = f.type == iftInteger   ? "integer"
                       : f.type == iftFloat   ? "float"
                       : f.type == iftBoolean ? "boolean"
                                              : "string";
    host += QStringLiteral("field diffusions %1 %2").arg(f.name, QLatin1String(type));
    if (f.maxLength > 0) host += QStringLiteral(" maxlen %1").arg(f.maxLength);
    host += f.cell ? QStringLiteral("\n") : QStringLiteral(" none\n");
  }
  QFile out(path);
  out.open(QIODevice::WriteOnly);
  out.write(host.toUtf8());
  return path;
}

}  // namespace bench
