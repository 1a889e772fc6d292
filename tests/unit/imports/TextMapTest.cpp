// The caches' map of texts: a text finds its own entry and no other, whatever it holds.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <algorithm>

#include "imports/TextMap.h"

TEST(TextMap, ATextFindsExactlyItsOwnEntry) {
  const QStringList texts = {QString(),
                             QStringLiteral("ACME"),
                             QStringLiteral("acme"),
                             QStringLiteral("ACME "),
                             QStringLiteral(" ACME"),
                             QStringLiteral("Éléphant & Cie"),
                             QStringLiteral("Elephant & Cie"),
                             QString::fromUtf8("Clap \xF0\x9F\x8E\xAC"),
                             QStringLiteral("a") + QChar(0xD800),
                             QStringLiteral("SP1000001"),
                             QStringLiteral("SP1000010")};
  TextMap<int> map;
  for (int i = 0; i < texts.size(); ++i) EXPECT_TRUE(map.emplace(texts[i], i).second);
  EXPECT_EQ(map.size(), size_t(texts.size()));
  for (int i = 0; i < texts.size(); ++i) {
    // A copy that shares nothing with the key stored.
    const QString probe = QString(texts[i].constData(), texts[i].size());
    const auto it = map.find(probe);
    ASSERT_NE(it, map.end()) << texts[i].toStdString();
    EXPECT_EQ(it->second, i);
  }
  EXPECT_EQ(map.find(QStringLiteral("ACM")), map.end());
  EXPECT_EQ(map.find(QStringLiteral("ACMEE")), map.end());
}

TEST(TextMap, ManyCodesOfOneShapeStayApart) {
  TextMap<int> map;
  for (int i = 0; i < 100000; ++i) map.emplace(QStringLiteral("SP%1").arg(1000000 + i), i);
  ASSERT_EQ(map.size(), 100000u);
  for (int i = 0; i < 100000; i += 997)
    EXPECT_EQ(map.at(QStringLiteral("SP%1").arg(1000000 + i)), i);
  // Spread over the buckets: no bucket holds more than a handful.
  size_t longest = 0;
  for (size_t b = 0; b < map.bucket_count(); ++b) longest = std::max(longest, map.bucket_size(b));
  EXPECT_LT(longest, 12u);
}
