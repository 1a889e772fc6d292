#include "AppTestSupport.h"
#include "TestSupport.h"
#include "db/Datamodule.h"
#include "shell/Main.h"
#include "shell/Startup.h"
#include "common/zukGlyphs.h"
#include "common/zukInfo.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyleOptionTitleBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

using testsupport::MessageRecorder;
using testsupport::PrivateSettings;
using testsupport::saveScreenshot;

namespace {
QStringList startLines() {
  QStringList lines{"Connexion établie"};
  for (const char* t :
       {"Imports", "Annonceurs", "Diffuseurs", "LibellesDiffuseurs", "CodesRubriquesDiffuseurs",
        "Films", "CodesFilms", "CodesFilms", "Diffusions", "Diffusions", "ValeursSeconde"})
    lines << QStringLiteral("Mise à jour de ") + QLatin1String(t);
  return lines;
}

QApplication& app() {
  return *static_cast<QApplication*>(QCoreApplication::instance());
}

// Records which main windows were shown, and when.
class ShowSpy : public QObject {
 public:
  ShowSpy() { qApp->installEventFilter(this); }
  ~ShowSpy() override { qApp->removeEventFilter(this); }
  int mainShows = 0;
  bool splashGoneAtMainShow = false;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show && qobject_cast<TFMain*>(o)) {
      ++mainShows;
      splashGoneAtMainShow = FInfo == nullptr;
    }
    return false;
  }
};

TEST(Splash, EachMessageBecomesOneLine) {
  TFInfo info;
  EXPECT_EQ(info.LProgName->text(), QApplication::applicationName());
  EXPECT_EQ(info.size(), QSize(612, 428));
  EXPECT_TRUE(info.lines().isEmpty());
  info.NewInfo("Un");
  info.NewInfo("Un");
  info.NewInfo("Deux");
  EXPECT_EQ(info.lines(), QStringList({"Un", "Un", "Deux"}));
  EXPECT_EQ(info.LastInfo, "Deux");
  EXPECT_EQ(info.Label1->text(), "Deux");
  EXPECT_FALSE(info.Label1->isVisibleTo(&info));
}

// What the screen holds of the window, against the window drawn whole.
void expectShownAsDrawnWhole(QWidget* window, const QString& name) {
  QApplication::processEvents();
  const QImage onScreen = window->screen()->grabWindow(window->winId()).toImage();
  onScreen.save(testsupport::binaryDir() + "/screenshots/" + name + "_on_screen.png");
  EXPECT_EQ(onScreen.convertToFormat(QImage::Format_RGB32),
            window->grab().toImage().convertToFormat(QImage::Format_RGB32));
}

TEST(Splash, MoreLinesThanItHoldsScrollAndShowAsDrawnWhole) {
  TFInfo info;
  info.show();
  for (int i = 1; i <= 40; ++i) info.NewInfo(QStringLiteral("Ligne %1").arg(i));
  EXPECT_GT(info.m->verticalScrollBar()->maximum(), 0);
  expectShownAsDrawnWhole(&info, "splash_forty_lines");
}

TEST(Splash, ShowsTheConnectionAndSchemaLinesOfAStart) {
  testsupport::ScratchDatabase db;
  MessageRecorder rec;
  TFInfo splash;
  splash.LCopyright->setText(programNotice());
  splash.setGradientEndColor(QColor(103, 114, 211));
  splash.show();
  FInfo = &splash;
  {
    TDM dm;
    dm.DataModuleCreate(db.args());
  }
  FInfo = nullptr;
  EXPECT_TRUE(rec.messages.empty()) << rec.texts().join('\n').toStdString();
  EXPECT_EQ(splash.lines(), startLines());
  EXPECT_EQ(splash.LastInfo, "Mise à jour de ValeursSeconde");
  saveScreenshot(&splash, "splash_start_lines");
  // Each line repainted only what it changed: what the screen holds after the lines is what the
  // window draws whole.
  expectShownAsDrawnWhole(&splash, "splash_start_lines");
}

TEST(Startup, AStartOpensTheMainWindowAfterTheSplashIsGone) {
  testsupport::ScratchDatabase db;
  PrivateSettings settings;
  MessageRecorder rec;
  ShowSpy spy;
  QStringList linesAtShow;
  QString caption;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!FMain || !FMain->isVisible()) return;
    poll.stop();
    linesAtShow = DM->infoLines();
    caption = FMain->windowTitle();
    saveScreenshot(FMain, "startup_main_window");
    FMain->close();
  });
  poll.start();
  EXPECT_EQ(runVornel(app(), db.args()), 0);
  EXPECT_TRUE(rec.messages.empty()) << rec.texts().join('\n').toStdString();
  EXPECT_EQ(spy.mainShows, 1);
  EXPECT_TRUE(spy.splashGoneAtMainShow);
  EXPECT_EQ(caption, "Vornel 1.011");
  EXPECT_EQ(linesAtShow, startLines());
  EXPECT_EQ(FInfo, nullptr);
  EXPECT_EQ(FMain, nullptr);
  EXPECT_EQ(DM, nullptr);
}

