// Closing an import window while a long run goes on, the way a user does (the title bar, the
// keyboard, the main window): the question comes at once, mid-sheet; Oui stops the run, rolled
// back with its result message, then the window closes; Non lets the run end and keeps the
// window.
#include "ImportWindowsFixture.h"
#include "ObservedImportEngine.h"
#include "ScriptedImportEngine.h"
#include "imports/ImportDiffusionsSACEM.h"
#include "imports/ImportValeursSeconde.h"
#include "imports/SacemImportRun.h"
#include "imports/ValeursSecondeImportRun.h"
#include "shell/Main.h"
#include "widgets/ScreenSupport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QStyleOptionTitleBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace {

constexpr int kLines = 20000;

// What the user saw: the question with what the run was doing when it came, and the other
// boxes in order.
struct Seen {
  bool asked = false;
  bool runningWhenAsked = false;
  int lineWhenAsked = -1;
  QString phaseWhenAsked;
  QStringList boxes;
};

// A click on the close button of the frame's title bar, where the style draws it.
void clickTitleBarClose(QMdiSubWindow* sub) {
  QStyleOptionTitleBar opt;
  opt.initFrom(sub);
  opt.subControls = QStyle::SC_TitleBarCloseButton;
  opt.titleBarFlags = sub->windowFlags();
  opt.titleBarState = sub->windowState();
  const int height = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, sub);
  opt.rect = QRect(0, 0, sub->width(), height);
  const QRect button =
      sub->style()->subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarCloseButton, sub);
  // The frame knows which button is under the mouse from its moves.
  QTest::mouseMove(sub, QPoint(button.left() - 40, button.center().y()));
  QTest::mouseMove(sub, button.center());
  QTest::mouseClick(sub, Qt::LeftButton, Qt::NoModifier, button.center());
}

class ImportClose : public ImportWindows {
 public:
  // One statement for every test: it takes openpyxl a few seconds to write.
  static void SetUpTestSuite() {
    ImportWindows::SetUpTestSuite();
    statementDir_ = new QTemporaryDir;
    statement_ = writeStatementFile(statementDir_->filePath(QStringLiteral("long.xlsx")),
                                    QStringLiteral("Avril"), "[]", kLines);
  }
  static void TearDownTestSuite() {
    delete statementDir_;
    ImportWindows::TearDownTestSuite();
  }

 protected:
  // Answers the question with `stop`, noting what the run of `lineOf` was doing then.
  void answer(bool stop, const std::function<int()>& line, const std::function<QString()>& phase,
              const std::function<bool()>& running) {
    hook_ = std::make_unique<MessageHookGuard>([=, this](MessageKind kind, const QString& text) {
      if (kind != MessageKind::Confirm) {
        seen.boxes << text;
        return true;
      }
      seen.asked = true;
      seen.runningWhenAsked = running();
      seen.lineWhenAsked = line();
      seen.phaseWhenAsked = phase();
      EXPECT_EQ(text, QStringLiteral("Un import est en cours. Voulez-vous l'interrompre ? Rien de "
                                     "ce fichier ne sera enregistré."));
      return stop;
    });
  }
  // The SACEM window, with the hook answering for its run.
  TFImportDiffusionsSacem* sacemWindow(bool stop) {
    auto* form = ShowUniqueForm<TFImportDiffusionsSacem>();
    form->EPeriode->setValue(630);
    form->EFileName->setText(statement_);
    answer(
        stop,
        [form] {
          const ImportEngine* engine = form->run().engine();
          return engine ? engine->currligne() : -1;
        },
        [form] { return form->LStatus->text(); }, [form] { return form->run().isRunning(); });
    return form;
  }
  struct MessageHookGuard {
    explicit MessageHookGuard(MessageHook hook) : previous(setMessageHook(std::move(hook))) {}
    ~MessageHookGuard() { setMessageHook(std::move(previous)); }
    MessageHook previous;
  };
  Seen seen;
  std::unique_ptr<MessageHookGuard> hook_;
  static inline QTemporaryDir* statementDir_ = nullptr;
  static inline QString statement_;
};

// Once the engine has read `line`, `close` is posted from within the run's own progress: it
// runs from the event loop with the events the run serves on its next line, as the user's click
// arrives, mid-sheet however fast the machine reads.
void closeWhenPast(TFImportDiffusionsSacem* form, int line, std::function<void()> close) {
  auto done = std::make_shared<bool>(false);
  form->EngineFactory = testsupport::observedFactory(nullptr, [=](int read) {
    if (*done || read < line) return;
    *done = true;
    QTimer::singleShot(0, form, close);
  });
}

}  // namespace

