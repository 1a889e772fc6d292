// The broadcaster list, its merge dialog and the broadcaster record driven through their widgets.
#include "GuiFixture.h"
#include "catalogue/FicheDiffuseur.h"
#include "widgets/GridView.h"
#include "catalogue/ListeDiffuseurs.h"
#include "catalogue/Fusionner.h"
#include "widgets/EditTable.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

class DiffuseursGui : public ScreensGui {
 protected:
  TFListeDiffuseurs* open() { return ShowUniqueForm<TFListeDiffuseurs>(); }
  static int rowOf(TFListeDiffuseurs* f, const QString& nom) {
    for (int r = 0; r < f->VDiffuseurs->model()->rowCount(); ++r)
      if (f->VDiffuseurs->model()->value(r, "nom").toString() == nom) return r;
    return -1;
  }
  static QStringList names(TFListeDiffuseurs* f) {
    QStringList out;
    for (int r = 0; r < f->VDiffuseurs->model()->rowCount(); ++r)
      out << f->VDiffuseurs->model()->value(r, "nom").toString();
    return out;
  }
};

TEST_F(DiffuseursGui, MergeNeedsTwoRowsAndCancelChangesNothing) {
  TFListeDiffuseurs* f = open();
  EXPECT_EQ(f->windowTitle(), "Liste des diffuseurs");
  EXPECT_EQ(names(f), QStringList({"C8", "M6", "TF1"}));
  testsupport::saveScreenshot(f->parentWidget(), "ListeDiffuseurs");
  for (std::vector<int> rows : {std::vector<int>{}, {0}}) {
    messages.messages.clear();
    f->VDiffuseurs->selectRows(rows);
    f->BMerge->click();
    EXPECT_EQ(messages.texts(),
              QStringList({"Vous devez sélectionner au moins 2 diffuseurs (avec Ctrl + clic)"}));
  }
  messages.messages.clear();
  bool shown = false;
  f->runMergeDialog = [&](TFMerge& d) {
    shown = true;
    EXPECT_EQ(d.windowTitle(), "Fusionner...");
    EXPECT_EQ(d.Label1->text(),
              "Fusionner les libellés utilisés par la SACEM. Veuillez sélectionner celui que vous "
              "souhaitez conserver.");
    EXPECT_EQ(d.GMerge->model()->rowCount(), 2);
    return false;
  };
  f->VDiffuseurs->selectRows({rowOf(f, "C8"), rowOf(f, "M6")});
  f->VDiffuseursNavigatorButtonsButtonClick(TFListeDiffuseurs::kMergeButton);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_EQ(scalar("SELECT count(*) FROM diffuseurs"), "3");
}

TEST_F(DiffuseursGui, TheDialogsFocusedRowIsKeptAndAFailureSaysErreur) {
  exec("INSERT INTO diffuseurs (iddiffuseur, nom) VALUES (10, 'A'), (11, 'B'), (12, 'C')");
  exec("INSERT INTO libellesdiffuseurs (iddiffuseur, libelle) VALUES (10, 'A1'), (12, 'C1')");
  TFListeDiffuseurs* f = open();
  f->runMergeDialog = [&](TFMerge& d) {
    // The real dialog, shown modally; the user focuses B and presses "Fusionner".
    QTimer::singleShot(0, &d, [&d] {
      QTableView* v = d.GMerge->view();
      for (int r = 0; r < v->model()->rowCount(); ++r)
        if (v->model()->index(r, 1).data().toString() == "B")
          v->setCurrentIndex(v->model()->index(r, 1));
      testsupport::saveScreenshot(&d, "Merge");
      d.BMerge->click();
    });
    return d.exec();
  };
  f->VDiffuseurs->selectRows({rowOf(f, "A"), rowOf(f, "B"), rowOf(f, "C")});
  f->BMerge->click();
  EXPECT_TRUE(messages.messages.empty()) << messages.texts().join('\n').toStdString();
  EXPECT_EQ(names(f), QStringList({"B", "C8", "M6", "TF1"}));
  EXPECT_EQ(column("SELECT libelle FROM libellesdiffuseurs WHERE iddiffuseur=11 ORDER BY 1"),
            QStringList({"A1", "C1"}));

  // Merging away TF1, which has per-second values, fails as a whole.
  f->runMergeDialog = [](TFMerge&) { return true; };  // keeps the first row: B
  f->VDiffuseurs->selectRows({rowOf(f, "B"), rowOf(f, "TF1")});
  f->BMerge->click();
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_TRUE(messages.messages[0].second.startsWith("Erreur: "))
      << messages.texts()[0].toStdString();
  EXPECT_EQ(names(f), QStringList({"B", "C8", "M6", "TF1"}));
}

