// The two import screens driven offscreen: a click on "Importer" with a sample file, what the
// window shows during and after the run, and what it refuses while a run is under way.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "AppTestSupport.h"
#include "PgTestDb.h"
#include "ScriptedImportEngine.h"
#include "TestSupport.h"
#include "db/Datamodule.h"
#include "imports/ImportDiffusionsSACEM.h"
#include "imports/ImportValeursSeconde.h"
#include "imports/SacemImportRun.h"
#include "imports/ValeursSecondeImportRun.h"

using namespace testsupport;

namespace {

QString sample(const QString& name) {
  return sourceDir() + QStringLiteral("/samples/") + name;
}

class ImportScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pgAvailable()) GTEST_SKIP() << "no PostgreSQL server for this run";
    db = startDataModule(QStringLiteral("vornel_imports_gui")).PgConnection1();
    execSql(db, QStringLiteral("TRUNCATE imports, annonceurs, diffuseurs, libellesdiffuseurs, "
                               "codesrubriquesdiffuseurs, films, codesfilms, diffusions, "
                               "valeursseconde RESTART IDENTITY CASCADE"));
    // Screenshots go to the build tree, not to the filters' folder the runs work in.
    if (qEnvironmentVariableIsEmpty("VORNEL_BINARY_DIR"))
      qputenv("VORNEL_BINARY_DIR", (QCoreApplication::applicationDirPath() + "/..").toUtf8());
    previousDir = QDir::currentPath();
    QDir::setCurrent(sourceDir() + QStringLiteral("/filters"));
  }
  void TearDown() override {
    if (!previousDir.isEmpty()) QDir::setCurrent(previousDir);
  }
  QSqlDatabase db;
  QString previousDir;
  PrivateSettings settings;
  MessageRecorder messages{false};
};

}  // namespace

TEST_F(ImportScreensTest, SacemStatementImportedFromTheWindow) {
  auto* form = new TFImportDiffusionsSacem;
  QPointer<TFImportDiffusionsSacem> alive(form);
  form->show();
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Import de diffusions SACEM"));
  EXPECT_EQ(form->LStatus->text(), QStringLiteral("-"));
  EXPECT_EQ(form->LTime->text(), QStringLiteral("00:00:00"));
  EXPECT_EQ(form->EPeriode->minimum(), 500);
  EXPECT_EQ(form->EPeriode->maximum(), 1000);
  form->EPeriode->setValue(630);
  EXPECT_EQ(form->LPeriode->text(), QStringLiteral("Avril 2015"));
  form->EFileName->setText(sample(QStringLiteral("diffusions-sacem.xlsx")));

  // While the run is under way the button is off and the bar moves.
  QList<int> barValues;
  bool buttonOffDuringRun = false;
  QObject::connect(form->pb, &QProgressBar::valueChanged, form, [&](int v) {
    barValues << v;
    buttonOffDuringRun = buttonOffDuringRun || !form->BImport->isEnabled();
  });
  form->Timer1->setInterval(5);  // the sample takes well under a second
  QTest::mouseClick(form->BImport, Qt::LeftButton);

  EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
  EXPECT_EQ(form->LStatus->text(), QStringLiteral("Import terminé"));
  EXPECT_EQ(form->pb->maximum(), 406);
  EXPECT_EQ(form->pb->value(), 406);
  EXPECT_EQ(form->LLine->text(), QStringLiteral("406"));
  EXPECT_TRUE(form->BImport->isEnabled());
  EXPECT_FALSE(form->Timer1->isActive());
  EXPECT_TRUE(form->log->toPlainText().contains(QStringLiteral("Headers found, valid zones")));
  EXPECT_TRUE(buttonOffDuringRun);
  EXPECT_GE(barValues.size(), 2);
  EXPECT_EQ(scalarInt(db, "SELECT count(*) FROM diffusions WHERE periode = 630"), 1200);
  const QString shot = saveScreenshot(form, QStringLiteral("import-diffusions-sacem"));
  EXPECT_TRUE(QFile::exists(shot)) << shot.toStdString();

  // The file name is kept for the next window.
  form->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
  TFImportDiffusionsSacem again;
  EXPECT_EQ(again.EFileName->text(), sample(QStringLiteral("diffusions-sacem.xlsx")));
}

