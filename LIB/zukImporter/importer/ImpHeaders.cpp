// Header search and zone validity: where each zone and field sits on the sheet, which zones
// can be read (each zone's own test included), and what a sheet without its headers lacked.

#include "ImpConvert.h"
#include "ImpImporter.h"
#include "ImpPatterns.h"
#include "Rodod32.h"

using namespace imppattern;

namespace {

// A column range as written: first may exceed last, and both ends count, so "7~3" covers 3 to 7.
struct ColumnSpan {
  int first;
  int last;
};

// The tokens of a candidate list "a|b~c|...": read up to the first empty token.
std::vector<ColumnSpan> candidateSpans(const QString& col) {
  // For "2~4|8||9" the spans are {2,4} and {8,8}: the empty token ends the list, so 9 is never
  // read.
  std::vector<ColumnSpan> spans;
  for (const QString& token : col.split(QLatin1Char('|'))) {
    if (token.isEmpty()) break;
    ColumnSpan s{};
    const qsizetype tilde = token.indexOf(QLatin1Char('~'));
    if (tilde >= 0) {
      s.first = StrToIntZero(token.left(tilde));
      s.last = StrToIntZero(token.mid(tilde + 1));
    } else {
      s.first = s.last = StrToIntZero(token);
    }
    spans.push_back(s);
  }
  return spans;
}

bool insideSpans(const std::vector<ColumnSpan>& spans, int c) {
  for (const ColumnSpan& s : spans)
    if (c >= std::min(s.first, s.last) && c <= std::max(s.first, s.last)) return true;
  return false;
}

void placeRelativeField(const ImpRunState& run, TImpZone* zone, TImpZoneField* f) {
  // A "+N" or "-N" column becomes absolute only once the zone's column is known: zone at 4, "+2"
  // gives 6 and "-1" gives 3. A "-N" on a field searched through a candidate list is left alone,
  // and one that falls below 0 is logged and set to 0, which leaves the field unread.
  if (zone->fStart <= 0) return;
  if (f->fCol.startsWith(QLatin1Char('+'))) {
    f->fStart = zone->fStart + StrToIntZero(f->fCol.mid(1));
  } else if (f->fCol.startsWith(QLatin1Char('-')) && f->fOriginalStart != -3) {
    f->fStart = zone->fStart - StrToIntZero(f->fCol.mid(1));
    if (f->fStart < 0) {
      if (run.Logs())
        run.Log(QStringLiteral("  field %1.%2 : invalid negative column reference %3")
                    .arg(zone->fname, f->fFieldDef->fname, f->fCol),
                false);
      f->fStart = 0;
    }
  }
}

// "name+N": N columns after the field of that name, once that field is placed.
int resolveNamedColumn(const TImpZone* zone, const QString& col) {
  // Only the first field of that name counts; while it has no column, or if no field has the name,
  // the result stays -2, so "total+3" gives 8 only once total is placed at 5.
  const QString name = col.section(QLatin1Char('+'), 0, 0);
  for (const auto& other : *zone->fFields) {
    if (other->fFieldDef->fname != name) continue;
    if (other->fStart < 1) return -2;
    return other->fStart + StrToIntZero(GetToken(col, 2, QLatin1Char('+')));
  }
  return -2;
}

// What the fields that fill before the headers read is kept as the value they had.
void keepValuesBeforeHeaders(TImpZone* zone) {
  // A sticky field that read nothing keeps its previous value, and "*NULL*" in a text field
  // becomes the empty text; OldValue then follows the value, and LastNonEmptyValue only a value
  // neither null nor empty.
  for (const auto& f : *zone->fFields) {
    if (!f->FillBeforeHeadersFound) continue;
    if (f->fIsSticky && f->Value.isEmptyOrNull())
      f->Value = f->OldValue;
    else if (!f->Value.isEmptyOrNull() && f->fFieldDef->ftype == iftString && f->Value.isText() &&
             f->Value.text() == QLatin1String("*NULL*"))
      f->Value = ImpValue::fromText(QString());
    f->OldValue = f->Value;
    if (!f->Value.isEmptyOrNull() && !(f->Value.isText() && f->Value.text().isEmpty()))
      f->LastNonEmptyValue = f->Value;
  }
}

bool misplaced(const TImpZoneField* f) {
  // Out of place: a failed search (negative column), a fixed column whose header did not match, or
  // column 0 on a field whose column was not written as "0".
  return f->fStart < 0 || (f->fStart > 0 && !f->ghfound) ||
         (f->fStart == 0 && f->fCol != QLatin1String("0"));
}

}  // namespace