TEST_F(DiffuseursGui, RecordWritesItsNameOnSaveAndEachLabelWhenPosted) {
  TFListeDiffuseurs* f = open();
  f->VDiffuseurs->view()->setCurrentIndex(
      f->VDiffuseurs->proxy()->mapFromSource(f->VDiffuseurs->model()->index(rowOf(f, "TF1"), 1)));
  f->VDiffuseursDblClick();
  f->VDiffuseursDblClick();
  auto records = screens<TFFicheDiffuseur>();
  ASSERT_EQ(records.size(), 2u);
  TFFicheDiffuseur* r = records[0];
  EXPECT_EQ(r->windowTitle(), "Fiche diffuseur");
  EXPECT_EQ(r->ENom->text(), "TF1");
  EXPECT_EQ(r->LIdDiffuseur->text(), "1");
  EditTable* labels = r->qLibellesDiffuseur;
  const int libelle = labels->fieldIndex("libelle");
  ASSERT_EQ(labels->rowCount(), 2);
  EXPECT_EQ(labels->data(labels->index(1, libelle)).toString(), "TF 1");
  // One column shows: the label.
  int shown = 0;
  for (int c = 0; c < labels->columnCount(); ++c) shown += r->GLibelles->isColumnHidden(c) ? 0 : 1;
  EXPECT_EQ(shown, 1);
  r->lgTabs->setCurrentIndex(1);
  testsupport::saveScreenshot(r->parentWidget(), "FicheDiffuseur");

  // A changed label is written when its row is posted: here, as a new one is added.
  ASSERT_TRUE(labels->setData(labels->index(1, libelle), "TF 1 HD"));
  EXPECT_EQ(scalar("SELECT count(*) FROM libellesdiffuseurs WHERE libelle='TF 1 HD'"), "0");
  r->addLabel();
  EXPECT_EQ(scalar("SELECT count(*) FROM libellesdiffuseurs WHERE libelle='TF 1 HD'"), "1");
  ASSERT_TRUE(labels->setData(labels->index(2, libelle), "TF-1"));
  // "Annuler" drops what was not posted, and the name.
  QTest::keyClicks(r->ENom, " groupe");
  r->BCancel->click();
  flush();
  EXPECT_EQ(scalar("SELECT nom FROM diffuseurs WHERE iddiffuseur=1"), "TF1");
  EXPECT_EQ(column("SELECT libelle FROM libellesdiffuseurs WHERE iddiffuseur=1 ORDER BY "
                   "idlibellediffuseur"),
            QStringList({"TF1", "TF 1 HD"}));
  TFFicheDiffuseur* second = records[1];
  QTest::keyClicks(second->ENom, " groupe");
  second->BSave->click();
  flush();
  EXPECT_EQ(scalar("SELECT nom FROM diffuseurs WHERE iddiffuseur=1"), "TF1 groupe");
  EXPECT_TRUE(screens<TFFicheDiffuseur>().empty());
  EXPECT_TRUE(messages.messages.empty()) << messages.texts().join('\n').toStdString();
}

TEST_F(DiffuseursGui, DeleteAsksFirst) {
  exec("INSERT INTO diffuseurs (iddiffuseur, nom) VALUES (10, 'Arte')");
  TFListeDiffuseurs* f = open();
  f->VDiffuseurs->selectRows({rowOf(f, "Arte")});
  f->BDelete->click();
  EXPECT_EQ(messages.texts(), QStringList({"Supprimer l'enregistrement ?"}));
  EXPECT_EQ(rowOf(f, "Arte"), -1);
  EXPECT_EQ(scalar("SELECT count(*) FROM diffuseurs WHERE iddiffuseur=10"), "0");
}

}  // namespace
