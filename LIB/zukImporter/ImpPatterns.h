#pragma once
// How the filter's patterns are read: the "!" and "/i/" prefixes of tests and checks, the options
// each kind of pattern is compiled with, the check that a pattern compiles as the filter loads,
// the check test of a field, and where a pattern stands in the filter, as messages name it.

#include <QRegularExpression>
#include <QString>

#include "ImpModel.h"
#include "ImpRegexCache.h"

namespace imppattern {

// Helper patterns are case-sensitive and "." also matches line breaks; "saveif" patterns are
// plain: case-sensitive, "." stops at a line break.
inline constexpr QRegularExpression::PatternOptions kHelperPatternOptions =
    QRegularExpression::DotMatchesEverythingOption;
inline constexpr QRegularExpression::PatternOptions kSaveIfPatternOptions =
    QRegularExpression::NoPatternOption;

// A test pattern taken apart: the pattern to compile, whether the test is reversed, and whether
// letter case is ignored; without "/i/", "." also matches line breaks.
struct ImpTestPattern {
  QString pattern;
  bool reverse = false;
  bool caseInsensitive = false;
  QRegularExpression::PatternOptions options() const {
    return caseInsensitive ? QRegularExpression::CaseInsensitiveOption
                           : QRegularExpression::DotMatchesEverythingOption;
  }
};

// The tests of headers, activations, new-record conditions, subzones and transformers: "!"
// reverses the test, or else "/i/" ignores letter case.
ImpTestPattern testPatternOf(const QString& text);
// The check test of a field: "!" (only before a longer pattern) reverses it, then "/i/".
ImpTestPattern checkPatternOf(const QString& text);

// How a pattern of the filter is read, and so compiled.
enum class ImpPatternKind { Test, Check, Helper, SaveIf };

// Compiles text as its kind is compiled when it is used; one that does not compile raises
// EImpPatternError naming it and `where` it stands.
void requirePattern(const QString& text, ImpPatternKind kind, const QString& where);

// The check test of a field (checkPatternOf) on text; `where` and line (from 0, or -1) name the
// test when it needs too much work (EImpPatternLimit).
bool checkPatternMatches(const QString& checkRegex, const QString& text,
                         const ImpPatternPlace& where, int line);

// Where a pattern of a zone, or of one of its fields, stands in the filter, as the messages
// about patterns name it: "zone Z, attribute" and "zone Z, champ f, attribute".
QString zonePlace(const TImpZone* AZone, const QString& AAttr);
QString fieldPlace(const TImpZoneField* AField, const QString& AAttr);

// The check pattern as messages show it: without its "!" and "/i/" prefixes.
QString bareCheckPattern(const QString& checkRegex);

}  // namespace imppattern
