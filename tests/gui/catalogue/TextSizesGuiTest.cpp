// Every text editor of the screens takes no more than its column holds: what is typed or pasted
// beyond it is not taken, and saving never meets the base's "value too long".
#include "GuiFixture.h"
#include "catalogue/FicheAnnonceur.h"
#include "catalogue/FicheDiffuseur.h"
#include "catalogue/FicheFilm.h"
#include "catalogue/ListeAnnonceurs.h"
#include "catalogue/ListeFilms.h"
#include "imports/ListeImports.h"
#include "widgets/ColumnSize.h"
#include "widgets/EditTable.h"
#include "widgets/ScreenSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlField>
#include <QSqlRecord>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <functional>

namespace {

// 130 characters, accented ones among them, as a user types a long title.
const QString kLong = QStringLiteral("Crème brûlée à l'ancienne ").repeated(5);

// Key presses carrying each character, as a keyboard with accents gives them (QTest's own key
// clicks know ASCII only); a character outside the first plane comes whole, in one press.
void typeText(QWidget* w, const QString& text) {
  for (const char32_t c : text.toUcs4()) {
    const QString ch = QString::fromUcs4(&c, 1);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, ch);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, ch);
    QApplication::sendEvent(w, &release);
  }
}

class TextSizes : public ScreensGui {
 protected:
  // The editor that opens on `index` of `view` once the user starts editing it.
  static QLineEdit* cellEditor(QAbstractItemView* view, const QModelIndex& index) {
    view->setCurrentIndex(index);
    view->edit(index);
    return view->viewport()->findChild<QLineEdit*>();
  }
};

TEST_F(TextSizes, EveryTextColumnHasTheSizeItsSchemaDeclares) {
  const QStringList columns = column(
      "SELECT table_name || '.' || column_name || '=' || coalesce(character_maximum_length, 0) "
      "FROM information_schema.columns WHERE table_schema = 'public' ORDER BY 1");
  ASSERT_GT(columns.size(), 40);
  int bounded = 0;
  for (const QString& c : columns) {
    const QString table = c.section('.', 0, 0);
    const QString name = c.section('.', 1).section('=', 0, 0);
    const int size = c.section('=', 1).toInt();
    EXPECT_EQ(columnSize(screenDb(), table, name), size) << c.toStdString();
    bounded += size > 0;
  }
  EXPECT_EQ(bounded, 13);  // the varchar columns; text, numbers and dates have no bound
}