TEST_F(ImportScreensTest, SacemWindowStaysOpenWhileItRuns) {
  auto* form = new TFImportDiffusionsSacem;
  QPointer<TFImportDiffusionsSacem> alive(form);
  form->show();
  form->EFileName->setText(sample(QStringLiteral("diffusions-sacem.xlsx")));
  ScriptedImportEngine::Script s;
  ScriptedRecord r;
  r.values[QStringLiteral("annonceur")] = ImpValue::fromText(QStringLiteral("ACME"));
  r.values[QStringLiteral("codefilmsacem")] = ImpValue::fromText(QStringLiteral("C-1"));
  r.values[QStringLiteral("nbdiffusions")] = ImpValue::fromInt32(2);
  s.records = {r, r, r};
  bool closed = true;
  bool secondClick = false;
  s.afterPost = [&](int i) {
    if (i == 0) {
      closed = form->close();  // the recorder answers No to "interrompre ?"
      QTest::mouseClick(form->BImport, Qt::LeftButton);  // disabled: nothing starts
      secondClick = form->run().isRunning();
    }
  };
  form->EngineFactory = scriptedFactory(s);
  QTest::mouseClick(form->BImport, Qt::LeftButton);
  EXPECT_FALSE(closed);
  EXPECT_TRUE(secondClick);
  ASSERT_FALSE(alive.isNull());
  EXPECT_EQ(messages.texts().size(), 1);
  EXPECT_EQ(scalarInt(db, "SELECT count(*) FROM diffusions"), 3);
  EXPECT_EQ(scalarInt(db, "SELECT count(*) FROM imports"), 1);
  delete form;
}

TEST_F(ImportScreensTest, SacemWindowOffersToAbortAndThenKeepsNothing) {
  MessageRecorder yes(true);
  auto* form = new TFImportDiffusionsSacem;
  form->show();
  form->EFileName->setText(sample(QStringLiteral("diffusions-sacem.xlsx")));
  bool closed = true;
  QObject::connect(form->pb, &QProgressBar::valueChanged, form, [&](int v) {
    if (v > 100 && closed) closed = form->close();
  });
  form->Timer1->setInterval(1);
  QTest::mouseClick(form->BImport, Qt::LeftButton);
  EXPECT_FALSE(closed);
  EXPECT_TRUE(yes.texts().contains(QStringLiteral("Interruption utilisateur")))
      << yes.texts().join('|').toStdString();
  EXPECT_EQ(scalarInt(db, "SELECT count(*) FROM diffusions"), 0);
  EXPECT_EQ(scalarInt(db, "SELECT count(*) FROM imports"), 0);
  delete form;
}

TEST_F(ImportScreensTest, PerSecondValuesImportedFromTheWindow) {
  TFImportValeursSeconde form;
  form.show();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Import des valeurs à la seconde"));
  form.EFilename->setText(sample(QStringLiteral("valeurs-seconde.csv")));
  QTest::mouseClick(form.BImport, Qt::LeftButton);
  // An empty base knows no broadcaster: the values wait for theirs, and the window says so.
  EXPECT_EQ(messages.texts(),
            QStringList{QStringLiteral("144 valeur(s) à la seconde sans diffuseur : ni leur code "
                                       "rubrique ni leur nom de diffuseur ne sont connus")});
  EXPECT_TRUE(form.logs->toPlainText().contains(
      QStringLiteral("Code rubrique R000A (TF1 (A)) : aucun diffuseur")));
  EXPECT_EQ(form.LStatus->text(), QStringLiteral("Import terminé"));
  EXPECT_TRUE(
      form.logs->toPlainText().contains(QStringLiteral("Headers found, valid zones : valeurs")));
  EXPECT_EQ(scalarInt(db, "SELECT count(*) FROM valeursseconde"), 144);
  saveScreenshot(&form, QStringLiteral("import-valeurs-seconde"));
}

TEST_F(ImportScreensTest, PerSecondWindowRefusesEscapeWhileItRuns) {
  TFImportValeursSeconde form;
  form.show();
  form.EFilename->setText(sample(QStringLiteral("valeurs-seconde.csv")));
  ScriptedImportEngine::Script s;
  ScriptedRecord r;
  r.values[QStringLiteral("periode")] = ImpValue::fromInt32(630);
  r.values[QStringLiteral("coderubrique")] = ImpValue::fromText(QStringLiteral("R1"));
  r.values[QStringLiteral("dep")] = ImpValue::fromDouble(0.01);
  r.values[QStringLiteral("drm")] = ImpValue::fromDouble(0.02);
  s.records = {r};
  bool stillVisible = false;
  s.afterPost = [&](int) {
    QTest::keyClick(&form, Qt::Key_Escape);
    stillVisible = form.isVisible();
  };
  form.EngineFactory = scriptedFactory(s);
  QTest::mouseClick(form.BImport, Qt::LeftButton);
  EXPECT_TRUE(stillVisible);
  EXPECT_EQ(scalarInt(db, "SELECT count(*) FROM valeursseconde"), 1);
}

TEST_F(ImportScreensTest, FilterErrorReachesTheStandardErrorMessage) {
  TFImportValeursSeconde form;
  QDir::setCurrent(QDir::tempPath());  // no filter here
  form.EFilename->setText(sample(QStringLiteral("valeurs-seconde.csv")));
  QTest::mouseClick(form.BImport, Qt::LeftButton);
  ASSERT_FALSE(messages.messages.empty());
  EXPECT_EQ(messages.messages.back().first, MessageKind::Error);
  EXPECT_TRUE(form.BImport->isEnabled());
  EXPECT_EQ(scalarInt(db, "SELECT count(*) FROM imports"), 0);
}
