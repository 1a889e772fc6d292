// What reads and rewrites the catalogue, one at a time: a run that finds another session holding
// the catalogue waits, says so, and then reads that session's rows; a wait that ends otherwise
// leaves nothing; a second holder in the same program is refused without touching the first's
// transaction.
#include <QSqlQuery>
#include <QVariant>

#include "ImportTestFixture.h"
#include "catalogue/Diffuseurs.h"
#include "db/CatalogueLock.h"
#include "imports/SacemImportRun.h"
#include "imports/Unimport.h"
#include "imports/ValeursSecondeImportRun.h"

#include <functional>

using namespace testsupport;

namespace {

// Builds one statement line whose title is "Film " followed by the code, so statementLine("ACME",
// "C-1", "M6") carries the title "Film C-1", the same title as the film the holder inserts in the
// first wait case; every line counts 30 seconds and 2 broadcasts.
ScriptedRecord statementLine(const QString& annonceur, const QString& code,
                             const QString& diffuseur) {
  ScriptedRecord r;
  r.values[QStringLiteral("annonceur")] = ImpValue::fromText(annonceur);
  r.values[QStringLiteral("codefilmsacem")] = ImpValue::fromText(code);
  r.values[QStringLiteral("titrefilmsacem")] = ImpValue::fromText(QStringLiteral("Film ") + code);
  r.values[QStringLiteral("diffuseur")] = ImpValue::fromText(diffuseur);
  r.values[QStringLiteral("duree")] = ImpValue::fromInt32(30);
  r.values[QStringLiteral("documentesacem")] = ImpValue::fromBool(false);
  r.values[QStringLiteral("coeffhoraire")] = ImpValue::fromDouble(1.0);
  r.values[QStringLiteral("nbdiffusions")] = ImpValue::fromInt32(2);
  r.values[QStringLiteral("titreproduitdiffuseur")] = ImpValue::fromText(QStringLiteral("P"));
  r.values[QStringLiteral("titrefilmdiffuseur")] = ImpValue::fromText(QStringLiteral("T"));
  return r;
}

// Builds one per-second value line for period 630; the broadcaster is given both by name and by
// rubric code, so a case can make only the code match.
ScriptedRecord valueLine(const QString& code, const QString& diffuseur) {
  ScriptedRecord r;
  r.values[QStringLiteral("periode")] = ImpValue::fromInt32(630);
  r.values[QStringLiteral("diffuseur")] = ImpValue::fromText(diffuseur);
  r.values[QStringLiteral("coderubrique")] = ImpValue::fromText(code);
  r.values[QStringLiteral("dep")] = ImpValue::fromDouble(0.5);
  r.values[QStringLiteral("drm")] = ImpValue::fromDouble(0.25);
  return r;
}

// Only the records are set; the last test fills afterPost on its own copy.
ScriptedImportEngine::Script script(std::vector<ScriptedRecord> records) {
  ScriptedImportEngine::Script s;
  s.records = std::move(records);
  return s;
}

// The import window: while the run waits for the catalogue (its status line says so), every
// repaint calls `whileWaiting`.
class WaitingView : public RecordingView {
 public:
  // May be empty; it is called only while the wait text is the latest status.
  std::function<void()> whileWaiting;
  // Counts the repaints made during the wait; the cut-session case uses the count to act on the
  // first repaint only.
  int waitingPumps = 0;
  void processEvents() override {
    RecordingView::processEvents();
    // Once the run shows any status after the wait text, later repaints neither count nor call
    // whileWaiting.
    if (statuses.isEmpty() || statuses.last() != catalogueWaitText()) return;
    ++waitingPumps;
    if (whileWaiting) whileWaiting();
  }
};

}  // namespace

// Runs each case against two server sessions: db is the program's own connection, and holder
// stands for another program that takes the catalogue first.
class CatalogueLockTest : public ImportDbTest {
 protected:
  // The holder connection is opened once per suite under its own name, so it is a separate session
  // whose lock the run's session must wait for.
  static void SetUpTestSuite() {
    ImportDbTest::SetUpTestSuite();
    if (db.isOpen() && !holder.isOpen())
      holder = openDatabase(db.databaseName(), QStringLiteral("holder"));
  }
  // Rolling back ends the holder's transaction, and the catalogue lock taken inside it goes with
  // it.
  void TearDown() override {
    // A test that failed midway lets the catalogue go for the next one.
    if (holder.isOpen() && inTransaction(holder)) holder.rollback();
  }

