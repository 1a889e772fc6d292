// The SACEM broadcast import against the real server: what a run writes, what it keeps when it
// fails, and what the user is told.
#include <QFileInfo>
#include <QSqlQuery>
#include <QVariant>

#include "ImpModel.h"
#include "ImportTestFixture.h"
#include "imports/SacemImportRun.h"

using namespace testsupport;

namespace {

ScriptedRecord broadcast(
    const QString& annonceur, const QString& code, const QString& diffuseur,
    ImpValue nb = ImpValue::fromInt32(3),
    ImpValue titreFilm = ImpValue::fromText(QStringLiteral("Titre diffuseur"))) {
  ScriptedRecord r;
  r.values[QStringLiteral("annonceur")] = ImpValue::fromText(annonceur);
  r.values[QStringLiteral("codefilmsacem")] = ImpValue::fromText(code);
  r.values[QStringLiteral("titrefilmsacem")] = ImpValue::fromText(QStringLiteral("Film ") + code);
  r.values[QStringLiteral("diffuseur")] = ImpValue::fromText(diffuseur);
  r.values[QStringLiteral("duree")] = ImpValue::fromInt32(30);
  r.values[QStringLiteral("documentesacem")] = ImpValue::fromBool(true);
  r.values[QStringLiteral("coeffhoraire")] = ImpValue::fromDouble(1.5);
  r.values[QStringLiteral("nbdiffusions")] = nb;
  r.values[QStringLiteral("titreproduitdiffuseur")] = ImpValue::fromText(QStringLiteral("Produit"));
  r.values[QStringLiteral("titrefilmdiffuseur")] = titreFilm;
  return r;
}

ScriptedImportEngine::Script script(std::vector<ScriptedRecord> records,
                                    impProcessResultStatus result = prsOk) {
  ScriptedImportEngine::Script s;
  s.records = std::move(records);
  s.result = result;
  return s;
}

}  // namespace

class SacemImportTest : public ImportDbTest {
 protected:
  RecordingView view;
  bool runScript(const ScriptedImportEngine::Script& s, SacemImportRun* reuse = nullptr) {
    if (reuse) return reuse->run(sampleFile, scriptedFactory(s));
    SacemImportRun r(db, view);
    return r.run(sampleFile, scriptedFactory(s));
  }
};