namespace {
bool sameIcon(const QIcon& a, const QIcon& b) {
  return !a.isNull() && a.pixmap(32).toImage() == b.pixmap(32).toImage();
}

// The pixels of a sub-window's title bar icon: how many are of the program's blue and how many
// of the toolkit logo's green.
std::pair<int, int> titleBarIconColours(QMdiSubWindow* sub) {
  QStyleOptionTitleBar opt;
  opt.initFrom(sub);
  opt.titleBarFlags = sub->windowFlags();
  opt.titleBarState = sub->windowState();
  opt.subControls = QStyle::SC_All;
  opt.icon = sub->windowIcon();
  opt.rect =
      QRect(0, 0, sub->width(), sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, sub));
  const QRect icon =
      sub->style()->subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarSysMenu, sub);
  const QImage picture = sub->grab().toImage();
  int blue = 0, green = 0;
  for (int y = icon.top(); y <= icon.bottom(); ++y)
    for (int x = icon.left(); x <= icon.right(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      if (c.blue() > c.red() + 40 && c.blue() > c.green() + 40) ++blue;
      if (c.green() > c.red() + 60 && c.green() > c.blue() + 60) ++green;
    }
  return {blue, green};
}
}  // namespace

TEST(Startup, EveryWindowShowsTheProgramsIconNotTheToolkitsLogo) {
  testsupport::ScratchDatabase db;
  PrivateSettings settings;
  MessageRecorder rec;
  QIcon mainIcon, filmsIcon, modalIcon;
  std::pair<int, int> titleBar{-1, -1};
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!FMain || !FMain->isVisible()) return;
    poll.stop();
    mainIcon = FMain->windowIcon();
    FMain->aListeFilms->trigger();
    QApplication::processEvents();
    if (QMdiSubWindow* sub = FMain->mdiArea()->activeSubWindow()) {
      filmsIcon = sub->windowIcon();
      titleBar = titleBarIconColours(sub);
      saveScreenshot(sub, "icone-programme-fenetre");
    }
    QTimer::singleShot(0, [&] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        modalIcon = modal->windowIcon();
        modal->close();
      }
    });
    FMain->aImportValeursSeconde->trigger();
    FMain->close();
  });
  poll.start();
  EXPECT_EQ(runVornel(app(), db.args()), 0);
  EXPECT_TRUE(sameIcon(mainIcon, programIcon()));
  EXPECT_TRUE(sameIcon(filmsIcon, programIcon()));
  EXPECT_TRUE(sameIcon(modalIcon, programIcon()));
  // As drawn: the program's blue square, not the green logo.
  EXPECT_GT(titleBar.first, 40);
  EXPECT_EQ(titleBar.second, 0);
}

TEST(Startup, AnUnreachableServerShowsItsMessageOverTheSplashAndEnds) {
  PrivateSettings settings;
  ShowSpy spy;
  bool splashVisibleAtMessage = false;
  QStringList messages;
  MessageHook previous = setMessageHook([&](MessageKind, const QString& text) {
    messages << text;
    splashVisibleAtMessage = FInfo && FInfo->isVisible();
    if (FInfo) saveScreenshot(FInfo, "startup_unreachable_splash");
    return true;
  });
  const int port = testsupport::closedPort();
  const int code = runVornel(app(), {"srv=127.0.0.1", QStringLiteral("port=%1").arg(port)});
  setMessageHook(std::move(previous));
  EXPECT_EQ(code, 0);
  // The fixed text, then the client library's reason.
  ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
  EXPECT_TRUE(messages[0].startsWith(
      "La connexion au serveur PostgreSQL a échoué \r\n public.vornel@127.0.0.1\r\n"));
  EXPECT_TRUE(messages[0].contains("Connection refused")) << messages[0].toStdString();
  EXPECT_TRUE(splashVisibleAtMessage);
  // The main window shows for a moment, the splash already gone, and the loop ends by itself.
  EXPECT_EQ(spy.mainShows, 1);
  EXPECT_TRUE(spy.splashGoneAtMainShow);
  EXPECT_EQ(FInfo, nullptr);
}
}  // namespace
