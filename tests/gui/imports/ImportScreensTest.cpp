// The two import screens driven offscreen: a click on "Importer" with a sample file, what the
// window shows during and after the run, and what it refuses while a run is under way.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "AppTestSupport.h"
#include "ObservedImportEngine.h"
#include "PgTestDb.h"
#include "ScriptedImportEngine.h"
#include "TestSupport.h"
#include "db/CatalogueLock.h"
#include "db/Datamodule.h"
#include "imports/ImportDiffusionsSACEM.h"
#include "imports/ImportValeursSeconde.h"
#include "imports/SacemImportRun.h"
#include "imports/ValeursSecondeImportRun.h"
#include "common/ShowUniqueForm.h"
#include "common/Skins.h"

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
  // The sample takes a few milliseconds: one line of it is read after a pause longer than the
  // window waits between two refreshes, so that the bar shows a line mid-sheet however fast the
  // machine reads the rest.
  form->EngineFactory = testsupport::observedFactory(nullptr, [](int line) {
    if (line == 100) QThread::msleep(TFImportDiffusionsSacem::kRefreshMs + 20);
  });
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

TEST_F(ImportScreensTest, SacemWindowSaysItWaitsForAnotherRunAndMayBeLeftMeanwhile) {
  struct Case {
    const char* name;
    bool closeWhileWaiting;  // else the other run ends and this one goes on
  };
  for (const Case& c : {Case{"the other run ends", false}, Case{"the window is closed", true}}) {
    SCOPED_TRACE(c.name);
    MessageRecorder yes(true);
    // Another program's run holds the catalogue.
    QSqlDatabase other = openDatabase(db.databaseName(), QStringLiteral("other"));
    ASSERT_TRUE(other.transaction());
    ASSERT_TRUE(lockCatalogue(other));
    auto* form = new TFImportDiffusionsSacem;
    form->show();
    form->EFileName->setText(sample(QStringLiteral("diffusions-sacem.xlsx")));
    bool sawWait = false;
    bool buttonOff = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, form, [&] {
      if (sawWait || form->LStatus->text() != catalogueWaitText()) return;
      sawWait = true;
      buttonOff = !form->BImport->isEnabled();
      if (c.closeWhileWaiting) {
        EXPECT_FALSE(form->close());  // the recorder answers Yes to "interrompre ?"
      } else {
        saveScreenshot(form, QStringLiteral("import-diffusions-sacem-attente"));
        EXPECT_TRUE(other.commit());
      }
    });
    poll.start();
    QTest::mouseClick(form->BImport, Qt::LeftButton);
    poll.stop();
    EXPECT_TRUE(sawWait);
    EXPECT_TRUE(buttonOff);
    if (c.closeWhileWaiting) {
      EXPECT_EQ(yes.texts().filter(QStringLiteral("Interruption utilisateur")).size(), 1)
          << yes.texts().join('|').toStdString();
      EXPECT_EQ(form->LStatus->text(), QStringLiteral("Import annulé : Interruption utilisateur"));
      EXPECT_EQ(scalarInt(db, "SELECT count(*) FROM imports"), 0);
      other.rollback();
    } else {
      EXPECT_EQ(form->LStatus->text(), QStringLiteral("Import terminé"));
      EXPECT_EQ(scalarInt(db, "SELECT count(*) FROM imports"), 1);
    }
    EXPECT_TRUE(form->BImport->isEnabled());
    delete form;
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    execSql(db, QStringLiteral("TRUNCATE imports, annonceurs, diffuseurs, libellesdiffuseurs, "
                               "codesrubriquesdiffuseurs, films, codesfilms, diffusions, "
                               "valeursseconde RESTART IDENTITY CASCADE"));
  }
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

namespace {

// Sees every repaint of the bar with what the bar and the status line showed then.
struct BarPaints : QObject {
  BarPaints(QProgressBar* bar, QLabel* status) : bar_(bar), status_(status) {
    bar->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint)
      seen.push_back({bar_->minimum(), bar_->maximum(), status_->text()});
    return false;
  }
  struct Seen {
    int minimum, maximum;
    QString status;
  };
  std::vector<Seen> seen;
  QProgressBar* bar_;
  QLabel* status_;
};

ScriptedRecord sacemRecord(int n) {
  ScriptedRecord r;
  r.values[QStringLiteral("annonceur")] = ImpValue::fromText(QStringLiteral("ACME"));
  r.values[QStringLiteral("codefilmsacem")] = ImpValue::fromText(QStringLiteral("C-%1").arg(n));
  r.values[QStringLiteral("nbdiffusions")] = ImpValue::fromInt32(2);
  return r;
}

const QString kLongName = QStringLiteral(
    "/home/comptabilite/Documents/Relevés SACEM/2015/Deuxième trimestre/"
    "diffusions-sacem-avril-2015-chaines-nationales.xlsx");

}  // namespace