TEST_F(ImportClose, TheSacemWindowsTitleBarAsksAtOnceMidSheet) {
  struct Case {
    const char* name;
    bool stop;
  };
  for (const Case& c : {Case{"Oui", true}, Case{"Non", false}, Case{"Ctrl+F4, Oui", true}}) {
    SCOPED_TRACE(c.name);
    ScreensDb::SetUp();
    seen = {};
    const QStringList before = written();
    TFImportDiffusionsSacem* form = sacemWindow(c.stop);
    QPointer<QMdiSubWindow> sub = qobject_cast<QMdiSubWindow*>(form->parentWidget());
    ASSERT_TRUE(sub);
    if (QString(c.name).startsWith("Ctrl+F4"))
      closeWhenPast(form, 2000, [sub] { QTest::keyClick(sub, Qt::Key_F4, Qt::ControlModifier); });
    else
      closeWhenPast(form, 2000, [sub] { clickTitleBarClose(sub); });
    QTest::mouseClick(form->BImport, Qt::LeftButton);
    flush();
    ASSERT_TRUE(seen.asked) << "the close was not asked about";
    EXPECT_TRUE(seen.runningWhenAsked);
    // Asked while the sheet was being read, not after the run.
    EXPECT_GE(seen.lineWhenAsked, 2000);
    EXPECT_LT(seen.lineWhenAsked, kLines);
    EXPECT_TRUE(seen.phaseWhenAsked.startsWith("Import de l'onglet"))
        << seen.phaseWhenAsked.toStdString();
    if (c.stop) {
      EXPECT_EQ(seen.boxes, QStringList{"Interruption utilisateur"});
      EXPECT_EQ(written(), before);
      EXPECT_TRUE(sub.isNull()) << "the window did not close after the run";
    } else {
      EXPECT_TRUE(seen.boxes.isEmpty()) << seen.boxes.join('|').toStdString();
      EXPECT_EQ(scalar("SELECT count(*) FROM diffusions WHERE periode = 630 AND idimport > 3"),
                QString::number(kLines));
      ASSERT_FALSE(sub.isNull()) << "Non closed the window";
      EXPECT_EQ(form->LStatus->text(), "Import terminé");
      testsupport::saveScreenshot(sub, "fermeture-import-non");
      sub->close();
      flush();
    }
    hook_.reset();
  }
}

TEST_F(ImportClose, ClosingDuringTheWritesAsksAtOnceAndStopsThem) {
  const QStringList before = written();
  QSqlQuery pid(screenDb());
  ASSERT_TRUE(pid.exec("SELECT pg_backend_pid()") && pid.next());
  const QString backend = pid.value(0).toString();
  TFImportDiffusionsSacem* form = sacemWindow(true);
  // What the server was doing for the run when the question came, and what the bar showed.
  QString server;
  int barValue = -1, barMaximum = -1;
  const MessageHook answering = setMessageHook({});
  setMessageHook([&](MessageKind kind, const QString& text) {
    if (kind == MessageKind::Confirm) {
      server = scalar(
          "SELECT state || ' ' || split_part(query, ' ', 1) FROM pg_stat_activity "
          "WHERE pid = " +
          backend);
      barValue = form->pb->value();
      barMaximum = form->pb->maximum();
    }
    return answering(kind, text);
  });
  QPointer<QMdiSubWindow> sub = qobject_cast<QMdiSubWindow*>(form->parentWidget());
  // The broadcasts are the last rows written, and the longest to check.
  form->run().onTransferStep = [sub](const QString& table) {
    if (table == QLatin1String("diffusions")) QTimer::singleShot(50, sub, [sub] { sub->close(); });
  };
  QTest::mouseClick(form->BImport, Qt::LeftButton);
  flush();
  ASSERT_TRUE(seen.asked);
  EXPECT_TRUE(seen.runningWhenAsked);
  EXPECT_EQ(seen.phaseWhenAsked, "Transfert des données : diffusions");
  // Asked while the server was still taking the broadcasts in, not once it was done with them.
  EXPECT_EQ(server, "active COPY");
  // The bar follows the rows going out, or is busy while the server checks them: never full
  // while they are written.
  EXPECT_TRUE(barMaximum == 0 || barValue < barMaximum) << barValue << " / " << barMaximum;
  EXPECT_EQ(seen.boxes, QStringList{"Interruption utilisateur"});
  EXPECT_EQ(written(), before);
  EXPECT_TRUE(sub.isNull());
}

