#include "imports/SacemImportRun.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "db/SqlError.h"
#include "ImpException.h"
#include "imports/EngineValues.h"

namespace {

QSqlQuery execOrThrow(QSqlDatabase& db, const QString& sql, const QVariantList& params = {}) {
  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (!q.prepare(sql)) throwSqlError(q.lastError());
  for (int i = 0; i < params.size(); ++i) q.bindValue(i, params[i]);
  if (!q.exec()) throwSqlError(q.lastError());
  return q;
}

}  // namespace

SacemImportRun::SacemImportRun(QSqlDatabase db, SacemImportView& view)
    : ImportRun(std::move(db), view, QStringLiteral("diffusions"), QString::fromLatin1(FilterName)),
      sacemView_(view) {}

std::vector<ImportFieldSpec> SacemImportRun::fieldSpecs() {
  // The captions are the statement's usual headings.
  return {
      {QStringLiteral("annonceur"), iftString, &Champs[chAnnonceur], 100,
       QStringLiteral("Annonceur")},
      {QStringLiteral("titrefilmsacem"), iftString, &Champs[chTitreFilmSacem], 100,
       QStringLiteral("Titre du film")},
      {QStringLiteral("codefilmsacem"), iftString, &Champs[chCodeFilmSacem], 100,
       QStringLiteral("Code film")},
      {QStringLiteral("diffuseur"), iftString, &Champs[chDiffuseur], 100,
       QStringLiteral("Diffuseur")},
      {QStringLiteral("duree"), iftInteger, &Champs[chDuree], 0, QStringLiteral("Durée")},
      {QStringLiteral("documentesacem"), iftBoolean, &Champs[chDocumenteSacem], 0,
       QStringLiteral("Documenté SACEM")},
      {QStringLiteral("coeffhoraire"), iftFloat, &Champs[chCoeffHoraire], 0,
       QStringLiteral("Coefficient horaire")},
      {QStringLiteral("nbdiffusions"), iftInteger, &Champs[chNbDiffusions], 0,
       QStringLiteral("Nombre de diffusions")},
      {QStringLiteral("titreproduitdiffuseur"), iftString, &Champs[chTitreProduitDiffuseur], 200,
       QStringLiteral("Titre produit diffuseur")},
      {QStringLiteral("titrefilmdiffuseur"), iftString, &Champs[chTitreFilmDiffuseur], 200,
       QStringLiteral("Titre film diffuseur")},
      {QStringLiteral("str1"), iftString, nullptr, 0, {}},
  };
}

void SacemImportRun::dropQueued() {
  newAnnonceurs_.clear();
  newDiffuseurs_.clear();
  newFilms_.clear();
  newCodes_.clear();
  diffusions_.clear();
  nbDiffusions = 0;
}

void SacemImportRun::readCaches() {
  dropQueued();
  for (ImpValue& c : Champs) c = ImpValue();

  status(QStringLiteral("Lecture des annonceurs"));
  annonceurs_.clear();
  {
    QSqlQuery q = execOrThrow(
        db_, QStringLiteral("SELECT idannonceur, nomoriginal FROM annonceurs "
                            "WHERE nomoriginal IS NOT NULL ORDER BY nomoriginal, idannonceur"));
    while (q.next()) {
      const QString nom = q.value(1).toString();
      if (!annonceurs_.contains(nom)) annonceurs_.insert(nom, q.value(0).toInt());
    }
  }

  // A broadcast finds its broadcaster by the label its statement writes.
  status(QStringLiteral("Lecture des diffuseurs"));
  libelles_.read(db_);

  status(QStringLiteral("Lecture des codes films"));
  DictCF.clear();
  {
    QSqlQuery q =
        execOrThrow(db_,
                    QStringLiteral("SELECT idfilm, code FROM codesfilms "
                                   "WHERE codetype = ? AND code IS NOT NULL ORDER BY code"),
                    {QStringLiteral("SACEM")});
    while (q.next()) {
      const QString code = q.value(1).toString();
      if (DictCF.contains(code))
        throw MessageError(QStringLiteral("Code film SACEM en double dans la base : %1").arg(code));
      DictCF.insert(code, q.value(0).toInt());
    }
  }

  // New films only go to the cache: the films of the base are not needed to add them.
  status(QStringLiteral("Lecture des films"));
}

