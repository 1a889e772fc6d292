// What the start-up's French set-up gives every window, under LANG=C: Qt's standard buttons, the
// texts Qt's translations leave out, dates and numbers.
#include "AppTestSupport.h"
#include "widgets/ColumnChooser.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDate>
#include <QDialogButtonBox>
#include <QLocale>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QTableView>

namespace {

TEST(FrenchLocale, StandardButtonsReadFrench) {
  struct Case {
    QMessageBox::StandardButton button;
    const char* text;
  };
  const Case cases[] = {
      {QMessageBox::Yes, "Oui"},          {QMessageBox::No, "Non"},
      {QMessageBox::Cancel, "Annuler"},   {QMessageBox::Ok, "OK"},
      {QMessageBox::Close, "Fermer"},     {QMessageBox::Open, "Ouvrir"},
      {QMessageBox::Save, "Enregistrer"},
  };
  QMessageBox box;
  for (const Case& c : cases) box.addButton(c.button);
  for (const Case& c : cases)
    EXPECT_EQ(box.button(c.button)->text().remove('&'), QString::fromUtf8(c.text));
}

TEST(FrenchLocale, TextsQtLeavesOutAreOursAndTheOthersStayQts) {
  struct Case {
    const char* context;
    const char* source;
    const char* disambiguation;
    const char* expected;
  };
  const Case cases[] = {
      {"QAbstractFileIconProvider", "Folder", "All other platforms", "Dossier"},
      {"QAbstractFileIconProvider", "Drive", nullptr, "Lecteur"},
      {"QAbstractFileIconProvider", "Shortcut", "All other platforms", "Raccourci"},
      {"QAbstractFileIconProvider", "Unknown", nullptr, "Inconnu"},
      // Qt's own translations answer the rest.
      {"QFileDialog", "Look in:", nullptr, "Voir dans :"},
      {"QFileDialog", "%1 already exists.\nDo you want to replace it?", nullptr,
       "Le fichier %1 existe déjà\nVoulez-vous l'écraser ?"},
      {"QPSQLResult", "Unable to create query", nullptr, "Impossible de créer la requête"},
      // Unknown to both: as written.
      {"QAbstractFileIconProvider", "Nothing like this", nullptr, "Nothing like this"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QCoreApplication::translate(c.context, c.source, c.disambiguation),
              QString::fromUtf8(c.expected))
        << c.context << " " << c.source;
}

TEST(FrenchLocale, DatesAndNumbersOfTheDefaultLocaleAreFrench) {
  EXPECT_EQ(QLocale::system().name(), "C");  // the test runs under LANG=C
  const QLocale l;
  EXPECT_EQ(l.name(), "fr_FR");
  EXPECT_EQ(l.toString(QDate(2026, 12, 16), QLocale::ShortFormat), "16/12/2026");
  EXPECT_EQ(l.toString(QDateTime(QDate(2026, 12, 16), QTime(9, 5)), QLocale::ShortFormat),
            "16/12/2026 09:05");
  EXPECT_EQ(l.toString(QDate(2026, 12, 16), "d MMMM yyyy"), "16 décembre 2026");
  EXPECT_EQ(l.decimalPoint(), ",");
}

TEST(FrenchLocale, TheColumnChooserClosesWithFermer) {
  QStandardItemModel model(1, 2);
  model.setHorizontalHeaderLabels({"Annonceur", "Film"});
  QTableView view;
  view.setModel(&model);
  ColumnChooser chooser(&view);
  chooser.show();
  auto* buttons = chooser.findChild<QDialogButtonBox*>();
  ASSERT_NE(buttons, nullptr);
  ASSERT_EQ(buttons->buttons().size(), 1);
  EXPECT_EQ(buttons->buttons()[0]->text().remove('&'), "Fermer");
  testsupport::saveScreenshot(&chooser, "ColumnChooser");
}

}  // namespace