TEST_F(ImportClose, ClosingTheMainWindowAsksFirstThenClosesOnceTheRunHasStopped) {
  TFMain main;
  main.show();
  QPointer<QWidget> alive(&main);
  const QStringList before = written();
  TFImportDiffusionsSacem* form = sacemWindow(true);
  ASSERT_EQ(form->parentWidget()->parentWidget()->parentWidget(), main.mdiArea());
  closeWhenPast(form, 2000, [&main] {
    // The window manager's close of the main window.
    QCloseEvent* e = new QCloseEvent;
    QCoreApplication::postEvent(main.windowHandle(), e);
  });
  QTest::mouseClick(form->BImport, Qt::LeftButton);
  flush();
  QApplication::processEvents();
  ASSERT_TRUE(seen.asked);
  EXPECT_TRUE(seen.runningWhenAsked);
  EXPECT_LT(seen.lineWhenAsked, kLines);
  EXPECT_EQ(seen.boxes, QStringList{"Interruption utilisateur"});
  EXPECT_EQ(written(), before);
  EXPECT_TRUE(main.mdiArea()->subWindowList().isEmpty());
  EXPECT_FALSE(main.isVisible()) << "the main window did not close once the run had stopped";
  setScreenArea(&area);
}

TEST_F(ImportClose, ThePerSecondWindowAsksOnEscapeAndOnItsTitleBar) {
  // 5000 values, each written as it is read; the close comes as the 1000th is.
  testsupport::ScriptedImportEngine::Script script;
  script.textFile = true;
  for (int i = 0; i < 5000; ++i) {
    testsupport::ScriptedRecord r;
    r.values[QStringLiteral("periode")] = ImpValue::fromInt32(640);
    r.values[QStringLiteral("coderubrique")] = ImpValue::fromText(QStringLiteral("R%1").arg(i));
    r.values[QStringLiteral("dep")] = ImpValue::fromDouble(0.01);
    r.values[QStringLiteral("drm")] = ImpValue::fromDouble(0.02);
    script.records.push_back(r);
  }
  struct Case {
    const char* name;
    std::function<void(TFImportValeursSeconde*)> close;
    bool stop;
  };
  const auto titleBar = [](TFImportValeursSeconde* f) {
    // The window manager's close, delivered by the event loop.
    QCoreApplication::postEvent(f->windowHandle(), new QCloseEvent);
  };
  const Case cases[] = {
      {"Escape, Oui", [](TFImportValeursSeconde* f) { QTest::keyClick(f, Qt::Key_Escape); }, true},
      {"title bar, Oui", titleBar, true},
      {"title bar, Non", titleBar, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreensDb::SetUp();
    seen = {};
    const QStringList before = written();
    TFImportValeursSeconde form;
    form.show();
    form.EFilename->setText(writeText(QStringLiteral("valeurs.csv"), "640;R1;0.01;0.02\n"));
    int read = 0;
    testsupport::ScriptedImportEngine::Script s = script;
    s.afterPost = [&](int i) {
      read = i + 1;
      if (i == 999) c.close(&form);
    };
    form.EngineFactory = testsupport::scriptedFactory(s);
    answer(
        c.stop, [&read] { return read; }, [&form] { return form.LStatus->text(); },
        [&form] { return form.run().isRunning(); });
    QTest::mouseClick(form.BImport, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(seen.asked);
    EXPECT_TRUE(seen.runningWhenAsked);
    EXPECT_GE(seen.lineWhenAsked, 1000);
    EXPECT_LE(seen.lineWhenAsked, 1001);
    if (c.stop) {
      EXPECT_EQ(seen.boxes, QStringList{"Interruption utilisateur"});
      EXPECT_EQ(written(), before);
      EXPECT_FALSE(form.isVisible()) << "the window did not close after the run";
    } else {
      // The run ended as runs do: its own word on values that wait for their broadcaster.
      EXPECT_EQ(seen.boxes, QStringList{QStringLiteral(
                                "5000 valeur(s) à la seconde sans diffuseur : ni leur code "
                                "rubrique ni leur nom de diffuseur ne sont connus")});
      EXPECT_EQ(scalar("SELECT count(*) FROM valeursseconde WHERE periode = 640"), "5000");
      EXPECT_TRUE(form.isVisible()) << "Non closed the window";
    }
    hook_.reset();
  }
}

TEST_F(ImportClose, TheQuestionAsTheUserSeesIt) {
  auto* form = ShowUniqueForm<TFImportDiffusionsSacem>();
  form->EPeriode->setValue(630);
  form->EFileName->setText(statement_);
  QPointer<QMdiSubWindow> sub = qobject_cast<QMdiSubWindow*>(form->parentWidget());
  QString window;
  closeWhenPast(form, 2000, [&] {
    window = testsupport::saveScreenshot(sub, "fermeture-import-en-cours");
    clickTitleBarClose(sub);
  });
  testsupport::MessageBoxShots shots(QStringLiteral("fermeture-import"), true);
  QTest::mouseClick(form->BImport, Qt::LeftButton);
  flush();
  EXPECT_EQ(shots.texts,
            QStringList({"Un import est en cours. Voulez-vous l'interrompre ? Rien de ce fichier "
                         "ne sera enregistré.",
                         "Interruption utilisateur"}));
  EXPECT_FALSE(window.isEmpty());
  EXPECT_TRUE(sub.isNull());
}
