// The small rules the run shares: check patterns, variant equality, the on-fail message format.

#include <gtest/gtest.h>

#include "ImpRunUtil.h"

using namespace imprun;

TEST(RunUtil, CheckPatterns) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  const Case cases[] = {
      {"!^$", "", false},     {"!^$", "x", true},          {"/i/^abc", "ABC", true},
      {"^abc", "ABC", false}, {"!/i/abc", "xAbCx", false}, {"!/i/abc", "xyz", true},
      {"!", "!", true},       {"a.b", "a\nb", true},       {"/i/a.b", "a\nb", false},
      {"/i/!x", "!X", true},  {"(", "(", false},           {"!(", "(", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(checkPatternMatches(c.pattern, c.text, {}, -1), c.matches)
        << c.pattern << " / " << c.text;
  EXPECT_EQ(bareCheckPattern("!/i/abc"), "abc");
  EXPECT_EQ(bareCheckPattern("!"), "!");
}

TEST(RunUtil, ValuesEqual) {
  const ImpValue null = ImpValue::null();
  EXPECT_TRUE(valuesEqual(null, null));
  EXPECT_TRUE(valuesEqual(null, ImpValue()));
  EXPECT_FALSE(valuesEqual(null, ImpValue::fromText("")));
  EXPECT_TRUE(valuesEqual(ImpValue::fromInt32(30), ImpValue::fromDouble(30.0)));
  EXPECT_TRUE(valuesEqual(ImpValue::fromInt64(5), ImpValue::fromInt32(5)));
  EXPECT_FALSE(valuesEqual(ImpValue::fromText("TV"), ImpValue::fromText("tv")));
  EXPECT_TRUE(valuesEqual(ImpValue::fromCurrencyRaw(15000), ImpValue::fromDouble(1.5)));
}

TEST(RunUtil, OneStringFormat) {
  EXPECT_EQ(formatOneString("code %s refusé", "X1"), "code X1 refusé");
  EXPECT_EQ(formatOneString("100%% [%-3s]", "ab"), "100% [ab ]");
  EXPECT_EQ(formatOneString("sans argument", "x"), "sans argument");
  EXPECT_EQ(formatOneString("[%4s]", "ab"), "[  ab]");
  EXPECT_EQ(formatOneString("[%.1s]", "ab"), "[a]");
  EXPECT_THROW(formatOneString("%d", "x"), EConvertError);
  EXPECT_THROW(formatOneString("%s %s", "x"), EConvertError);
  EXPECT_THROW(formatOneString("fin %", "x"), EConvertError);
}
