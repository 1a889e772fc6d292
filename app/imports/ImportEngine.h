#pragma once
// What an import screen asks of the import engine for one run, behind a small interface so that
// the screens' logic can be driven in tests by a scripted engine. The real engine is
// makeEngineBridge() (EngineBridge.cpp): one TImporter per run.

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "ImpTypes.h"
#include "ImpValue.h"

class TImpZone;

struct ImportFieldSpec {
  QString name;
  impFieldType type = iftString;
  ImpValue* cell = nullptr;  // none: a scratch field of the filter
  int maxLength = 0;
  // How the messages name the field when the file shows no heading for it.
  QString caption;
};

// Where a posted record was read, for a message about it: the sheet of a workbook or the text
// file, the line, and for one of its fields the column's heading and the cell's text.
struct RecordPlace {
  bool workbook = false;
  QString file;     // the file's name, without its folder
  QString sheet;    // the sheet's name, for a workbook
  int line = 0;     // counted from 1, as the file shows it
  QString heading;  // as the file writes it; empty when not known
  QString text;     // the cell's text as read, trimmed; empty for an empty cell or not known
};

struct ImportGlobalSpec {
  QString name;
  impFieldType type = iftString;
  void* link = nullptr;  // a plain QString, int32_t, double or bool by type
};

// The host's side of a run: what the engine calls back with, on the run's thread, while
// doImport reads the file.
class ImportCallbacks {
 public:
  // Only the lines that are not debug lines are meant for the user.
  virtual void ImporterLog(const QString& message, bool isDebug) = 0;
  // After the engine has set what the event tells (statusAction, statusTabname, maxLigne,
  // currligne); petNewline comes once for every line read.
  virtual void ImporterProgress(impProgressEventType pet) = 0;
  // The zone that holds the finished record; a scripted engine may pass none after it has
  // written the record's values into the bound cells itself.
  virtual void ImporterPost(const TImpZone* zone) = 0;

 protected:
  ~ImportCallbacks() = default;
};

class ImportEngine {
 public:
  virtual ~ImportEngine() = default;
  virtual void defineFields(const QString& level, const std::vector<ImportFieldSpec>& fields,
                            const std::vector<ImportGlobalSpec>& globals) = 0;
  virtual void loadFilter(const QString& fileName) = 0;
  virtual void addFileName(const QString& fileName) = 0;
  virtual impProcessResultStatus doImport(ImportCallbacks& callbacks) = 0;
  virtual QString statusAction() const = 0;
  virtual QString statusTabname() const = 0;
  virtual int currligne() const = 0;
  virtual int maxLigne() const = 0;
  // Asks the run to stop at the next line (the engine's UserAbort).
  virtual void requestAbort() = 0;
  // Where the record being posted in `zone` was read (the line it began on), and its field
  // `field` (none: the record alone). Asked from the post callback only.
  virtual RecordPlace placeOf(const TImpZone* zone, const QString& field) = 0;
};

using ImportEngineFactory = std::function<std::unique_ptr<ImportEngine>()>;

// The screens' own result texts for a status; empty for prsOk and prsFileLoadError, whose
// status line already shows the engine's text with the load error.
QString importResultMessage(impProcessResultStatus status);

// Copies each field value of the zone whose definition has a host cell into that cell, in the
// zone's order; fields without a cell are skipped.
void copyZoneToCells(const TImpZone& zone);