void ImpImporter::SearchFieldHeader(TImpZone* zone, TImpZoneField* f, int& lastColumn) {
  // Column 0 means the field is not read, and a found header is not searched again, so repeated
  // calls only try fields still missing.
  if (f->fStart == 0 || f->ghfound) return;
  int first = 0, last = -1;
  std::vector<ColumnSpan> spans;
  // A positive column tests that column alone, -1 the whole line, -3 the candidate list from the
  // first span's start to the last span's end; any other value, such as the -2 of an unresolved
  // "name+N", is not searched. For "2~4|8" columns 2 to 8 are walked, with 5 to 7 skipped.
  if (f->fStart > 0) {
    first = last = f->fStart;
  } else if (f->fStart == -1) {
    if (lastColumn < 0) lastColumn = input_.LastColumn();
    first = 1;
    last = lastColumn;
  } else if (f->fStart == -3) {
    spans = candidateSpans(f->fCol);
    if (spans.empty()) return;
    first = spans.front().first;
    last = spans.back().last;
  } else {
    return;
  }
  if (last < first) std::swap(first, last);
  QString pattern = f->fghregex;
  // The zone's active group identifier is set only when the zone's own header was found, so the
  // zone search has to run first.
  pattern.replace(QLatin1String("%zg%"), zone->fActiveZoneGroupIdentifier);
  for (int c = first; c <= last; ++c) {
    if (!spans.empty() && !insideSpans(spans, c)) continue;
    const auto where = [f] { return imppattern::fieldPlace(f, QStringLiteral("ghregex")); };
    if (MatchAtPos(zone, pattern, c, f->fLength, 0, hwAfterHeaderRead, f->fHelpers.get(), where)) {
      f->ghfound = true;
      f->fStart = c;
      if (run_.LogsDebug())
        run_.Log(QStringLiteral("  field %1.%2 header found @col %3")
                     .arg(zone->fname, f->fFieldDef->fname, QString::number(c)),
                 true);
      return;
    }
    if (run_.LogsDebug()) {
      const QString found = ValueToText(input_.GetStringAtPos(c, f->fLength, 0, false));
      run_.Log(QStringLiteral("  field %1.%2 header NOT found @%3 : expecting \"%4\", found \"%5\"")
                   .arg(zone->fname, f->fFieldDef->fname, QString::number(c), pattern, found),
               true);
    }
  }
}

