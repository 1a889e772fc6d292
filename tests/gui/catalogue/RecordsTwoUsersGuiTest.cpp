// The record windows and the editable grids when a second user (a session of its own) changes,
// deletes or holds the row between the window's read and its save: the user is told, nothing of
// theirs is written, and the window stays open with their changes.
#include "GuiFixture.h"
#include "catalogue/Configuration.h"
#include "catalogue/FicheAnnonceur.h"
#include "catalogue/FicheDiffuseur.h"
#include "catalogue/FicheFilm.h"
#include "catalogue/Fusionner.h"
#include "catalogue/ListeDiffuseurs.h"
#include "catalogue/ListeFilms.h"
#include "imports/ListeImports.h"
#include "imports/Unimport.h"
#include "widgets/EditTable.h"
#include "widgets/GridView.h"
#include "widgets/RecordWrite.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QAction>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

class RecordsTwoUsersGui : public ScreensGui {
 protected:
  // User B's session.
  static QSqlDatabase b() { return db().db(); }
  template <class T>
  T* only() {
    const std::vector<T*> open = screens<T>();
    return open.size() == 1 ? open[0] : nullptr;
  }
};

TEST_F(RecordsTwoUsersGui, AFilmChangedMeanwhileIsToldAndTheWindowKeepsTheUsersTitle) {
  auto* fiche = new TFFicheFilm(nullptr, fCremes, 0, 999);
  addScreen(fiche);
  QTest::keyClicks(fiche->ETitreSacem, " au chocolat");
  exec("UPDATE films SET documented=TRUE WHERE idfilm=1");
  {
    testsupport::MessageBoxShots shots(QStringLiteral("fiche-film-modifiee"));
    fiche->BSave->click();
    flush();
    ASSERT_EQ(shots.texts.size(), 1);
    EXPECT_EQ(shots.texts[0],
              "Ce film a été modifié par un autre utilisateur depuis son ouverture : « Documenté » "
              "est maintenant coché.\n\nRien n'a été enregistré. La fiche montre maintenant ses "
              "valeurs et garde vos modifications : « Enregistrer » les écrit par-dessus les "
              "siennes, « Annuler » les abandonne.");
  }
  // Open, with the user's title and the box the other user ticked.
  ASSERT_EQ(only<TFFicheFilm>(), fiche);
  EXPECT_EQ(fiche->ETitreSacem->text(), "Crèmes dessert au chocolat");
  EXPECT_TRUE(fiche->CBDocumente->isChecked());
  EXPECT_TRUE(fiche->editing());
  EXPECT_EQ(scalar("SELECT titresacem || '/' || documented FROM films WHERE idfilm=1"),
            "Crèmes dessert/true");
  testsupport::saveScreenshot(fiche->parentWidget(), "fiche-film-apres-refus");
  // Saved again, both changes are kept.
  fiche->BSave->click();
  flush();
  EXPECT_EQ(only<TFFicheFilm>(), nullptr);
  EXPECT_EQ(scalar("SELECT titresacem || '/' || documented FROM films WHERE idfilm=1"),
            "Crèmes dessert au chocolat/true");
  EXPECT_EQ(messages.texts(), QStringList());
}

