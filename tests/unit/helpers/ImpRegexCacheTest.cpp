#include <gtest/gtest.h>

#include "ImpRegexCache.h"

TEST(ImpRegexCache, CompilesEachPatternAndOptionSetOnce) {
  const long long before = impRegexCompileCount();
  for (int i = 0; i < 100; ++i) {
    EXPECT_TRUE(impRegex(QStringLiteral("a+b")).match(QStringLiteral("xaab")).hasMatch());
    EXPECT_TRUE(impRegex(QStringLiteral("a+b"), QRegularExpression::CaseInsensitiveOption)
                    .match(QStringLiteral("AB"))
                    .hasMatch());
  }
  EXPECT_EQ(impRegexCompileCount() - before, 2);
  // The options are part of the key: the case-sensitive pattern does not match "AB".
  EXPECT_FALSE(impRegex(QStringLiteral("a+b")).match(QStringLiteral("AB")).hasMatch());
}

TEST(ImpRegexCache, InvalidPatternIsReportedNotThrown) {
  const QRegularExpression& re = impRegex(QStringLiteral("(unclosed"));
  EXPECT_FALSE(re.isValid());
  EXPECT_FALSE(re.errorString().isEmpty());
}

TEST(ImpRegexCache, CopiesOutliveTheCache) {
  const QRegularExpression re = impRegex(QStringLiteral("^x(\\d)$"));
  impRegexCacheClear();
  EXPECT_EQ(impRegexCacheSize(), 0);
  EXPECT_EQ(re.match(QStringLiteral("x7")).captured(1), QStringLiteral("7"));
}