TEST_F(ImportScreensTest, SacemBarIsBusyAndTheStatusSaysSoWhileTheWorkbookOpens) {
  TFImportDiffusionsSacem form;
  form.show();
  form.EFileName->setText(sample(QStringLiteral("diffusions-sacem.xlsx")));
  BarPaints paints(form.pb, form.LStatus);
  QTest::mouseClick(form.BImport, Qt::LeftButton);
  ASSERT_EQ(form.LStatus->text(), QStringLiteral("Import terminé"));
  bool busyWhileOpening = false;
  for (const BarPaints::Seen& s : paints.seen)
    busyWhileOpening = busyWhileOpening ||
                       (s.minimum == 0 && s.maximum == 0 &&
                        s.status == QStringLiteral("Ouverture du fichier diffusions-sacem.xlsx"));
  EXPECT_TRUE(busyWhileOpening);
  // Then the sheet's lines, and a full bar at the end.
  EXPECT_EQ(form.pb->maximum(), 406);
  EXPECT_EQ(form.pb->text(), QStringLiteral("100%"));
}

TEST_F(ImportScreensTest, SacemCounterAndBarFollowTheLinesBetweenTheTimersTicks) {
  TFImportDiffusionsSacem form;
  form.show();
  form.EFileName->setText(sample(QStringLiteral("diffusions-sacem.xlsx")));
  form.Timer1->setInterval(3600 * 1000);  // the timer alone would show nothing here
  ScriptedImportEngine::Script s;
  for (int i = 0; i < 6; ++i) s.records.push_back(sacemRecord(i));
  QStringList counters, expected;
  QList<int> bar, expectedBar;
  s.afterPost = [&](int i) {
    // Each line is read more than the refresh interval after the one before: from the second
    // on, the window shows every one.
    if (i > 0) {
      counters << form.LLine->text();
      expected << QString::number(s.firstDataLine + i);
      bar << form.pb->value();
      expectedBar << s.firstDataLine + i;
    }
    QThread::msleep(TFImportDiffusionsSacem::kRefreshMs + 20);
  };
  form.EngineFactory = scriptedFactory(s);
  QTest::mouseClick(form.BImport, Qt::LeftButton);
  EXPECT_EQ(counters, expected);
  EXPECT_EQ(bar, expectedBar);
  EXPECT_EQ(form.LStatus->text(), QStringLiteral("Import terminé"));
}