void SacemImportRun::beginTransaction(const QString& fileName) {
  nbDiffusions = 0;
  openTransaction();
  // Inside the transaction, once the catalogue is held: what is new is decided from the rows of
  // every run committed before this one.
  readCaches();
  fichier_ = fileName;
  periode_ = sacemView_.periode();
  idimport_ = importKeys_.next(db_);
}

int SacemImportRun::annonceurFor(const QString& nom) {
  auto it = annonceurs_.constFind(nom);
  if (it != annonceurs_.constEnd()) return it.value();
  const int id = annonceurKeys_.next(db_);
  newAnnonceurs_.push_back({id, nom});
  annonceurs_.insert(nom, id);
  return id;
}

std::optional<int> SacemImportRun::diffuseurFor(const QString& nom) {
  if (const std::optional<int> known = libelles_.find(nom)) return known;
  // A statement line without a broadcaster name makes no nameless broadcaster.
  if (nom.isEmpty()) return std::nullopt;
  const int id = diffuseurKeys_.next(db_);
  newDiffuseurs_.push_back({id, nom});
  libelles_.add(nom, id);
  return id;
}

void SacemImportRun::postRecord() {
  // Every conversion first, so that a record that fails adds nothing to the caches.
  const QString annonceur = valueAsText(Champs[chAnnonceur]);
  const QString code = valueAsText(Champs[chCodeFilmSacem]);
  const bool newFilm = !DictCF.contains(code);
  QString titre;
  bool documente = false;
  int duree = 0;
  if (newFilm) {
    titre = valueAsText(Champs[chTitreFilmSacem]);
    documente = valueAsBoolean(Champs[chDocumenteSacem]);
    duree = valueAsInteger(Champs[chDuree]);
  }
  Diffusion d;
  d.nomdiffuseur = valueAsText(Champs[chDiffuseur]);
  d.periode = periode_;
  d.coeffhoraire = valueAsFloat(Champs[chCoeffHoraire]);
  d.nbdiffusions = valueAsInteger(Champs[chNbDiffusions]);
  d.titreproduitdiffuseur = valueAsText(Champs[chTitreProduitDiffuseur]);
  if (!Champs[chTitreFilmDiffuseur].isNull())
    d.titrefilmdiffuseur = valueAsText(Champs[chTitreFilmDiffuseur]);

  d.idannonceur = annonceurFor(annonceur);
  if (newFilm) {
    const int idfilm = filmKeys_.next(db_);
    newFilms_.push_back({idfilm, d.idannonceur, titre, duree, documente});
    newCodes_.push_back({idfilm, code});
    DictCF.insert(code, idfilm);
  }
  d.idfilm = DictCF.value(code);
  d.iddiffuseur = diffuseurFor(d.nomdiffuseur);
  ++nbDiffusions;
  diffusions_.push_back(std::move(d));
}