  // The holder is another program's run: it takes the catalogue and writes in its transaction.
  void hold() {
    // The transaction comes before the lock, so the lock lasts until the holder commits or rolls
    // back.
    ASSERT_TRUE(holder.transaction());
    ASSERT_TRUE(lockCatalogue(holder));
  }
  // Each statement passed here returns one row (RETURNING, or the SELECT of pg_terminate_backend);
  // its first column comes back as an int.
  int holderInsert(const QString& sql) {
    QSqlQuery q(holder);
    EXPECT_TRUE(q.exec(sql) && q.next()) << sql.toStdString();
    return q.value(0).toInt();
  }
  // Lets the waiting run go, once, committing what the holder wrote.
  void releaseOnWait() {
    // The first repaint during the wait commits, which frees the catalogue and makes the holder's
    // rows visible to the run; the inTransaction check turns later repaints into no-ops.
    view.whileWaiting = [this] {
      if (inTransaction(holder)) {
        EXPECT_TRUE(holder.commit());
      }
    };
  }
  // The wait is said once, between the file's reading and the caches'.
  void expectOneWaitBeforeTheCaches(const QString& firstCache) {
    // The wait text must appear once; this guards against the run announcing the wait again on
    // each repaint.
    EXPECT_EQ(view.statuses.count(catalogueWaitText()), 1) << view.statuses.join('|').toStdString();
    const qsizetype at = view.statuses.indexOf(catalogueWaitText());
    // indexOf gives -1 when the text is absent, so this check also keeps at - 1 in range.
    ASSERT_GT(at, 0);
    EXPECT_EQ(view.statuses[at - 1], QStringLiteral("Lecture de ") + sampleFile);
    // An empty firstCache, as in the per-second case, skips the check of the status that follows.
    if (!firstCache.isEmpty()) {
      // value() gives an empty string past the end, so a missing next status fails the check
      // instead of reading out of range.
      EXPECT_EQ(view.statuses.value(at + 1), firstCache);
    }
    EXPECT_GT(view.waitingPumps, 0);
  }

  // Static so that all tests share one holder session; it is defined out of class just below.
  static QSqlDatabase holder;
  WaitingView view;
};

QSqlDatabase CatalogueLockTest::holder;

