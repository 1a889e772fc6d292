#pragma once
// The SACEM broadcast import without its window: reads the caches, drives one engine run over a
// statement, turns every posted record into an advertiser, a film with its SACEM code and a
// broadcast, and writes them all in one transaction.

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "imports/DiffuseurLabels.h"
#include "imports/ImportRun.h"
#include "imports/PgBulk.h"
#include "imports/TextMap.h"

// A file that does not exist runs nothing; the caches are read once the transaction holds the
// catalogue.
class SacemImportRun : public ImportRun {
 public:
  static constexpr const char* FilterName = "diffusionssacem.filter";

  SacemImportRun(QSqlDatabase db, SacemImportView& view);

  // The cells of Champs, one per field of a record.
  enum TChamps {
    chAnnonceur,
    chCodeFilmSacem,
    chTitreFilmSacem,
    chDiffuseur,
    chDuree,
    chDocumenteSacem,
    chCoeffHoraire,
    chNbDiffusions,
    chTitreProduitDiffuseur,
    chTitreFilmDiffuseur,
    chCount
  };

  // The pieces of the run, public for the tests that drive them without an engine.
  void readCaches();
  void beginTransaction(const QString& fileName) override;
  void postRecord() override;
  void transfer();
  void commit() override;
  void rollback() override;
  std::vector<ImportFieldSpec> fieldSpecs() override;

  int importId() const override { return idimport_; }
  const QDateTime& startTime() const { return startTime_; }
  // How many of the queued rows were sent, while they are written; empty otherwise.
  std::optional<int> rowsWritten() const { return rowsWritten_; }

  ImpValue Champs[chCount];
  int nbDiffusions = 0;
  TextMap<int> DictCF;

  // Called before each table of the transfer is written (tests break the connection there).
  std::function<void(const QString& table)> onTransferStep;

  // A table the run writes and the columns it gives, in the order of the writes: parents before
  // the rows that refer to them.
  struct WrittenTable {
    QString table;
    QString label;  // what the status line calls its rows while they go out; none for the import
    QStringList columns;
  };
  static const std::vector<WrittenTable>& writtenTables();

 private:
  // The tables of writtenTables(), by their place there.
  enum Table { tImports, tAnnonceurs, tDiffuseurs, tLibelles, tFilms, tCodes, tDiffusions };
  // One table's rows as the run queues them, as the text they are sent as.
  struct Queue {
    const WrittenTable* written;
    PgCopyRows rows;
  };

  bool prepare(const QString& fileName) override;
  void started() override;
  void progressed(impProgressEventType pet) override;
  void write() override;
  void ended(const ImportOutcome& outcome) override;
  void dropQueued();
  PgCopyRows& queued(Table t) { return queues_[t].rows; }
  int annonceurFor(const QString& nom);
  std::optional<int> diffuseurFor(const QString& nom);

  SacemImportView& sacemView_;
  int idimport_ = 0;
  // The period of every broadcast of the run, as the window showed it when the run began.
  int periode_ = 0;
  // While the rows are written: how many were sent so far, which the counter and the bar show in
  // place of the sheet's line.
  std::optional<int> rowsWritten_;
  QDateTime startTime_;

  TextMap<int> annonceurs_;    // nomoriginal -> idannonceur, read and added
  DiffuseurLabels libelles_;   // read, and the broadcasters the run adds
  std::vector<Queue> queues_;  // by Table
  PgKeyPool importKeys_{QStringLiteral("imports"), QStringLiteral("idimport"), 1};
  PgKeyPool annonceurKeys_{QStringLiteral("annonceurs"), QStringLiteral("idannonceur")};
  PgKeyPool diffuseurKeys_{QStringLiteral("diffuseurs"), QStringLiteral("iddiffuseur")};
  PgKeyPool filmKeys_{QStringLiteral("films"), QStringLiteral("idfilm")};
};
