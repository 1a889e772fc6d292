// What Qt draws itself in the import windows, the import list and the film list reads French
// under LANG=C: the un-import question's buttons, the file dialogs, the dates of the list.
#include "GuiFixture.h"
#include "catalogue/ListeFilms.h"
#include "imports/ImportDiffusionsSACEM.h"
#include "imports/ImportValeursSeconde.h"
#include "imports/ListeImports.h"
#include "widgets/EditTable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>

#include <sys/stat.h>

#include <functional>

namespace {

// Every caption a dialog shows, mnemonics removed, and the tips of its buttons.
QStringList captions(QWidget* dialog) {
  QStringList out;
  for (auto* l : dialog->findChildren<QLabel*>())
    if (l->isVisible() && !l->text().isEmpty()) out << l->text().remove('&');
  for (auto* b : dialog->findChildren<QAbstractButton*>()) {
    if (!b->isVisible()) continue;
    if (!b->text().isEmpty()) out << b->text().remove('&');
    if (!b->toolTip().isEmpty()) out << b->toolTip();
  }
  return out;
}

// Runs `answer` on the modal dialog that `open` shows, as soon as it is up.
void onModal(const std::function<void()>& open, const std::function<void(QWidget*)>& answer) {
  bool answered = false;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || answered) return;
    answered = true;
    answer(modal);
  });
  poll.start();
  open();
  EXPECT_TRUE(answered) << "no dialog came up";
}

// English words Qt would show without its translations.
const QStringList kEnglish = {"Look in",
                              "File name",
                              "Files of type",
                              "Open",
                              "Cancel",
                              "Yes",
                              "No",
                              "Close",
                              "Save",
                              "Detail View",
                              "List View",
                              "Folder",
                              "Drive",
                              "CSV document",
                              "Dec",
                              "bytes",
                              "Back",
                              "Forward",
                              "Parent Directory",
                              "Create New Folder"};

void expectFrench(const QStringList& shown) {
  for (const QString& text : shown)
    for (const QString& word : kEnglish)
      EXPECT_FALSE(text.contains(QRegularExpression("\\b" + word + "\\b"))) << text.toStdString();
}

class FrenchDialogs : public ScreensGui {};

TEST_F(FrenchDialogs, TheUnimportQuestionReadsOuiAndAnnuler) {
  TFListeImports* f = ShowUniqueForm<TFListeImports>();
  f->VImports->setCurrentIndex(f->qImports->index(0, f->qImports->fieldIndex("nom")));
  const MessageHook recorder = setMessageHook({});  // the real box this time
  QStringList buttons;
  QString text;
  onModal([&] { f->BUnimport->trigger(); },
          [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) return ADD_FAILURE() << "not a message box";
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
            text = box->text();
            for (QAbstractButton* b : box->buttons()) buttons << b->text().remove('&');
            testsupport::saveScreenshot(box, "ListeImports-question");
            box->button(QMessageBox::Cancel)->click();
          });
  setMessageHook(recorder);
  buttons.sort();
  EXPECT_EQ(buttons, QStringList({"Annuler", "Oui"}));
  EXPECT_EQ(text, "Voulez-vous vraiment désimporter les données de l'import 3 ?");
  EXPECT_EQ(scalar("SELECT count(*) FROM valeursseconde"), "3");  // Annuler deleted nothing
}

TEST_F(FrenchDialogs, TheImportListShowsDatesTheFrenchWay) {
  exec("UPDATE imports SET created = '2026-12-16 09:05:00' WHERE idimport = 3");
  TFListeImports* f = ShowUniqueForm<TFListeImports>();
  const QModelIndex created = f->qImports->index(0, f->qImports->fieldIndex("created"));
  auto* delegate = qobject_cast<QStyledItemDelegate*>(f->VImports->itemDelegate());
  ASSERT_NE(delegate, nullptr);
  EXPECT_EQ(delegate->displayText(created.data(), f->VImports->locale()), "16/12/2026 09:05");
  EXPECT_EQ(delegate->displayText(f->qImports->index(0, 0).data(), f->VImports->locale()), "3");
  testsupport::saveScreenshot(f->parentWidget(), "ListeImports-dates");
}

// The rows of the file dialog's detail list, once the folder is read: name | size | kind | date.
QStringList listedFiles(QFileDialog* dialog) {
  auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!tree) return {"no detail list"};
  QAbstractItemModel* m = tree->model();
  const QModelIndex root = tree->rootIndex();
  QDeadlineTimer deadline(10000);
  while (m->rowCount(root) < 2 && !deadline.hasExpired()) QTest::qWait(20);
  QStringList rows;
  for (int r = 0; r < m->rowCount(root); ++r)
    rows << QStringList{m->index(r, 0, root).data().toString(),
                        m->index(r, 1, root).data().toString(),
                        m->index(r, 2, root).data().toString(),
                        m->index(r, 3, root).data().toString()}
                .join(" | ");
  rows.sort();
  return rows;
}

