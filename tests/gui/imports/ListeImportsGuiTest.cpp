// The import list driven through its widgets: renaming in place and "Désimporter".
#include "GuiFixture.h"
#include "widgets/EditTable.h"
#include "imports/ListeImports.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QTableView>
#include <QTimer>

namespace {

class ListeImportsGui : public ScreensGui {
 protected:
  TFListeImports* open() { return ShowUniqueForm<TFListeImports>(); }
  static QModelIndex cell(TFListeImports* f, int row, const char* field) {
    return f->qImports->index(row, f->qImports->fieldIndex(field));
  }
};

TEST_F(ListeImportsGui, NewestFirstAndOnlyTheNameIsEdited) {
  TFListeImports* f = open();
  EXPECT_EQ(f->windowTitle(), "Liste des imports");
  ASSERT_EQ(f->qImports->rowCount(), 3);
  EXPECT_EQ(f->qImports->data(cell(f, 0, "idimport")).toInt(), impVs);
  QStringList captions;
  QHeaderView* h = f->VImports->horizontalHeader();
  for (int v = 0; v < h->count(); ++v)
    if (!h->isSectionHidden(h->logicalIndex(v)))
      captions << f->qImports->headerData(h->logicalIndex(v), Qt::Horizontal).toString();
  EXPECT_EQ(captions, QStringList({"Id", "Nom", "Fichier", "Créé"}));
  for (const char* field : {"idimport", "fichier", "created"})
    EXPECT_FALSE(f->qImports->flags(cell(f, 0, field)) & Qt::ItemIsEditable) << field;
  testsupport::saveScreenshot(f->parentWidget(), "ListeImports");

  f->VImports->setCurrentIndex(cell(f, 1, "nom"));
  ASSERT_TRUE(f->qImports->setData(cell(f, 1, "nom"), "Relevé T2 2015"));
  f->VImports->setCurrentIndex(cell(f, 0, "nom"));
  EXPECT_EQ(scalar("SELECT nom FROM imports WHERE idimport=2"), "Relevé T2 2015");
}

TEST_F(ListeImportsGui, CancelDeletesNothingAndYesUndoesTheFocusedImport) {
  TFListeImports* f = open();
  f->VImports->setCurrentIndex(cell(f, 0, "nom"));  // the per-second import
  {
    testsupport::MessageRecorder no(false);
    f->BUnimport->trigger();
    EXPECT_EQ(no.texts(), QStringList({"Voulez-vous vraiment désimporter les données de "
                                       "l'import 3 ?"}));
  }
  EXPECT_EQ(scalar("SELECT count(*) FROM valeursseconde"), "3");
  f->BUnimport->trigger();
  EXPECT_EQ(messages.texts().size(), 1);  // the question only
  EXPECT_EQ(scalar("SELECT count(*) FROM valeursseconde"), "0");
  EXPECT_EQ(f->qImports->rowCount(), 2);
  EXPECT_EQ(f->currentInfo(), nullptr);
}

TEST_F(ListeImportsGui, TheQuestionIsAWarningWithYesAndCancel) {
  TFListeImports* f = open();
  f->VImports->setCurrentIndex(cell(f, 0, "nom"));
  const MessageHook recorder = setMessageHook({});  // the real box this time
  QMessageBox::StandardButtons buttons;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    buttons = box->standardButtons();
    icon = box->icon();
    box->button(QMessageBox::Cancel)->click();
  });
  f->BUnimport->trigger();
  setMessageHook(recorder);
  EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::Cancel);
  EXPECT_EQ(icon, QMessageBox::Warning);
  EXPECT_EQ(scalar("SELECT count(*) FROM valeursseconde"), "3");
}

TEST_F(ListeImportsGui, AFailedUnimportSaysErreurAndKeepsTheList) {
  TFListeImports* f = open();
  f->VImports->setCurrentIndex(cell(f, 2, "nom"));  // import 1
  f->BUnimport->trigger();
  ASSERT_EQ(messages.messages.size(), 2u);
  EXPECT_EQ(messages.messages[1].first, MessageKind::Error);
  EXPECT_TRUE(messages.messages[1].second.startsWith("Erreur : "))
      << messages.texts()[1].toStdString();
  EXPECT_EQ(f->qImports->rowCount(), 3);
  EXPECT_EQ(scalar("SELECT count(*) FROM films"), "5");
}

TEST_F(ListeImportsGui, AnEmptyListAsksNothing) {
  exec(
      "TRUNCATE imports, annonceurs, diffuseurs, libellesdiffuseurs, codesrubriquesdiffuseurs, "
      "films, codesfilms, diffusions, valeursseconde RESTART IDENTITY CASCADE");
  TFListeImports* f = open();
  f->BUnimport->trigger();
  EXPECT_TRUE(messages.messages.empty());
}

}  // namespace