TEST_F(SacemImportTest, StatementWritesExactlyItsRowsInEveryTable) {
  const int tf1 =
      insertDiffuseur(QStringLiteral("TF1"), {QStringLiteral("TF1"), QStringLiteral("TF 1")});
  const int known = insertFilmWithCode(QStringLiteral("K-100"), QStringLiteral("Ancien film"));
  // An existing advertiser whose name differs from a statement's only in case.
  execSql(db, QStringLiteral("INSERT INTO annonceurs (nomoriginal, nom) VALUES ('acme', 'acme')"));

  ASSERT_TRUE(runScript(script({
      broadcast(QStringLiteral("ACME"), QStringLiteral("C-1"), QStringLiteral("TF 1")),
      broadcast(QStringLiteral("ACME"), QStringLiteral("C-1"), QStringLiteral("M6")),
      broadcast(QStringLiteral("Bolt"), QStringLiteral("K-100"), QStringLiteral("M6")),
      broadcast(QStringLiteral("acme"), QStringLiteral("C-2"), QStringLiteral("")),
  })));
  EXPECT_TRUE(view.messages.isEmpty()) << view.messages.join('|').toStdString();
  EXPECT_EQ(view.statuses.last(), QStringLiteral("Import terminé"));

  EXPECT_EQ(count("imports"), 1);
  const int idimport = static_cast<int>(scalarInt(db, "SELECT idimport FROM imports"));
  EXPECT_EQ(scalarInt(db,
                      "SELECT count(*) FROM imports WHERE nom IS NULL AND created IS NOT NULL "
                      "AND fichier LIKE '%CMakeLists.txt'"),
            1);
  // ACME and Bolt are new; "acme" was there.
  EXPECT_EQ(count("annonceurs"), 3);
  EXPECT_EQ(scalarInt(db, QStringLiteral("SELECT count(*) FROM annonceurs WHERE idimport = %1 AND "
                                         "nom = nomoriginal AND nomoriginal IN ('ACME','Bolt')")
                              .arg(idimport)),
            2);
  // C-1 and C-2 are new films with their codes; K-100 is known and adds nothing.
  EXPECT_EQ(count("films"), 3);
  EXPECT_EQ(count("codesfilms"), 3);
  EXPECT_EQ(scalarInt(db, QStringLiteral("SELECT count(*) FROM films f JOIN codesfilms c ON "
                                         "c.idfilm = f.idfilm AND c.codetype = 'SACEM' AND "
                                         "c.idimport = f.idimport WHERE f.idimport = %1 AND "
                                         "f.titresacem = 'Film ' || c.code AND f.duree = 30 AND "
                                         "f.documentesacem")
                              .arg(idimport)),
            2);
  EXPECT_EQ(scalarInt(db,
                      "SELECT count(*) FROM films f JOIN annonceurs a USING (idannonceur) "
                      "JOIN codesfilms c USING (idfilm) WHERE c.code = 'C-2' AND "
                      "a.nomoriginal = 'acme'"),
            1);
  // Four broadcasts, each under this import, pointing at its film and advertiser.
  EXPECT_EQ(count("diffusions"), 4);
  QSqlQuery q(db);
  ASSERT_TRUE(q.exec(QStringLiteral(
      "SELECT a.nomoriginal, c.code, d.nomdiffuseur, d.iddiffuseur, d.periode, d.coeffhoraire, "
      "d.nbdiffusions, d.titreproduitdiffuseur, d.titrefilmdiffuseur, d.idimport "
      "FROM diffusions d JOIN annonceurs a USING (idannonceur) "
      "JOIN codesfilms c ON c.idfilm = d.idfilm ORDER BY d.iddiffusion")));
  QStringList rows;
  while (q.next())
    rows << QStringLiteral("%1 %2 [%3] %4 %5 %6 %7 %8 %9 %10")
                .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                     q.value(3).isNull() ? QStringLiteral("-") : q.value(3).toString(),
                     q.value(4).toString(), q.value(5).toString(), q.value(6).toString(),
                     q.value(7).toString(), q.value(8).toString())
                .arg(q.value(9).toInt() == idimport ? "ok" : "other");
  const int m6 =
      static_cast<int>(scalarInt(db, "SELECT iddiffuseur FROM diffuseurs WHERE nom = 'M6'"));
  EXPECT_EQ(rows,
            QStringList({
                QStringLiteral("ACME C-1 [TF 1] %1 630 1.5 3 Produit Titre diffuseur ok").arg(tf1),
                QStringLiteral("ACME C-1 [M6] %1 630 1.5 3 Produit Titre diffuseur ok").arg(m6),
                QStringLiteral("Bolt K-100 [M6] %1 630 1.5 3 Produit Titre diffuseur ok").arg(m6),
                QStringLiteral("acme C-2 [] - 630 1.5 3 Produit Titre diffuseur ok"),
            }));
  EXPECT_EQ(scalarInt(db, QStringLiteral("SELECT idfilm FROM diffusions d JOIN annonceurs a USING "
                                         "(idannonceur) WHERE a.nomoriginal = 'Bolt'")),
            known);
  // M6 was unknown: one broadcaster of this import, with its label, found by the next record.
  EXPECT_EQ(count("diffuseurs"), 2);
  EXPECT_EQ(scalarInt(db, QStringLiteral("SELECT count(*) FROM diffuseurs d JOIN "
                                         "libellesdiffuseurs l USING (iddiffuseur) WHERE "
                                         "d.nom = 'M6' AND l.libelle = 'M6' AND d.idimport = %1")
                              .arg(idimport)),
            1);
}