std::vector<SacemImportRun::TransferTable> SacemImportRun::transferTables() {
  // Parents before the rows that refer to them; every row carries the import's id.
  return {
      {"imports",
       {"idimport", "fichier"},
       [this](PgCopyRows& rows) {
         rows.addInt(idimport_);
         rows.addText(fichier_);
       }},
      {"annonceurs",
       {"idannonceur", "idimport", "nomoriginal", "nom"},
       [this](PgCopyRows& rows) {
         for (const NewAnnonceur& a : newAnnonceurs_) {
           rows.addInt(a.id);
           rows.addInt(idimport_);
           rows.addText(a.nom);
           rows.addText(a.nom);
         }
       }},
      {"diffuseurs",
       {"iddiffuseur", "idimport", "nom"},
       [this](PgCopyRows& rows) {
         for (const NewDiffuseur& d : newDiffuseurs_) {
           rows.addInt(d.id);
           rows.addInt(idimport_);
           rows.addText(d.nom);
         }
       }},
      // A new broadcaster is known by the label its statement wrote.
      {"libellesdiffuseurs",
       {"iddiffuseur", "libelle"},
       [this](PgCopyRows& rows) {
         for (const NewDiffuseur& d : newDiffuseurs_) {
           rows.addInt(d.id);
           rows.addText(d.nom);
         }
       }},
      {"films",
       {"idfilm", "idimport", "idannonceur", "titresacem", "duree", "documentesacem"},
       [this](PgCopyRows& rows) {
         for (const NewFilm& f : newFilms_) {
           rows.addInt(f.id);
           rows.addInt(idimport_);
           rows.addInt(f.idannonceur);
           rows.addText(f.titresacem);
           rows.addInt(f.duree);
           rows.addBool(f.documentesacem);
         }
       }},
      {"codesfilms",
       {"idimport", "idfilm", "codetype", "code"},
       [this](PgCopyRows& rows) {
         for (const NewCode& c : newCodes_) {
           rows.addInt(idimport_);
           rows.addInt(c.idfilm);
           rows.addText(QStringLiteral("SACEM"));
           rows.addText(c.code);
         }
       }},
      {"diffusions",
       {"idimport", "iddiffuseur", "idannonceur", "idfilm", "periode", "coeffhoraire",
        "nbdiffusions", "titreproduitdiffuseur", "titrefilmdiffuseur", "nomdiffuseur"},
       [this](PgCopyRows& rows) {
         for (const Diffusion& d : diffusions_) {
           rows.addInt(idimport_);
           rows.addOptionalInt(d.iddiffuseur);
           rows.addInt(d.idannonceur);
           rows.addInt(d.idfilm);
           rows.addInt(d.periode);
           rows.addDouble(d.coeffhoraire);
           rows.addInt(d.nbdiffusions);
           rows.addText(d.titreproduitdiffuseur);
           rows.addOptionalText(d.titrefilmdiffuseur);
           rows.addText(d.nomdiffuseur);
         }
       }},
  };
}

void SacemImportRun::transfer() {
  for (const TransferTable& t : transferTables()) {
    const QString table = QString::fromLatin1(t.table);
    if (onTransferStep) onTransferStep(table);
    whileWriting();
    PgCopyRows rows(int(t.columns.size()));
    t.addRows(rows);
    pgCopyIn(db_, table, t.columns, rows, [this] { whileWriting(); });
  }
}

void SacemImportRun::commit() {
  // Written or not, the queued rows are done with.
  const auto drop = qScopeGuard([this] { dropQueued(); });
  commitTransaction();
}

void SacemImportRun::rollback() {
  rollbackTransaction();
  dropQueued();
}

bool SacemImportRun::prepare(const QString& fileName) {
  const QFileInfo fi(fileName);
  if (fileName.isEmpty() || !fi.exists() || !fi.isFile()) return false;
  view_.clearLog();
  return true;
}

void SacemImportRun::started() {
  startTime_ = QDateTime::currentDateTime();
}

void SacemImportRun::progressed(impProgressEventType pet) {
  if (pet == petNewfile)
    // The file's lines are not known until it is open: the bar shows it is busy meanwhile.
    sacemView_.setProgressMaximum(0);
  else if (pet == petNewtab)
    sacemView_.setProgressMaximum(qMax(0, engine_->maxLigne()));
}

void SacemImportRun::write() {
  status(QStringLiteral("Transfert des données"));
  transfer();
}

void SacemImportRun::ended(const ImportOutcome&) {
  // The counter and the bar show the line the engine stopped on; the window's outcome fills them
  // for a complete run only, so that the bar never reads as a success that was not.
  sacemView_.refreshProgress();
}
