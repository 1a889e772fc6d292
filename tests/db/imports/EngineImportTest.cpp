// The two imports end to end: the delivered filters, the sample files and the engine itself,
// writing into the real server.
#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include "AppTestSupport.h"
#include "ImportTestFixture.h"
#include "TestSupport.h"
#include "Biff8Workbook.h"
#include "export/Biff8Writer.h"
#include "imports/EngineBridge.h"
#include "imports/SacemImportRun.h"
#include "imports/Unimport.h"
#include "imports/ValeursSecondeImportRun.h"

using namespace testsupport;

namespace {

QString sample(const QString& name) {
  return sourceDir() + QStringLiteral("/samples/") + name;
}

// A small statement written by openpyxl: the header row under a title, then the given rows.
QString writeStatement(const QTemporaryDir& dir, const QString& rowsPython) {
  const QString path = dir.filePath(QStringLiteral("releve.xlsx"));
  const QString script = QStringLiteral(
                             "import openpyxl,sys\n"
                             "wb=openpyxl.Workbook(); ws=wb.active; ws.title='Avril'\n"
                             "ws.append(['SACEM - Relevé']); ws.append([])\n"
                             "ws.append(['Annonceur','Code film','Titre du film','Diffuseur',"
                             "'Durée (s)','Documenté SACEM','Coefficient horaire',"
                             "'Nombre de diffusions','Titre produit diffuseur',"
                             "'Titre film diffuseur'])\n"
                             "for r in %1: ws.append(r)\n"
                             "wb.save(sys.argv[1])\n")
                             .arg(rowsPython);
  QString out;
  EXPECT_TRUE(runProgram(QStringLiteral("/usr/bin/python3"), {"-c", script, path}, &out))
      << out.toStdString();
  return path;
}

// Every row of every table of the schema, as the server writes it, in a fixed order.
QStringList everyRow(QSqlDatabase& db) {
  QSqlQuery tables(db);
  EXPECT_TRUE(tables.exec(
      "SELECT table_name FROM information_schema.tables WHERE table_schema = 'public' AND "
      "table_type = 'BASE TABLE' ORDER BY table_name"));
  QStringList out;
  while (tables.next()) {
    const QString t = tables.value(0).toString();
    QSqlQuery rows(db);
    EXPECT_TRUE(rows.exec(QStringLiteral("SELECT t::text FROM \"%1\" t ORDER BY 1").arg(t)));
    while (rows.next()) out << t + QLatin1Char(' ') + rows.value(0).toString();
  }
  return out;
}

// A small statement written as Excel 97 by our own writer, which keeps every UTF-16 unit of its
// texts: the header row under a title, then one row per broadcast (advertiser, code, broadcaster).
QString writeXlsStatement(const QTemporaryDir& dir, const std::vector<QStringList>& rows) {
  const QStringList headers = {"Annonceur",
                               "Code film",
                               "Titre du film",
                               "Diffuseur",
                               "Durée (s)",
                               "Documenté SACEM",
                               "Coefficient horaire",
                               "Nombre de diffusions",
                               "Titre produit diffuseur",
                               "Titre film diffuseur"};
  Biff8Workbook book;
  const int sheet = book.addSheet(QStringLiteral("Avril"));
  book.setText(sheet, 0, 0, QStringLiteral("SACEM - Relevé"));
  for (int c = 0; c < headers.size(); ++c) book.setText(sheet, 2, c, headers[c]);
  for (size_t r = 0; r < rows.size(); ++r) {
    const int row = 3 + int(r);
    book.setText(sheet, row, 0, rows[r][0]);
    book.setText(sheet, row, 1, rows[r][1]);
    book.setText(sheet, row, 2, QStringLiteral("Film"));
    book.setText(sheet, row, 3, rows[r][2]);
    book.setNumber(sheet, row, 4, 30);
    book.setText(sheet, row, 5, QStringLiteral("Oui"));
    book.setNumber(sheet, row, 6, 1.5);
    book.setNumber(sheet, row, 7, 2);
    book.setText(sheet, row, 8, QStringLiteral("Produit"));
    book.setText(sheet, row, 9, QStringLiteral("FILM"));
  }
  const QString path = dir.filePath(QStringLiteral("releve.xls"));
  QString error;
  EXPECT_TRUE(book.save(path, &error)) << error.toStdString();
  return path;
}

QString withNul(const char* before, const char* after) {
  return QLatin1String(before) + QChar(0) + QLatin1String(after);
}

}  // namespace