TEST_F(CatalogueLockTest, ARunWaitsForTheHolderSaysSoAndThenFindsItsRows) {
  struct Case {
    const char* name;
    const char* firstCache;
    // Writes in the holder's transaction what a run of another program would; returns the id
    // the waiting run must then find.
    std::function<int()> holderWrites;
    std::function<bool()> run;
    // What the waiting run wrote, to compare with the expected text.
    const char* written;
    std::function<QString(int id)> expected;
  };
  // In the statement case the holder adds ACME, the film C-1 and its SACEM code; the run brings
  // lines for C-1 and C-2. The expected "1 1 2 id" means one ACME, one C-1 code, two films (the
  // holder's C-1 and the run's new C-2), and the C-1 broadcast points at the holder's film.
  const Case cases[] = {
      {"statement: the advertiser and the film code the holder added are not added again",
       "Lecture des annonceurs",
       [this]() {
         holderInsert(
             "INSERT INTO annonceurs (nomoriginal, nom) VALUES ('ACME', 'ACME') "
             "RETURNING idannonceur");
         const int film = holderInsert(
             "INSERT INTO films (titresacem, duree, documentesacem) VALUES ('Film C-1', 30, "
             "false) RETURNING idfilm");
         holderInsert(QStringLiteral("INSERT INTO codesfilms (idfilm, codetype, code) VALUES "
                                     "(%1, 'SACEM', 'C-1') RETURNING idcodefilm")
                          .arg(film));
         return film;
       },
       [this]() {
         SacemImportRun r(db, view);
         return r.run(sampleFile, scriptedFactory(script({statementLine("ACME", "C-1", "M6"),
                                                          statementLine("ACME", "C-2", "M6")})));
       },
       "SELECT (SELECT count(*) FROM annonceurs WHERE nomoriginal = 'ACME') || ' ' || "
       "(SELECT count(*) FROM codesfilms WHERE code = 'C-1') || ' ' || "
       "(SELECT count(*) FROM films) || ' ' || "
       "(SELECT d.idfilm FROM diffusions d JOIN codesfilms c USING (idfilm) WHERE c.code = "
       "'C-1')",
       [](int film) { return QStringLiteral("1 1 2 %1").arg(film); }},
      {"per-second values: the broadcaster the holder added takes the value", "",
       [this]() {
         // The value line names "Une chaîne" but carries the code R01, which only the holder's TF1
         // has; valueseconde shows that id if the code matched, 'aucun' if it did not.
         const int id =
             holderInsert("INSERT INTO diffuseurs (nom) VALUES ('TF1') RETURNING iddiffuseur");
         // RETURNING is there only so that holderInsert gets a row to read.
         holderInsert(QStringLiteral("INSERT INTO codesrubriquesdiffuseurs (iddiffuseur, "
                                     "coderubrique) VALUES (%1, 'R01') RETURNING iddiffuseur")
                          .arg(id));
         return id;
       },
       [this]() {
         ValeursSecondeImportRun r(db, view);
         return r.run(sampleFile, scriptedFactory(script({valueLine("R01", "Une chaîne")})));
       },
       "SELECT string_agg(coalesce(iddiffuseur::text, 'aucun'), ',') FROM valeursseconde",
       [](int id) { return QString::number(id); }},
  };
  // SetUp is called again for each case, and view is reset, so one case's rows and statuses do not
  // reach the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    view = WaitingView();
    // The holder takes the catalogue before the run starts, so the run finds it taken.
    hold();
    const int id = c.holderWrites();
    releaseOnWait();
    ASSERT_TRUE(c.run());
    // The holder is only committed from whileWaiting, so a holder still in its transaction means
    // the run never showed the wait text.
    EXPECT_FALSE(inTransaction(holder)) << "the run never waited for the holder";
    expectOneWaitBeforeTheCaches(QString::fromLatin1(c.firstCache));
    EXPECT_TRUE(view.messages.isEmpty()) << view.messages.join('|').toStdString();
    EXPECT_EQ(view.outcomes.value(0).status, QStringLiteral("Import terminé"));
    EXPECT_EQ(scalarInt(db, "SELECT count(*) FROM imports"), 1);
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QString::fromLatin1(c.written)) && q.next());
    EXPECT_EQ(q.value(0).toString(), c.expected(id));
  }
}

