#pragma once
// Compiled regular expressions shared by the whole engine. Filters apply the same few patterns
// to every cell and line, so each (pattern, options) pair is compiled once and kept. The engine
// runs on one thread (one DoImport at a time), so the cache has no lock.

#include <QRegularExpression>
#include <QString>
#include <memory>

#include "ImpException.h"

// A cached pattern: Qt's compiled form for captures and replacements, and the same pattern
// compiled by PCRE2 itself for the yes-or-no tests that header search, checks and conditions
// run on every cell. Qt builds a match context and match data for each match it runs, which
// costs ten times the match of a short pattern; hasMatch() reuses one set per thread.
struct ImpRegexEntry {
  QRegularExpression re;
  std::shared_ptr<struct ImpPcreCode> code;  // null when only Qt could compile the pattern
  // Exactly re.match(subject).hasMatch(): same library, same compile options, a JIT stack
  // that grows to the same size when a match needs it.
  bool hasMatch(const QString& subject) const;
};

// The cached entry for (pattern, opts); valid until the next pattern is added.
const ImpRegexEntry& impRegexEntry(const QString& pattern,
                                   QRegularExpression::PatternOptions opts = {});

// The compiled pattern for (pattern, opts). The copy returned shares the compiled code with the
// cached one (QRegularExpression is implicitly shared), so it stays usable whatever happens to
// the cache later; `const QRegularExpression& re = impRegex(...)` is fine.
// An invalid pattern is cached too: callers test isValid() and report errorString().
QRegularExpression impRegex(const QString& pattern, QRegularExpression::PatternOptions opts = {});

// The message of a pattern that does not compile: the pattern as compiled, where it stands (in
// the filter, or the script function that was given it), the library's error and the offset in
// the pattern at which it failed.
QString impRegexErrorText(const QString& pattern, const QString& where,
                          const QRegularExpression& re);

// A pattern that does not compile ends the load of its filter.
class EImpPatternError : public EImporterException {
 public:
  using EImporterException::EImporterException;
};

// impRegexEntry(pattern, opts), raising EImpPatternError with impRegexErrorText when the pattern
// does not compile.
const ImpRegexEntry& impCheckedRegexEntry(const QString& pattern,
                                          QRegularExpression::PatternOptions opts,
                                          const QString& where);

// How many patterns the cache has compiled since the process started (tests use it to show
// that a pattern applied to every value is compiled once).
long long impRegexCompileCount();
// Number of patterns held.
int impRegexCacheSize();
// Drops every pattern.
void impRegexCacheClear();

// Every match of re in subject replaced by replacement, the way the platform's replace expands
// it: "$1" to "$99" (two digits only when that group exists, so "$100" with one group is group 1
// then "00"), "${n}" and "${name}", "$&" and "$0" (the match), "$`" (the text before it), "$'"
// (the text after it), "$_" (the whole subject), "\1" to "\9" and "\\" (a backslash). A group
// that did not take part gives the empty text; any other character stands for itself. An
// invalid re leaves the subject unchanged (callers report the error).
QString impRegexReplace(const QRegularExpression& re, const QString& subject,
                        const QString& replacement);