TEST_F(ImportScreensTest, SacemRunThatDoesNotSucceedNeverEndsOnAFullBar) {
  struct Case {
    const char* name;
    impProcessResultStatus result;
    bool nullCount;  // the second record has no number of broadcasts: the run fails there
    bool abort;      // the user stops the run on its second record
    const char* status;
    const char* bar;
  };
  const Case cases[] = {
      {"ok", prsOk, false, false, "Import terminé", "100%"},
      {"fatal error", prsFatalError, false, false, "Import annulé : Erreur fatale",
       "Import annulé"},
      {"headers not found", prsHeadersNotFound, false, false, "En-têtes non trouvés",
       "En-têtes non trouvés"},
      {"nothing imported", prsNothingImported, false, false, "Rien n'a été importé",
       "Rien n'a été importé"},
      {"record refused", prsOk, true, false, nullptr, "Import annulé"},
      {"user abort", prsOk, false, true, "Import annulé : Interruption utilisateur ligne 8",
       "Import annulé"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFImportDiffusionsSacem form;
    form.show();
    form.EFileName->setText(sample(QStringLiteral("diffusions-sacem.xlsx")));
    ScriptedImportEngine::Script s;
    s.result = c.result;
    for (int i = 0; i < 4; ++i) s.records.push_back(sacemRecord(i));
    if (c.nullCount) s.records[1].values[QStringLiteral("nbdiffusions")] = ImpValue::null();
    if (c.abort)
      s.afterPost = [&form](int i) {
        if (i == 1) form.run().requestAbort();
      };
    form.EngineFactory = scriptedFactory(s);
    QTest::mouseClick(form.BImport, Qt::LeftButton);
    EXPECT_EQ(form.pb->text(), QString::fromUtf8(c.bar));
    if (c.status)
      EXPECT_EQ(form.LStatus->text(), QString::fromUtf8(c.status));
    else
      EXPECT_TRUE(form.LStatus->text().startsWith(QStringLiteral("Import annulé : ")))
          << form.LStatus->text().toStdString();
    if (c.result == prsOk && !c.nullCount && !c.abort) {
      EXPECT_EQ(form.pb->value(), form.pb->maximum());
      continue;
    }
    EXPECT_LT(form.pb->value(), form.pb->maximum());
    if (c.result == prsFatalError)
      saveScreenshot(&form, QStringLiteral("import-diffusions-sacem-echec"));
    // The next run starts from an empty bar with no label of the last end.
    ScriptedImportEngine::Script ok;
    ok.records = {sacemRecord(9)};
    bool freshBar = false;
    ok.afterPost = [&](int) { freshBar = form.pb->format() == QStringLiteral("%p%"); };
    form.EngineFactory = scriptedFactory(ok);
    QTest::mouseClick(form.BImport, Qt::LeftButton);
    EXPECT_TRUE(freshBar);
    EXPECT_EQ(form.pb->text(), QStringLiteral("100%"));
  }
}

TEST_F(ImportScreensTest, ImportWindowsOpenWideEnoughForTheWholeFileName) {
  {
    QSettings st = vornelSettings();
    st.setValue(QStringLiteral("FImportDiffusionsSacem/EFileName"), kLongName);
    st.setValue(QStringLiteral("FImportValeursSeconde/EFilename"), kLongName);
  }
  QMdiArea area;
  area.resize(1280, 800);
  area.show();
  setScreenArea(&area);
  auto* sacem = ShowUniqueForm<TFImportDiffusionsSacem>();
  QApplication::processEvents();
  EXPECT_EQ(sacem->EFileName->text(), kLongName);
  const int needed = sacem->EFileName->fontMetrics().horizontalAdvance(kLongName);
  EXPECT_GE(sacem->EFileName->width(), needed + 20);
  EXPECT_GE(sacem->width(), 700);
  EXPECT_GE(sacem->height(), 450);
  saveScreenshot(sacem->parentWidget(), QStringLiteral("import-diffusions-sacem-ouverture"));

  TFImportValeursSeconde vs;
  vs.show();
  QApplication::processEvents();
  EXPECT_GE(vs.EFilename->width(), vs.EFilename->fontMetrics().horizontalAdvance(kLongName) + 20);
  EXPECT_GE(vs.height(), 380);
  saveScreenshot(&vs, QStringLiteral("import-valeurs-seconde-ouverture"));
  vs.close();
  area.closeAllSubWindows();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  setScreenArea(nullptr);

  // Never larger than the area it opens in (the bounds the first window kept are dropped).
  vornelSettings().remove(QStringLiteral("FImportDiffusionsSacem"));
  QMdiArea small;
  small.resize(500, 400);
  small.show();
  setScreenArea(&small);
  auto* narrow = ShowUniqueForm<TFImportDiffusionsSacem>();
  QApplication::processEvents();
  EXPECT_LE(narrow->parentWidget()->width(), 500);
  small.closeAllSubWindows();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  setScreenArea(nullptr);
}

TEST_F(ImportScreensTest, AFailedRunDoesNotWidenTheImportWindows) {
  // A workbook with a long name that is no workbook: the run fails, and its status line names
  // the file and the engine's reason.
  QTemporaryDir folder;
  const QString broken =
      folder.filePath(QString(200, QLatin1Char('x')) + QStringLiteral(" relevé illisible.xlsx"));
  {
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ceci n'est pas un classeur");
  }
  QMdiArea area;
  area.resize(1280, 800);
  area.show();
  setScreenArea(&area);
  struct Window {
    const char* name;
    QWidget* frame;  // what would widen: the window, or the MDI frame around it
    QLineEdit* file;
    QPushButton* import;
    QLabel* status;
  };
  TFImportValeursSeconde vs;
  vs.show();
  auto* sacem = ShowUniqueForm<TFImportDiffusionsSacem>();
  const Window windows[] = {
      {"valeurs à la seconde", &vs, vs.EFilename, vs.BImport, vs.LStatus},
      {"diffusions SACEM", sacem->parentWidget(), sacem->EFileName, sacem->BImport, sacem->LStatus},
  };
  for (const Window& w : windows) {
    SCOPED_TRACE(w.name);
    w.file->setText(broken);
    QApplication::processEvents();
    const int before = w.frame->width();
    QTest::mouseClick(w.import, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(w.status->text().isEmpty());
    EXPECT_GT(w.status->fontMetrics().horizontalAdvance(w.status->text()), before);
    EXPECT_EQ(w.frame->width(), before);
    EXPECT_LE(w.frame->width(), w.frame->screen()->availableGeometry().width());
    saveScreenshot(w.frame, QStringLiteral("import-echec-largeur-") + QString::fromUtf8(w.name));
  }
  for (const char* skin : {"Black", "Blue"}) {
    SkinController().setSkinName(QString::fromUtf8(skin));
    QApplication::processEvents();
    EXPECT_LE(vs.width(), vs.screen()->availableGeometry().width());
    saveScreenshot(&vs, QStringLiteral("import-echec-") + QString::fromUtf8(skin));
  }
  SkinController().setSkinName(kDefaultSkin);
  vs.close();
  area.closeAllSubWindows();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  setScreenArea(nullptr);
}
