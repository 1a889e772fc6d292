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
      sacemView_(view) {
  for (const WrittenTable& t : writtenTables())
    queues_.push_back({&t, PgCopyRows(int(t.columns.size()))});
}

const std::vector<SacemImportRun::WrittenTable>& SacemImportRun::writtenTables() {
  // In the order of Table.
  static const std::vector<WrittenTable> tables = {
      {QStringLiteral("imports"), QString(), {"idimport", "fichier"}},
      {QStringLiteral("annonceurs"),
       QStringLiteral("annonceurs"),
       {"idannonceur", "idimport", "nomoriginal", "nom"}},
      {QStringLiteral("diffuseurs"),
       QStringLiteral("diffuseurs"),
       {"iddiffuseur", "idimport", "nom"}},
      // A new broadcaster is known by the label its statement wrote.
      {QStringLiteral("libellesdiffuseurs"),
       QStringLiteral("libellés des diffuseurs"),
       {"iddiffuseur", "libelle"}},
      {QStringLiteral("films"),
       QStringLiteral("films"),
       {"idfilm", "idimport", "idannonceur", "titresacem", "duree", "documentesacem"}},
      {QStringLiteral("codesfilms"),
       QStringLiteral("codes des films"),
       {"idimport", "idfilm", "codetype", "code"}},
      {QStringLiteral("diffusions"),
       QStringLiteral("diffusions"),
       {"idimport", "iddiffuseur", "idannonceur", "idfilm", "periode", "coeffhoraire",
        "nbdiffusions", "titreproduitdiffuseur", "titrefilmdiffuseur", "nomdiffuseur"}},
  };
  return tables;
}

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
  for (Queue& q : queues_) q.rows.clear();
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
      annonceurs_.emplace(nom, q.value(0).toInt());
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
      DictCF.emplace(code, q.value(0).toInt());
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
  // A statement belongs to one period: the one the window showed as the run began.
  periode_ = sacemView_.periode();
  idimport_ = importKeys_.next(db_);
  PgCopyRows& row = queued(tImports);
  row.addInt(idimport_);
  row.addText(fileName);
}

int SacemImportRun::annonceurFor(const QString& nom) {
  const auto it = annonceurs_.find(nom);
  if (it != annonceurs_.end()) return it->second;
  const int id = annonceurKeys_.next(db_);
  PgCopyRows& row = queued(tAnnonceurs);
  row.addInt(id);
  row.addInt(idimport_);
  row.addText(nom);
  row.addText(nom);
  annonceurs_.emplace(nom, id);
  return id;
}

std::optional<int> SacemImportRun::diffuseurFor(const QString& nom) {
  if (const std::optional<int> known = libelles_.find(nom)) return known;
  // A statement line without a broadcaster name makes no nameless broadcaster.
  if (nom.isEmpty()) return std::nullopt;
  const int id = diffuseurKeys_.next(db_);
  PgCopyRows& row = queued(tDiffuseurs);
  row.addInt(id);
  row.addInt(idimport_);
  row.addText(nom);
  PgCopyRows& label = queued(tLibelles);
  label.addInt(id);
  label.addText(nom);
  libelles_.add(nom, id);
  return id;
}

void SacemImportRun::postRecord() {
  // Every conversion first, so that a record that fails adds nothing to the caches.
  const QString annonceur = valueAsText(Champs[chAnnonceur]);
  const QString code = valueAsText(Champs[chCodeFilmSacem]);
  const auto known = DictCF.find(code);
  const bool newFilm = known == DictCF.end();
  QString titre;
  bool documente = false;
  int duree = 0;
  if (newFilm) {
    titre = valueAsText(Champs[chTitreFilmSacem]);
    documente = valueAsBoolean(Champs[chDocumenteSacem]);
    duree = valueAsInteger(Champs[chDuree]);
  }
  const QString nomdiffuseur = valueAsText(Champs[chDiffuseur]);
  const int periode = periode_;
  const double coeffhoraire = valueAsFloat(Champs[chCoeffHoraire]);
  const int nbdiffusions = valueAsInteger(Champs[chNbDiffusions]);
  const QString titreproduit = valueAsText(Champs[chTitreProduitDiffuseur]);
  const bool sansTitreFilm = Champs[chTitreFilmDiffuseur].isNull();
  const QString titrefilm = sansTitreFilm ? QString() : valueAsText(Champs[chTitreFilmDiffuseur]);

  const int idannonceur = annonceurFor(annonceur);
  int idfilm = 0;
  if (newFilm) {
    idfilm = filmKeys_.next(db_);
    PgCopyRows& film = queued(tFilms);
    film.addInt(idfilm);
    film.addInt(idimport_);
    film.addInt(idannonceur);
    film.addText(titre);
    film.addInt(duree);
    film.addBool(documente);
    PgCopyRows& filmCode = queued(tCodes);
    filmCode.addInt(idimport_);
    filmCode.addInt(idfilm);
    filmCode.addText(u"SACEM");
    filmCode.addText(code);
    DictCF.emplace(code, idfilm);
  } else {
    idfilm = known->second;
  }
  const std::optional<int> iddiffuseur = diffuseurFor(nomdiffuseur);
  ++nbDiffusions;
  PgCopyRows& d = queued(tDiffusions);
  d.addInt(idimport_);
  d.addOptionalInt(iddiffuseur);
  d.addInt(idannonceur);
  d.addInt(idfilm);
  d.addInt(periode);
  d.addDouble(coeffhoraire);
  d.addInt(nbdiffusions);
  d.addText(titreproduit);
  if (sansTitreFilm)
    d.addNull();
  else
    d.addText(titrefilm);
  d.addText(nomdiffuseur);
}

void SacemImportRun::transfer() {
  // The bar and the counter leave the sheet's lines for the rows written, then come back to them.
  const int sheetMaximum = sacemView_.progressMaximum();
  const auto backToSheet = qScopeGuard([&] {
    sacemView_.setProgressMaximum(sheetMaximum);
    rowsWritten_.reset();
  });
  int total = 0;
  for (const Queue& q : queues_) total += q.rows.rowCount();
  int sent = 0;
  for (Queue& q : queues_) {
    const WrittenTable& t = *q.written;
    if (onTransferStep) onTransferStep(t.table);
    whileWriting();
    const int rows = q.rows.rowCount();
    if (rows == 0) continue;
    const int before = sent;
    rowsWritten_ = before;
    sacemView_.setProgressMaximum(total);
    if (!t.label.isEmpty()) status(QStringLiteral("Transfert des données : ") + t.label);
    pgCopyIn(db_, t.table, t.columns, q.rows,
             {[&](int rowsSent) {
                rowsWritten_ = before + rowsSent;
                // All sent: the server checks them, with no measure of its own: the bar is busy.
                if (rowsSent == rows) sacemView_.setProgressMaximum(0);
                whileWriting();
              },
              [this] { whileWriting(); }});
    sent = before + rows;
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
