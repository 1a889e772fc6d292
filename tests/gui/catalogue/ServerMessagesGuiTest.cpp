// What the screens say when the server fails them, as real message boxes (their pictures under
// screenshots/): a connection lost while "Configuration" opens, a search the server cancels, an
// import whose writes wait for another user too long, an export into a folder that is gone.
#include "GuiFixture.h"
#include "PgTestDb.h"
#include "TestSupport.h"
#include "catalogue/Configuration.h"
#include "catalogue/ListeFilms.h"
#include "imports/ImportDiffusionsSACEM.h"
#include "widgets/EditTable.h"
#include "widgets/GridView.h"
#include "widgets/RowsModel.h"
#include "widgets/ScreenSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

class ServerMessages : public ScreensGui {
 protected:
  // The program's own session, ended by the server as an administrator's command ends it.
  void endTheProgramsSession() {
    QSqlQuery q(screenDb());
    ASSERT_TRUE(q.exec("SELECT pg_backend_pid()") && q.next());
    exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(q.value(0).toInt()));
  }
};

TEST_F(ServerMessages, ALostConnectionIsToldWhenConfigurationOpensAndItOpensTheNextTime) {
  endTheProgramsSession();
  {
    testsupport::MessageBoxShots shots(QStringLiteral("connexion-perdue"));
    ShowUniqueForm<TFConfiguration>();
    ASSERT_EQ(shots.texts.size(), 2) << shots.texts.join("\n--\n").toStdString();
    EXPECT_EQ(shots.texts[0], "Reconnect !");
    EXPECT_TRUE(shots.texts[1].startsWith(
        "La connexion au serveur PostgreSQL a été perdue, puis rétablie."))
        << shots.texts[1].toStdString();
    EXPECT_FALSE(shots.texts[1].contains("Unable to find table"));
  }
  area.closeAllSubWindows();
  flush();
  testsupport::MessageBoxShots shots(QStringLiteral("connexion-retablie"));
  auto* f = ShowUniqueForm<TFConfiguration>();
  EXPECT_TRUE(shots.texts.isEmpty()) << shots.texts.join('\n').toStdString();
  EXPECT_EQ(f->qValeursSeconde->rowCount(), scalar("SELECT count(*) FROM valeursseconde").toInt());
  testsupport::saveScreenshot(f->parentWidget(), "connexion-retablie-configuration");
}

TEST_F(ServerMessages, ASearchTheServerCancelsSaysWhyAndWhatToDo) {
  QSqlDatabase other = testsupport::openDatabase(db().name(), QStringLiteral("other_user"));
  ASSERT_TRUE(other.transaction());
  QSqlQuery lock(other);
  ASSERT_TRUE(lock.exec("LOCK TABLE films IN ACCESS EXCLUSIVE MODE"));
  QSqlQuery timeout(screenDb());
  ASSERT_TRUE(timeout.exec("SET statement_timeout = '300ms'"));
  auto* f = ShowUniqueForm<TFListeFilms>();
  f->rbAnnonceursTous->setChecked(true);
  {
    testsupport::MessageBoxShots shots(QStringLiteral("recherche-interrompue"));
    QTest::mouseClick(f->BSearch, Qt::LeftButton);
    ASSERT_EQ(shots.texts.size(), 1);
    EXPECT_TRUE(shots.texts[0].startsWith("Le serveur a interrompu l'opération"))
        << shots.texts[0].toStdString();
  }
  ASSERT_TRUE(timeout.exec("RESET statement_timeout"));
  other.rollback();
  other.close();
  other = QSqlDatabase();
  QSqlDatabase::removeDatabase(QStringLiteral("other_user"));
}

TEST_F(ServerMessages, AnImportWhoseWritesWaitTooLongShowsOneMessageAndKeepsNothing) {
  const QString before = scalar("SELECT count(*) FROM diffusions");
  QSqlDatabase other = testsupport::openDatabase(db().name(), QStringLiteral("other_user"));
  ASSERT_TRUE(other.transaction());
  QSqlQuery lock(other);
  ASSERT_TRUE(lock.exec("LOCK TABLE diffusions IN EXCLUSIVE MODE"));
  QSqlQuery timeout(screenDb());
  ASSERT_TRUE(timeout.exec("SET lock_timeout = '300ms'"));
  const testsupport::InFiltersFolder cwd;
  auto* form = ShowUniqueForm<TFImportDiffusionsSacem>();
  form->EPeriode->setValue(630);
  form->EFileName->setText(testsupport::sourceDir() + "/samples/diffusions-sacem.xlsx");
  {
    testsupport::MessageBoxShots shots(QStringLiteral("import-attente-trop-longue"));
    QTest::mouseClick(form->BImport, Qt::LeftButton);
    ASSERT_EQ(shots.texts.size(), 1) << shots.texts.join("\n--\n").toStdString();
    EXPECT_TRUE(
        shots.texts[0].startsWith("Des données que l'opération devait lire ou modifier "
                                  "étaient retenues par un autre utilisateur"))
        << shots.texts[0].toStdString();
  }
  testsupport::saveScreenshot(form->parentWidget(), "import-attente-trop-longue-fenetre");
  ASSERT_TRUE(timeout.exec("RESET lock_timeout"));
  other.rollback();
  other.close();
  other = QSqlDatabase();
  QSqlDatabase::removeDatabase(QStringLiteral("other_user"));
  EXPECT_EQ(scalar("SELECT count(*) FROM diffusions"), before);
}

TEST_F(ServerMessages, AnExportIntoAFolderThatIsGoneSaysSoInFrench) {
  auto* f = ShowUniqueForm<TFListeFilms>();
  f->rbAnnonceursTous->setChecked(true);
  QTest::mouseClick(f->BSearch, Qt::LeftButton);
  ASSERT_GT(f->gFilms->model()->rowCount(), 0);
  QTemporaryDir dir;
  const QString gone = dir.filePath("Exports 2026");
  testsupport::MessageBoxShots shots(QStringLiteral("export-dossier-absent"));
  f->exportTo(gone + "/films");
  ASSERT_EQ(shots.texts.size(), 1);
  EXPECT_EQ(shots.texts[0], "Impossible de créer le fichier " + gone +
                                "/films.XLS : le dossier « " + gone +
                                " » n'existe pas, ou plus. Choisissez un autre dossier, puis "
                                "exportez de nouveau.");
}

}  // namespace
