#pragma once
// Small routines shared by the run's files (run, header search, line analysis, field filling):
// the level "none" test, the variant equality of checks and change conditions, the text of a
// caught error, the one-argument message format and the compiled patterns of checks.

#include <QRegularExpression>
#include <QString>
#include <exception>

#include "ImpModel.h"
#include "ImpRegexCache.h"
#include "ImpValue.h"
#include "ImpException.h"

namespace imprun {

// Zones of the level "none" are not records of the host (sheet switches, tables, type none).
inline bool isNoneLevel(const TImpLevel* level) {
  return level == nullptr || level->fname == QLatin1String("none");
}

inline bool isNullish(const ImpValue& v) {
  return v.isEmptyOrNull();
}

// Variant equality as checks and change conditions use it: Null (or never assigned) equals only
// Null; numbers, Booleans and dates compare by value; texts compare exactly; a text and a number
// compare through the number's text.
bool valuesEqual(const ImpValue& a, const ImpValue& b);

// Formats a user message that may hold one string placeholder (%s, with optional '-', width and
// precision) and literal "%%". Any other placeholder, or a second one, raises EConvertError as
// the platform's Format does on a mismatched argument list.
QString formatOneString(const QString& format, const QString& arg);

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

}  // namespace imprun
