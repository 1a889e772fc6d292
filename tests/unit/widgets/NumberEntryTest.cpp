// Numbers typed into the editors: what each text reads as, what is refused, and the text a
// decimal is shown (and edited) with.
#include "widgets/NumberEntry.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>

namespace {

// "null" for a cleared field, "refused", or the value.
QString reading(const QString& text, NumberKind kind) {
  const std::optional<QVariant> v = readNumberEntry(text, kind);
  if (!v) return QStringLiteral("refused");
  if (v->isNull()) return QStringLiteral("null ") + v->metaType().name();
  return QString::fromLatin1(v->metaType().name()) + QLatin1Char(' ') +
         (v->metaType().id() == QMetaType::Double
              ? QString::number(v->toDouble(), 'g', QLocale::FloatingPointShortest)
              : v->toString());
}

TEST(NumberEntry, DecimalsReadTheFrenchWayWithEitherSeparator) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"0,5", "double 0.5"},
      {"0.5", "double 0.5"},
      {",5", "double 0.5"},
      {".5", "double 0.5"},
      {"5,", "double 5"},
      {"5", "double 5"},
      {"-0,25", "double -0.25"},
      {"+1,5", "double 1.5"},
      {"  634,824  ", "double 634.824"},
      {"0,07171", "double 0.07171"},
      {"1 234,5", "double 1234.5"},                     // blanks between groups of three
      {"1\u00a0234\u00a0567,25", "double 1234567.25"},  // no-break spaces, as French texts have
      {"1\u202f234,5", "double 1234.5"},                // narrow no-break space
      {"1234567", "double 1234567"},
      {"", "null double"},  // a cleared cell
      {"   ", "null double"},
      // Refused, never read as 0 or as another number.
      {"abc", "refused"},
      {"0,5a", "refused"},
      {"a0,5", "refused"},
      {"1.234,5", "refused"},  // two separators: which one is meant cannot be told
      {"1,234.5", "refused"},
      {"1,2,3", "refused"},
      {"1..2", "refused"},
      {",", "refused"},
      {"-", "refused"},
      {"--1", "refused"},
      {"- 1", "refused"},
      {"12 34", "refused"},  // a blank that does not separate groups of three
      {"1 2345", "refused"},
      {"1e3", "refused"},
      {"0x10", "refused"},
      {"inf", "refused"},
      {"nan", "refused"},
      {"5 €", "refused"},
      {"½", "refused"},
      {"٣", "refused"},  // digits of another script
  };
  for (const Case& c : cases)
    EXPECT_EQ(reading(QString::fromUtf8(c.text), NumberKind::Decimal), c.expected)
        << "text: \"" << c.text << "\"";
  // Too large for a double: refused, not infinite.
  EXPECT_EQ(reading(QString(400, QLatin1Char('9')), NumberKind::Decimal), "refused");
}

TEST(NumberEntry, IntegersTakeDigitsOnly) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"630", "int 630"},
      {" 0630 ", "int 630"},
      {"0", "int 0"},
      {"1 000", "int 1000"},
      {"2147483647", "int 2147483647"},
      {"", "null int"},
      {"abc", "refused"},
      {"63O", "refused"},  // a letter O
      {"-630", "refused"},
      {"+630", "refused"},
      {"630,5", "refused"},
      {"630.0", "refused"},
      {"6e2", "refused"},
      {"2147483648", "refused"},  // beyond the columns' INTEGER
      {"99999999999999999999", "refused"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(reading(QString::fromUtf8(c.text), NumberKind::Integer), c.expected)
        << "text: \"" << c.text << "\"";
}

TEST(NumberEntry, ADecimalIsShownWithACommaAndReadsBackExactly) {
  struct Case {
    double value;
    const char* expected;
  };
  const Case cases[] = {
      {0.5, "0,5"},
      {634.824, "634,824"},
      {-12, "-12"},
      {0, "0"},
      {-0.0, "0"},
      {0.07171, "0,07171"},
      {1234567.25, "1234567,25"},
      {1e-7, "0,0000001"},
      {1e20, "100000000000000000000"},
      {0.1 + 0.2, "0,30000000000000004"},
  };
  for (const Case& c : cases) {
    const QString text = decimalEntryText(c.value);
    EXPECT_EQ(text, c.expected);
    const std::optional<QVariant> back = readNumberEntry(text, NumberKind::Decimal);
    ASSERT_TRUE(back) << text.toStdString();
    EXPECT_EQ(back->toDouble(), c.value) << text.toStdString();
  }
}

TEST(NumberEntry, TheRefusalSaysWhatWasTypedInFrench) {
  EXPECT_EQ(refusedNumberMessage(QStringLiteral(" abc "), NumberKind::Decimal),
            QStringLiteral("« abc » n'est pas un nombre : tapez des chiffres, avec une virgule "
                           "ou un point avant les décimales (0,5)."));
  EXPECT_EQ(refusedNumberMessage(QStringLiteral("6a"), NumberKind::Integer),
            QStringLiteral("« 6a » n'est pas un nombre entier : seuls des chiffres sont "
                           "acceptés."));
}

}  // namespace