TEST_F(RecordsTwoUsersGui, EveryRecordWindowStaysOpenWithItsChangesWhenItsRowIsGone) {
  exec("INSERT INTO annonceurs (idannonceur, nom, observe) VALUES (20, 'Sans films', FALSE)");
  exec("INSERT INTO diffuseurs (iddiffuseur, nom) VALUES (20, 'Sans rien')");
  struct Case {
    const char* name;
    std::function<QWidget*()> open;
    std::function<QLineEdit*(QWidget*)> edit;
    const char* remove;
    const char* told;
  } cases[] = {
      {"fiche film", [] { return addScreen(new TFFicheFilm(nullptr, fSavon, 0, 999)); },
       [](QWidget* w) { return static_cast<TFFicheFilm*>(w)->ETitreSacem; },
       "DELETE FROM diffusions WHERE idfilm=2; DELETE FROM codesfilms WHERE idfilm=2; DELETE FROM "
       "films WHERE idfilm=2",
       "Ce film n'existe plus : un autre utilisateur l'a supprimé. Rien n'a été enregistré : "
       "fermez la fiche avec « Annuler »."},
      {"fiche annonceur", [] { return addScreen(new TFFicheAnnonceur(nullptr, 20)); },
       [](QWidget* w) { return static_cast<TFFicheAnnonceur*>(w)->ENom; },
       "DELETE FROM annonceurs WHERE idannonceur=20",
       "Cet annonceur n'existe plus : un autre utilisateur l'a supprimé. Rien n'a été enregistré : "
       "fermez la fiche avec « Annuler »."},
      {"fiche diffuseur", [] { return addScreen(new TFFicheDiffuseur(nullptr, 20)); },
       [](QWidget* w) { return static_cast<TFFicheDiffuseur*>(w)->ENom; },
       "DELETE FROM diffuseurs WHERE iddiffuseur=20",
       "Ce diffuseur n'existe plus : un autre utilisateur l'a supprimé. Rien n'a été enregistré : "
       "fermez la fiche avec « Annuler »."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.messages.clear();
    QWidget* w = c.open();
    QLineEdit* edit = c.edit(w);
    QTest::keyClicks(edit, " bis");
    const QString typed = edit->text();
    for (const QString& sql : QString(c.remove).split("; ")) exec(sql);
    w->findChild<QPushButton*>("BSave")->click();
    flush();
    EXPECT_EQ(messages.texts(), QStringList{c.told});
    EXPECT_EQ(edit->text(), typed);
    EXPECT_TRUE(w->isVisible());
    // Nothing came back with the user's change.
    EXPECT_EQ(scalar("SELECT count(*) FROM films WHERE titresacem LIKE '% bis'") +
                  scalar("SELECT count(*) FROM annonceurs WHERE nom LIKE '% bis'") +
                  scalar("SELECT count(*) FROM diffuseurs WHERE nom LIKE '% bis'"),
              "000");
    w->findChild<QPushButton*>("BCancel")->click();
    flush();
  }
}

TEST_F(RecordsTwoUsersGui, ASaveBehindAnotherUsersLockSaysSoWhileItWaitsThenKeepsTheChanges) {
  auto* fiche = new TFFicheAnnonceur(nullptr, annOther);
  addScreen(fiche);
  fiche->CBObserve->click();
  ASSERT_TRUE(b().transaction());
  QSqlQuery(b()).exec("UPDATE annonceurs SET nom='Savons Martin SA' WHERE idannonceur=2");
  fiche->BSave->click();
  // Back from the refused save: the status still says why the window waited, under the
  // hourglass, until the program is back in its event loop.
  EXPECT_EQ(fiche->LStatus->text(),
            "Un autre utilisateur modifie cet annonceur en ce moment : attente de la fin de sa "
            "modification (3 secondes au plus)…");
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  testsupport::saveScreenshot(fiche->parentWidget(), "fiche-annonceur-attente");
  EXPECT_EQ(
      messages.texts(),
      QStringList{"Rien n'a été enregistré, car un autre utilisateur modifie cet annonceur en "
                  "ce moment : réessayez dans un instant. Vos modifications restent dans la "
                  "fiche."});
  QApplication::processEvents();
  EXPECT_EQ(fiche->LStatus->text(), "");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(fiche->CBObserve->isChecked());
  ASSERT_EQ(only<TFFicheAnnonceur>(), fiche);
  // The other user ends without keeping anything: the same save goes through.
  b().rollback();
  messages.messages.clear();
  fiche->BSave->click();
  flush();
  EXPECT_EQ(messages.texts(), QStringList());
  EXPECT_EQ(scalar("SELECT nom || '/' || observe FROM annonceurs WHERE idannonceur=2"),
            "Savons Martin/true");
}

TEST_F(RecordsTwoUsersGui, AConfigurationRowChangedMeanwhileShowsTheBaseAndKeepsTheUsersAmount) {
  auto* f = ShowUniqueForm<TFConfiguration>();
  EditTable* m = f->qValeursSeconde;
  const int row = m->rowOfKey(1);
  const auto cell = [&](const char* field) {
    return m->index(m->rowOfKey(1), m->fieldIndex(field));
  };
  f->cxGrid1DBTableView1->setCurrentIndex(cell("dep"));
  ASSERT_TRUE(m->setData(cell("dep"), 7.5));
  exec("UPDATE valeursseconde SET drm=0.75 WHERE idvaleurseconde=1");
  // Leaving the row posts it.
  f->cxGrid1DBTableView1->setCurrentIndex(m->index(row == 0 ? 1 : 0, m->fieldIndex("dep")));
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_TRUE(messages.texts()[0].startsWith(
      "Cette valeur à la seconde a été modifiée par un autre utilisateur depuis sa lecture : "
      "« DRM » est maintenant 0,75 (au lieu de 0,2)."))
      << messages.texts()[0].toStdString();
  EXPECT_EQ(m->data(cell("drm")).toDouble(), 0.75);
  EXPECT_EQ(m->data(cell("dep")).toDouble(), 7.5);
  EXPECT_TRUE(m->editing());
  testsupport::saveScreenshot(f->parentWidget(), "configuration-apres-refus");
  f->BSave->click();
  flush();
  EXPECT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(scalar("SELECT dep || '/' || drm FROM valeursseconde WHERE idvaleurseconde=1"),
            "7.5/0.75");
}

TEST_F(RecordsTwoUsersGui, AConfigurationCellIsReadAgainAsItsEditorOpens) {
  auto* f = ShowUniqueForm<TFConfiguration>();
  EditTable* m = f->qValeursSeconde;
  QTableView* v = f->cxGrid1DBTableView1;
  const auto cell = [&](const char* field) {
    return m->index(m->rowOfKey(1), m->fieldIndex(field));
  };
  // Changed by the other user after the window read it: the editor shows the base's value.
  exec("UPDATE valeursseconde SET dep=3.25 WHERE idvaleurseconde=1");
  v->setCurrentIndex(cell("dep"));
  v->edit(cell("dep"));
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  if (!editor) editor = v->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "3,25");
  // Changed again while the user types: the post tells it, rather than writing over it.
  exec("UPDATE valeursseconde SET drm=0.9 WHERE idvaleurseconde=1");
  editor->setText("4");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(m->data(cell("dep")).toDouble(), 4.0);
  v->setCurrentIndex(m->index(m->rowOfKey(2), m->fieldIndex("dep")));
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_TRUE(messages.texts()[0].contains("« DRM » est maintenant 0,9 (au lieu de 0,2)"))
      << messages.texts()[0].toStdString();
  EXPECT_EQ(scalar("SELECT dep || '/' || drm FROM valeursseconde WHERE idvaleurseconde=1"),
            "3.25/0.9");
}

