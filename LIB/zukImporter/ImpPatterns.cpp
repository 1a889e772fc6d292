// The filter's patterns read and compiled as their kind asks, and where each stands.

#include "ImpPatterns.h"

namespace imppattern {

namespace {

// A check pattern taken apart and compiled, kept with the text it came from.
struct CheckPattern {
  QString source;
  bool reverse = false;
  ImpRegexEntry entry;
};

CheckPattern parseCheckPattern(const QString& checkRegex) {
  CheckPattern c;
  c.source = checkRegex;
  const ImpTestPattern t = checkPatternOf(checkRegex);
  c.reverse = t.reverse;
  c.entry = impRegexEntry(t.pattern, t.options());
  return c;
}

}  // namespace

ImpTestPattern testPatternOf(const QString& text) {
  ImpTestPattern t;
  if (text.startsWith(QLatin1Char('!'))) {
    t.reverse = true;
    t.pattern = text.mid(1);
  } else if (text.startsWith(QLatin1String("/i/"))) {
    t.caseInsensitive = true;
    t.pattern = text.mid(3);
  } else {
    t.pattern = text;
  }
  return t;
}

ImpTestPattern checkPatternOf(const QString& text) {
  ImpTestPattern t;
  t.pattern = text;
  if (t.pattern.size() > 1 && t.pattern.startsWith(QLatin1Char('!'))) {
    t.pattern.remove(0, 1);
    t.reverse = true;
  }
  if (t.pattern.startsWith(QLatin1String("/i/"))) {
    t.pattern.remove(0, 3);
    t.caseInsensitive = true;
  }
  return t;
}

void requirePattern(const QString& text, ImpPatternKind kind, const QString& where) {
  switch (kind) {
    case ImpPatternKind::Test: {
      const ImpTestPattern t = testPatternOf(text);
      impCheckedRegexEntry(t.pattern, t.options(), where);
      return;
    }
    case ImpPatternKind::Check: {
      const ImpTestPattern t = checkPatternOf(text);
      impCheckedRegexEntry(t.pattern, t.options(), where);
      return;
    }
    case ImpPatternKind::Helper:
      impCheckedRegexEntry(text, kHelperPatternOptions, where);
      return;
    case ImpPatternKind::SaveIf:
      impCheckedRegexEntry(text, kSaveIfPatternOptions, where);
      return;
  }
}

bool checkPatternMatches(const QString& checkRegex, const QString& text,
                         const ImpPatternPlace& where, int line) {
  // The same few fields check every line with the text they were loaded with. Each slot holds
  // its source text, so a text that shares its characters is that very pattern.
  thread_local CheckPattern recent[8];
  thread_local unsigned next = 0;
  const CheckPattern* hit = nullptr;
  for (const CheckPattern& c : recent)
    if (c.source.constData() == checkRegex.constData() && c.source.size() == checkRegex.size() &&
        !c.source.isNull()) {
      hit = &c;
      break;
    }
  if (!hit) {
    CheckPattern& slot = recent[next++ % std::size(recent)];
    slot = parseCheckPattern(checkRegex);
    hit = &slot;
  }
  return hit->entry.hasMatch(text, where, line) != hit->reverse;
}

QString bareCheckPattern(const QString& checkRegex) {
  return checkPatternOf(checkRegex).pattern;
}

QString zonePlace(const TImpZone* AZone, const QString& AAttr) {
  return QStringLiteral("zone %1, %2").arg(AZone->fname, AAttr);
}

QString fieldPlace(const TImpZoneField* AField, const QString& AAttr) {
  return QStringLiteral("zone %1, champ %2, %3")
      .arg(AField->fZone->fname, AField->fFieldDef->fname, AAttr);
}

}  // namespace imppattern
