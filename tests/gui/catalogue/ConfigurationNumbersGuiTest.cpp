// Numbers typed into the per-second values editor, key by key, as a user does: what is stored,
// what is refused, and new rows left blank. CTest runs these under LANG=C and again under
// LANG=fr_FR.UTF-8: the results must not differ.
#include "GuiFixture.h"
#include "catalogue/CalculetteRepart.h"
#include "catalogue/Configuration.h"
#include "widgets/EditTable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

class ConfigurationNumbers : public ScreensGui {
 protected:
  void SetUp() override {
    ScreensGui::SetUp();
    f = ShowUniqueForm<TFConfiguration>();
    view = f->cxGrid1DBTableView1;
  }
  QModelIndex cell(int row, const char* field) const {
    return f->qValeursSeconde->index(row, f->qValeursSeconde->fieldIndex(field));
  }
  // Opens the cell's editor, types `text` over its content and presses `key`; returns the editor.
  QPointer<QLineEdit> type(const QModelIndex& index, const QString& text,
                           Qt::Key key = Qt::Key_Return) {
    flush();  // the editors closed before
    view->setCurrentIndex(index);
    view->edit(index);
    QPointer<QLineEdit> editor = view->viewport()->findChild<QLineEdit*>();
    if (!editor) {
      ADD_FAILURE() << "no line editor on the cell";
      return editor;
    }
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, key);
    QCoreApplication::processEvents();  // the commit on Enter is queued
    return editor;
  }
  static bool open(const QPointer<QLineEdit>& editor) { return editor && editor->isVisible(); }
  QString shown(const QModelIndex& index) const {
    auto* delegate = qobject_cast<QStyledItemDelegate*>(view->itemDelegate());
    return delegate->displayText(index.data(Qt::DisplayRole), view->locale());
  }

  TFConfiguration* f = nullptr;
  QTableView* view = nullptr;
};

TEST_F(ConfigurationNumbers, TheRunIsUnderTheSystemLocaleItSaysAndTheProgramIsFrench) {
  const bool french = qEnvironmentVariable("VORNEL_TEST_LANG").startsWith("fr");
  EXPECT_EQ(QLocale::system().decimalPoint(), french ? "," : ".");
  EXPECT_EQ(QLocale().name(), "fr_FR");
  EXPECT_EQ(view->locale().name(), "fr_FR");
}

TEST_F(ConfigurationNumbers, DecimalsTypedIntoDepAreStoredOrRefused) {
  struct Case {
    const char* typed;
    const char* stored;  // the row's dep afterwards, as the server prints it
    const char* shown;   // the cell's text; empty when refused
  };
  const Case cases[] = {
      {"0,5", "0.5", "0,5"},
      {"0.5", "0.5", "0,5"},
      {"0,07171", "0.07171", "0,07171"},
      {"1 234,5", "1234.5", "1234,5"},
      {"-2.25", "-2.25", "-2,25"},
      {",75", "0.75", "0,75"},
      {"12", "12", "12"},
      {"", "-", ""},  // cleared: no value
      {"abc", nullptr, nullptr},
      {"0,5x", nullptr, nullptr},
      {"1.234,5", nullptr, nullptr},
      {"1e3", nullptr, nullptr},
      {"½", nullptr, nullptr},
  };
  const QString before = "0.1";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("typed: \"") + c.typed + "\"");
    exec("UPDATE valeursseconde SET dep = 0.1 WHERE idvaleurseconde = 1");
    f->qValeursSeconde->select();
    messages.messages.clear();
    const QModelIndex dep = cell(0, "dep");
    ASSERT_EQ(f->qValeursSeconde->data(cell(0, "idvaleurseconde")).toInt(), 1);
    const QPointer<QLineEdit> editor = type(dep, QString::fromUtf8(c.typed));
    if (c.stored) {
      EXPECT_TRUE(messages.messages.empty()) << messages.texts().join('\n').toStdString();
      EXPECT_FALSE(open(editor));
      EXPECT_EQ(shown(dep), QString::fromUtf8(c.shown));
      f->BPost->click();
      EXPECT_TRUE(messages.messages.empty()) << messages.texts().join('\n').toStdString();
      EXPECT_EQ(scalar("SELECT coalesce(dep::text, '-') FROM valeursseconde WHERE "
                       "idvaleurseconde = 1"),
                QString::fromUtf8(c.stored));
      EXPECT_EQ(shown(cell(0, "dep")), QString::fromUtf8(c.shown));
    } else {
      // Refused in the editor: a message, the editor still open on what was typed, nothing
      // changed in the row or on the server.
      ASSERT_EQ(messages.messages.size(), 1u);
      EXPECT_EQ(messages.messages[0].first, MessageKind::Information);
      EXPECT_TRUE(messages.messages[0].second.startsWith(QStringLiteral("« ") +
                                                         QString::fromUtf8(c.typed) + " »"))
          << messages.texts()[0].toStdString();
      ASSERT_TRUE(open(editor));
      EXPECT_EQ(editor->text(), QString::fromUtf8(c.typed));
      // Tab is refused the same way.
      QTest::keyClick(editor, Qt::Key_Tab);
      QCoreApplication::processEvents();
      EXPECT_EQ(messages.messages.size(), 2u);
      EXPECT_TRUE(open(editor));
      EXPECT_FALSE(f->qValeursSeconde->editing());
      QTest::keyClick(editor, Qt::Key_Escape);
      QCoreApplication::processEvents();
      EXPECT_FALSE(open(editor));
      EXPECT_EQ(scalar("SELECT dep::text FROM valeursseconde WHERE idvaleurseconde = 1"), before);
      EXPECT_EQ(shown(dep), "0,1");
    }
  }
}

