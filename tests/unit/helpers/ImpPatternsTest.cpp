// The check test of a field: its "!" and "/i/" prefixes, and the pattern as messages show it.

#include <gtest/gtest.h>

#include "ImpPatterns.h"

using namespace imppattern;

TEST(ImpPatterns, CheckPatterns) {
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
