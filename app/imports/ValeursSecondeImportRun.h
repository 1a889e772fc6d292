#pragma once
// The per-second values import without its window: one engine run over a file, one row of
// valeursseconde per posted record, all under a new import row in one transaction.

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "imports/DiffuseurLabels.h"
#include "imports/ImportRun.h"

class ValeursSecondeImportRun : public ImportRun {
 public:
  static constexpr const char* FilterName = "valeursseconde.filter";

  ValeursSecondeImportRun(QSqlDatabase db, ImportRunView& view);

  // The cells of Champs, one per field of a record.
  enum TChamps { chPeriode, chDiffuseur, chCodeRubrique, chDep, ChDrm, chCount };

  // The pieces of the run, public for the tests that drive them without an engine.
  void beginTransaction(const QString& fileName) override;
  void postRecord() override;
  void commit() override;
  void rollback() override;
  std::vector<ImportFieldSpec> fieldSpecs() override;
  std::vector<ImportGlobalSpec> globalSpecs() override;

  // Rows of the last committed run that reached no broadcaster.
  int withoutDiffuseur() const { return withoutDiffuseur_; }
  int importId() const override { return idimport; }

  int idimport = 0;
  int32_t gint1 = 0;
  QString gstr1;
  QString gstr2;
  ImpValue Champs[chCount];

 protected:
  QString resultNote() const override;

 private:
  // The value of one broadcaster for one period: the import and the heading code that gave it.
  struct Holder {
    int idimport;
    QString coderubrique;
  };
  using PeriodeDiffuseur = std::pair<int, int>;

  void readBroadcasters();
  std::optional<int> diffuseurFor(const QString& code, const QString& nom);
  // Refuses a second value for one broadcaster and period, naming both headings.
  void claim(int periode, int iddiffuseur, const QString& code);
  QString diffuseurName(int iddiffuseur) const;

  QHash<QString, int> rubriques_;  // heading code -> iddiffuseur
  DiffuseurLabels libelles_;
  QHash<int, QString> noms_;                  // iddiffuseur -> nom, for the messages
  QHash<PeriodeDiffuseur, Holder> existing_;  // values of the base before the run
  QHash<PeriodeDiffuseur, QString> claimed_;  // values of this run: their heading code
  QSet<QString> unmatched_;                   // headings already written to the log
  int unmatchedRows_ = 0;
  int withoutDiffuseur_ = 0;
  std::unique_ptr<QSqlQuery> qVS_;
};