TEST_F(FrenchDialogs, TheFileDialogsOfBothImportWindowsAreQtsOwnInFrench) {
  // The desktop's own dialog would speak the desktop's language and could not be driven here.
  EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs));
  // A folder to look into: one statement dated 16 December 2026 and a folder.
  QTemporaryDir folder;
  ASSERT_TRUE(QDir(folder.path()).mkdir("archives"));
  const QString file = folder.filePath("releve.csv");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Répartition;Diffuseur\n");
    f.close();
    // Dated once written: closing would date it again.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2026, 12, 16), QTime(9, 5)),
                              QFileDevice::FileModificationTime));
  }
  struct Window {
    const char* shot;
    std::function<void()> browse;
    const char* title;
  };
  TFImportDiffusionsSacem sacem;
  sacem.EFileName->setText(file);
  sacem.show();
  TFImportValeursSeconde vs;
  vs.EFilename->setText(file);
  vs.show();
  const Window windows[] = {
      {"fichier-sacem", [&] { sacem.cxButtonEdit1PropertiesButtonClick(); },
       "Fichier SACEM à importer"},
      {"fichier-valeurs-seconde", [&] { vs.cxButtonEdit1PropertiesButtonClick(); }, "Ouvrir"},
  };
  for (const Window& w : windows) {
    SCOPED_TRACE(w.shot);
    QStringList shown, files;
    QString title;
    int dateWidth = 0, dateNeeds = 0;
    onModal(w.browse, [&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (!dialog) return ADD_FAILURE() << "not a file dialog";
      title = dialog->windowTitle();
      files = listedFiles(dialog);
      QApplication::processEvents();
      if (auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        dateWidth = tree->header()->sectionSize(3);
        const QModelIndex root = tree->rootIndex();
        const QModelIndex date = tree->model()->index(0, 3, root);
        QStyleOptionViewItem option;
        option.initFrom(tree);
        dateNeeds = tree->itemDelegateForIndex(date)->sizeHint(option, date).width();
      }
      shown = captions(dialog);
      testsupport::saveScreenshot(dialog, w.shot);
      dialog->reject();
    });
    EXPECT_EQ(title, QString::fromUtf8(w.title));
    EXPECT_TRUE(shown.contains("Voir dans :")) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.contains("Nom de fichier :")) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.contains("Ouvrir")) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.contains("Annuler")) << shown.join('|').toStdString();
    expectFrench(shown);
    ASSERT_EQ(files.size(), 2) << files.join('\n').toStdString();
    EXPECT_TRUE(files[0].startsWith("archives |  | Dossier | ")) << files[0].toStdString();
    EXPECT_TRUE(files[1].startsWith("releve.csv | 23 octets | ")) << files[1].toStdString();
    EXPECT_TRUE(files[1].endsWith(" | 16/12/2026 09:05")) << files[1].toStdString();
    EXPECT_GE(dateWidth, dateNeeds);  // the date shown whole, not "16/12/..."
    expectFrench(files);
  }
}

// The export's dialog is Qt's own save dialog in French, and the workbook it writes has the mode
// any file the user saves gets: the program runs under the user's own umask.
TEST_F(FrenchDialogs, TheExportDialogSavesInFrenchAWorkbookOfTheUsersMode) {
  TFListeFilms* f = ShowUniqueForm<TFListeFilms>();
  f->BSearchClick();
  QTemporaryDir folder;
  const QString chosen = folder.filePath("films");
  const mode_t previous = ::umask(022);
  QStringList shown;
  QString title;
  onModal([&] { f->BExporterListeClick(); },
          [&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (!dialog) return ADD_FAILURE() << "not a file dialog";
            title = dialog->windowTitle();
            dialog->setDirectory(folder.path());
            shown = captions(dialog);
            testsupport::saveScreenshot(dialog, "fichier-export");
            dialog->selectFile(chosen);
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            if (!buttons || !buttons->button(QDialogButtonBox::Save))
              return dialog->reject(), ADD_FAILURE() << "no save button";
            buttons->button(QDialogButtonBox::Save)->click();
          });
  ::umask(previous);
  EXPECT_EQ(title, QString::fromUtf8("Fichier à créer"));
  for (const char* caption :
       {"Voir dans :", "Nom de fichier :", "Fichiers de type :", "Enregistrer", "Annuler"})
    EXPECT_TRUE(shown.contains(QString::fromUtf8(caption))) << shown.join('|').toStdString();
  expectFrench(shown);
  const QString written = chosen + ".xls";
  ASSERT_TRUE(QFile::exists(written)) << messages.texts().join('\n').toStdString();
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(written).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

}  // namespace
