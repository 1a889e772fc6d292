// appcheck: the application without its windows. It drives the run and logic classes the screens
// use (the two imports, the un-import, the broadcaster merge, the film search and its export, the
// film record and "Configuration")
// against a real database and prints what the user would see, one JSON object a line. The frame
// (options, several commands on one connection, the session's own commands) is AppCheckRunner.

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QVariant>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <memory>

#include "AppCheckRecords.h"
#include "AppCheckRunner.h"
#include "ImpException.h"
#include "JsonLines.h"
#include "catalogue/Diffuseurs.h"
#include "catalogue/FilmSearch.h"
#include "db/Datamodule.h"
#include "db/zukPgConnect.h"
#include "export/FilmsExport.h"
#include "imports/EngineBridge.h"
#include "imports/SacemImportRun.h"
#include "imports/Unimport.h"
#include "imports/ValeursSecondeImportRun.h"
#include "common/Messages.h"
#include "widgets/RowsModel.h"

namespace {

using appcheck::absoluteFirst;
using appcheck::kExitError;
using appcheck::say;
using appcheck::Session;
using appcheck::toInt;
using appcheck::UsageError;
using jsonlines::jsonNumber;
using jsonlines::jsonString;
using jsonlines::printLine;
using jsonlines::writeLine;

QString jsonValue(const QVariant& v) {
  if (v.isNull() || !v.isValid()) return QStringLiteral("null");
  switch (v.typeId()) {
    case QMetaType::Bool:
      return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return QString::number(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
      return jsonNumber(v.toDouble());
    case QMetaType::QDateTime:
      return jsonString(v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    default:
      return jsonString(v.toString());
  }
}

// One {"row":{...}} per row of the model, its columns by field name; the rows are one event,
// flushed once.
void printRows(const RowsModel& model) {
  QStringList keys;
  for (const GridColumn& c : model.columns()) keys << jsonString(c.field) + QLatin1Char(':');
  QString line;
  for (int r = 0; r < model.rowCount(); ++r) {
    line = QStringLiteral("{\"row\":{");
    for (qsizetype c = 0; c < keys.size(); ++c) {
      if (c > 0) line += QLatin1Char(',');
      line += keys[c];
      line += jsonValue(model.value(r, model.columns()[size_t(c)].field));
    }
    line += QStringLiteral("}}");
    writeLine(line);
  }
  std::fflush(stdout);
}

// What the import windows show, printed instead.
class PrintingView : public SacemImportView {
 public:
  explicit PrintingView(int periode = 0) : periode_(periode) {}
  void clearLog() override {}
  void appendLog(const QString& line) override { say("log", line); }
  void setStatus(const QString& text) override { say("status", text); }
  void processEvents() override {}
  void showMessage(const QString& text) override { say("messagebox", text); }
  void setRunning(bool) override {}
  void setProgressMaximum(int maximum) override { maximum_ = maximum; }
  int progressMaximum() const override { return maximum_; }
  void refreshProgress() override {}
  int periode() const override { return periode_; }

 private:
  int periode_;
  int maximum_ = 0;
};

int schema(TDM& dm, const QStringList& args) {
  if (!args.isEmpty()) throw UsageError{};
  dm.onInfo = [](const QString& line) { say("splash", line); };
  say("splash", QStringLiteral("Connexion établie"));
  return dm.CreateSchema() ? 0 : kExitError;
}

// An import of FILE, with the engine the screens use; the filters are read in the current folder.
int importRun(ImportRun& run, const QString& file) {
  if (!run.run(file, makeEngineBridge)) {
    say("error", QStringLiteral("Fichier introuvable : ") + file);
    return kExitError;
  }
  const std::optional<impProcessResultStatus> r = run.lastResult();
  printLine(QStringLiteral("{\"result\":%1,\"idimport\":%2}")
                .arg(r ? jsonString(QLatin1String(jsonlines::resultName(*r))) : "null",
                     run.lastCommitted() ? QString::number(run.importId()) : "null"));
  return 0;
}

int sacem(QSqlDatabase db, const QStringList& args) {
  if (args.size() != 2) throw UsageError{};
  PrintingView view(toInt(args[1]));
  SacemImportRun run(db, view);
  return importRun(run, args[0]);
}

int valeursSeconde(QSqlDatabase db, const QStringList& args) {
  if (args.size() != 1) throw UsageError{};
  PrintingView view;
  ValeursSecondeImportRun run(db, view);
  return importRun(run, args[0]);
}

int unimportCommand(QSqlDatabase db, const QStringList& args) {
  if (args.size() != 1) throw UsageError{};
  const int n = toInt(args[0]);
  say("messagebox", unimportQuestion(n));  // answered Yes
  try {
    unimport(db, n, [](const QString& line) { say("splash", line); });
  } catch (const std::exception& e) {
    say("messagebox", QStringLiteral("Erreur : ") + exceptionText(e));
  }
  return 0;
}

int merge(QSqlDatabase db, const QStringList& args) {
  if (args.isEmpty()) throw UsageError{};
  std::vector<int> ids;
  for (const QString& a : args) ids.push_back(toInt(a));
  if (ids.size() < 2) {
    say("messagebox",
        QStringLiteral("Vous devez sélectionner au moins 2 diffuseurs (avec Ctrl + clic)"));
    return 0;
  }
  Diffuseurs data(db);
  try {
    data.merge(ids.front(), ids);
  } catch (const std::exception& e) {
    say("messagebox", QStringLiteral("Erreur: ") + exceptionText(e));
    return 0;
  }
  RowsModel list(diffuseurColumns());
  data.list(list);
  printRows(list);
  return 0;
}

FilmCriteria::YesNoAny yesNoAnyOption(const QString& v) {
  static const std::map<QString, FilmCriteria::YesNoAny> values = {
      {QStringLiteral("any"), FilmCriteria::YesNoAny::Any},
      {QStringLiteral("yes"), FilmCriteria::YesNoAny::Yes},
      {QStringLiteral("no"), FilmCriteria::YesNoAny::No}};
  const auto it = values.find(v);
  if (it == values.end()) throw UsageError{};
  return it->second;
}

void advertiserOption(const QString& v, FilmCriteria& c) {
  if (v == QLatin1String("observed")) {
    c.advertisers = FilmCriteria::Advertisers::Observed;
  } else if (v == QLatin1String("all")) {
    c.advertisers = FilmCriteria::Advertisers::All;
  } else {
    c.advertisers = FilmCriteria::Advertisers::Single;
    c.idAnnonceur = toInt(v);
  }
}

int films(QSqlDatabase db, const QStringList& args) {
  FilmCriteria c;
  std::optional<QString> exportFile;
  const std::map<QString, std::function<void(const QString&)>> options = {
      {QStringLiteral("--from"), [&](const QString& v) { c.periodeMin = toInt(v); }},
      {QStringLiteral("--to"), [&](const QString& v) { c.periodeMax = toInt(v); }},
      {QStringLiteral("--advertiser"), [&](const QString& v) { advertiserOption(v, c); }},
      {QStringLiteral("--code"), [&](const QString& v) { c.codeFilm = v; }},
      {QStringLiteral("--documented"), [&](const QString& v) { c.documente = yesNoAnyOption(v); }},
      {QStringLiteral("--docsacem"), [&](const QString& v) { c.docSacem = yesNoAnyOption(v); }},
      {QStringLiteral("--export"), [&](const QString& v) { exportFile = v; }},
  };
  for (int i = 0; i < args.size(); i += 2) {
    const auto it = options.find(args[i]);
    if (it == options.end() || i + 1 >= args.size()) throw UsageError{};
    it->second(args[i + 1]);
  }
  RowsModel model(filmColumns());
  FilmSearch(db).run(c, model);
  printRows(model);
  // The footer as the screen writes it under its columns.
  QStringList footer;
  for (const FooterSum& sum : filmFooterSums())
    footer << jsonString(sum.field) + QLatin1Char(':') + jsonString(footerSumText(model, sum));
  printLine(QStringLiteral("{\"footer\":{%1}}").arg(footer.join(QLatin1Char(','))));
  if (exportFile && model.rowCount() > 0) {
    bool ok = false;
    say("messagebox",
        exportFilmRows(
            size_t(model.rowCount()), [&](size_t i) { return filmExportRow(model, int(i)); },
            *exportFile, &ok));
    if (!ok) return kExitError;
  }
  return 0;
}

// The path after --export, made absolute.
QStringList absoluteExport(QStringList args) {
  const qsizetype e = args.indexOf(QStringLiteral("--export"));
  if (e >= 0 && e + 1 < args.size()) args[e + 1] = QFileInfo(args[e + 1]).absoluteFilePath();
  return args;
}

// The application's commands, one entry each; the session's own follow them.
std::vector<appcheck::Command> commandTable() {
  std::vector<appcheck::Command> table = {
      {"schema", "", "the start-up schema steps, as after connecting",
       [](Session& s, const QStringList& a) { return schema(s.dm, a); }},
      {"sacem", "FILE PERIOD", "the SACEM statement import of FILE for PERIOD",
       [](Session& s, const QStringList& a) { return sacem(s.db(), a); }, absoluteFirst},
      {"vs", "FILE", "the per-second values import of FILE",
       [](Session& s, const QStringList& a) { return valeursSeconde(s.db(), a); }, absoluteFirst},
      {"unimport", "IDIMPORT", "the un-import of the import list, its question answered yes",
       [](Session& s, const QStringList& a) { return unimportCommand(s.db(), a); }},
      {"merge", "KEEP ID...", "the broadcaster merge of KEEP and the IDs, keeping KEEP",
       [](Session& s, const QStringList& a) { return merge(s.db(), a); }},
      {"films",
       "[--from P] [--to P] [--advertiser observed|all|ID] [--code TEXT]\n"
       "[--documented any|yes|no] [--docsacem any|yes|no] [--export FILE]",
       "the film search with the screen's defaults, and its Excel 97 export",
       [](Session& s, const QStringList& a) { return films(s.db(), a); }, absoluteExport},
  };
  for (const appcheck::Command& c : appcheck::recordCommands()) table.push_back(c);
  for (const appcheck::Command& c : appcheck::sessionCommands()) table.push_back(c);
  return table;
}

// The commands whose classes use widgets, or may ask for a password in a window.
bool needsWindows(int argc, char** argv) {
  static const std::set<std::string_view> windowed = {"start",    "merge",  "films", "filmload",
                                                      "filmsave", "vsopen", "vsedit"};
  for (int i = 1; i < argc; ++i)
    if (windowed.count(argv[i])) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // As the program does: a "pwd=" of the start's arguments is not left readable in ps.
  const QStringList passwords = hidePasswordArguments(argc, argv);
  // The imports, the un-import and the statements need no windowing system: without one the
  // runner starts as the engine's runner does, whose time and memory its own are set beside.
  std::unique_ptr<QCoreApplication> app;
  if (needsWindows(argc, argv))
    app = std::make_unique<QApplication>(argc, argv);
  else
    app = std::make_unique<QCoreApplication>(argc, argv);
  return appcheck::runAppCheck(withHiddenPasswords(app->arguments().mid(1), passwords),
                               commandTable());
}