class EngineImportTest : public ImportDbTest {
 protected:
  RecordingView view;
  InFiltersFolder cwd;
};

TEST_F(EngineImportTest, SampleStatementsGiveTheSameRowsInEveryFormat) {
  for (const char* file :
       {"diffusions-sacem.xlsx", "diffusions-sacem.ods", "diffusions-sacem.xls"}) {
    SCOPED_TRACE(file);
    execSql(db,
            "TRUNCATE imports, annonceurs, diffuseurs, libellesdiffuseurs, films, codesfilms, "
            "diffusions RESTART IDENTITY CASCADE");
    view = RecordingView();
    SacemImportRun run(db, view);
    ASSERT_TRUE(run.run(sample(QLatin1String(file)), makeEngineBridge));
    EXPECT_TRUE(view.messages.isEmpty()) << view.messages.join('|').toStdString();
    EXPECT_EQ(view.statuses.last(), QStringLiteral("Import terminé"));
    EXPECT_TRUE(view.statuses.contains(QStringLiteral("Import de l'onglet Mai")));
    EXPECT_TRUE(view.log.contains(QStringLiteral("Headers found, valid zones : diffusions")));
    // Three sheets of 400 lines under a five-line title: the bar's last maximum.
    EXPECT_EQ(view.maximum, 406);
    EXPECT_EQ(count("imports"), 1);
    EXPECT_EQ(count("annonceurs"), 30);
    EXPECT_EQ(count("films"), 179);
    EXPECT_EQ(count("codesfilms"), 179);
    EXPECT_EQ(count("diffuseurs"), 12);
    EXPECT_EQ(count("libellesdiffuseurs"), 12);
    EXPECT_EQ(count("diffusions"), 1200);
    EXPECT_EQ(scalarInt(db, "SELECT sum(nbdiffusions) FROM diffusions"), 24998);
    EXPECT_EQ(scalarInt(db, "SELECT count(*) FROM diffusions WHERE titrefilmdiffuseur IS NULL"),
              126);
    EXPECT_EQ(scalarInt(db,
                        "SELECT count(*) FROM diffusions WHERE iddiffuseur IS NULL OR "
                        "periode <> 630 OR idimport <> 1"),
              0);
    // Each film keeps the advertiser, title and duration of its lines.
    EXPECT_EQ(scalarInt(db,
                        "SELECT count(*) FROM diffusions d JOIN films f USING (idfilm) "
                        "WHERE f.idannonceur <> d.idannonceur"),
              0);
    EXPECT_EQ(scalarInt(db,
                        "SELECT count(*) FROM films WHERE titresacem NOT LIKE '% — %' OR "
                        "duree NOT IN (10,15,20,30,45,60)"),
              0);
    EXPECT_EQ(
        scalarInt(db, "SELECT count(*) FROM annonceurs WHERE nomoriginal = 'Café Moka & Fils'"), 1);
  }
}

TEST_F(EngineImportTest, SecondStatementFindsItsAdvertisersFilmsAndBroadcasters) {
  SacemImportRun run(db, view);
  ASSERT_TRUE(run.run(sample("diffusions-sacem.xlsx"), makeEngineBridge));
  view.periodeValue = 631;
  ASSERT_TRUE(run.run(sample("diffusions-sacem.xls"), makeEngineBridge));
  EXPECT_TRUE(view.messages.isEmpty());
  EXPECT_EQ(count("imports"), 2);
  EXPECT_EQ(count("annonceurs"), 30);
  EXPECT_EQ(count("films"), 179);
  EXPECT_EQ(count("diffuseurs"), 12);
  EXPECT_EQ(count("diffusions"), 2400);
  EXPECT_EQ(scalarInt(db, "SELECT count(*) FROM diffusions WHERE periode = 631 AND idimport = 2"),
            1200);
}

TEST_F(EngineImportTest, EmptyNumberOfBroadcastsEndsTheRunAndKeepsNothing) {
  QTemporaryDir dir;
  const QString file =
      writeStatement(dir,
                     "[['ACME','SP1','Film','TF1',30,'Oui',1.5,4,'Produit','FILM'],"
                     "['ACME','SP2','Film 2','M6',20,'Non',1,None,'Produit','FILM 2']]");
  const QString before = snapshot();
  SacemImportRun run(db, view);
  ASSERT_TRUE(run.run(file, makeEngineBridge));
  // Posted when the engine meets the end of the sheet: the record is on its last row, the fifth.
  EXPECT_EQ(view.messages,
            QStringList{QStringLiteral(
                "Onglet « Avril », ligne 5, colonne « Nombre de diffusions » : la cellule est "
                "vide ; elle doit avoir une valeur.\n\nCorrigez le fichier puis importez-le à "
                "nouveau : rien de ce fichier n'a été enregistré.")});
  EXPECT_EQ(snapshot(), before);
}

