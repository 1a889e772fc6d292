// The script functions that compute from their arguments alone: the integer power and the
// regular-expression test and replacement.
#include <QRegularExpression>

#include "ImpException.h"
#include "ImpRegexCache.h"
#include "ImpScriptFunctions.h"
#include "PsCore.h"

namespace impscript {

namespace {

// Patterns are compiled once, in the engine's cache: a script may test the same pattern for
// every line. One that does not compile, or a test that needs too much work, is an error of the
// script, which its run reports; the import goes on. A copy: it stays valid whatever the cache
// does while the script goes on.
ImpRegexEntry pattern(const QString& expression, const QString& options, const QString& function) {
  const ImpRegexEntry& e = impRegexEntry(
      expression, options.contains(u'i') ? QRegularExpression::CaseInsensitiveOption
                                         : QRegularExpression::DotMatchesEverythingOption);
  if (!e.re.isValid()) throw EImporterException(impRegexErrorText(expression, function, e.re));
  return e;
}

// The replacement text of one match: "$n" and "\n" stand for the groups, "$$" for "$".
QString expand(const QString& with, const QRegularExpressionMatch& m) {
  QString out;
  for (qsizetype i = 0; i < with.size(); ++i) {
    QChar c = with[i];
    if ((c == u'$' || c == u'\\') && i + 1 < with.size()) {
      if (c == u'$' && with[i + 1] == u'$') {
        out += u'$';
        ++i;
        continue;
      }
      qsizetype j = i + 1;
      bool braces = c == u'$' && with[j] == u'{';
      if (braces) ++j;
      int group = -1;
      qsizetype k = j;
      // at most two digits, and only as many as name a group
      while (k < with.size() && k - j < 2 && with[k].isDigit() && with[k].unicode() < 128) {
        int g = (group < 0 ? 0 : group * 10) + (with[k].unicode() - '0');
        if (g > m.lastCapturedIndex() && group >= 0) break;
        group = g;
        ++k;
      }
      if (group >= 0 && (!braces || (k < with.size() && with[k] == u'}'))) {
        out += m.captured(group);
        i = braces ? k : k - 1;
        continue;
      }
    }
    out += c;
  }
  return out;
}

}  // namespace

double power(double value, int32_t exponent) {
  int64_t e = exponent;
  const bool negative = e < 0;
  if (negative) e = -e;
  double result = 1, base = value;
  while (e > 0) {
    if (e & 1) result *= base;
    base *= base;
    e >>= 1;
  }
  return negative ? 1 / result : result;
}

// A script runs outside any one line of the file (a BOF script before the first): the messages
// name the function alone.
bool TestRegex(const QString& str, const QString& expression, const QString& options) {
  const QString function = QStringLiteral("TestRegex");
  const auto where = [&] { return function; };
  return pattern(expression, options, function).hasMatch(str, where, -1);
}

QString ReplaceRegex(const QString& str, const QString& expression, const QString& replacewith,
                     const QString& options) {
  const QString function = QStringLiteral("ReplaceRegex");
  const QRegularExpression re = pattern(expression, options, function).re;
  const auto where = [&] { return function; };
  return impReplaceMatches(re, str, where, -1, [&](QString& out, const QRegularExpressionMatch& m) {
    out += expand(replacewith, m);
    ps::checkTextSize(out.size());
  });
}

}  // namespace impscript