// Here the holder never lets go; each case ends the wait another way and checks that nothing was
// written and the run's session can be used again.
TEST_F(CatalogueLockTest, AWaitThatEndsWithoutTheLockLeavesNothingAndTheSessionClean) {
  struct Case {
    const char* name;
    const char* sessionSetting;  // set on the run's own session before the run; may be null
    // While the run waits: the run, and the server's number of its session.
    std::function<void(SacemImportRun&, int runnerPid)> whileWaiting;
    // nullopt where the run records no result value; the lock-timeout and cut cases end on a
    // server error instead.
    std::optional<impProcessResultStatus> result;
    const char* message;  // how the one message box starts: our words, never "Exception: "
    const char* reason;   // a piece of it
    bool sessionSurvives;
  };
  // The lock_timeout case has no whileWaiting: the holder keeps the lock, and the server ends the
  // wait after 300 ms on the runner's session only.
  const Case cases[] = {
      {"the user gives up", nullptr, [](SacemImportRun& r, int) { r.requestAbort(); }, prsUserAbort,
       "Interruption utilisateur", "", true},
      {"the server's lock timeout refuses the lock", "SET lock_timeout = '300ms'", nullptr,
       std::nullopt, "Des données que l'opération devait lire ou modifier étaient retenues",
       "lock timeout", true},
      {"the waiting session is cut", nullptr,
       [this](SacemImportRun&, int pid) {
         // The terminate request is sent from the holder on the first repaint only, so it goes out
         // once.
         if (view.waitingPumps == 1)
           holderInsert(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
       },
       std::nullopt, "Le serveur a mis fin à la session", "terminating connection", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    view = WaitingView();
    // A run on its own named connection lets the setting and the termination hit only that session
    // and leave db untouched.
    QSqlDatabase runner = openDatabase(db.databaseName(), QStringLiteral("runner"));
    if (c.sessionSetting) execSql(runner, QString::fromLatin1(c.sessionSetting));
    // The backend pid is read before the wait starts, because the cut case needs it while the run
    // is blocked.
    const int pid = int(scalarInt(runner, "SELECT pg_backend_pid()"));
    // Taken before the holder writes anything, so the comparison after the rollback shows whether
    // the run left any rows behind.
    const QString before = snapshot();
    hold();
    {
      SacemImportRun r(runner, view);
      if (c.whileWaiting) view.whileWaiting = [&] { c.whileWaiting(r, pid); };
      // run() returns true even though this run is cancelled; whether anything was kept is read
      // from lastCommitted.
      ASSERT_TRUE(r.run(sampleFile, scriptedFactory(script({statementLine("ACME", "C-1", "M6")}))));
      EXPECT_EQ(r.lastResult(), c.result);
      EXPECT_FALSE(r.lastCommitted());
      ASSERT_EQ(view.messages.size(), 1) << view.messages.join('|').toStdString();
      EXPECT_TRUE(view.messages[0].startsWith(QString::fromUtf8(c.message)))
          << view.messages[0].toStdString();
      EXPECT_TRUE(view.messages[0].contains(QLatin1String(c.reason)))
          << view.messages[0].toStdString();
      EXPECT_TRUE(view.outcomes.value(0).status.startsWith(QStringLiteral("Import annulé : ")));
      EXPECT_EQ(view.statuses.count(catalogueWaitText()), 1);
      // Nothing was read or written past the wait.
      EXPECT_FALSE(view.statuses.contains(QStringLiteral("Lecture des annonceurs")));
      // The running flag is set once and cleared once, even on these failure paths.
      EXPECT_EQ(view.running, (QList<bool>{true, false}));
      // The run's failure must not release the holder's lock; rolling back afterwards puts the
      // tables back for the snapshot check.
      EXPECT_TRUE(inTransaction(holder)) << "the holder lost the catalogue";
      holder.rollback();
      EXPECT_EQ(snapshot(), before);
      // Skipped for the cut session, whose connection no longer works.
      if (c.sessionSurvives) {
        // The session is out of its transaction, and its next run goes through whole.
        EXPECT_FALSE(inTransaction(runner));
        // A fresh view, so that the one-message and status checks of the first run do not carry
        // into the second.
        view = WaitingView();
        ASSERT_TRUE(
            r.run(sampleFile, scriptedFactory(script({statementLine("ACME", "C-1", "M6")}))));
        EXPECT_TRUE(r.lastCommitted()) << view.messages.join('|').toStdString();
        EXPECT_EQ(count("diffusions"), 1);
      }
    }
    // The handle is dropped first, since Qt warns when a connection is removed while still in use.
    runner = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("runner"));
  }
}

// Here the waiting side is an un-import or a diffuseur merge rather than an import, and the holder
// is released through the callback each one receives.
TEST_F(CatalogueLockTest, TheUnimportAndTheMergeWaitForTheHolderThenRunWhole) {
  struct Case {
    const char* name;
    // Writes in the holder's transaction, before the other waits; returns the id of the row
    // the holder added that the waiting side must see.
    std::function<int(int idimport)> holderWrites;
    // The waiting side, given what to call while it waits; a refusal is its error text.
    std::function<QString(int idimport, int added, const std::function<void()>& waiting)> act;
    const char* refusal;  // a piece of the error, or null when it goes through
    const char* state;    // a query over the tables afterwards
    std::function<QString(int idimport, int added)> expected;
  };
  // Whether it succeeds or is refused, the un-import must first report the wait; the refusal text
  // is returned, or an empty string when it went through.
  const auto unimportOf = [](int n, int, const std::function<void()>& waiting) {
    QStringList lines;
    try {
      unimport(
          db, n, [&](const QString& l) { lines << l; }, waiting);
    } catch (const std::exception& e) {
      EXPECT_EQ(lines.value(0), catalogueWaitText());
      return exceptionText(e);
    }
    EXPECT_EQ(lines.value(0), catalogueWaitText());
    // Eight lines of progress, the wait text first.
    EXPECT_EQ(lines.size(), 8);
    return QString();
  };
  // Counts imports, films, codesfilms, annonceurs and diffusions, in that order.
  const char* importState =
      "SELECT (SELECT count(*) FROM imports) || ' ' || (SELECT count(*) FROM films) || ' ' || "
      "(SELECT count(*) FROM codesfilms) || ' ' || (SELECT count(*) FROM annonceurs) || ' ' || "
      "(SELECT count(*) FROM diffusions)";
  // In the refused case the tables keep both imports, the first run's film, code and advertiser,
  // and both broadcasts: "2 1 1 1 2". The merge case ends with A and M6, B's label and period-631
  // broadcast moved to A, and M6's period-630 broadcast left in place.
  const Case cases[] = {
      {"an un-import the holder does not touch goes whole", nullptr, unimportOf, nullptr,
       importState, [](int, int) { return QStringLiteral("0 0 0 0 0"); }},
      {"an un-import whose film a statement of the holder took is refused whole",
       [this](int n) {
         // A statement imported meanwhile found this import's film by its code.
         const int other =
             holderInsert("INSERT INTO imports (fichier) VALUES ('autre') RETURNING idimport");
         // The INSERT … SELECT ties the holder's new broadcast to the film made by import n, so
         // un-importing n would remove a film still in use.
         return holderInsert(
             QStringLiteral("INSERT INTO diffusions (idimport, idfilm, idannonceur, periode) "
                            "SELECT %1, idfilm, idannonceur, 630 FROM films WHERE idimport = %2 "
                            "RETURNING iddiffusion")
                 .arg(other)
                 .arg(n));
       },
       unimportOf, "diffusions", importState, [](int, int) { return QStringLiteral("2 1 1 1 2"); }},
      {"a merge moves the label and the broadcast the holder added",
       [this](int) {
         // B, its label and its broadcast exist only in the holder's transaction until the first
         // wait commits them.
         const int b =
             holderInsert("INSERT INTO diffuseurs (nom) VALUES ('B') RETURNING iddiffuseur");
         holderInsert(QStringLiteral("INSERT INTO libellesdiffuseurs (iddiffuseur, libelle) "
                                     "VALUES (%1, 'B1') RETURNING idlibellediffuseur")
                          .arg(b));
         holderInsert(QStringLiteral("INSERT INTO diffusions (iddiffuseur, periode) VALUES "
                                     "(%1, 631) RETURNING iddiffusion")
                          .arg(b));
         return b;
       },
       [](int, int b, const std::function<void()>& waiting) {
         // B is the holder's, not committed yet when the merge is asked for.
         const int a =
             int(scalarInt(db, "INSERT INTO diffuseurs (nom) VALUES ('A') RETURNING iddiffuseur"));
         // started records whether the callback was ever called with true; answering true lets the
         // merge go on.
         bool started = false;
         try {
           Diffuseurs(db).merge(a, {a, b}, [&](bool starting) {
             started = started || starting;
             waiting();
             return true;
           });
         } catch (const std::exception& e) {
           return exceptionText(e);
         }
         EXPECT_TRUE(started);
         return QString();
       },
       nullptr,
       "SELECT (SELECT string_agg(nom, ',' ORDER BY nom) FROM diffuseurs) || ' ' || "
       "(SELECT string_agg(d.nom || ':' || l.libelle, ',' ORDER BY l.libelle) FROM "
       "libellesdiffuseurs l JOIN diffuseurs d USING (iddiffuseur)) || ' ' || "
       "(SELECT string_agg(d.nom || ':' || f.periode, ',' ORDER BY f.periode) FROM diffusions f "
       "JOIN diffuseurs d USING (iddiffuseur))",
       [](int, int) { return QStringLiteral("A,M6 A:B1,M6:M6 M6:630,A:631"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    view = WaitingView();
    // This import is committed before the holder takes the catalogue; its id is what the un-import
    // cases act on.
    SacemImportRun first(db, view);
    ASSERT_TRUE(
        first.run(sampleFile, scriptedFactory(script({statementLine("ACME", "C-1", "M6")}))));
    const int n = first.importId();
    hold();
    // A null holderWrites leaves added at 0, which the un-import cases never read.
    const int added = c.holderWrites ? c.holderWrites(n) : 0;
    int waits = 0;
    // Only the first wait commits; a second call would find the holder's transaction already
    // ended.
    const auto waiting = [&] {
      if (++waits == 1) {
        EXPECT_TRUE(holder.commit());
      }
    };
    const QString refusal = c.act(n, added, waiting);
    EXPECT_GT(waits, 0) << "it never waited for the holder";
    if (c.refusal)
      EXPECT_TRUE(refusal.contains(QLatin1String(c.refusal))) << refusal.toStdString();
    else
      EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
    // Whether it went through or was refused, the waiting side must leave db out of any
    // transaction.
    EXPECT_FALSE(inTransaction());
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QString::fromLatin1(c.state)) && q.next());
    EXPECT_EQ(q.value(0).toString(), c.expected(n, added));
  }
}

// The run under way shares db with the other windows, so a second catalogue holder here would join
// its transaction; it is refused instead.
TEST_F(CatalogueLockTest, ASecondHolderInTheSameProgramIsRefusedAndTheFirstRunStaysWhole) {
  const QString refused = QStringLiteral(
      "Un import, un désimport ou une fusion de diffuseurs est déjà en cours dans une autre "
      "fenêtre : attendez sa fin.");
  struct Case {
    const char* name;
    // Started from another window of the program while the statement's run is under way; its
    // error, or what it showed.
    std::function<QString()> act;
  };
  const Case cases[] = {
      {"un-import",
       [] {
         try {
           // Passing no callbacks leaves it with no way to report progress or a wait.
           unimport(db, 1, {});
         } catch (const std::exception& e) {
           return exceptionText(e);
         }
         return QStringLiteral("accepted");
       }},
      {"merge",
       [] {
         try {
           Diffuseurs(db).merge(1, {1, 2});
         } catch (const std::exception& e) {
           return exceptionText(e);
         }
         return QStringLiteral("accepted");
       }},
      {"per-second import",
       [this] {
         // A separate view for the other window, so its messages stay apart from the statement
         // run's.
         RecordingView other;
         ValeursSecondeImportRun r(db, other);
         // run() returns true while lastCommitted is false: the refusal is shown as a message, not
         // reported through the return value.
         EXPECT_TRUE(r.run(sampleFile, scriptedFactory(script({valueLine("R01", "TF1")}))));
         EXPECT_FALSE(r.lastCommitted());
         return other.messages.join('|');
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    view = WaitingView();
    SacemImportRun r(db, view);
    ScriptedImportEngine::Script s =
        script({statementLine("ACME", "C-1", "M6"), statementLine("ACME", "C-2", "M6")});
    QString answer;
    bool stillInTransaction = false;
    // afterPost runs after each posted line; i == 0 limits the other window to once, between the
    // two lines, while the statement's transaction is open.
    s.afterPost = [&](int i) {
      if (i != 0) return;
      answer = c.act();
      stillInTransaction = inTransaction();
    };
    ASSERT_TRUE(r.run(sampleFile, scriptedFactory(s)));
    // endsWith allows text placed before the refusal.
    EXPECT_TRUE(answer.endsWith(refused)) << answer.toStdString();
    EXPECT_TRUE(stillInTransaction) << "the other window ended the run's transaction";
    EXPECT_TRUE(r.lastCommitted()) << view.messages.join('|').toStdString();
    // Both statement lines were kept and the refused per-second import added no valeursseconde
    // row.
    EXPECT_EQ(snapshot(), QStringLiteral("imports=1 annonceurs=1 diffuseurs=1 "
                                         "libellesdiffuseurs=1 films=2 codesfilms=2 "
                                         "diffusions=2 valeursseconde=0"));
  }
}