TEST_F(ConfigurationNumbers, TheRealRefusalBoxLeavesTheEditorOpenForACorrection) {
  // The box takes the focus from the editor: that must not close it.
  const MessageHook recorder = setMessageHook({});
  QString text;
  QStringList buttons;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !text.isEmpty()) return;
    text = box->text();
    for (QAbstractButton* b : box->buttons()) buttons << b->text().remove('&');
    testsupport::saveScreenshot(box, "Configuration-refus");
    box->button(QMessageBox::Ok)->click();
  });
  poll.start();
  const QPointer<QLineEdit> editor = type(cell(0, "dep"), "abc");
  poll.stop();
  setMessageHook(recorder);
  EXPECT_TRUE(text.startsWith("« abc » n'est pas un nombre")) << text.toStdString();
  EXPECT_EQ(buttons, QStringList({"OK"}));
  ASSERT_TRUE(open(editor));
  EXPECT_EQ(editor->text(), "abc");
  // The correction goes in.
  editor->selectAll();
  QTest::keyClicks(editor, "0,5");
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_FALSE(open(editor));
  f->BPost->click();
  EXPECT_EQ(scalar("SELECT dep::text FROM valeursseconde WHERE idvaleurseconde = 1"), "0.5");
}

TEST_F(ConfigurationNumbers, LeavingARefusedCellKeepsTheValueItHad) {
  QPointer<QLineEdit> editor = type(cell(0, "drm"), "O,2", Qt::Key_A);  // a letter O
  ASSERT_TRUE(open(editor));
  EXPECT_EQ(editor->text(), "O,2a");
  messages.messages.clear();
  view->setCurrentIndex(cell(1, "drm"));  // a click elsewhere
  QCoreApplication::processEvents();
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_TRUE(messages.messages[0].second.startsWith("« O,2a »"));
  EXPECT_FALSE(f->qValeursSeconde->editing());
  EXPECT_EQ(scalar("SELECT drm::text FROM valeursseconde WHERE idvaleurseconde = 1"), "0.2");
}

