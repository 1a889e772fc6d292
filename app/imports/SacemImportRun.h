#pragma once
// The SACEM broadcast import without its window: reads the caches, drives one engine run over a
// statement, turns every posted record into an advertiser, a film with its SACEM code and a
// broadcast, and writes them all in one transaction.

#include <QDateTime>
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "imports/DiffuseurLabels.h"
#include "imports/ImportRun.h"
#include "imports/PgBulk.h"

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

  ImpValue Champs[chCount];
  int nbDiffusions = 0;
  QHash<QString, int> DictCF;

  // Called before each table of the transfer is written (tests break the connection there).
  std::function<void(const QString& table)> onTransferStep;

 private:
  struct NewAnnonceur {
    int id;
    QString nom;
  };
  struct NewDiffuseur {
    int id;
    QString nom;
  };
  struct NewFilm {
    int id;
    int idannonceur;
    QString titresacem;
    int duree;
    bool documentesacem;
  };
  struct NewCode {
    int idfilm;
    QString code;
  };
  struct Diffusion {
    int idannonceur;
    int idfilm;
    std::optional<int> iddiffuseur;
    int periode;
    double coeffhoraire;
    int nbdiffusions;
    QString nomdiffuseur;
    QString titreproduitdiffuseur;
    std::optional<QString> titrefilmdiffuseur;
  };
  // One table of the transfer: its columns, and the rows the run queued for it, in their order.
  struct TransferTable {
    const char* table;
    QStringList columns;
    std::function<void(PgCopyRows& rows)> addRows;
  };

  bool prepare(const QString& fileName) override;
  void started() override;
  void progressed(impProgressEventType pet) override;
  void write() override;
  void ended(const ImportOutcome& outcome) override;
  void dropQueued();
  std::vector<TransferTable> transferTables();
  int annonceurFor(const QString& nom);
  std::optional<int> diffuseurFor(const QString& nom);

  SacemImportView& sacemView_;
  int idimport_ = 0;
  QString fichier_;
  // The period of every broadcast of the run, as the window showed it when the run began.
  int periode_ = 0;
  QDateTime startTime_;

  QHash<QString, int> annonceurs_;  // nomoriginal -> idannonceur, read and added
  DiffuseurLabels libelles_;        // read, and the broadcasters the run adds
  std::vector<NewAnnonceur> newAnnonceurs_;
  std::vector<NewDiffuseur> newDiffuseurs_;
  std::vector<NewFilm> newFilms_;
  std::vector<NewCode> newCodes_;
  std::vector<Diffusion> diffusions_;
  PgKeyPool importKeys_{QStringLiteral("imports"), QStringLiteral("idimport"), 1};
  PgKeyPool annonceurKeys_{QStringLiteral("annonceurs"), QStringLiteral("idannonceur")};
  PgKeyPool diffuseurKeys_{QStringLiteral("diffuseurs"), QStringLiteral("iddiffuseur")};
  PgKeyPool filmKeys_{QStringLiteral("films"), QStringLiteral("idfilm")};
};
