// A text cut to a length in UTF-16 units keeps a character outside the first plane whole or
// drops it, never half of it.
#include "ImpTextCut.h"

#include <gtest/gtest.h>

namespace {

TEST(TextCut, APairIsKeptWholeOrDropped) {
  const QString pair = QString::fromUtf8("\U0001D11E");  // two units
  struct Case {
    const char* name;
    QString text;
    qsizetype max;
    QString expected;
  };
  const Case cases[] = {
      {"shorter than the cut", "abc", 5, "abc"},
      {"exactly the cut", "abc", 3, "abc"},
      {"plain letters", "abcdef", 4, "abcd"},
      {"the cut would fall inside the pair", "ab" + pair + "c", 3, "ab"},
      {"the pair ends at the cut", "ab" + pair + "c", 4, "ab" + pair},
      {"the pair starts at the cut", "ab" + pair, 2, "ab"},
      {"nothing but a pair, one unit", pair, 1, ""},
      {"two pairs, three units", pair + pair, 3, pair},
      {"a cut to nothing", "abc", 0, ""},
      {"a lone low half is a unit like any other", QString(QChar(0xDC00)) + "ab", 1,
       QString(QChar(0xDC00))},
      {"a lone high half at the cut goes as it stands", "a" + QString(QChar(0xD834)) + "b", 2,
       "a" + QString(QChar(0xD834))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cutToWholeCharacters(c.text, c.max), c.expected);
    EXPECT_EQ(wholeCharacterCut(c.text, c.max), c.expected.size());
  }
}

}  // namespace