void ImpImporter::SearchHeaders() {
  if (run_.LogsDebug()) run_.Log(QStringLiteral("SearchHeaders"), true);
  status_action = QStringLiteral("Recherche des en-têtes");
  run_.Progress(petNewline);

  int lastColumn = -1;  // read once per line, on first need
  for (const auto& zp : model_.Zones()) {
    TImpZone* z = zp.get();
    // Zones without a header pattern or at column 0 are skipped; a negative column scans the whole
    // line, a positive one tests only itself.
    if (z->fghregex.isEmpty() || z->fStart == 0) continue;
    int first = z->fStart, last = z->fStart;
    if (z->fStart < 0) {
      if (lastColumn < 0) lastColumn = input_.LastColumn();
      first = 1;
      last = lastColumn;
    }
    for (int c = first; c <= last; ++c) {
      const auto where = [z] { return imppattern::zonePlace(z, QStringLiteral("ghregex")); };
      if (!MatchAtPos(z, z->fghregex, c, 0, 0, hwAfterHeaderRead, nullptr, where)) continue;
      if (run_.LogsDebug())
        run_.Log(QStringLiteral("  ghregex found, zone %1 (%2)").arg(z->fname, QString::number(c)),
                 true);
      z->ghfound = true;
      z->fStart = c;
      z->fActiveZoneGroupIdentifier = z->fZoneGroupIdentifier;
      break;
    }
  }

  // Fields are placed only after every zone search, since relative columns need the zone's column;
  // "name+N" is resolved in a second pass, and one naming a field later in the list that is still
  // -2 stays -2.
  for (const auto& zp : model_.Zones()) {
    TImpZone* z = zp.get();
    for (const auto& f : *z->fFields) {
      placeRelativeField(run_, z, f.get());
      SearchFieldHeader(z, f.get(), lastColumn);
    }
    for (const auto& f : *z->fFields) {
      if (f->fStart == -2) f->fStart = resolveNamedColumn(z, f->fCol);
      if (f->fIsActiveStart == -2) f->fIsActiveStart = resolveNamedColumn(z, f->fIsActiveCol);
    }
  }

  // Active zones read the header line now, so that fields filled before the headers keep those
  // values.
  for (const auto& zp : model_.Zones()) {
    if (!zp->ZoneIsActive) continue;
    FillZoneWithData(zp.get(), true);
    keepValuesBeforeHeaders(zp.get());
  }
  if (run_.LogsDebug()) run_.Log(QStringLiteral("Exit SearchHeaders"), true);
}

void ImpImporter::CheckZonesValidity() {
  const TImpZoneList& zones = model_.Zones();
  bool someFieldHeader = false;
  // Before the first line (currligne -1), a header pattern on any field means the global headers
  // do not yet count as found.
  if (currligne == -1)
    for (const auto& z : zones)
      for (const auto& f : *z->fFields)
        if (!f->fghregex.isEmpty()) someFieldHeader = true;

  for (const auto& z : zones) {
    z->Validate();
    if (z->isvalid && z->fLevel != nullptr) z->fLevel->AtLeastOneZoneOk = true;
  }

  bool found = true;
  if (currligne == -1 && someFieldHeader) {
    found = false;
  } else {
    // Only levels that own a zone can lack a valid one; a level with no zones never blocks.
    for (const auto& l : declarations_.Levels()) {
      if (l->AtLeastOneZoneOk) continue;
      for (const auto& z : zones)
        if (z->fLevel == l.get()) found = false;
    }
  }
  run_.SetAllGlobalHeadersFound(found);
  // Until the headers are found, no zone is trimmed or removed and no field becomes postable.
  if (!found) return;

  if (model_.settings().FirstMatchingZoneOnly) {
    // Keeps only the first valid zone in filter order: with A invalid, then B and C valid, only B
    // stays.
    bool seenValid = false;
    for (const auto& z : zones) {
      if (seenValid)
        z->isvalid = false;
      else if (z->isvalid)
        seenValid = true;
    }
  }
  // Walked from the end; RemoveZone also switches off the zone's children, found through fParent.
  if (currligne >= 0)
    for (int i = zones.Count() - 1; i >= 0; --i)
      if (!zones.Items(i)->isvalid) RemoveZone(zones.Items(i));
  for (const auto& z : zones)
    for (const auto& f : *z->fFields) {
      // An optional field whose header was not found is switched off; every other field becomes
      // postable.
      if (f->Optional && !f->ghfound)
        f->fStart = 0;
      else
        f->IsPostable = true;
    }
}

void ImpImporter::RemoveZone(TImpZone* AZone) {
  // A field that had a column is marked fWasDisabled before every field is set to column 0.
  AZone->isvalid = false;
  for (int i = AZone->fFields->Count() - 1; i >= 0; --i) {
    TImpZoneField* f = AZone->fFields->Items(i);
    if (f->fStart != 0) f->fWasDisabled = true;
    f->fStart = 0;
  }
  if (run_.LogsDebug()) run_.Log(QStringLiteral("removing zone %1").arg(AZone->fname), true);
  for (const auto& z : model_.Zones())
    if (z->fParent == AZone) RemoveZone(z.get());
}

