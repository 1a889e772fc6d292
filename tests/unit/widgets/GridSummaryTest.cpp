// The footer's summaries over a grid's rows: each kind on numbers, money, dates and texts, nulls
// left out, and the kinds kept with a layout.
#include "widgets/GridSummary.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace {

// A model with the rows given, column by column (a null QVariant is a null value).
class Rows : public RowsModel {
 public:
  Rows() : RowsModel(columns()) {}
  static std::vector<GridColumn> columns() {
    using K = GridColumn;
    return {{"id", "idfilm", "Id", K::Number, 60},
            {"coef", "coeffhoraire", "Coeff", K::Number, 0},
            {"droits", "depdrm", "Droits", K::Amount, 100},
            {"dep", "dep", "DEP", K::Euros, 0},
            {"titre", "titresacem", "Titre", K::Text, 0},
            {"doc", "documented", "", K::Boolean, 0},
            {"cree", "created", "Créé", K::DateTime, 120}};
  }
};

QVariant null(QMetaType::Type t) {
  return QVariant(QMetaType(t));
}

QDateTime at(const char* iso) {
  return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

TEST(GridSummary, EachKindOnEachColumn) {
  Rows m;
  // Values of the types the server gives: integers, doubles, texts, booleans, date-times.
  m.setRows(
      {{1, 1.5, 1800.0, 12.5, QStringLiteral("Crèmes"), true, at("2015-04-02T10:00:00")},
       {3, 0.8, null(QMetaType::Double), null(QMetaType::Double), QStringLiteral("Yaourt"), false,
        at("2014-12-31T23:59:59")},
       {2, 1.5, 255.0, 1000.25, null(QMetaType::QString), false, null(QMetaType::QDateTime)}});
  ASSERT_EQ(m.rowCount(), 3);
  struct Case {
    const char* field;
    SummaryKind kind;
    const char* expected;
  };
  const Case cases[] = {
      {"idfilm", SummaryKind::Sum, "6"},
      {"idfilm", SummaryKind::Min, "1"},
      {"idfilm", SummaryKind::Max, "3"},
      {"idfilm", SummaryKind::Count, "3"},
      {"idfilm", SummaryKind::Average, "2,00"},  // an average is no whole number
      {"coeffhoraire", SummaryKind::Sum, "3,80"},
      {"coeffhoraire", SummaryKind::Max, "1,50"},
      {"depdrm", SummaryKind::Sum, "2 055,00"},  // the null row adds nothing
      {"depdrm", SummaryKind::Count, "2"},       // and is not counted
      {"depdrm", SummaryKind::Average, "1 027,50"},
      {"depdrm", SummaryKind::Min, "255,00"},
      {"dep", SummaryKind::Sum, "1 012,75 €"},
      {"dep", SummaryKind::Max, "1 000,25 €"},
      {"titresacem", SummaryKind::Count, "2"},
      {"titresacem", SummaryKind::Sum, ""},  // a text has no sum
      {"titresacem", SummaryKind::Min, ""},
      {"documented", SummaryKind::Count, "3"},
      {"documented", SummaryKind::Average, ""},
      {"created", SummaryKind::Min, "31/12/2014 23:59:59"},
      {"created", SummaryKind::Max, "02/04/2015 10:00:00"},
      {"created", SummaryKind::Sum, ""},
      {"idfilm", SummaryKind::None, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(columnSummaryText(m, m.fieldColumn(c.field), c.kind, {}),
              QString::fromUtf8(c.expected))
        << c.field << " " << summaryCaption(c.kind).toStdString();
}

TEST(GridSummary, AGivenFormatHoldsForEveryKindButTheCount) {
  Rows m;
  m.setRows({{1, 2, 10.0, 1.0, QStringLiteral("a"), true, QVariant()},
             {2, 3, 20.0, 2.0, QStringLiteral("b"), true, QVariant()}});
  const int coef = m.fieldColumn(QStringLiteral("coeffhoraire"));
  const SummaryFormat euros{2, QStringLiteral("€")};
  EXPECT_EQ(columnSummaryText(m, coef, SummaryKind::Sum, euros), QStringLiteral("5,00 €"));
  EXPECT_EQ(columnSummaryText(m, coef, SummaryKind::Average, euros), QStringLiteral("2,50 €"));
  EXPECT_EQ(columnSummaryText(m, coef, SummaryKind::Count, euros), QStringLiteral("2"));
  EXPECT_EQ(columnSummaryText(m, coef, SummaryKind::Sum, {0, {}}), QStringLiteral("5"));
}

TEST(GridSummary, NoRowsGiveZeroSumsAndNoExtremes) {
  Rows m;
  const int droits = m.fieldColumn(QStringLiteral("depdrm"));
  EXPECT_EQ(columnSummaryText(m, droits, SummaryKind::Sum, {}), QStringLiteral("0,00"));
  EXPECT_EQ(columnSummaryText(m, droits, SummaryKind::Count, {}), QStringLiteral("0"));
  EXPECT_EQ(columnSummaryText(m, droits, SummaryKind::Min, {}), QString());
  EXPECT_EQ(columnSummaryText(m, droits, SummaryKind::Average, {}), QString());
  EXPECT_EQ(columnSummaryText(m, -1, SummaryKind::Sum, {}), QString());
  EXPECT_EQ(columnSummaryText(m, 99, SummaryKind::Sum, {}), QString());
}

TEST(GridSummary, KindsKeptByFieldAndReadBackWithoutWhatNoLongerFits) {
  Rows m;
  std::vector<SummaryKind> kinds(Rows::columns().size(), SummaryKind::None);
  kinds[size_t(m.fieldColumn(QStringLiteral("depdrm")))] = SummaryKind::Average;
  kinds[size_t(m.fieldColumn(QStringLiteral("idfilm")))] = SummaryKind::Count;
  const QStringList state = summaryState(m, kinds);
  EXPECT_TRUE(state.contains(QStringLiteral("depdrm=average")));
  EXPECT_EQ(summariesFromState(m, state), kinds);
  // A field the grid no longer has, an unknown kind, a kind that does not fit the column, and
  // an item without a field are dropped.
  const std::vector<SummaryKind> read = summariesFromState(
      m, {QStringLiteral("gone=sum"), QStringLiteral("depdrm=median"),
          QStringLiteral("titresacem=sum"), QStringLiteral("=count"), QStringLiteral("dep=max")});
  std::vector<SummaryKind> expected(kinds.size(), SummaryKind::None);
  expected[size_t(m.fieldColumn(QStringLiteral("dep")))] = SummaryKind::Max;
  EXPECT_EQ(read, expected);
}

TEST(GridSummary, MenuCaptionsInTheirOrder) {
  QStringList captions;
  for (SummaryKind k : summaryKinds()) captions << summaryCaption(k);
  EXPECT_EQ(captions, (QStringList{"Somme", "Minimum", "Maximum", "Nombre", "Moyenne", "Aucun"}));
}

}  // namespace