TEST_F(RecordsTwoUsersGui, AConfigurationRowDeletedMeanwhileCannotBeEditedAndLeavesTheGrid) {
  auto* f = ShowUniqueForm<TFConfiguration>();
  EditTable* m = f->qValeursSeconde;
  const int rows = m->rowCount();
  exec("DELETE FROM valeursseconde WHERE idvaleurseconde=2");
  const QModelIndex dep = m->index(m->rowOfKey(2), m->fieldIndex("dep"));
  f->cxGrid1DBTableView1->setCurrentIndex(dep);
  EXPECT_FALSE(m->setData(dep, 4.0));
  QApplication::processEvents();
  EXPECT_EQ(messages.texts(),
            QStringList{"Cette valeur à la seconde n'existe plus : un autre utilisateur l'a "
                        "supprimée depuis sa lecture. Rien n'a été enregistré ; la ligne est "
                        "retirée de la liste."});
  EXPECT_EQ(m->rowCount(), rows - 1);
  EXPECT_FALSE(m->editing());
}

TEST_F(RecordsTwoUsersGui, AMergeOfBroadcastersAnotherUserMergedAwayIsToldAndTheListReadAgain) {
  exec("INSERT INTO diffuseurs (iddiffuseur, nom) VALUES (10, 'Antenne A'), (11, 'Antenne B')");
  auto* f = ShowUniqueForm<TFListeDiffuseurs>();
  const auto rowOf = [f](int id) {
    for (int r = 0; r < f->VDiffuseurs->model()->rowCount(); ++r)
      if (f->VDiffuseurs->model()->value(r, "iddiffuseur").toInt() == id) return r;
    return -1;
  };
  // Another user merges Antenne A into C8 while the list still shows it.
  Diffuseurs(b()).merge(difC8, {difC8, 10});
  f->runMergeDialog = [](TFMerge&) { return true; };
  f->VDiffuseurs->selectRows({rowOf(11), rowOf(10)});
  {
    testsupport::MessageBoxShots shots(QStringLiteral("fusion-deja-faite"));
    f->BMerge->click();
    EXPECT_EQ(shots.texts,
              QStringList{"Erreur: Le diffuseur n° 10 n'existe plus : un autre utilisateur l'a "
                          "déjà fusionné ou supprimé. La fusion n'a rien changé ; la liste des "
                          "diffuseurs est relue : sélectionnez de nouveau ceux à fusionner."});
  }
  EXPECT_EQ(rowOf(10), -1);
  EXPECT_EQ(scalar("SELECT count(*) FROM diffuseurs WHERE iddiffuseur=11"), "1");
}

TEST_F(RecordsTwoUsersGui, AnUnimportOfAnImportAnotherUserUndidIsToldAndTheListReadAgain) {
  auto* f = ShowUniqueForm<TFListeImports>();
  EditTable* m = f->qImports;
  ASSERT_EQ(m->rowCount(), 3);
  unimport(b(), impVs, {});
  f->VImports->setCurrentIndex(m->index(m->rowOfKey(impVs), m->fieldIndex("nom")));
  {
    testsupport::MessageBoxShots shots(QStringLiteral("desimport-deja-fait"));
    f->BUnimport->trigger();
    ASSERT_EQ(shots.texts.size(), 2);
    EXPECT_EQ(shots.texts[1],
              "Erreur : L'import 3 n'existe plus : un autre utilisateur l'a déjà désimporté. "
              "Rien n'a été supprimé ; la liste des imports est relue.");
  }
  EXPECT_EQ(m->rowCount(), 2);
  EXPECT_EQ(m->rowOfKey(impVs), -1);
}

}  // namespace
