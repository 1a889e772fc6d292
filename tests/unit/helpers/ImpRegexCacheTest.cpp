#include <gtest/gtest.h>

#include <QElapsedTimer>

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

// The yes-or-no test runs PCRE2 directly; it must answer what Qt's own match answers.
TEST(ImpRegexCache, HasMatchAnswersAsQtMatch) {
  using O = QRegularExpression;
  const QString longRun = QString(5000, QLatin1Char('a')) + QLatin1Char('b');
  const QString loneSurrogate = QStringLiteral("ab") + QChar(0xD800) + QStringLiteral("cd");
  struct Case {
    QString pattern;
    O::PatternOptions opts;
    QString subject;
  };
  const Case cases[] = {
      {QStringLiteral("^F\\d+$"), O::DotMatchesEverythingOption, QStringLiteral("F100123")},
      {QStringLiteral("^F\\d+$"), O::DotMatchesEverythingOption, QStringLiteral("F10a")},
      {QStringLiteral("a.b"), O::DotMatchesEverythingOption, QStringLiteral("a\nb")},
      {QStringLiteral("a.b"), O::NoPatternOption, QStringLiteral("a\nb")},
      {QStringLiteral("^énergie$"), O::CaseInsensitiveOption, QStringLiteral("ÉNERGIE")},
      {QStringLiteral("^\\S"), O::DotMatchesEverythingOption, QString()},
      {QStringLiteral(""), O::NoPatternOption, QString()},
      {QStringLiteral("^x$"), O::MultilineOption, QStringLiteral("a\nx\nb")},
      {QStringLiteral("c"), O::NoPatternOption, loneSurrogate},
      {QStringLiteral("\\x{1F600}"), O::NoPatternOption, QStringLiteral("ok \U0001F600")},
      // Deep enough backtracking to outgrow the first JIT stack.
      {QStringLiteral("^(?:(a)|b)*b$"), O::NoPatternOption, longRun},
      {QStringLiteral("(unclosed"), O::NoPatternOption, QStringLiteral("(unclosed")},
  };
  EXPECT_TRUE(impRegexEntry(cases[10].pattern).hasMatch(longRun, {}, -1));
  for (const Case& c : cases) {
    const QRegularExpression qt(c.pattern, c.opts);
    EXPECT_EQ(impRegexEntry(c.pattern, c.opts).hasMatch(c.subject, {}, -1),
              qt.match(c.subject).hasMatch())
        << c.pattern.toStdString() << " on " << c.subject.left(20).toStdString();
  }
}

// A test that needs too much work is no answer: it raises, where a failed match would let a
// reversed test pass. Past it, the test and the entry go on answering.
TEST(ImpRegexCache, ATestThatNeedsTooMuchWorkRaisesNamingItsPattern) {
  const ImpRegexEntry& e = impRegexEntry(QStringLiteral("^(a|aa)+$"));
  const auto where = [] { return QStringLiteral("zone diff, champ titre, checkregex"); };
  try {
    e.hasMatch(QString(40, u'a') + u'b', where, 6);
    ADD_FAILURE() << "no error";
  } catch (const EImpPatternLimit& error) {
    EXPECT_EQ(error.message(),
              "Expression régulière trop coûteuse \"^(a|aa)+$\" (zone diff, champ titre, "
              "checkregex, ligne 7) : elle demande trop de travail sur une valeur de 41 "
              "caractères (match limit exceeded) ; simplifiez-la");
  }
  EXPECT_TRUE(e.hasMatch(QString(40, u'a'), where, 6));
  EXPECT_FALSE(e.hasMatch(QStringLiteral("ab"), where, 6));
}

// One test of one value ends within the bounds whatever the pattern, on the JIT and, as PCRE2
// runs where the JIT cannot be used, on the interpreter: the step limit on a short value
// (exponential backtracking) and the depth on a line of 1,048,576 characters. The bound is
// generous for sanitizer builds; a plain build takes 1 to 80 ms.
TEST(ImpRegexCache, TheWorstTestOfOneValueEndsWithinItsBounds) {
  const qsizetype line = 1'048'576;
  struct Case {
    const char* pattern;
    QString subject;
  };
  const Case cases[] = {
      {"^(a|aa)+$", QString(40, u'a') + u'b'},    {"^(a|aa)+$", QString(line, u'a') + u'b'},
      {"^(?:a|b)*$", QString(line, u'a') + u'c'}, {"(\\w+\\s?)+$", QString(line, u'a') + u'!'},
      {"^(.*?,){11}P", QString(line, u',')},
  };
  impRegexEntry(QStringLiteral("x"));  // Qt reads its switch once, at its first pattern
  for (const bool jit : {true, false}) {
    if (!jit) qputenv("QT_ENABLE_REGEXP_JIT", "0");
    impRegexCacheClear();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.pattern) + (jit ? " (JIT)" : " (interpreter)"));
      const ImpRegexEntry& e = impRegexEntry(QString::fromLatin1(c.pattern));
      QElapsedTimer timer;
      timer.start();
      EXPECT_THROW(e.hasMatch(c.subject, {}, -1), EImpPatternLimit);
      EXPECT_LT(timer.elapsed(), 2000);
    }
  }
  qunsetenv("QT_ENABLE_REGEXP_JIT");
  impRegexCacheClear();
}

TEST(ImpRegexReplace, ExpandsGroupReferencesAsThePlatformDoes) {
  struct Case {
    const char* pattern;
    const char* subject;
    const char* replacement;
    const char* expected;
  };
  const Case cases[] = {
      {",", "12,5", ".", "12.5"},
      {"(\\d+)-(\\d+)", "10-20", "$2-$1", "20-10"},
      // Two digits only when that group exists: with one group "$100" is group 1 then "00".
      {"(\\d+\\.\\d\\d).*", "12.34567890", "$100", "12.3400"},
      {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", "abcdefghijk", "$11$10", "kj"},
      {"(?<word>\\w+)", "hi", "<${word}|${1}>", "<hi|hi>"},
      {"b", "abc", "[$&|$0|$`|$'|$_]", "a[b|b|a|c|abc]c"},
      {"(x)", "x", "\\1\\\\\\d", "x\\\\d"},
      {"(x)|(y)", "y", "[$1]", "[]"},  // a group that took no part
      {"z", "abc", "$1", "abc"},       // no match: unchanged
      {"x*", "ab", "-", "-a-b-"},      // empty matches as in Perl
      {"a", "aaa", "$", "$$$"},        // a lone dollar stands for itself
      {"a", "a", "${}", "${}"},
      {"^", "one\ntwo", ">", ">one\ntwo"},
  };
  for (const auto& c : cases) {
    const QRegularExpression re = impRegex(QString::fromUtf8(c.pattern));
    EXPECT_EQ(
        impRegexReplace(re, QString::fromUtf8(c.subject), QString::fromUtf8(c.replacement), {}, -1),
        QString::fromUtf8(c.expected))
        << c.pattern << " on " << c.subject;
  }
}
