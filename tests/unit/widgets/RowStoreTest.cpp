// The compact rows of a grid give every value back as it was given: its type, a null apart from
// the empty text, 0 and false, texts beyond ASCII, columns that mix types; and the grid sorts
// what it gives back as before, numbers as numbers.
#include "widgets/RowStore.h"
#include "widgets/RowsModel.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSortFilterProxyModel>

#include <limits>

namespace {

QVariant nullOf(QMetaType type) {
  return QVariant(type, nullptr);
}

std::string shown(const QVariant& v) {
  return std::string(v.metaType().name() ? v.metaType().name() : "(none)") +
         (v.isNull() ? " null" : " " + v.toString().toStdString());
}

// `got` is `given`: same type, both null or both the same value.
void expectSame(const QVariant& given, const QVariant& got, int row) {
  EXPECT_EQ(got.metaType(), given.metaType()) << "row " << row << ": " << shown(got);
  EXPECT_EQ(got.isNull(), given.isNull()) << "row " << row << ": " << shown(got);
  if (!given.isNull()) {
    EXPECT_EQ(got, given) << "row " << row << ": " << shown(got);
  }
  if (given.typeId() == QMetaType::QString) {
    EXPECT_EQ(got.toString().isNull(), given.toString().isNull()) << "row " << row;
  }
}

struct Case {
  const char* name;
  std::vector<QVariant> values;
};

TEST(RowStore, GivesEveryValueBackAsItWasGiven) {
  const QMetaType text = QMetaType::fromType<QString>();
  const QMetaType whole = QMetaType::fromType<int>();
  const QDateTime when = QDateTime::fromString(QStringLiteral("2015-04-02T10:00:00"), Qt::ISODate);
  const Case cases[] = {
      {"texts: null, empty and \"0\" apart",
       {nullOf(text), QString(""), QStringLiteral("0"), nullOf(text), QStringLiteral(" ")}},
      {"texts beyond ASCII, repeated",
       {QStringLiteral("Électroménager"), QStringLiteral("Crème 20s"), QStringLiteral("日本語"),
        QStringLiteral("Électroménager"), QString::fromUtf8("\xF0\x9F\x8E\xAC Films"),
        QStringLiteral("Crème 20s"), QStringLiteral("crème 20s")}},
      {"a text of one lone surrogate, a null string that is a value",
       {QStringLiteral("abc"), QString(QChar(0xD800)), QVariant(QString()), QString("")}},
      {"whole numbers: null apart from 0",
       {0, nullOf(whole), -1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0}},
      {"long whole numbers",
       {qlonglong(1) << 40, qlonglong(-5), nullOf(QMetaType::fromType<qlonglong>())}},
      {"numbers: null apart from 0",
       {0.0, nullOf(QMetaType::fromType<double>()), 634.824, -1e-300, 1e300, 0.1}},
      {"Booleans: null apart from false",
       {true, false, nullOf(QMetaType::fromType<bool>()), false, true}},
      {"nulls alone, of no type", {QVariant(), QVariant()}},
      {"nulls first, then values", {nullOf(whole), nullOf(whole), 7}},
      {"whole numbers and numbers mixed", {1, 2.5, nullOf(whole), 3}},
      {"nulls of two types", {QVariant(), nullOf(text), QStringLiteral("x")}},
      {"dates and times", {when, nullOf(QMetaType::fromType<QDateTime>()), when.addDays(1)}},
      {"a text then a number", {QStringLiteral("10"), 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RowStore store(2);
    for (const QVariant& v : c.values) {
      store.append(0, v);
      store.appendInt(1, 42);  // a neighbour that keeps its own kind
      store.endRow();
    }
    store.finish();
    ASSERT_EQ(store.rowCount(), int(c.values.size()));
    for (int r = 0; r < store.rowCount(); ++r) {
      expectSame(c.values[size_t(r)], store.value(r, 0), r);
      EXPECT_EQ(store.value(r, 1), QVariant(42));
    }
    EXPECT_FALSE(store.value(store.rowCount(), 0).isValid());
    EXPECT_FALSE(store.value(0, 2).isValid());
  }
}

// Past the first bits and slots of every column: texts that repeat and texts seen once, whole
// numbers, numbers with nulls, Booleans across many words.
TEST(RowStore, ManyRows) {
  constexpr int kRows = 200000;
  const QStringList advertisers = {"Laiterie Dupont", "Savons Martin", "Banque Populaire", ""};
  RowStore store(5);
  for (int r = 0; r < kRows; ++r) {
    store.appendUtf8(0, advertisers[(r / 3) % 4].toStdString());
    store.appendUtf8(1, QStringLiteral("Film n°%1").arg(r).toStdString());
    store.appendInt(2, r * 7 - 100);
    if (r % 5 == 0)
      store.appendNull(3, QMetaType::fromType<double>());
    else
      store.appendDouble(3, r / 8.0);
    store.appendBool(4, r % 3 == 0);
    store.endRow();
  }
  store.finish();
  ASSERT_EQ(store.rowCount(), kRows);
  int wrong = 0;
  for (int r = 0; r < kRows; ++r) {
    const QVariant rights = store.value(r, 3);
    const bool ok = store.value(r, 0) == QVariant(advertisers[(r / 3) % 4]) &&
                    store.value(r, 1) == QVariant(QStringLiteral("Film n°%1").arg(r)) &&
                    store.value(r, 2) == QVariant(r * 7 - 100) &&
                    (r % 5 == 0 ? rights.isNull() && rights.typeId() == QMetaType::Double
                                : rights == QVariant(r / 8.0)) &&
                    store.value(r, 4) == QVariant(r % 3 == 0);
    if (!ok && ++wrong < 5) ADD_FAILURE() << "row " << r;
  }
  EXPECT_EQ(wrong, 0);
}

std::vector<GridColumn> gridColumns() {
  using K = GridColumn;
  return {{"gTitre", "titresacem", "Titre SACEM", K::Text, 0},
          {"gDuree", "duree", "Durée", K::Number, 40},
          {"gDroits", "depdrm", "Droits", K::Amount, 100},
          {"gDoc", "documented", "", K::Boolean, 0}};
}

// The column's values in the order a grid sorts them (by the values as read, as GridView does).
QStringList sorted(RowsModel& model, int column) {
  QSortFilterProxyModel proxy;
  proxy.setSourceModel(&model);
  proxy.setSortRole(Qt::EditRole);
  proxy.setSortCaseSensitivity(Qt::CaseInsensitive);
  proxy.setSortLocaleAware(true);
  proxy.sort(column, Qt::AscendingOrder);
  QStringList out;
  for (int r = 0; r < proxy.rowCount(); ++r) {
    const QVariant v = proxy.index(r, column).data(Qt::EditRole);
    out << (v.isNull() ? QStringLiteral("null") : v.toString());
  }
  return out;
}

TEST(RowStore, TheGridSortsNumbersAsNumbersAndShowsValuesAsBefore) {
  RowsModel model(gridColumns());
  const QVariant noRights(QMetaType::fromType<double>(), nullptr);
  model.setRows({{QStringLiteral("Yaourt"), 100, 1800.5, true},
                 {QStringLiteral("Électroménager"), 9, noRights, false},
                 {QStringLiteral("assurance"), 10, 75.0, true},
                 {QString(""), 20, 0.0, false}});
  EXPECT_EQ(sorted(model, 1), QStringList({"9", "10", "20", "100"}));
  EXPECT_EQ(sorted(model, 2), QStringList({"null", "0", "75", "1800.5"}));
  EXPECT_EQ(sorted(model, 0), QStringList({"", "assurance", "Électroménager", "Yaourt"}));
  // Null rights show nothing, 0 shows as an amount; a Boolean shows as its box alone.
  EXPECT_FALSE(model.data(model.index(1, 2)).isValid());
  EXPECT_FALSE(model.data(model.index(3, 2)).toString().isEmpty());
  EXPECT_EQ(model.data(model.index(0, 3), Qt::CheckStateRole), QVariant(Qt::Checked));
  EXPECT_EQ(model.data(model.index(1, 3), Qt::CheckStateRole), QVariant(Qt::Unchecked));
  EXPECT_EQ(model.value(2, "duree").typeId(), QMetaType::Int);
  EXPECT_TRUE(model.value(1, "depdrm").isNull());
  EXPECT_FALSE(model.value(0, "absent").isValid());
  // A row shorter than the columns reads as null past its end.
  model.setRows({{QStringLiteral("Seul")}});
  EXPECT_TRUE(model.value(0, "duree").isNull());
  EXPECT_FALSE(model.value(0, "duree").isValid());
}

}  // namespace
