// The tests of one cell of the file against a pattern, after the helpers of one moment, which the
// header search, the activity tests, the new-record conditions and the subzones all make; and the
// helpers as the run's steps apply them.

#include "ImpConvert.h"
#include "ImpHelpers.h"
#include "ImpImporter.h"
#include "ImpRegexCache.h"
#include "ImpPatterns.h"

bool ImpImporter::MatchAtPos(TImpZone* AZone, const QString& APattern, int Start, int Length,
                             int RowDelta, impHelpersWhen AWhen, TImpHelperList* AHelpers,
                             const ImpPatternPlace& APlace) {
  const imppattern::ImpTestPattern test = imppattern::testPatternOf(APattern);
  const ImpValue cell = input_.GetStringAtPos(Start, Length, RowDelta, false);
  QString text = cell.isText() ? cell.text() : QString();
  qsizetype from = 0;
  qsizetype to = text.size();
  while (from < to && text[from].unicode() <= 32) ++from;
  while (to > from && text[to - 1].unicode() <= 32) --to;
  text = text.mid(from, to - from);
  if (AWhen != hwNone && AHelpers && AHelpers->Count() > 0)
    text = ValueToText(ApplyHelpers(AZone, AWhen, AHelpers, ImpValue::fromText(text)));
  const bool matched =
      test.pattern.isEmpty() ||
      impRegexEntry(test.pattern, test.options()).hasMatch(text, APlace, currligne + RowDelta);
  return matched != test.reverse;
}

ImpValue ImpImporter::ApplyHelpers(TImpZone* AZone, impHelpersWhen AWhen,
                                   const TImpHelperList* AHelpers, const ImpValue& AValue) {
  return ::ApplyHelpers(model_, run_, AZone, AWhen, AHelpers, AValue);
}