void ImpImporter::DumpZones() {
  if (!run_.Logs()) return;
  const TImpZoneList& zones = model_.Zones();
  for (const auto& z : zones) {
    QString text;
    for (const auto& f : *z->fFields) {
      // Lists each required field out of place: {NotFound} at column 0, {ok} when a zone removal
      // disabled it, {ERR} otherwise; a zone at -1 missing "amount" logs "ZoneStart=-1 -
      // amount{NotFound}".
      if (f->Optional || !misplaced(f.get())) continue;
      if (!text.isEmpty()) text += QLatin1Char(',');
      text += f->fFieldDef->fname;
      if (f->fStart == 0)
        text += QLatin1String("{NotFound}");
      else
        text += f->fWasDisabled ? QLatin1String("{ok}") : QLatin1String("{ERR}");
    }
    if (z->fStart <= 0)
      text = QStringLiteral("ZoneStart=%1 - %2").arg(QString::number(z->fStart), text);
    if (!z->fghregex.isEmpty() && !z->ghfound)
      text.prepend(QLatin1String("ZoneGhRegex not found - "));
    if (!text.isEmpty()) {
      run_.Log(QStringLiteral("  Zone \"%1\" invalide: %2").arg(z->fname, text), false);
      continue;
    }
    // A zone without faults lists the levels that own zones but have no valid one; the list is the
    // same for every zone, and only a valid zone logs it.
    QString missing;
    for (const auto& l : declarations_.Levels()) {
      if (l->AtLeastOneZoneOk) continue;
      bool owns = false;
      for (const auto& oz : zones)
        if (oz->fLevel == l.get()) owns = true;
      if (owns)
        AppendSep(missing, QStringLiteral(","),
                  QStringLiteral("level %1 has no valid zone").arg(l->fname));
    }
    if (!missing.isEmpty()) missing = QStringLiteral(" (") + missing + QLatin1Char(')');
    if (z->isvalid)
      run_.Log(QStringLiteral("  Zone \"%1\" valide%2").arg(z->fname, missing), false);
  }
}

void TImpZone::Validate() {
  if (fLevel && fLevel->fname == QLatin1String("none")) {
    isvalid = true;
    return;
  }
  const ImpRunState* run = fImporter ? &fImporter->run() : nullptr;
  // ZoneIsExcluded stays set once an excluding field has matched, so every later check ends here.
  if (ZoneIsExcluded || (run && (run->AbortTab() || run->AbortFile()))) {
    isvalid = false;
    return;
  }
  if (fStart <= 0 || (!fghregex.isEmpty() && !ghfound)) {
    isvalid = false;
    return;
  }
  // Fields at column 0 are passed over, but at least one field needs a column. Fields at 0, 0 and
  // 5 (header found) give a valid zone, and fields all at 0 an invalid one.
  bool allPlaced = true;
  bool nonePlaced = true;
  for (const auto& f : *fFields) {
    if (f->fStart != 0) nonePlaced = false;
    // An excluding field whose header was found rules the zone out and ends the check at once.
    if (f->fExcludeZone && f->fStart > 0 && f->ghfound) {
      isvalid = false;
      ZoneIsExcluded = true;
      if (run && run->Logs()) {
        const QString field = f->fFieldDef ? f->fFieldDef->fname : QString();
        run->Log(QStringLiteral("Zone %1 : le champ %2 exclut la zone").arg(fname, field), false,
                 0);
      }
      return;
    }
    // A required field whose search failed, or whose fixed column did not match its header, makes
    // the zone invalid.
    if (!f->Optional && (f->fStart < 0 || (f->fStart > 0 && !f->ghfound))) {
      allPlaced = false;
      break;
    }
  }
  isvalid = allPlaced && !nonePlaced;
}
