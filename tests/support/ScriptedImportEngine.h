#pragma once
// An import engine that plays a script instead of reading a file: it declares nothing, posts the
// records it was given (writing their values into the cells the screen bound, as the engine's
// zones do) and returns the status it was told. Screens and their runs are driven with it in
// tests that do not exercise the engine itself.
#include <QMap>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "TImporter.h"
#include "imports/ImportEngine.h"

namespace testsupport {

struct ScriptedRecord {
  QMap<QString, ImpValue> values;  // by field name; fields not named keep their cell's value
  QMap<QString, QString> texts;    // the cells' texts as the file holds them, by field name
};

class ScriptedImportEngine : public ImportEngine {
 public:
  struct Script {
    std::vector<ScriptedRecord> records;
    impProcessResultStatus result = prsOk;
    QString tabName = QStringLiteral("Feuil1");
    int firstDataLine = 6;
    // Called after each record has been posted (index from 0); tests break things there.
    std::function<void(int index)> afterPost;
    QString loadFilterError;  // non-empty: loadFilter raises EImporterException with it
    std::vector<QString> logLines;
    bool textFile = false;            // a text file (no sheet) rather than a workbook
    QMap<QString, QString> headings;  // the columns' headings, by field name
  };

  explicit ScriptedImportEngine(Script script) : script_(std::move(script)) {}

  void defineFields(const QString& level, const std::vector<ImportFieldSpec>& fields,
                    const std::vector<ImportGlobalSpec>& globals) override;
  void loadFilter(const QString& fileName) override;
  void addFileName(const QString& fileName) override { files_.push_back(fileName); }
  impProcessResultStatus doImport(ImportCallbacks& callbacks) override;
  QString statusAction() const override { return statusAction_; }
  QString statusTabname() const override { return tab_; }
  int currligne() const override { return currligne_; }
  int maxLigne() const override { return maxLigne_; }
  void requestAbort() override { abort_ = true; }
  // The record just posted: its line, and its field's heading and text as scripted.
  RecordPlace placeOf(const TImpZone* zone, const QString& field) override;

  QString level;
  QString filterName;
  std::vector<QString> files_;
  std::vector<ImportFieldSpec> fields;
  std::vector<ImportGlobalSpec> globals;

 private:
  Script script_;
  QString statusAction_;
  QString tab_;
  int currligne_ = -1;
  int maxLigne_ = TImporter::kMaxLigneUnknown;
  bool abort_ = false;
  int posting_ = -1;  // the record being posted
};

// A factory handing out engines that play the script; the last engine made stays readable.
ImportEngineFactory scriptedFactory(ScriptedImportEngine::Script script,
                                    ScriptedImportEngine** made = nullptr);

}  // namespace testsupport
