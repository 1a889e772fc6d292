#include <gtest/gtest.h>

#include <limits>

#include "ImpConvert.h"
#include "ImpVariantOps.h"
#include "ImpModel.h"

namespace {
ImpValue txt(const char* s) {
  return ImpValue::fromText(QString::fromUtf8(s));
}
}  // namespace

TEST(ImpVariantOps, TextOfEveryKind) {
  const QChar saved = impDecimalSeparator();
  setImpDecimalSeparator(QLatin1Char(','));
  const struct {
    ImpValue v;
    const char* text;
  } cases[] = {
      {ImpValue(), ""},
      {ImpValue::null(), ""},
      {txt("abc"), "abc"},
      {ImpValue::fromInt32(-7), "-7"},
      {ImpValue::fromInt64(1LL << 40), "1099511627776"},
      {ImpValue::fromDouble(2.5), "2,5"},
      {ImpValue::fromCurrencyRaw(123400), "12,34"},
      {ImpValue::fromBool(true), "True"},
      {ImpValue::fromBool(false), "False"},
      {ImpValue::fromDateTime(45366), "15/03/2024"},
      {ImpValue::fromDateTime(45366.4375), "15/03/2024 10:30:00"},
      {ImpValue::fromDateTime(0.5), "12:00:00"},
      {ImpValue::fromDateTime(0), "30/12/1899"},
      {ImpValue::fromDateTime(1e300), "1e+300"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(impVariantText(c.v), QString::fromUtf8(c.text)) << c.v.debugString().toStdString();
  setImpDecimalSeparator(saved);
}

TEST(ImpVariantOps, AdditionFollowsTheVariantRules) {
  const struct {
    ImpValue a, b, sum;
  } cases[] = {
      {txt("ab"), txt("cd"), txt("abcd")},
      {txt("ab"), ImpValue(), txt("ab")},
      {txt("ab"), ImpValue::null(), ImpValue::null()},
      {ImpValue::null(), ImpValue::fromInt32(1), ImpValue::null()},
      {ImpValue::fromInt32(2), txt("3"), ImpValue::fromDouble(5)},
      {ImpValue::fromInt32(2), ImpValue::fromInt32(3), ImpValue::fromInt32(5)},
      {ImpValue::fromInt32(std::numeric_limits<int32_t>::max()), ImpValue::fromInt32(1),
       ImpValue::fromInt64(2147483648LL)},
      {ImpValue::fromInt64(std::numeric_limits<int64_t>::max()), ImpValue::fromInt32(1),
       ImpValue::fromDouble(9223372036854775808.0)},
      {ImpValue::fromCurrencyRaw(15000), ImpValue::fromInt32(1), ImpValue::fromCurrencyRaw(25000)},
      {ImpValue::fromCurrencyRaw(1), ImpValue::fromInt64(std::numeric_limits<int64_t>::max()),
       ImpValue::fromDouble(0.0001 + 9223372036854775807.0)},
      {ImpValue::fromDateTime(10), ImpValue::fromInt32(1), ImpValue::fromDateTime(11)},
      {ImpValue::fromBool(true), ImpValue::fromInt32(1), ImpValue::fromInt32(0)},
  };
  for (const auto& c : cases) {
    const ImpValue got = impVariantAdd(c.a, c.b);
    EXPECT_TRUE(got.identical(c.sum))
        << c.a.debugString().toStdString() << " + " << c.b.debugString().toStdString() << " gave "
        << got.debugString().toStdString();
  }
  try {
    impVariantAdd(ImpValue::fromInt32(1), txt(" - "));
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("Impossible de convertir une variante de type "
                                          "(UnicodeString) en type (Double)"));
  }
}

TEST(ImpVariantOps, ComparisonWithTheEmptyText) {
  EXPECT_TRUE(impVariantEqualsEmptyText(txt("")));
  EXPECT_TRUE(impVariantEqualsEmptyText(ImpValue()));
  EXPECT_FALSE(impVariantEqualsEmptyText(ImpValue::null()));
  EXPECT_FALSE(impVariantEqualsEmptyText(txt(" ")));
  EXPECT_THROW(impVariantEqualsEmptyText(ImpValue::fromDouble(0)), EConvertError);
  EXPECT_THROW(impVariantEqualsEmptyText(ImpValue::fromBool(false)), EConvertError);
}

TEST(ImpVariantOps, CurrencyFromDouble) {
  EXPECT_EQ(impDoubleToCurrencyRaw(1.23456), 12346);
  EXPECT_EQ(impDoubleToCurrencyRaw(0.00004), 0);
  EXPECT_EQ(impDoubleToCurrencyRaw(-2.5), -25000);
  EXPECT_THROW(impDoubleToCurrencyRaw(1e300), EConvertError);
  EXPECT_THROW(impDoubleToCurrencyRaw(std::numeric_limits<double>::quiet_NaN()), EConvertError);
}

TEST(ImpVariantOps, EqualityOfChecksAndChangeConditions) {
  const ImpValue null = ImpValue::null();
  EXPECT_TRUE(impVariantEquals(null, null));
  EXPECT_TRUE(impVariantEquals(null, ImpValue()));
  EXPECT_FALSE(impVariantEquals(null, ImpValue::fromText("")));
  EXPECT_TRUE(impVariantEquals(ImpValue::fromInt32(30), ImpValue::fromDouble(30.0)));
  EXPECT_TRUE(impVariantEquals(ImpValue::fromInt64(5), ImpValue::fromInt32(5)));
  EXPECT_FALSE(impVariantEquals(ImpValue::fromText("TV"), ImpValue::fromText("tv")));
  EXPECT_TRUE(impVariantEquals(ImpValue::fromCurrencyRaw(15000), ImpValue::fromDouble(1.5)));
}