TEST_F(EngineImportTest, StatementWithoutHeadersKeepsItsImportRowAlone) {
  SacemImportRun run(db, view);
  ASSERT_TRUE(run.run(sample("valeurs-seconde.xlsx"), makeEngineBridge));
  EXPECT_EQ(view.messages, QStringList{QStringLiteral("En-têtes non trouvés")});
  EXPECT_EQ(count("imports"), 1);
  EXPECT_EQ(count("diffusions"), 0);
  EXPECT_EQ(count("annonceurs"), 0);
}

TEST_F(EngineImportTest, PerSecondValuesFromTextAndWorkbook) {
  for (const char* file : {"valeurs-seconde.csv", "valeurs-seconde.xlsx"}) {
    SCOPED_TRACE(file);
    // (imports cascades to the broadcasters, which refer to their import)
    execSql(db, "TRUNCATE imports, valeursseconde RESTART IDENTITY CASCADE");
    const int tf1 = insertDiffuseur(QStringLiteral("TF1"), {}, {QStringLiteral("R000A")});
    ValeursSecondeImportRun run(db, view);
    view.messages.clear();
    view.log.clear();
    ASSERT_TRUE(run.run(sample(QLatin1String(file)), makeEngineBridge));
    // Only TF1's heading R000A is known: the other 71 headings of two periods reach nobody.
    EXPECT_EQ(view.messages,
              QStringList{QStringLiteral("142 valeur(s) à la seconde sans diffuseur : ni leur code "
                                         "rubrique ni leur nom de diffuseur ne sont connus")});
    EXPECT_EQ(view.log.filter(QStringLiteral(" : aucun diffuseur")).size(), 71);
    EXPECT_TRUE(
        view.log.contains(QStringLiteral("Code rubrique R001B (TF1 (B)) : aucun diffuseur")));
    EXPECT_EQ(count("imports"), 1);
    EXPECT_EQ(count("valeursseconde"), 144);
    EXPECT_EQ(scalarInt(db, "SELECT round(sum(dep)::numeric * 100000) FROM valeursseconde"),
              723137);
    EXPECT_EQ(scalarInt(db, QStringLiteral("SELECT count(*) FROM valeursseconde WHERE iddiffuseur "
                                           "= %1 AND coderubrique = 'R000A'")
                                .arg(tf1)),
              2);
    EXPECT_EQ(scalarInt(db,
                        "SELECT count(*) FROM valeursseconde WHERE periode NOT IN (630, 631) "
                        "OR idimport <> (SELECT max(idimport) FROM imports)"),
              0);
  }
}

TEST_F(EngineImportTest, PerSecondFileWithoutHeadersKeepsItsImportRowAlone) {
  ValeursSecondeImportRun run(db, view);
  ASSERT_TRUE(
      run.run(sourceDir() + QStringLiteral("/filters/valeursseconde.filter"), makeEngineBridge));
  EXPECT_EQ(view.messages, QStringList{QStringLiteral("En-têtes non trouvés")});
  EXPECT_EQ(count("imports"), 1);
  EXPECT_EQ(count("valeursseconde"), 0);
}

