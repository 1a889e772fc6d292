#pragma once
// Compiled regular expressions shared by the whole engine. Filters apply the same few patterns
// to every cell and line, so each (pattern, options) pair is compiled once and kept. The engine
// runs on one thread (one DoImport at a time), so the cache has no lock.

#include <QRegularExpression>
#include <QString>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "ImpException.h"

// Where a pattern stands in the filter ("zone diff, champ code, checkregex"), for the message of
// a test that needs too much work. Tests run on every cell, so the text is made only for that
// message, by the callable given; it must outlive the test, as a lambda written in the call does.
class ImpPatternPlace {
 public:
  ImpPatternPlace() = default;
  template <typename F, typename = std::enable_if_t<std::is_invocable_r_v<QString, const F&>>>
  ImpPatternPlace(const F& place)  // NOLINT: a lambda stands for its place
      : context_(&place), text_([](const void* c) { return (*static_cast<const F*>(c))(); }) {}
  QString text() const { return text_ ? text_(context_) : QString(); }

 private:
  const void* context_ = nullptr;
  QString (*text_)(const void*) = nullptr;
};

// A cached pattern: Qt's compiled form for captures and replacements, and the same pattern
// compiled by PCRE2 itself for the yes-or-no tests that header search, checks and conditions
// run on every cell. Qt builds a match context and match data for each match it runs, which
// costs ten times the match of a short pattern; hasMatch() reuses one set per thread.
struct ImpRegexEntry {
  QRegularExpression re;
  std::shared_ptr<struct ImpPcreCode> code;  // null when only Qt could compile the pattern
  // re.match(subject).hasMatch(): same library, same compile options, the JIT unless Qt's
  // switch QT_ENABLE_REGEXP_JIT=0 turns it off, a JIT stack that grows to the same size when a
  // match needs it. But the work of one test is bounded, and a test that needs more raises
  // EImpPatternLimit naming the pattern, `where` it stands and the line under test (from 0; -1
  // for none), since neither yes nor no would be its answer.
  bool hasMatch(const QString& subject, const ImpPatternPlace& where, int line) const;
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

// A test that needs more work than one test of one value may take: its answer is unknown, and
// taking it for a failed match would let a reversed test pass a value that matches. It ends the
// run; in a script it is an error of that script.
class EImpPatternLimit : public EImporterException {
 public:
  using EImporterException::EImporterException;
};

// The message of such a test: the pattern as compiled, where it stands and the line (counted
// from 0, shown from 1; -1 for none), the length of the value, and the library's reason when
// known (Qt does not give it).
QString impRegexLimitText(const QString& pattern, const QString& where, int line,
                          qsizetype valueLength, const QString& reason = {});

// Qt gives a match that PCRE2 ended on an error as an invalid match, and no reason. With a
// valid pattern and a value of valid UTF-16 (PCRE2 refuses the others before any work, and
// they read as no match, as in hasMatch()) the reason is the work of the match: raises
// EImpPatternLimit. matchValid is the isValid() of the match or of the ended match iterator.
void impRequireQtMatch(const QRegularExpression& re, bool matchValid, const QString& subject,
                       const ImpPatternPlace& where, int line);

// Whether a global match came to the end of its matches rather than to an error: Qt leaves its
// iterator invalid after an empty match at the very end of the subject too (it tries one place
// past the end). last is the last match the iterator gave (none when it gave none).
inline bool impQtGlobalMatchEnded(const QRegularExpressionMatchIterator& it,
                                  const QRegularExpressionMatch& last, qsizetype subjectSize) {
  return it.isValid() ||
         (last.hasMatch() && last.capturedLength(0) == 0 && last.capturedEnd(0) == subjectSize);
}

// Every match of re in subject replaced by what expand(out, match) appends to out for it, the
// text between the matches kept: the one loop of the replacements (helpers, transformers, the
// scripts' ReplaceRegex), which differ only in how they expand a match. No match gives subject
// itself; an invalid re too (callers report it). A match that needs too much work raises
// EImpPatternLimit with `where` and line.
template <typename Expand>
QString impReplaceMatches(const QRegularExpression& re, const QString& subject,
                          const ImpPatternPlace& where, int line, Expand&& expand) {
  if (!re.isValid()) return subject;
  QRegularExpressionMatchIterator it = re.globalMatch(subject);
  if (!it.hasNext()) {
    impRequireQtMatch(re, it.isValid(), subject, where, line);
    return subject;
  }
  QString out;
  qsizetype last = 0;
  QRegularExpressionMatch m;
  while (it.hasNext()) {
    m = it.next();
    out += QStringView(subject).mid(last, m.capturedStart(0) - last);
    expand(out, m);
    last = m.capturedEnd(0);
  }
  impRequireQtMatch(re, impQtGlobalMatchEnded(it, m, subject.size()), subject, where, line);
  out += QStringView(subject).mid(last);
  return out;
}

// The bounds of one test of one value, set on the reused match context: a pattern that reads a
// line of 1,048,576 characters once takes about a million steps at a depth of a few; these allow
// five times the steps, and as much backtracking depth as the JIT's largest stack holds, while
// the worst test ends within about 100 ms on the JIT as on the interpreter. The limits count
// from each position at which a match is tried, so a pattern that is slow at every position of
// a long value is bounded only per position. Qt's own matches keep the library's defaults.
inline constexpr uint32_t kImpRegexMatchLimit = 5'000'000;
inline constexpr uint32_t kImpRegexDepthLimit = 50'000;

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
// invalid re leaves the subject unchanged (callers report the error); a match that needs too
// much work raises EImpPatternLimit with `where` and line.
QString impRegexReplace(const QRegularExpression& re, const QString& subject,
                        const QString& replacement, const ImpPatternPlace& where, int line);
