// A status line's long text (a refusal of several sentences, the explanation of a wait) is read
// whole in its window at the size the window opens with: it wraps within the window's width, and
// the window gives it every line it takes, also while the program waits on the server and does
// not serve its events.
#include "GuiFixture.h"
#include "catalogue/FicheAnnonceur.h"
#include "catalogue/FicheDiffuseur.h"
#include "catalogue/FicheFilm.h"
#include "catalogue/ListeAnnonceurs.h"
#include "imports/ImportDiffusionsSACEM.h"
#include "imports/ImportValeursSeconde.h"
#include "widgets/RecordFooter.h"
#include "widgets/RecordWrite.h"

#include <QApplication>
#include <QLabel>

#include <functional>

namespace {

const QString kRefusal = QStringLiteral(
    "Import annulé : Onglet « Relevé de mars », ligne 1284, colonne « Nombre de diffusions » : "
    "« trois cent douze » n'est pas un nombre entier. Corrigez le fichier puis importez-le à "
    "nouveau : rien de ce fichier n'a été enregistré. Si d'autres lignes portent des textes à "
    "cette place, demandez un relevé corrigé à la SACEM avant de l'importer.");

// Every line of `label` is inside `frame`, and no word is wider than the label.
void expectWhole(const QLabel* label, const QWidget* frame, const QString& text) {
  EXPECT_EQ(label->text(), text);
  ASSERT_TRUE(label->isVisible());
  EXPECT_GT(label->heightForWidth(label->width()), label->fontMetrics().lineSpacing() * 3 / 2)
      << "the text was expected to take several lines";
  EXPECT_GE(label->height(), label->heightForWidth(label->width()))
      << label->height() << " px for " << label->heightForWidth(label->width()) << " px of text";
  for (const QWidget* w = label; w != frame; w = w->parentWidget()) {
    ASSERT_NE(w->parentWidget(), nullptr);
    EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry()))
        << w->metaObject()->className() << " at " << w->geometry().x() << "," << w->geometry().y()
        << " " << w->width() << "x" << w->height() << " in " << w->parentWidget()->width() << "x"
        << w->parentWidget()->height();
  }
  for (const QString& word : text.split(QLatin1Char(' ')))
    EXPECT_LE(label->fontMetrics().horizontalAdvance(word), label->width());
}

// As narrow and low as the user can make the window: 420 pixels wide, as low as it lets itself.
void shrink(QWidget* frame) {
  // Narrower, the status line takes more lines, and the least height grows with them.
  for (int i = 0; i < 3; ++i) {
    frame->resize(
        QSize(420, 0).expandedTo(frame->minimumSize().expandedTo(frame->minimumSizeHint())));
    QApplication::processEvents();
  }
}

class LongStatus : public ScreensGui {};

TEST_F(LongStatus, ImportWindowsShowALongRefusalWhole) {
  auto* sacem = ShowUniqueForm<TFImportDiffusionsSacem>();
  QApplication::processEvents();
  sacem->showOutcome({false, QStringLiteral("Import annulé"), kRefusal});
  QApplication::processEvents();
  expectWhole(sacem->LStatus, sacem->parentWidget(), kRefusal);
  testsupport::saveScreenshot(sacem->parentWidget(), QStringLiteral("statut-long-import-sacem"));
  shrink(sacem->parentWidget());
  expectWhole(sacem->LStatus, sacem->parentWidget(), kRefusal);
  testsupport::saveScreenshot(sacem->parentWidget(),
                              QStringLiteral("statut-long-import-sacem-etroit"));

  TFImportValeursSeconde vs;
  vs.show();
  QApplication::processEvents();
  vs.setStatus(kRefusal);
  QApplication::processEvents();
  expectWhole(vs.LStatus, &vs, kRefusal);
  testsupport::saveScreenshot(&vs, QStringLiteral("statut-long-import-valeurs"));
  shrink(&vs);
  expectWhole(vs.LStatus, &vs, kRefusal);
  testsupport::saveScreenshot(&vs, QStringLiteral("statut-long-import-valeurs-etroit"));
}

TEST_F(LongStatus, RecordWindowsShowTheirWaitWholeWhileTheyWait) {
  struct Screen {
    const char* name;
    std::function<QWidget*()> open;
    std::function<QLabel*(QWidget*)> status;
    const char* noun;
  };
  const Screen screens[] = {
      {"fiche-annonceur", [] { return new TFFicheAnnonceur(nullptr, annOther); },
       [](QWidget* w) { return static_cast<TFFicheAnnonceur*>(w)->LStatus; }, "cet annonceur"},
      {"fiche-film", [] { return new TFFicheFilm(nullptr, fSavon, 0, 999); },
       [](QWidget* w) { return static_cast<TFFicheFilm*>(w)->LStatus; }, "ce film"},
      {"fiche-diffuseur", [] { return new TFFicheDiffuseur(nullptr, difM6); },
       [](QWidget* w) { return static_cast<TFFicheDiffuseur*>(w)->LStatus; }, "ce diffuseur"},
      {"liste-annonceurs", [] { return new TFListeAnnonceurs(nullptr); },
       [](QWidget* w) { return static_cast<TFListeAnnonceurs*>(w)->LStatus; }, "cet annonceur"},
  };
  for (const Screen& s : screens) {
    SCOPED_TRACE(s.name);
    QWidget* screen = s.open();
    addScreen(screen);
    QApplication::processEvents();
    QLabel* status = s.status(screen);
    const QString wait =
        RecordWriter(db().db(), QString(), QString(), {QString::fromUtf8(s.noun)}).waitText();
    // As a save behind another user's lock says it: then the program waits on the server, and
    // the window is as narrow as the user made it.
    shrink(screen->parentWidget());
    statusWait(status)(wait);
    expectWhole(status, screen->parentWidget(), wait);
    testsupport::saveScreenshot(screen->parentWidget(),
                                QStringLiteral("statut-long-") + QString::fromUtf8(s.name));
    QApplication::processEvents();
    screen->parentWidget()->close();
    flush();
  }
}

}  // namespace