TEST_F(TextSizes, RecordAndSearchEditorsStopAtTheirColumnsSize) {
  struct Case {
    const char* name;
    std::function<QLineEdit*()> open;  // opens the screen, gives its editor
    std::function<void()> save;        // none for a search field
    const char* stored;                // what the base holds afterwards
    int size;
  };
  QWidget* screen = nullptr;
  const auto record = [&screen](QWidget* w, QLineEdit* editor) {
    addScreen(w);
    screen = w;
    return editor;
  };
  const auto clickSave = [&screen] { screen->findChild<QPushButton*>("BSave")->click(); };
  const Case cases[] = {
      {"Fiche film, Titre SACEM",
       [&] {
         auto* f = new TFFicheFilm(nullptr, fCremes, 0, 999);
         return record(f, f->ETitreSacem);
       },
       clickSave, "SELECT titresacem FROM films WHERE idfilm = 1", 100},
      {"Fiche annonceur, Nom",
       [&] {
         auto* f = new TFFicheAnnonceur(nullptr, annObs);
         return record(f, f->ENom);
       },
       clickSave, "SELECT nom FROM annonceurs WHERE idannonceur = 1", 100},
      {"Fiche diffuseur, Nom",
       [&] {
         auto* f = new TFFicheDiffuseur(nullptr, difTF1);
         return record(f, f->ENom);
       },
       clickSave, "SELECT nom FROM diffuseurs WHERE iddiffuseur = 1", 100},
      {"Liste des films, Code film",
       [] { return ShowUniqueForm<TFListeFilms>()->ECodeFilm; },
       {},
       nullptr,
       100},
      {"Liste des films, Seulement",
       [] {
         auto* f = ShowUniqueForm<TFListeFilms>();
         f->rbAnnonceursUnSeul->setChecked(true);
         return f->EAnnonceur->lineEdit();
       },
       {},
       nullptr,
       100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.messages.clear();
    QLineEdit* editor = c.open();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    typeText(editor, kLong);
    EXPECT_EQ(editor->text(), kLong.left(c.size));
    // Pasted text is cut at the same place.
    editor->clear();
    editor->insert(kLong);
    EXPECT_EQ(editor->text(), kLong.left(c.size));
    if (c.save) {
      c.save();
      flush();
      EXPECT_EQ(scalar(c.stored), kLong.left(c.size));
    }
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join('\n').toStdString();
  }
  testsupport::saveScreenshot(ShowUniqueForm<TFListeFilms>()->parentWidget(), "taille-code-film");
}

TEST_F(TextSizes, GridCellEditorsStopAtTheirColumnsSize) {
  struct Case {
    const char* name;
    std::function<QAbstractItemView*()> open;  // opens the screen, gives its grid
    std::function<QModelIndex(QAbstractItemView*)> cell;
    std::function<void(QAbstractItemView*)> leave;  // leaves the cell as the user does
    const char* stored;
  };
  const auto leaveRow = [](QAbstractItemView* v) {
    v->setCurrentIndex(v->model()->index(1, v->currentIndex().column()));
  };
  const Case cases[] = {
      {"Liste des annonceurs, Nom", [] { return ShowUniqueForm<TFListeAnnonceurs>()->VAnnonceurs; },
       [](QAbstractItemView* v) {
         auto* m = static_cast<EditTable*>(v->model());
         return m->index(0, m->fieldIndex("nom"));
       },
       leaveRow, "SELECT nom FROM annonceurs WHERE idannonceur = 3"},
      {"Liste des imports, Nom", [] { return ShowUniqueForm<TFListeImports>()->VImports; },
       [](QAbstractItemView* v) {
         auto* m = static_cast<EditTable*>(v->model());
         return m->index(0, m->fieldIndex("nom"));
       },
       leaveRow, "SELECT nom FROM imports WHERE idimport = 3"},
      {"Fiche diffuseur, Libellé",
       [] {
         auto* f = new TFFicheDiffuseur(nullptr, difTF1);
         addScreen(f);
         f->lgTabs->setCurrentIndex(1);
         return static_cast<QAbstractItemView*>(f->GLibelles);
       },
       [](QAbstractItemView* v) {
         auto* m = static_cast<EditTable*>(v->model());
         return m->index(0, m->fieldIndex("libelle"));
       },
       leaveRow,
       "SELECT libelle FROM libellesdiffuseurs WHERE iddiffuseur = 1 ORDER BY idlibellediffuseur "
       "LIMIT 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.messages.clear();
    QAbstractItemView* view = c.open();
    QLineEdit* editor = cellEditor(view, c.cell(view));
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    typeText(editor, kLong);
    EXPECT_EQ(editor->text(), kLong.left(100));
    if (QString(c.name).startsWith("Liste des imports"))
      testsupport::saveScreenshot(view->window(), "taille-nom-import");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the view commits the editor's text after the key
    c.leave(view);
    flush();
    EXPECT_EQ(scalar(c.stored), kLong.left(100));
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join('\n').toStdString();
  }
}

// A character outside the first plane (two UTF-16 units) that does not fit whole is not taken:
// the editor never keeps half of it, which the base would store as "?".
TEST_F(TextSizes, ACharacterThatDoesNotFitWholeIsNotTakenAtAll) {
  const QString pair = QString::fromUtf8("\U0001D11E");
  struct Case {
    const char* name;
    QString text;      // typed, then pasted
    QString expected;  // what the editor and then the base hold
  };
  const Case cases[] = {
      {"its first half is the 100th unit", QString(99, 'a') + pair, QString(99, 'a')},
      {"it ends at the 100th unit", QString(98, 'a') + pair + "b", QString(98, 'a') + pair},
      {"it is the whole of what is pasted with one unit left", QString(99, 'a') + pair + pair,
       QString(99, 'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.messages.clear();
    auto* f = new TFFicheFilm(nullptr, fCremes, 0, 999);
    addScreen(f);
    f->ETitreSacem->selectAll();
    typeText(f->ETitreSacem, c.text);
    EXPECT_EQ(f->ETitreSacem->text(), c.expected);
    f->ETitreSacem->clear();
    f->ETitreSacem->insert(c.text);
    EXPECT_EQ(f->ETitreSacem->text(), c.expected);
    f->findChild<QPushButton*>("BSave")->click();
    flush();
    EXPECT_EQ(scalar("SELECT titresacem FROM films WHERE idfilm = 1"), c.expected);
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join('\n').toStdString();
  }
  // Inserted in the middle of a full text, it is not taken either.
  auto* f = new TFFicheFilm(nullptr, fCremes, 0, 999);
  addScreen(f);
  f->ETitreSacem->setText(QString(99, 'a'));
  f->ETitreSacem->setCursorPosition(10);
  f->ETitreSacem->insert(pair);
  EXPECT_EQ(f->ETitreSacem->text(), QString(99, 'a'));
  // And a grid's cell editor keeps whole characters the same way.
  QAbstractItemView* view = ShowUniqueForm<TFListeAnnonceurs>()->VAnnonceurs;
  auto* m = static_cast<EditTable*>(view->model());
  QLineEdit* editor = cellEditor(view, m->index(0, m->fieldIndex("nom")));
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  typeText(editor, QString(99, 'n') + pair);
  EXPECT_EQ(editor->text(), QString(99, 'n'));
}

}  // namespace