TEST_F(EngineImportTest, UndoingBothImportsGivesBackEveryTableRowForRow) {
  // What a base holds before: a broadcaster with its label and heading code, a film of the
  // statement with its code, a per-second value of another period.
  const int before = insertImport();
  const int tf1 =
      insertDiffuseur(QStringLiteral("TF1"), {QStringLiteral("TF1")}, {QStringLiteral("R000")});
  insertFilmWithCode(QStringLiteral("SP1500000"), QStringLiteral("Film d'avant"));
  execSql(db, QStringLiteral("INSERT INTO valeursseconde (idimport, iddiffuseur, periode, dep, "
                             "drm, coderubrique) VALUES (%1, %2, 629, 0.5, 0.25, 'R000')")
                  .arg(before)
                  .arg(tf1));
  const QStringList original = everyRow(db);

  SacemImportRun sacem(db, view);
  ASSERT_TRUE(sacem.run(sample("diffusions-sacem.xlsx"), makeEngineBridge));
  ValeursSecondeImportRun vs(db, view);
  ASSERT_TRUE(vs.run(sample("valeurs-seconde-630.csv"), makeEngineBridge));
  EXPECT_TRUE(view.messages.isEmpty()) << view.messages.join('|').toStdString();
  // The statement created the other eleven broadcasters, each with its label, and every value
  // of the per-second file found its broadcaster.
  EXPECT_EQ(scalarInt(db, QStringLiteral("SELECT count(*) FROM diffuseurs WHERE idimport = %1")
                              .arg(sacem.importId())),
            11);
  EXPECT_EQ(count("libellesdiffuseurs"), 12);
  EXPECT_EQ(scalarInt(db,
                      "SELECT count(*) FROM valeursseconde WHERE periode = 630 AND "
                      "iddiffuseur IS NOT NULL"),
            12);
  EXPECT_EQ(scalarInt(db, "SELECT count(*) FROM diffusions WHERE idfilm = 1"),
            scalarInt(db,
                      "SELECT count(*) FROM diffusions d JOIN codesfilms c USING (idfilm) "
                      "WHERE c.code = 'SP1500000'"));
  const QStringList imported = everyRow(db);

  // The statement's broadcasters still carry the per-second values: refused whole.
  QStringList lines;
  const auto info = [&lines](const QString& l) { lines << l; };
  EXPECT_THROW(unimport(db, sacem.importId(), info), std::runtime_error);
  EXPECT_EQ(everyRow(db), imported);

  unimport(db, vs.idimport, info);
  unimport(db, sacem.importId(), info);
  EXPECT_EQ(everyRow(db), original);
}

// Names and codes are compared in the run's caches as the base then holds them: a statement read
// again finds what it wrote, and the base never gets a second row for one stored code.
TEST_F(EngineImportTest, TextsTheBaseCannotHoldAsTheyAreAreFoundAgainOnEveryRun) {
  // A NUL in a code, an advertiser's name and a broadcaster's name; an advertiser's name whose
  // cut to 100 characters would part a surrogate pair, and one where the pair fits whole; a lone
  // surrogate in a broadcaster's name.
  const QString pair = QString::fromUtf8("\U0001D11E");
  const QString cutInPair = QString(99, QLatin1Char('A')) + pair;
  const QString pairFits = QString(98, QLatin1Char('B')) + pair + QStringLiteral("C");
  const QString loneInName = QStringLiteral("M") + QChar(0xDC00) + QStringLiteral("6");
  QTemporaryDir dir;
  const QString file = writeXlsStatement(
      dir, {{withNul("AC", "ME"), withNul("SP", "1"), withNul("TF", "1")},
            {cutInPair, QStringLiteral("SP2"), loneInName},
            {QStringLiteral("ACME"), QStringLiteral("SP1"), QStringLiteral("TF1")},
            {pairFits, QStringLiteral("SP3"), QStringLiteral("TF1")}});
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE(run);
    view = RecordingView();
    SacemImportRun r(db, view);
    ASSERT_TRUE(r.run(file, makeEngineBridge));
    EXPECT_TRUE(view.messages.isEmpty()) << view.messages.join('|').toStdString();
    EXPECT_EQ(view.statuses.last(), QStringLiteral("Import terminé"));
    EXPECT_EQ(count("imports"), run);
    EXPECT_EQ(count("annonceurs"), 3);
    EXPECT_EQ(count("films"), 3);
    EXPECT_EQ(count("codesfilms"), 3);
    EXPECT_EQ(count("diffuseurs"), 2);
    EXPECT_EQ(count("libellesdiffuseurs"), 2);
    EXPECT_EQ(count("diffusions"), 4 * run);
  }
  QSqlQuery q(db);
  ASSERT_TRUE(
      q.exec("SELECT c.code, a.nomoriginal, d.nomdiffuseur, l.libelle FROM diffusions d "
             "JOIN codesfilms c USING (idfilm) JOIN annonceurs a USING (idannonceur) "
             "JOIN libellesdiffuseurs l USING (iddiffuseur) WHERE d.idimport = 1 "
             "ORDER BY d.iddiffusion"));
  QStringList rows;
  while (q.next())
    rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                        q.value(3).toString()}
                .join('|');
  // The character that does not fit whole is dropped, never stored as "?"; one that fits stays.
  EXPECT_EQ(rows,
            QStringList({"SP1|ACME|TF1|TF1", "SP2|" + QString(99, QLatin1Char('A')) + "|M?6|M?6",
                         "SP1|ACME|TF1|TF1",
                         "SP3|" + QString(98, QLatin1Char('B')) + pair + "|TF1|TF1"}));
}