TEST_F(ConfigurationNumbers, APeriodTakesDigitsOnlyAndIsNeverStoredAsZero) {
  f->BInsert->click();
  const int row = f->qValeursSeconde->rowCount() - 1;
  for (const char* typed : {"abc", "64O", "-640", "640,5"}) {
    SCOPED_TRACE(typed);
    messages.messages.clear();
    QPointer<QLineEdit> editor = type(cell(row, "periode"), typed);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].second.contains("seuls des chiffres"))
        << messages.texts()[0].toStdString();
    EXPECT_TRUE(open(editor));
    QTest::keyClick(editor, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f->qValeursSeconde->data(cell(row, "periode")).isNull());
  }
  messages.messages.clear();
  type(cell(row, "periode"), "640");
  type(cell(row, "dep"), "0,5");
  type(cell(row, "drm"), "0.25");
  EXPECT_EQ(shown(cell(row, "periode")), "640");
  f->BPost->click();
  EXPECT_TRUE(messages.messages.empty()) << messages.texts().join('\n').toStdString();
  EXPECT_EQ(scalar("SELECT periode || ' ' || dep || ' ' || drm FROM valeursseconde WHERE "
                   "periode <> 630 AND periode <> 631"),
            "640 0.5 0.25");
  EXPECT_EQ(scalar("SELECT count(*) FROM valeursseconde WHERE periode = 0"), "0");
  testsupport::saveScreenshot(f->parentWidget(), "Configuration-nombres");
}

TEST_F(ConfigurationNumbers, ANewRowLeftBlankGoesQuietly) {
  const int rows = f->qValeursSeconde->rowCount();
  // "+" then "✓".
  f->BInsert->click();
  EXPECT_EQ(f->qValeursSeconde->rowCount(), rows + 1);
  f->BPost->click();
  EXPECT_TRUE(messages.messages.empty()) << messages.texts().join('\n').toStdString();
  EXPECT_EQ(f->qValeursSeconde->rowCount(), rows);
  EXPECT_FALSE(f->qValeursSeconde->editing());
  // "+" twice: one blank row, not two.
  f->BInsert->click();
  f->BInsert->click();
  EXPECT_EQ(f->qValeursSeconde->rowCount(), rows + 1);
  // Leaving it for another row.
  view->setCurrentIndex(cell(0, "dep"));
  EXPECT_EQ(f->qValeursSeconde->rowCount(), rows);
  // A value typed and then cleared leaves it blank too.
  f->BInsert->click();
  type(cell(rows, "dep"), "0,5");
  type(cell(rows, "dep"), "");
  f->BPost->click();
  EXPECT_EQ(f->qValeursSeconde->rowCount(), rows);
  // "+" then "Enregistrer" closes the window.
  f->BInsert->click();
  f->BSave->click();
  flush();
  EXPECT_TRUE(messages.messages.empty()) << messages.texts().join('\n').toStdString();
  EXPECT_TRUE(screens<TFConfiguration>().empty());
  EXPECT_EQ(scalar("SELECT count(*) FROM valeursseconde"), QString::number(rows));
}

TEST_F(ConfigurationNumbers, AddingARowWritesTheRowBeingEditedFirst) {
  const int rows = f->qValeursSeconde->rowCount();
  type(cell(0, "dep"), "9,5");
  f->BInsert->click();
  EXPECT_EQ(scalar("SELECT dep::text FROM valeursseconde WHERE idvaleurseconde = 1"), "9.5");
  EXPECT_EQ(f->qValeursSeconde->rowCount(), rows + 1);
  f->BPost->click();  // the blank row goes
  // TF1 has 631 already: the change is refused, kept, and no row is added.
  type(cell(0, "periode"), "631");
  messages.messages.clear();
  f->BInsert->click();
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_TRUE(messages.messages[0].second.contains("ix_vs_unique"))
      << messages.texts()[0].toStdString();
  EXPECT_EQ(f->qValeursSeconde->rowCount(), rows);
  EXPECT_TRUE(f->qValeursSeconde->editing());
  EXPECT_EQ(f->qValeursSeconde->data(cell(0, "periode")).toInt(), 631);
}

// The calculator's repartition number is a spin editor: what is not a digit never gets in.
TEST(PeriodSpinBox, TakesDigitsOnly) {
  struct Case {
    const char* typed;
    int value;
  };
  const Case cases[] = {{"640", 640},   {"6a4x0", 640}, {"-640", 640},
                        {"6,4.0", 640}, {"abc", 630},   {"1 000", 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TFCalcRepart calc;
    calc.show();
    calc.ERepart->selectAll();
    QTest::keyClicks(calc.ERepart, c.typed);
    QTest::keyClick(calc.ERepart, Qt::Key_Return);
    EXPECT_EQ(calc.ERepart->value(), c.value);
  }
}

}  // namespace
