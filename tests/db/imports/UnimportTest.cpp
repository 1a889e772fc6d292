// Undoing an import on the real server: exactly the import's rows go, in one transaction, and a
// refused step leaves everything as it was.
#include "ScreensFixture.h"
#include "widgets/ScreenSupport.h"
#include "imports/Unimport.h"
#include "widgets/RecordWrite.h"

namespace {

class Unimport : public ScreensDb {
 protected:
  // Rows per table and import number.
  QStringList snapshot() {
    QStringList out;
    for (const char* t : {"imports", "annonceurs", "diffuseurs", "films", "codesfilms",
                          "diffusions", "valeursseconde"})
      out << QString(t) + " " +
                 column(QStringLiteral("SELECT coalesce(idimport::text, '-') || ':' || count(*) "
                                       "FROM %1 GROUP BY idimport ORDER BY idimport")
                            .arg(t))
                     .join(' ');
    out << "libellesdiffuseurs " + scalar("SELECT count(*) FROM libellesdiffuseurs");
    out << "codesrubriquesdiffuseurs " + scalar("SELECT count(*) FROM codesrubriquesdiffuseurs");
    return out;
  }
  // A SACEM import of its own: an advertiser, a film with two codes and two broadcasts on an
  // existing broadcaster.
  void addImport4() {
    exec("INSERT INTO imports (idimport, nom) VALUES (4, 'Import 4')");
    exec(
        "INSERT INTO annonceurs (idannonceur, idimport, nomoriginal, nom) VALUES (40, 4, 'X', "
        "'X')");
    exec(
        "INSERT INTO films (idfilm, idimport, idannonceur, titresacem, duree, documentesacem) "
        "VALUES (40, 4, 40, 'X', 10, FALSE)");
    exec(
        "INSERT INTO codesfilms (idimport, idfilm, codetype, code) VALUES (4, 40, 'SACEM', 'X1'), "
        "(4, 40, 'SACEM', 'X2')");
    exec(
        "INSERT INTO diffusions (idimport, iddiffuseur, idannonceur, idfilm, periode) VALUES "
        "(4, 1, 40, 40, 630), (4, 2, 40, 40, 631)");
  }
  QStringList lines;
  void run(int n) {
    unimport(screenDb(), n, [this](const QString& l) { lines << l; });
  }
};

TEST_F(Unimport, ASacemImportLosesExactlyItsRowsAndTheStepsAreShownInOrder) {
  const QStringList before = snapshot();
  addImport4();
  run(4);
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(lines,
            QStringList({"Suppression des diffusions...", "Suppression des codes films...",
                         "Suppression des films...", "Suppression des diffuseurs...",
                         "Suppression des annonceurs...", "Suppression des valeurs à la seconde...",
                         "Suppression de l'import..."}));
}

TEST_F(Unimport, APerSecondImportLosesItsValuesAndItsRow) {
  run(impVs);
  const QStringList after = snapshot();
  EXPECT_EQ(after[0], "imports 1:1 2:1");
  EXPECT_EQ(after[6], "valeursseconde ");
  EXPECT_EQ(scalar("SELECT count(*) FROM diffusions"), "10");
}

TEST_F(Unimport, AStepThatReferencesRefuseRollsEverythingBack) {
  // Import 1's broadcasters are still used by import 2's broadcasts, by labels and by values.
  const QStringList before = snapshot();
  try {
    run(imp1);
    ADD_FAILURE() << "the un-import went through";
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains("foreign key")) << e.what();
  }
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(lines.size(), 4);  // it stopped at the broadcasters
  // The connection carries on outside any transaction.
  ASSERT_TRUE(screenDb().transaction());
  screenDb().rollback();
}

TEST_F(Unimport, AnUnknownImportDeletesNothingAndSaysItIsGone) {
  const QStringList before = snapshot();
  try {
    run(999);
    ADD_FAILURE() << "an import that does not exist was undone";
  } catch (const RecordGoneError& e) {
    EXPECT_EQ(e.message(),
              "L'import 999 n'existe plus : un autre utilisateur l'a déjà désimporté. Rien n'a été "
              "supprimé ; la liste des imports est relue.");
  }
  EXPECT_EQ(snapshot(), before);
}

}  // namespace
