#include "AppCheckRecords.h"

#include <QCoreApplication>
#include <QSqlField>

#include <memory>
#include <optional>

#include "ImpException.h"
#include "JsonLines.h"
#include "catalogue/FilmRecord.h"
#include "catalogue/ValeursSecondeTable.h"
#include "widgets/NumberEntry.h"

namespace appcheck {
namespace {

using jsonlines::jsonString;
using jsonlines::printLine;

// What the windows hold between two commands of one run.
struct Held {
  std::optional<FilmValues> film;               // the film record, as filmload read it
  std::unique_ptr<ValeursSecondeTable> values;  // "Configuration", as vsopen read it
};
Held& held() {
  static Held h;
  return h;
}

// While a save waits behind another user's lock: the words the window's status shows.
void sayStatus(const QString& text) {
  say("status", text);
}

QString jsonBool(bool b) {
  return b ? QStringLiteral("true") : QStringLiteral("false");
}

int filmLoad(Session& session, const QStringList& args) {
  if (args.size() != 1) throw UsageError{};
  const FilmValues& v = held().film.emplace(FilmRecord(session.db()).load(toInt(args[0])));
  printLine(QStringLiteral("{\"film\":{\"found\":%1,\"titresacem\":%2,\"documented\":%3,"
                           "\"documentesacem\":%4}}")
                .arg(jsonBool(v.found), jsonString(v.titresacem), jsonBool(v.documented),
                     jsonBool(v.documentesacem)));
  return 0;
}

bool flag(const QString& value) {
  if (value == QLatin1String("true")) return true;
  if (value == QLatin1String("false")) return false;
  throw UsageError{};
}

int filmSave(Session& session, const QStringList& args) {
  if (args.isEmpty()) throw UsageError{};
  const int id = toInt(args[0]);
  FilmRecord record(session.db());
  std::optional<FilmValues>& read = held().film;
  // As a window opened on the film now would have it.
  if (!read || read->idfilm != id) read = record.load(id);
  FilmValues wanted = *read;
  for (const QString& change : args.mid(1)) {
    const QString field = change.section(QLatin1Char('='), 0, 0);
    const QString value = change.section(QLatin1Char('='), 1);
    if (!change.contains(QLatin1Char('=')))
      throw UsageError{};
    else if (field == QLatin1String("titresacem"))
      wanted.titresacem = value;
    else if (field == QLatin1String("documented"))
      wanted.documented = flag(value);
    else if (field == QLatin1String("documentesacem"))
      wanted.documentesacem = flag(value);
    else
      throw UsageError{};
  }
  try {
    record.save(*read, wanted, sayStatus);
    say("saved", QString::number(id));
  } catch (const std::exception& e) {
    say("messagebox", exceptionText(e));
  }
  return 0;
}

ValeursSecondeTable& openValues(Session& session) {
  std::unique_ptr<ValeursSecondeTable>& table = held().values;
  if (table) return *table;
  table = std::make_unique<ValeursSecondeTable>(session.db());
  // What the window says of a row found gone before an edit.
  QObject::connect(table.get(), &EditTable::told,
                   [](const QString& text) { say("messagebox", text); });
  table->setWaiting(sayStatus);
  QString error;
  if (!table->open(&error)) {
    table.reset();
    throw MessageError(error);
  }
  return *table;
}

int vsOpen(Session& session, const QStringList& args) {
  if (!args.isEmpty()) throw UsageError{};
  held().values.reset();
  say("vsrows", QString::number(openValues(session).rowCount()));
  return 0;
}

int vsEdit(Session& session, const QStringList& args) {
  if (args.size() != 3) throw UsageError{};
  ValeursSecondeTable& table = openValues(session);
  const int row = table.rowOfKey(toInt(args[0]));
  if (row < 0)
    throw MessageError(QStringLiteral("la ligne n° %1 n'est pas dans la liste").arg(args[0]));
  const int column = table.fieldIndex(args[1]);
  if (column < 0 || !(table.flags(table.index(row, column)) & Qt::ItemIsEditable))
    throw UsageError{};
  // What the cell's editor takes: a number of the column's kind, or nothing.
  const std::optional<NumberKind> kind = numberKindOf(table.record().field(column).metaType());
  const std::optional<QVariant> value =
      kind ? readNumberEntry(args[2], *kind) : std::optional<QVariant>(args[2]);
  if (!value) {
    say("messagebox", refusedNumberMessage(args[2], *kind));
    return 0;
  }
  if (!table.setData(table.index(row, column), *value)) {
    // The row is gone: the grid says so once the edit has ended.
    QCoreApplication::processEvents();
    return 0;
  }
  QString error;
  if (table.post(&error))
    say("saved", args[0]);
  else
    say("messagebox", error);
  return 0;
}

}  // namespace

std::vector<Command> recordCommands() {
  return {
      {"filmload", "ID",
       "the film record's read: {\"film\":{\"found\":...,\"titresacem\":\"...\",\n"
       "\"documented\":...,\"documentesacem\":...}}",
       filmLoad},
      {"filmsave", "ID FIELD=VALUE...",
       "changes fields of the film as filmload read it (titresacem=TEXT,\n"
       "documented=true|false, documentesacem=true|false) and saves it as the\n"
       "record's \"Enregistrer\" does: {\"saved\":\"ID\"}, or the message it shows",
       filmSave},
      {"vsopen", "", "\"Configuration\"'s rows as the window reads them: {\"vsrows\":\"N\"}",
       vsOpen},
      {"vsedit", "IDVALEURSECONDE FIELD VALUE",
       "edits a field of a row of \"Configuration\" (periode, iddiffuseur, dep,\n"
       "drm; an empty VALUE clears it) and posts it: {\"saved\":\"ID\"}, or the\n"
       "message the window shows",
       vsEdit},
  };
}

}  // namespace appcheck