TEST_F(SacemImportTest, KnownCodeAndKnownLabelAddNothingOnTheNextStatement) {
  ASSERT_TRUE(runScript(script({broadcast("ACME", "C-1", "Canal+")})));
  const QString after1 = snapshot();
  ASSERT_TRUE(runScript(script({broadcast("ACME", "C-1", "Canal+")})));
  EXPECT_EQ(count("imports"), 2);
  EXPECT_EQ(count("annonceurs"), 1);
  EXPECT_EQ(count("films"), 1);
  EXPECT_EQ(count("diffuseurs"), 1);
  EXPECT_EQ(count("libellesdiffuseurs"), 1);
  EXPECT_EQ(count("diffusions"), 2);
  EXPECT_EQ(
      scalarInt(db, "SELECT count(DISTINCT idfilm) + count(DISTINCT iddiffuseur) FROM diffusions"),
      2);
  EXPECT_NE(after1, snapshot());
}

TEST_F(SacemImportTest, AMissingOrWrongValueEndsTheRunWithOneMessageAndKeepsNothing) {
  struct Case {
    const char* field;
    ImpValue value;
    const char* text;     // the cell's text as the sheet holds it, when there is one
    const char* heading;  // the column's heading in the sheet, when known
    const char* said;     // after the place: the column and what is wrong with the cell
  };
  const std::vector<Case> cases = {
      {"nbdiffusions", ImpValue::null(), "", "",
       "colonne « Nombre de diffusions » : la cellule est vide ; elle doit avoir une valeur."},
      {"annonceur", ImpValue::null(), "", "Annonceur",
       "colonne « Annonceur » : la cellule est vide ; elle doit avoir une valeur."},
      // The engine reads nothing from "trente" in a number column: the cell's text says more.
      {"duree", ImpValue::null(), "trente", "Durée (s)",
       "colonne « Durée (s) » : « trente » n'est pas un nombre entier : seuls des chiffres sont "
       "acceptés."},
      {"coeffhoraire", ImpValue::fromText(QStringLiteral("beaucoup")), "", "",
       "colonne « Coefficient horaire » : « beaucoup » n'est pas un nombre : seuls des chiffres "
       "sont acceptés, avec une virgule ou un point avant les décimales (0,5)."},
      {"nbdiffusions", ImpValue::fromDouble(1e10), "10000000000", "",
       "colonne « Nombre de diffusions » : « 10000000000 » est trop grand : un nombre entier va "
       "de -2 147 483 648 à 2 147 483 647."},
  };
  insertDiffuseur(QStringLiteral("TF1"), {QStringLiteral("TF1")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    const QString before = snapshot();
    view.messages.clear();
    ScriptedRecord bad = broadcast("Zed", "Z-9", "Nouvelle chaîne");
    bad.values[QLatin1String(c.field)] = c.value;
    bad.texts[QLatin1String(c.field)] = QString::fromUtf8(c.text);
    ScriptedImportEngine::Script s =
        script({broadcast("ACME", "C-1", "M6"), bad, broadcast("B", "C-3", "W9")});
    if (*c.heading) s.headings[QLatin1String(c.field)] = QString::fromUtf8(c.heading);
    ASSERT_TRUE(runScript(s));
    // The second record is on line 8 of the sheet; one message, and no second box.
    EXPECT_EQ(view.messages, QStringList{QStringLiteral("Onglet « Feuil1 », ligne 8, ") +
                                         QString::fromUtf8(c.said) +
                                         QStringLiteral("\n\nCorrigez le fichier puis importez-le "
                                                        "à nouveau : rien de ce fichier n'a été "
                                                        "enregistré.")});
    EXPECT_TRUE(view.statuses.last().startsWith(
        QStringLiteral("Import annulé : Onglet « Feuil1 », ligne 8, colonne « ")))
        << view.statuses.last().toStdString();
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(SacemImportTest, NullFilmTitleOfTheBroadcasterIsStoredAsNull) {
  ASSERT_TRUE(runScript(
      script({broadcast("ACME", "C-1", "M6", ImpValue::fromInt32(2), ImpValue::null()),
              broadcast("ACME", "C-1", "M6", ImpValue::fromInt32(2), ImpValue::fromText(""))})));
  EXPECT_TRUE(view.messages.isEmpty());
  EXPECT_EQ(scalarInt(db, "SELECT count(*) FROM diffusions WHERE titrefilmdiffuseur IS NULL"), 1);
  EXPECT_EQ(scalarInt(db, "SELECT count(*) FROM diffusions WHERE titrefilmdiffuseur = ''"), 1);
}

TEST_F(SacemImportTest, ResultStatusesAndWhatIsKept) {
  struct Case {
    impProcessResultStatus status;
    const char* message;
    qint64 imports;
    qint64 diffusions;
  };
  const std::vector<Case> cases = {
      {prsHeadersNotFound, "En-têtes non trouvés", 1, 0},
      {prsNothingImported, "Rien n'a été importé", 1, 0},
      {prsFileLoadError, "Erreur de lecture du fichier : fichier illisible", 1, 0},
      // An interrupted statement keeps nothing, not even its import row.
      {prsFatalError, "Erreur fatale", 0, 0},
      {prsUserAbort, "Interruption utilisateur", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    execSql(db,
            "TRUNCATE imports, annonceurs, diffuseurs, libellesdiffuseurs, films, codesfilms, "
            "diffusions RESTART IDENTITY CASCADE");
    view.messages.clear();
    std::vector<ScriptedRecord> recs;
    if (c.status == prsFatalError || c.status == prsUserAbort)
      recs = {broadcast("ACME", "C-1", "M6"), broadcast("B", "C-2", "M6")};
    ASSERT_TRUE(runScript(script(recs, c.status)));
    if (c.message)
      EXPECT_EQ(view.messages, QStringList{QString::fromUtf8(c.message)});
    else
      EXPECT_TRUE(view.messages.isEmpty());
    EXPECT_EQ(count("imports"), c.imports);
    EXPECT_EQ(count("annonceurs"), 0);
    EXPECT_EQ(count("diffusions"), c.diffusions);
  }
}

TEST_F(SacemImportTest, BrokenConnectionDuringTheTransferRollsBackAndShowsTheError) {
  const QString before = snapshot();
  QSqlDatabase run = openDatabase(QStringLiteral("vornel_imports_test"), QStringLiteral("victim"));
  const int pid = static_cast<int>(scalarInt(run, "SELECT pg_backend_pid()"));
  {
    SacemImportRun r(run, view);
    r.onTransferStep = [&](const QString& table) {
      if (table == QLatin1String("films"))
        execSql(db, QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
    };
    ASSERT_TRUE(r.run(sampleFile, scriptedFactory(script({broadcast("ACME", "C-1", "M6"),
                                                          broadcast("B", "C-2", "W9")}))));
  }
  // One message, the base's refusal as every statement's reads.
  ASSERT_EQ(view.messages.size(), 1);
  EXPECT_TRUE(
      view.messages[0].startsWith(QStringLiteral("La base de données signale une erreur : ")))
      << view.messages[0].toStdString();
  EXPECT_GT(view.messages[0].size(), 45);
  EXPECT_EQ(snapshot(), before);
  run.close();
  QSqlDatabase::removeDatabase(QStringLiteral("victim"));
}

TEST_F(SacemImportTest, SecondRunInTheSameWindowWritesOnlyItsOwnRows) {
  SacemImportRun r(db, view);
  ASSERT_TRUE(runScript(
      script({broadcast("ACME", "C-1", "M6"), broadcast("Zed", "Z-1", "M6", ImpValue::null())}),
      &r));
  EXPECT_EQ(view.messages.size(), 1);
  const QString afterFailure = snapshot();
  EXPECT_EQ(count("imports"), 0);
  view.messages.clear();
  ASSERT_TRUE(runScript(script({broadcast("Bolt", "B-1", "W9")}), &r));
  EXPECT_TRUE(view.messages.isEmpty());
  EXPECT_EQ(count("imports"), 1);
  EXPECT_EQ(count("annonceurs"), 1);
  EXPECT_EQ(count("films"), 1);
  EXPECT_EQ(count("diffusions"), 1);
  EXPECT_EQ(scalarInt(db, "SELECT count(*) FROM annonceurs WHERE nomoriginal = 'ACME'"), 0);
  // And a third run after a good one queues nothing of the second.
  ASSERT_TRUE(runScript(script({broadcast("Bolt", "B-1", "W9")}), &r));
  EXPECT_EQ(count("diffusions"), 2);
  EXPECT_EQ(count("films"), 1);
}

TEST_F(SacemImportTest, EveryBroadcastTakesThePeriodShownWhenTheRunBegan) {
  // A statement is of one period: the window is asked once, and a change during the run is for
  // the next one.
  ScriptedImportEngine::Script s = script(
      {broadcast("A", "C-1", "M6"), broadcast("A", "C-1", "M6"), broadcast("A", "C-1", "M6")});
  s.afterPost = [this](int i) { view.periodeValue = 640 + i; };
  ASSERT_TRUE(runScript(s));
  EXPECT_EQ(view.periodeAsked, 1);
  QSqlQuery q(db);
  ASSERT_TRUE(q.exec("SELECT periode FROM diffusions ORDER BY iddiffusion"));
  QList<int> periodes;
  while (q.next()) periodes << q.value(0).toInt();
  EXPECT_EQ(periodes, (QList<int>{630, 630, 630}));
  ASSERT_TRUE(runScript(script({broadcast("A", "C-1", "M6")})));
  EXPECT_EQ(scalarInt(db, "SELECT periode FROM diffusions ORDER BY iddiffusion DESC LIMIT 1"), 642);
}

TEST_F(SacemImportTest, DuplicateSacemCodeInTheBaseStopsBeforeAnyWrite) {
  insertFilmWithCode(QStringLiteral("D-1"), QStringLiteral("Un"));
  insertFilmWithCode(QStringLiteral("D-1"), QStringLiteral("Deux"));
  const QString before = snapshot();
  SacemImportRun r(db, view);
  // The caches are read inside the run's transaction: their error ends the run like any other.
  ASSERT_TRUE(r.run(sampleFile, scriptedFactory(script({broadcast("A", "C-1", "M6")}))));
  EXPECT_FALSE(r.isRunning());
  EXPECT_FALSE(r.lastCommitted());
  EXPECT_FALSE(r.lastResult().has_value());
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(view.messages,
            QStringList{QStringLiteral("Exception: Code film SACEM en double dans la base : D-1")});
  // The connection is not left inside a transaction.
  EXPECT_FALSE(inTransaction());
  EXPECT_TRUE(db.transaction());
  EXPECT_TRUE(db.rollback());
}

TEST_F(SacemImportTest, FilterThatFailsToLoadRaisesWithoutTransaction) {
  ScriptedImportEngine::Script s = script({broadcast("A", "C-1", "M6")});
  s.loadFilterError = QStringLiteral("Zone diffusions redeclared");
  SacemImportRun r(db, view);
  EXPECT_THROW(r.run(sampleFile, scriptedFactory(s)), EImporterException);
  EXPECT_EQ(view.running, (QList<bool>{true, false}));
  EXPECT_EQ(count("imports"), 0);
  EXPECT_TRUE(db.transaction());
  EXPECT_TRUE(db.rollback());
}

TEST_F(SacemImportTest, MissingFileDoesNothing) {
  SacemImportRun r(db, view);
  EXPECT_FALSE(r.run(sampleFile + QStringLiteral(".absent"),
                     scriptedFactory(script({broadcast("A", "C-1", "M6")}))));
  EXPECT_TRUE(view.messages.isEmpty());
  EXPECT_TRUE(view.statuses.isEmpty());
  EXPECT_EQ(count("imports"), 0);
}

TEST_F(SacemImportTest, TextsReachTheBaseExactlyWhateverTheyHold) {
  const QStringList names = {QStringLiteral("Tab\there"), QStringLiteral("Back\\slash \\N"),
                             QStringLiteral("Line\nbreak\r"),
                             QStringLiteral("Quote ' \" ; DROP TABLE films; --"),
                             QStringLiteral("Éléphant & Cie — ©")};
  std::vector<ScriptedRecord> recs;
  for (int i = 0; i < names.size(); ++i)
    recs.push_back(broadcast(names[i], QStringLiteral("T-%1").arg(i), names[i]));
  ASSERT_TRUE(runScript(script(recs)));
  EXPECT_TRUE(view.messages.isEmpty()) << view.messages.join('|').toStdString();
  QSqlQuery q(db);
  ASSERT_TRUE(
      q.exec("SELECT a.nomoriginal, d.nomdiffuseur, l.libelle FROM diffusions d JOIN "
             "annonceurs a USING (idannonceur) JOIN libellesdiffuseurs l USING "
             "(iddiffuseur) ORDER BY d.iddiffusion"));
  QStringList got;
  while (q.next()) {
    EXPECT_EQ(q.value(0).toString(), q.value(1).toString());
    EXPECT_EQ(q.value(1).toString(), q.value(2).toString());
    got << q.value(0).toString();
  }
  EXPECT_EQ(got, names);
}

namespace {

// The window stand-in, noting the counter each time it moves while the rows are written.
struct TransferWatch : RecordingView {
  const SacemImportRun* run = nullptr;
  QList<int> counters;
  void processEvents() override {
    RecordingView::processEvents();
    if (!run || !statuses.last().startsWith(QStringLiteral("Transfert des données"))) return;
    const std::optional<int> written = run->rowsWritten();
    if (written && (counters.isEmpty() || counters.last() != *written)) counters << *written;
  }
};

}  // namespace

TEST_F(SacemImportTest, ProgressAndStatusTextsFollowTheRun) {
  ScriptedImportEngine::Script s =
      script({broadcast("A", "C-1", "M6"), broadcast("B", "C-2", "M6")});
  s.tabName = QStringLiteral("Janvier");
  TransferWatch watch;
  SacemImportRun r(db, watch);
  watch.run = &r;
  // The window reads the line the engine is on, through the run.
  s.afterPost = [&](int) {
    ASSERT_NE(r.engine(), nullptr);
    EXPECT_EQ(r.engine()->currligne(), 6 + (r.nbDiffusions - 1));
  };
  ASSERT_TRUE(r.run(sampleFile, scriptedFactory(s)));
  // The caches are read once the transaction holds the catalogue, after the file is added; the
  // writes say which rows go out.
  const QStringList expected = {
      QStringLiteral("Lecture de ") + sampleFile,
      QStringLiteral("Lecture des annonceurs"),
      QStringLiteral("Lecture des diffuseurs"),
      QStringLiteral("Lecture des codes films"),
      QStringLiteral("Lecture des films"),
      QStringLiteral("Analyse du fichier"),
      QStringLiteral("Ouverture du fichier ") + QFileInfo(sampleFile).fileName(),
      QStringLiteral("Import de l'onglet Janvier"),
      QStringLiteral("Import terminé"),
      QStringLiteral("Transfert des données"),
      QStringLiteral("Transfert des données : annonceurs"),
      QStringLiteral("Transfert des données : diffuseurs"),
      QStringLiteral("Transfert des données : libellés des diffuseurs"),
      QStringLiteral("Transfert des données : films"),
      QStringLiteral("Transfert des données : codes des films"),
      QStringLiteral("Transfert des données : diffusions"),
      QStringLiteral("Import terminé")};
  EXPECT_EQ(watch.statuses, expected);
  // Busy while the file opens, then the sheet's lines; while the rows are written, the 11 rows of
  // the seven tables, busy while the server checks each table's; the bar ends full.
  EXPECT_EQ(watch.maxima, (QList<int>{0, 10, 11, 0, 11, 0, 11, 0, 11, 0, 11, 0, 11, 0, 11, 0, 10}));
  // While the rows are written the counter shows them, table after table (the import row, 2
  // advertisers, a broadcaster and its label, 2 films, 2 codes, 2 broadcasts); then the window
  // is told the run succeeded, and shows the sheet's last line again.
  EXPECT_EQ(watch.counters, (QList<int>{1, 3, 4, 5, 7, 9, 11}));
  EXPECT_FALSE(r.rowsWritten());
  EXPECT_EQ(watch.maximum, 6 + 2 + 2);
  EXPECT_EQ(watch.refreshes, 1);
  ASSERT_EQ(watch.outcomes.size(), 1);
  EXPECT_TRUE(watch.outcomes[0].succeeded);
  EXPECT_EQ(r.engine(), nullptr);
  EXPECT_EQ(watch.running, (QList<bool>{true, false}));
  // Only the lines meant for the user reach the log.
  EXPECT_EQ(watch.log, QStringList{QStringLiteral("Import terminé")});
  EXPECT_GT(watch.pumps, 8);
}

TEST_F(SacemImportTest, AStatementAfterOthersOnTheConnectionChecksItsFilmsByTheirKey) {
  // The server's statistics taken while the base was small, then a small statement on this
  // connection: the checks of its broadcasts' films were planned for a table of a few rows.
  ASSERT_TRUE(runScript(script({broadcast("A", "S-0", "M6")})));
  execSql(db, "ANALYZE");
  std::vector<ScriptedRecord> small;
  for (int i = 1; i <= 10; ++i)
    small.push_back(broadcast("A", QStringLiteral("S-%1").arg(i), "M6"));
  ASSERT_TRUE(runScript(script(small)));
  // A large statement of new films: each broadcast's film is found by its key, not by reading
  // every film.
  SacemImportRun r(db, view);
  r.beginTransaction(QStringLiteral("/tmp/grand.xlsx"));
  const std::vector<ImportFieldSpec> fields = r.fieldSpecs();
  // The server's counts of this connection not yet published, which may hold earlier
  // transactions' too: what the transfer adds is the difference.
  const auto filmScans = [] {
    return scalarInt(db,
                     "SELECT coalesce(sum(seq_scan), 0) FROM pg_stat_xact_user_tables "
                     "WHERE relname = 'films'");
  };
  const qint64 scansBefore = filmScans();
  constexpr int kBroadcasts = 3000;
  for (int i = 0; i < kBroadcasts; ++i) {
    const ScriptedRecord rec = broadcast("B", QStringLiteral("L-%1").arg(i), "M6");
    for (const ImportFieldSpec& f : fields)
      if (f.cell) *f.cell = rec.values.value(f.name);
    r.postRecord();
  }
  r.transfer();
  const qint64 scans = filmScans() - scansBefore;
  r.commit();
  EXPECT_EQ(count("diffusions"), 1 + 10 + kBroadcasts);
  EXPECT_LT(scans, 10) << "the films were read whole for each broadcast";
}

TEST_F(SacemImportTest, ASecondClickDuringARunStartsNothing) {
  SacemImportRun r(db, view);
  ScriptedImportEngine::Script s = script({broadcast("A", "C-1", "M6")});
  bool inner = true;
  s.afterPost = [&](int) {
    inner = r.run(sampleFile, scriptedFactory(script({broadcast("B", "C-2", "M6")})));
  };
  ASSERT_TRUE(r.run(sampleFile, scriptedFactory(s)));
  EXPECT_FALSE(inner);
  EXPECT_EQ(count("imports"), 1);
  EXPECT_EQ(count("diffusions"), 1);
  EXPECT_FALSE(r.isRunning());
}

TEST_F(SacemImportTest, DeclaresItsLevelAndElevenFields) {
  SacemImportRun r(db, view);
  const std::vector<ImportFieldSpec> f = r.fieldSpecs();
  QStringList names;
  for (const ImportFieldSpec& s : f)
    names << QStringLiteral("%1:%2:%3:%4")
                 .arg(s.name)
                 .arg(s.type)
                 .arg(s.cell ? "cell" : "-")
                 .arg(s.maxLength);
  EXPECT_EQ(names,
            QStringList({"annonceur:0:cell:100", "titrefilmsacem:0:cell:100",
                         "codefilmsacem:0:cell:100", "diffuseur:0:cell:100", "duree:1:cell:0",
                         "documentesacem:3:cell:0", "coeffhoraire:2:cell:0",
                         "nbdiffusions:1:cell:0", "titreproduitdiffuseur:0:cell:200",
                         "titrefilmdiffuseur:0:cell:200", "str1:0:-:0"}));
  EXPECT_EQ(f[2].cell, &r.Champs[SacemImportRun::chCodeFilmSacem]);
  EXPECT_EQ(f[1].cell, &r.Champs[SacemImportRun::chTitreFilmSacem]);
}

namespace {

// A zone as the engine hands it over: one field per definition named, bound like the filter's.
struct HandZone {
  explicit HandZone(SacemImportRun& run) {
    for (const ImportFieldSpec& s : run.fieldSpecs()) {
      auto d = std::make_unique<TImpFieldDef>();
      d->fname = s.name;
      d->ftype = s.type;
      d->fFieldLink = s.cell;
      d->fMaxLength = s.maxLength;
      defs.push_back(std::move(d));
    }
  }
  TImpZone& zone(const std::vector<std::pair<QString, ImpValue>>& values) {
    z = std::make_unique<TImpZone>();
    z->fname = QStringLiteral("diffusions");
    for (const auto& [name, value] : values) {
      auto f = std::make_unique<TImpZoneField>();
      for (const auto& d : defs)
        if (d->fname == name) f->fFieldDef = d.get();
      f->fZone = z.get();
      f->Value = value;
      z->fFields->Add(std::move(f));
    }
    return *z;
  }
  std::vector<std::unique_ptr<TImpFieldDef>> defs;
  std::unique_ptr<TImpZone> z;
};

ImpValue txt(const char* s) {
  return ImpValue::fromText(QString::fromUtf8(s));
}

}  // namespace

TEST_F(SacemImportTest, PostedZonesFillTheCellsAndCellsKeepWhatLaterZonesDoNotHold) {
  SacemImportRun r(db, view);
  r.readCaches();
  r.beginTransaction(QStringLiteral("/tmp/releve.xlsx"));
  HandZone hz(r);
  r.ImporterPost(&hz.zone({{"annonceur", txt("ACME")},
                           {"codefilmsacem", txt("Z-1")},
                           {"titrefilmsacem", txt("Zèbre")},
                           {"diffuseur", txt("M6")},
                           {"duree", ImpValue::fromInt32(20)},
                           {"documentesacem", ImpValue::fromBool(false)},
                           {"coeffhoraire", ImpValue::fromDouble(0.8)},
                           {"nbdiffusions", ImpValue::fromInt32(5)},
                           {"titreproduitdiffuseur", txt("Produit")},
                           {"titrefilmdiffuseur", ImpValue::null()},
                           {"str1", txt("scratch, never stored")}}));
  EXPECT_TRUE(r.Champs[SacemImportRun::chTitreFilmDiffuseur].isNull());
  // The second zone holds no advertiser, title or broadcaster: the cells keep the first's.
  r.ImporterPost(&hz.zone({{"codefilmsacem", txt("Z-2")},
                           {"nbdiffusions", ImpValue::fromInt32(7)},
                           {"titrefilmdiffuseur", txt("ZÈBRE 2")}}));
  EXPECT_EQ(r.nbDiffusions, 2);
  r.transfer();
  r.commit();
  QSqlQuery q(db);
  ASSERT_TRUE(
      q.exec("SELECT a.nomoriginal, c.code, f.titresacem, f.duree, f.documentesacem, "
             "d.nbdiffusions, d.nomdiffuseur, coalesce(d.titrefilmdiffuseur, '<null>'), "
             "i.fichier FROM diffusions d JOIN annonceurs a USING (idannonceur) JOIN films "
             "f USING (idfilm) JOIN codesfilms c USING (idfilm) JOIN imports i ON "
             "i.idimport = d.idimport ORDER BY d.iddiffusion"));
  QStringList rows;
  while (q.next()) {
    QStringList cols;
    for (int i = 0; i < 9; ++i) cols << q.value(i).toString();
    rows << cols.join('|');
  }
  EXPECT_EQ(rows, QStringList({"ACME|Z-1|Zèbre|20|false|5|M6|<null>|/tmp/releve.xlsx",
                               "ACME|Z-2|Zèbre|20|false|7|M6|ZÈBRE 2|/tmp/releve.xlsx"}));
  EXPECT_EQ(scalarInt(db, "SELECT count(*) FROM annonceurs"), 1);
}
