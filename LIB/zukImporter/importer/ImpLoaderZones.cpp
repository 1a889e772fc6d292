// Filter loader: zones with their column forms, fields with their checks, and new-record
// conditions.

#include <QDomElement>
#include <QRegularExpression>

#include "ImpConvert.h"
#include "ImpDeclarations.h"
#include "ImpFilterLoader.h"
#include "ImpFilterModel.h"
#include "ImpLoaderXml.h"
#include "ImpPatterns.h"
#include "Rodod32.h"

using namespace imploader;
using imppattern::fieldPlace;
using imppattern::ImpPatternKind;
using imppattern::requirePattern;
using imppattern::zonePlace;

namespace {

// The level name that switches a zone into reading its own "type" attribute and lets its fields
// take definitions of any level.
const QString kNone = QStringLiteral("none");

// True only when the zone has a level and that level's name is exactly "none"; a zone with no
// level yet is never treated as "none".
bool isLevelNone(const TImpZone* AZone) {
  return AZone->fLevel && AZone->fLevel->fname == kNone;
}

// The first zone of the list (the zone being read included) whose name is exactly AName.
TImpZone* zoneNamedExactly(const TImpZoneList& AZones, const QString& AName) {
  for (const auto& z : AZones)
    if (z->fname == AName) return z.get();
  // Null when no zone matches; each caller turns that into a failure naming the zone and the
  // searched text.
  return nullptr;
}

// The text before and after the first ASep, each read as a number.
std::pair<int, int> numberPair(const QString& AValue, QChar ASep) {
  // Callers only pass a text that holds ASep. For "12-15" this gives 12 and 15; for "10,4" it
  // gives 10 and 4.
  const qsizetype at = AValue.indexOf(ASep);
  return {StrToIntZero(AValue.left(at)), StrToIntZero(AValue.mid(at + 1))};
}

// A width in characters for "a-b"; nothing after the "-" means no width.
int rangeLength(const QString& AValue, int AStart, int AEnd) {
  // The first "-" is found again here, so "12-15" gives 15 - 12 + 1 = 4 characters, while "12-"
  // gives 0 whatever AEnd holds.
  return AValue.mid(AValue.indexOf(u'-') + 1).isEmpty() ? 0 : AEnd - AStart + 1;
}

// A text reading as a number of at least 1 is that column ("3" gives 3); anything else, such as a
// column in letters, goes to ColumnLettersToIndex.
int columnNumberOrLetters(const QString& AValue) {
  const int n = StrToIntZero(AValue);
  return n >= 1 ? n : ColumnLettersToIndex(AValue);
}

bool isNamedOffset(const QString& AValue) {
  // Letters or digits, one "+", then digits: "amount+2" matches, while "+2" (nothing before the
  // plus) and "a+b" (no number after it) do not. It is static, so it is built once and shared by
  // every call.
  static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9]+\\+\\d+$"));
  return re.match(AValue).hasMatch();
}

// Reads a zone's "col": "auto", a single column, or "a-b", of which only the start is kept. The
// caller skips an empty text, so AValue[0] always exists here.
void zoneColumn(TImpZone* AZone, const QString& AValue) {
  const QString& zn = AZone->fname;
  if (AValue == u"auto") {
    if (AZone->fghregex.isEmpty())
      fail(QStringLiteral("\"ghregex\" obligatoire pour col=\"auto\", zone %s"), {zn});
    // -1 marks a zone placed by its header search, which is why "auto" needs ghregex, and why
    // LoadZoneHeader reads ghregex before col.
    AZone->fStart = -1;
  } else if (!AValue.contains(u'-')) {
    if (AValue[0] == u'+')
      fail(QStringLiteral("Une zone ne peut pas avoir un \"col\" commençant par \"+\" (zone %s)"),
           {zn});
    AZone->fStart = columnNumberOrLetters(AValue);
  } else if (AValue[0] == u'-') {
    fail(QStringLiteral("\"col\" ne peut pas commencer par un tiret \"-\", zone %s"), {zn});
  } else {
    // A zone keeps no width: "4-9" only sets fStart to 4.
    AZone->fStart = numberPair(AValue, u'-').first;
  }
}

// Reads a zone's "isactivecol" as one column, "start,length" or "start-end". When the text holds
// both a "-" and a ",", the dash forms decide, because the comma form is only reached without a
// dash.
void zoneActiveColumn(TImpZone* AZone, const QString& AValue) {
  const QString& zn = AZone->fname;
  const bool dash = AValue.contains(u'-');
  const bool comma = AValue.contains(u',');
  if (AValue == u"auto") {
    fail(QStringLiteral("IsActiveCol ne peut pas être \"auto\", zone %s"), {zn});
  } else if (!dash && !comma) {
    if (AValue[0] == u'+')
      fail(QStringLiteral("IsActiveCol ne peut pas commencer par un \"+\", zone %s"), {zn});
    AZone->fIsActiveStart = columnNumberOrLetters(AValue);
  } else if (!dash) {
    if (AValue[0] == u',')
      fail(QStringLiteral("\"isactivecol\" ne peut pas commencer par une virgule, zone %s"), {zn});
    // In the comma form the second number is already a width: "2,5" gives start 2 and length 5.
    const auto [a, b] = numberPair(AValue, u',');
    AZone->fIsActiveStart = a;
    AZone->fIsActiveLength = b;
  } else if (AValue[0] == u'-') {
    fail(QStringLiteral("\"isactivecol\" ne peut pas commencer par un tiret \"-\", zone %s"), {zn});
  } else {
    // In the dash form the end is turned into a width: "2-5" gives start 2 and length 4, and "2-"
    // gives length 0.
    const auto [a, b] = numberPair(AValue, u'-');
    AZone->fIsActiveStart = a;
    AZone->fIsActiveLength = rangeLength(AValue, a, b);
  }
}

// Reads a field's "col" into fOriginalStart: -1 for "auto", -3 for a text holding "|" or "~", 0
// for a leading "-" or "+" with more after it, -2 for a name and offset, and otherwise a start
// column, with a width for the range and comma forms. The order of the tests matters: "3-5|7" is
// -3, not a range, and "-2" is caught before the range test.
void fieldColumn(TImpZoneField* AField, const QString& AValue) {
  const QString& zn = AField->fZone->fname;
  const QString& fn = AField->fFieldDef->fname;
  if (AValue == u"auto") {
    if (AField->fghregex.isEmpty())
      fail(QStringLiteral("\"ghregex\" obligatoire pour col=\"auto\", zone %s.%s"), {zn, fn});
    AField->fOriginalStart = -1;
  } else if (AValue.contains(u'|') || AValue.contains(u'~')) {
    // -3 marks a text holding "|" or "~"; only fCol keeps that text.
    AField->fOriginalStart = -3;
  } else if (AValue[0] == u'-') {
    // A lone "-" carries no number and is refused.
    if (AValue.size() == 1)
      fail(QStringLiteral("\"col\" commençant par \"-\" doit être suivi d'un nombre, champ %s.%s"),
           {zn, fn});
    AField->fOriginalStart = 0;  // placed from the zone's column by the header search
  } else if (AValue.contains(u'-')) {
    // For example "10-13" gives start 10 and width 4, and "10-" gives start 10 and no width.
    const auto [a, b] = numberPair(AValue, u'-');
    AField->fOriginalStart = a;
    AField->fLength = rangeLength(AValue, a, b);
  } else if (AValue[0] == u',') {
    fail(QStringLiteral("\"col\" ne peut pas commencer par une virgule, champ %s.%s"), {zn, fn});
  } else if (AValue.contains(u',')) {
    // For example "10,4" gives start 10 and width 4.
    const auto [a, b] = numberPair(AValue, u',');
    AField->fOriginalStart = a;
    AField->fLength = b;
  } else if (AValue[0] == u'+') {
    if (AValue.size() == 1)
      fail(QStringLiteral("\"col\" commençant par \"+\" doit être suivi d'un nombre, champ %s.%s"),
           {zn, fn});
    AField->fOriginalStart = 0;  // placed from the zone's column by the header search
  } else if (isNamedOffset(AValue)) {
    // For example "total+2" gives -2; the name and offset stay only in fCol.
    AField->fOriginalStart = -2;
  } else {
    AField->fOriginalStart = columnNumberOrLetters(AValue);
  }
}

// Reads a field's "isactivecol" with the same forms as the zone's version. It differs in two ways:
// "auto" is accepted when the field has a ghregex, and a name with an offset leaves fIsActiveStart
// as it was.
void fieldActiveColumn(TImpZoneField* AField, const QString& AValue) {
  const QString& zn = AField->fZone->fname;
  const QString& fn = AField->fFieldDef->fname;
  const bool dash = AValue.contains(u'-');
  const bool comma = AValue.contains(u',');
  if (AValue == u"auto") {
    if (AField->fghregex.isEmpty())
      fail(QStringLiteral("\"ghregex\" obligatoire pour isactivecol=\"auto\", zone %s, champ %s"),
           {zn, fn});
    AField->fIsActiveStart = -1;
  } else if (!dash && !comma) {
    if (AValue[0] == u'+')
      fail(QStringLiteral("IsActiveCol ne peut pas commencer par un \"+\", champ %s.%s"), {zn, fn});
    // A field name and an offset is resolved at each reset, once the fields are placed.
    if (!isNamedOffset(AValue)) AField->fIsActiveStart = columnNumberOrLetters(AValue);
  } else if (!dash) {
    if (AValue[0] == u',')
      fail(QStringLiteral("\"isactivecol\" ne peut pas commencer par une virgule, champ %s.%s"),
           {zn, fn});
    const auto [a, b] = numberPair(AValue, u',');
    AField->fIsActiveStart = a;
    AField->fIsActiveLength = b;
  } else if (AValue[0] == u'-') {
    fail(QStringLiteral("\"isactivecol\" ne peut pas commencer par un tiret \"-\", champ %s.%s"),
         {zn, fn});
  } else {
    const auto [a, b] = numberPair(AValue, u'-');
    AField->fIsActiveStart = a;
    AField->fIsActiveLength = rangeLength(AValue, a, b);
  }
}

// Used only for zones of level "none". An unknown word returns false and leaves AType as it was.
bool zoneTypeOf(const QString& AWord, impZoneType& AType) {
  if (AWord == u"sheetswitch")
    AType = ztSheetSwitch;
  else if (AWord == u"table")
    AType = ztTable;
  else if (AWord == u"none")
    AType = ztNone;
  else
    return false;
  return true;
}

// An exact, case-sensitive comparison; the caller lowercases the "type" text first, so "INT" also
// reads as an integer. An unknown word returns false and leaves AType untouched.
bool tableFieldTypeOf(const QString& AWord, impFieldType& AType) {
  static const struct {
    const char16_t* word;
    impFieldType type;
  } kinds[] = {{u"str", iftString},
               {u"int", iftInteger},
               {u"flt", iftFloat},
               {u"dat", iftDate},
               {u"boo", iftBoolean}};
  for (const auto& k : kinds)
    if (AWord == QStringView(k.word)) {
      AType = k.type;
      return true;
    }
  return false;
}

// An exact comparison on the "onfail" text as written, which is not lowercased, so "Null" is
// refused.
bool failActionOf(const QString& AWord, impFailAction& AAction) {
  static const struct {
    const char16_t* word;
    impFailAction action;
  } actions[] = {{u"null", faNull},
                 {u"empty", faEmpty},
                 {u"ignorerec", faIgnoreRec},
                 {u"ignorezone", faIgnoreZone},
                 {u"ignoretab", faIgnoreTab},
                 {u"abortfile", faAbortFile},
                 {u"fatalerror", faFatalError}};
  for (const auto& a : actions)
    if (AWord == QStringView(a.word)) {
      AAction = a.action;
      return true;
    }
  return false;
}

// The condition's "type" text is compared exactly as written, without lowercasing.
bool conditionTypeOf(const QString& AWord, impNewrecConditionType& AType) {
  static const struct {
    const char16_t* word;
    impNewrecConditionType type;
  } kinds[] = {{u"regex", nrctRegex},
               {u"always", nrctAlways},
               {u"never", nrctNever},
               {u"change", nrctChange},
               {u"empty", nrctEmpty},
               {u"notempty", nrctNotEmpty},
               {u"everynthline", nrctEveryNthLine}};
  for (const auto& k : kinds)
    if (AWord == QStringView(k.word)) {
      AType = k.type;
      return true;
    }
  return false;
}

QString negatedPattern(const QString& APattern) {
  // Toggles one leading "!": "abc" becomes "!abc", and "!abc" becomes "abc".
  return APattern.startsWith(u'!') ? APattern.mid(1) : u'!' + APattern;
}

}  // namespace

// Zones are read one at a time, in document order. Clone sources and parents are looked up in the
// model, so they can only name zones read earlier or the zone itself.
void ImpFilterLoader::LoadZones(const QDomElement& ARoot) {
  const ImpZoneElementIndex index(ARoot);
  for (const QDomElement& ze : index.zones()) LoadZone(index, ze);
}

void ImpFilterLoader::LoadZone(const ImpZoneElementIndex& AIndex, const QDomElement& AZoneElement) {
  // The zone enters the model before its header is read, still unnamed. It starts as a data zone,
  // and only a level named "none" changes that type.
  TImpZone* z = model_.AddZone();
  z->fZoneType = ztData;
  LoadZoneHeader(z, AZoneElement);
  // The fields come before the newrec conditions, because a condition looks up its field among the
  // zone's fields. A zone element without "name" gets no fields or conditions from here.
  for (const QDomElement& fe : AIndex.children(AZoneElement, z->fname, QStringLiteral("field")))
    LoadZoneField(z, fe);
  for (const QDomElement& ne : AIndex.children(AZoneElement, z->fname, QStringLiteral("newrec")))
    LoadNewrec(z, ne);
  // The scripts are read after the fields and conditions of the zone.
  LoadZoneScripts(AIndex, AZoneElement, z);
  // Checked last, so conditions from every element carrying this zone's name are counted.
  if (z->fNewrecConditions.Count() == 0)
    fail(QStringLiteral("Il manque une newrec condition pour la zone %s"), {z->fname});
}

// The order of the attributes matters. The name is set before cloning, so the clone keeps its own
// name. The level is read after cloning and overrides what was copied. ghregex comes before col,
// because "auto" needs it.
void ImpFilterLoader::LoadZoneHeader(TImpZone* AZone, const QDomElement& ze) {
  TImpZone* z = AZone;
  if (ze.hasAttribute(QStringLiteral("name"))) {
    // The new zone is already listed with an empty name, so an empty name is a redeclaration.
    const QString name = ze.attribute(QStringLiteral("name"));
    if (model_.Zones().FindZoneByName(name)) fail(QStringLiteral("Zone %s redeclared"), {name});
    z->fname = name;
  } else {
    // Every nameless zone gets the same placeholder name, and no redeclaration check is made for
    // it.
    z->fname = QStringLiteral("*noname*");
  }

  // "clone" copies the helpers and "clonenohelper" does not; when both attributes are present,
  // "clone" wins.
  const bool withHelpers = ze.hasAttribute(QStringLiteral("clone"));
  if (withHelpers || ze.hasAttribute(QStringLiteral("clonenohelper"))) {
    const QString attr = withHelpers ? QStringLiteral("clone") : QStringLiteral("clonenohelper");
    const QString sourceName = ze.attribute(attr);
    // This zone is already named here, so a zone naming itself finds itself.
    TImpZone* source = zoneNamedExactly(model_.Zones(), sourceName);
    if (!source)
      fail(QStringLiteral("Zone %s : %s=%s : zone inconnue"), {z->fname, attr, sourceName});
    // A zone naming itself has nothing to copy; it only becomes a clone.
    if (source != z) {
      // CloneFrom may overwrite the name, so the zone's own name is saved first and put back
      // afterwards.
      const QString ownName = z->fname;
      z->CloneFrom(source, withHelpers);
      z->fname = ownName;
    }
    z->fIsClone = true;
  }

  if (ze.hasAttribute(QStringLiteral("level"))) {
    const QString levelName = ze.attribute(QStringLiteral("level"));
    TImpLevel* found = nullptr;
    // There is no break: every level with that name is marked as used, and the last one found
    // becomes the zone's level.
    for (const auto& lv : declarations_.Levels())
      if (lv->fname == levelName) {
        found = lv.get();
        found->AtLeastOneZoneForThisLevel = true;
      }
    if (!found)
      fail(QStringLiteral("Niveau incorrect pour la zone %s : %s"), {z->fname, levelName});
    z->fLevel = found;
    // Only a level named "none" reads "type"; for any other level the attribute is ignored.
    if (isLevelNone(z)) {
      if (!ze.hasAttribute(QStringLiteral("type")))
        fail(QStringLiteral("Manque le \"type\" pour la zone 0 %s"), {z->fname});
      const QString type = ze.attribute(QStringLiteral("type"));
      if (!zoneTypeOf(type, z->fZoneType))
        fail(QStringLiteral("Type de zone \"%s\" inconnu, zone %s"), {type, z->fname});
    }
  }
  // Also a zone cloned from itself: every zone must end up with a level.
  if (!z->fLevel) fail(QStringLiteral("Zone sans attribut \"level\" : %s"), {z->fname});

  if (ze.hasAttribute(QStringLiteral("ghregex"))) {
    z->fghregex = ze.attribute(QStringLiteral("ghregex"));
    // The pattern is checked at once as a test pattern, with zonePlace naming the zone and
    // attribute for any message.
    requirePattern(z->fghregex, ImpPatternKind::Test, zonePlace(z, QStringLiteral("ghregex")));
  }
  if (ze.hasAttribute(QStringLiteral("col"))) {
    z->fCol = ze.attribute(QStringLiteral("col"));
    // An empty col is stored but never parsed, which is what keeps AValue[0] valid inside
    // zoneColumn.
    if (!z->fCol.isEmpty()) zoneColumn(z, z->fCol);
  }
  if (ze.hasAttribute(QStringLiteral("subzone"))) {
    const QString sub = ze.attribute(QStringLiteral("subzone"));
    // Only subzones already in the model can be found, so subzones must be loaded before zones.
    z->fSubZone = model_.SubZones().FindsubZoneByName(sub);
    if (!z->fSubZone) fail(QStringLiteral("zone %s : subzone %s inconnue"), {z->fname, sub});
  }
  if (ze.hasAttribute(QStringLiteral("isactivecol"))) {
    z->fIsActiveCol = ze.attribute(QStringLiteral("isactivecol"));
    // isactiveregex is required even when isactivecol is empty and was therefore not parsed.
    if (!z->fIsActiveCol.isEmpty()) zoneActiveColumn(z, z->fIsActiveCol);
    if (!ze.hasAttribute(QStringLiteral("isactiveregex")))
      fail(QStringLiteral("Il manque isactiveregex=\"\" pour la zone %s"), {z->fname});
    z->fIsActiveRegex = ze.attribute(QStringLiteral("isactiveregex"));
    requirePattern(z->fIsActiveRegex, ImpPatternKind::Test,
                   zonePlace(z, QStringLiteral("isactiveregex")));
    // An absent isactiverowdelta hands StrToIntZero an empty text.
    z->fIsActiveRowDelta = StrToIntZero(ze.attribute(QStringLiteral("isactiverowdelta")));
  }
  if (ze.hasAttribute(QStringLiteral("parent"))) {
    // Like clone, parent can only name a zone read earlier or this zone itself, and the next test
    // refuses the zone itself.
    z->fParent = zoneNamedExactly(model_.Zones(), ze.attribute(QStringLiteral("parent")));
    if (!z->fParent) fail(QStringLiteral("parent non trouvée pour la zone %s"), {z->fname});
    // A zone analysed through itself would never end.
    if (z->fParent == z)
      fail(QStringLiteral("La zone %s ne peut pas être sa propre parente"), {z->fname});
  }
  if (ze.hasAttribute(QStringLiteral("zonegroup")))
    z->fZoneGroupIdentifier = ze.attribute(QStringLiteral("zonegroup"));
}

// A field name that already exists in the zone is allowed only in a clone, where the element
// adjusts the copied field. clearhelpers empties the copied helpers before this element's helpers
// are appended.
void ImpFilterLoader::LoadZoneField(TImpZone* AZone, const QDomElement& fe) {
  if (!fe.hasAttribute(QStringLiteral("name")))
    fail(QStringLiteral("Champ sans nom dans la zone %s"), {AZone->fname});
  const QString name = fe.attribute(QStringLiteral("name"));
  TImpZoneField* f = AZone->FindField(name);
  if (f) {
    if (!AZone->fIsClone)
      fail(QStringLiteral("Zone %s : champ %s redéclaré"), {AZone->fname, name});
    // A clone's element adjusts the copied field.
    bool clearHelpers = false;
    readFlag(fe, QStringLiteral("clearhelpers"), clearHelpers);
    if (clearHelpers) f->fHelpers->Clear();
  } else {
    // New fields are created under the lowercased name.
    f = NewZoneField(AZone, fe, impAsciiLower(name));
  }
  LoadFieldAttributes(f, fe);
  // Helpers are appended after the attributes are read, in document order.
  for (const QDomElement& he : childElements(fe, QStringLiteral("helper"))) LoadHelper(f, he);
}

// In a table zone, a definition named after the zone and the field is declared first. For example,
// zone "Sales" and field "qty" give "sales.qty"; its type is required, and its maximum length is
// given only for strings.
TImpZoneField* ImpFilterLoader::NewZoneField(TImpZone* AZone, const QDomElement& fe,
                                             const QString& AFieldName) {
  const QString& zn = AZone->fname;
  auto field = std::make_unique<TImpZoneField>();
  if (AZone->fZoneType == ztTable) {
    if (!fe.hasAttribute(QStringLiteral("type")))
      fail(QStringLiteral("Zone %s : manque un type pour le champ %s"), {zn, AFieldName});
    const QString type = impAsciiLower(fe.attribute(QStringLiteral("type")));
    impFieldType ft = iftString;
    if (!tableFieldTypeOf(type, ft))
      fail(QStringLiteral("Zone %s : type inconnu \"%s\" pour le champ %s"),
           {zn, type, AFieldName});
    int maxLength = 0;
    if (ft == iftString) {
      maxLength = StrToIntZero(fe.attribute(QStringLiteral("length")));
      // An absent, zero or unreadable length gives strings 200 characters.
      if (maxLength == 0) maxLength = 200;
    }
    field->fFieldDef = declarations_.AddFieldDef(nullptr, impAsciiLower(zn) + u'.' + AFieldName, ft,
                                                 static_cast<ImpValue*>(nullptr), maxLength);
  }

  // A definition of the field's own name wins, also over the one a table zone just made.
  for (const auto& def : declarations_.FieldDefs()) {
    // There is no break, so the last definition of that name wins. A definition of another level
    // is refused unless the zone's level is "none".
    if (def->fname != AFieldName) continue;
    if (def->flevel != AZone->fLevel && !isLevelNone(AZone))
      fail(QStringLiteral("Niveau incorrect pour le champ %s dans la zone %s"), {AFieldName, zn});
    field->fFieldDef = def.get();
  }
  // Only a bound field enters the zone: no field without a definition is ever left in the model.
  if (!field->fFieldDef) fail(QStringLiteral("Champ %s inconnu (zone %s)"), {AFieldName, zn});
  field->fZone = AZone;
  // The zone's field list takes ownership of the field; Add's result is used to reach it again as
  // a raw pointer.
  return AZone->fFields->Items(AZone->fFields->Add(std::move(field)));
}

// The order of the reads matters. readasstring is read before the forced and default values. The
// checks read later may turn ReadAsString on, and they do so after those values were converted.
void ImpFilterLoader::LoadFieldAttributes(TImpZoneField* f, const QDomElement& fe) {
  const QString& zn = f->fZone->fname;
  const QString& fn = f->fFieldDef->fname;
  auto has = [&](const char16_t* a) { return fe.hasAttribute(QString::fromUtf16(a)); };
  auto val = [&](const char16_t* a) { return fe.attribute(QString::fromUtf16(a)); };

  // Each pattern is checked with fieldPlace naming the zone, the field and the attribute.
  auto require = [&](const QString& APattern, ImpPatternKind AKind, const char16_t* AAttr) {
    requirePattern(APattern, AKind, fieldPlace(f, QString::fromUtf16(AAttr)));
  };
  if (has(u"ghregex")) {
    f->fghregex = val(u"ghregex");
    // As the header search uses it before the zone's own header gives the zone group; the
    // pattern with the group is checked once every zone is read.
    require(QString(f->fghregex).remove(QStringLiteral("%zg%")), ImpPatternKind::Test, u"ghregex");
  }
  if (has(u"col")) {
    f->fCol = val(u"col");
    // An empty col is stored but not parsed.
    if (!f->fCol.isEmpty()) fieldColumn(f, f->fCol);
  } else if (!f->fZone->fIsClone) {
    fail(QStringLiteral("Il manque \"col=...\" zone %s, champ %s"), {zn, fn});
  }
  if (has(u"subzone")) {
    f->fSubZone = model_.SubZones().FindsubZoneByName(val(u"subzone"));
    if (!f->fSubZone)
      fail(QStringLiteral("zone %s, champ %s : subzone %s inconnue"), {zn, fn, val(u"subzone")});
  }
  if (has(u"isactivecol")) {
    f->fIsActiveCol = val(u"isactivecol");
    if (!f->fIsActiveCol.isEmpty()) fieldActiveColumn(f, f->fIsActiveCol);
    if (!has(u"isactiveregex"))
      fail(QStringLiteral("Il manque isactiveregex=\"\", champ %s.%s"), {zn, fn});
    f->fIsActiveRegex = val(u"isactiveregex");
    require(f->fIsActiveRegex, ImpPatternKind::Test, u"isactiveregex");
    f->fIsActiveRowDelta = StrToIntZero(val(u"isactiverowdelta"));
  }
  // readFlag leaves a flag untouched when the attribute is absent, so a clone keeps the copied
  // value.
  readFlag(fe, QStringLiteral("readasstring"), f->ReadAsString);
  readFlag(fe, QStringLiteral("sticky"), f->fIsSticky);
  // Converted under the readasstring known so far: checks and helpers turn it on later.
  if (has(u"forcedvalue")) {
    const QString v = val(u"forcedvalue");
    // IsNullText turns the text into a null value; otherwise the text is kept as is or converted
    // to the definition's type.
    f->forcedvalue = IsNullText(v)     ? ImpValue::null()
                     : f->ReadAsString ? ImpValue::fromText(v)
                                       : TextToValue(f->fFieldDef->ftype, v);
  }
  if (has(u"defaultvalue")) {
    const QString v = val(u"defaultvalue");
    // Unlike forcedvalue, a default value is never made null here; the text is always kept or
    // converted.
    f->defaultvalue = f->ReadAsString ? ImpValue::fromText(v) : TextToValue(f->fFieldDef->ftype, v);
  }
  readFlag(fe, QStringLiteral("optional"), f->Optional);
  readFlag(fe, QStringLiteral("excludezone"), f->fExcludeZone);
  if (has(u"keepcrlf")) {
    // keepcrlf is refused whenever reconcile is off, even when its value is 0.
    if (!model_.settings().ReconcileLines)
      fail(QStringLiteral("keepcrlf is only valid when reconcile=\"1\" : %s.%s"), {zn, fn});
    readFlag(fe, QStringLiteral("keepcrlf"), f->keepcrlf);
  }
  readFlag(fe, QStringLiteral("fillbeforeheadersfound"), f->FillBeforeHeadersFound);
  if (has(u"keytype")) {
    const QString kt = val(u"keytype");
    // An exact comparison; any other word fails.
    if (kt == u"primary")
      f->KeyType = ktPrimary;
    else if (kt == u"unique")
      f->KeyType = ktUnique;
    else if (kt == u"fallback")
      f->KeyType = ktFallback;
    else
      fail(QStringLiteral("Invalid KeyType \"%s\" (valid are \"primary\", \"unique\" and "
                          "\"fallback\") : %s.%s"),
           {kt, zn, fn});
    // codetype is kept only together with a key type.
    if (has(u"codetype")) f->fCodeType = val(u"codetype");
  } else if (has(u"codetype")) {
    fail(QStringLiteral("codetype \"%s\" indicated without KeyType : %s.%s"),
         {val(u"codetype"), zn, fn});
  }
  readFlag(fe, QStringLiteral("allowemptypkey"), f->AllowEmptyPKey);

  // "regex" needs checkregex and forces string reading, and "change" sets a change check. Any
  // other word leaves the check type as it was, but onfail is still required.
  if (has(u"checktype")) {
    const QString ct = val(u"checktype");
    if (ct == u"regex") {
      f->fCheckType = ctRegex;
      if (!has(u"checkregex"))
        fail(QStringLiteral("Il manque \"checkregex\" pour le champ %s.%s"), {zn, fn});
      f->fCheckRegex = val(u"checkregex");
      require(f->fCheckRegex, ImpPatternKind::Check, u"checkregex");
      f->ReadAsString = true;
    } else if (ct == u"change") {
      f->fCheckType = ctChange;
    }
    if (!has(u"onfail")) fail(QStringLiteral("Il manque l'action OnFail champ %s.%s"), {zn, fn});
    if (!failActionOf(val(u"onfail"), f->fOnFail))
      fail(QStringLiteral("OnFail : action iconnue %s, champ %s.%s"), {val(u"onfail"), zn, fn});
    if (has(u"onfailmessage")) f->fOnFailMessage = val(u"onfailmessage");
  }
  // Shorthand checks: the last one present decides.
  auto shorthand = [&](const char16_t* attr, bool negate, impFailAction action, bool fatal) {
    // Each shorthand that is present overwrites the check type, pattern and action set by
    // checktype above, and it forces string reading.
    if (!has(attr)) return;
    f->fCheckType = ctRegex;
    f->fCheckRegex = negate ? negatedPattern(val(attr)) : val(attr);
    require(f->fCheckRegex, ImpPatternKind::Check, attr);
    f->fOnFail = action;
    // A non-fatal shorthand leaves any onfailmessage read earlier in place.
    if (fatal)
      f->fOnFailMessage = has(u"onfailmessage") ? val(u"onfailmessage") : QStringLiteral("%s");
    f->ReadAsString = true;
  };
  // They run in this order, so an element with both acceptif and fatalif ends as a fatal check on
  // fatalif's negated pattern.
  shorthand(u"acceptif", false, faIgnoreRec, false);
  shorthand(u"ignoreif", true, faIgnoreRec, false);
  shorthand(u"fatalifnot", false, faFatalError, true);
  shorthand(u"fatalif", true, faFatalError, true);
  // saveif is kept apart from the checks, so no shorthand changes it.
  if (has(u"saveif")) {
    f->fSaveRegex = val(u"saveif");
    require(f->fSaveRegex, ImpPatternKind::SaveIf, u"saveif");
  }
}

// Every newrec element resets the operator to "and", so the last element decides it, while
// conditions accumulate across all of them.
void ImpFilterLoader::LoadNewrec(TImpZone* AZone, const QDomElement& ne) {
  const QString& zn = AZone->fname;
  AZone->fNewrecOperator = nroAnd;
  if (ne.hasAttribute(QStringLiteral("operator"))) {
    const QString op = ne.attribute(QStringLiteral("operator"));
    if (op == u"and")
      AZone->fNewrecOperator = nroAnd;
    else if (op == u"or")
      AZone->fNewrecOperator = nroOr;
    else
      fail(QStringLiteral("newrec operator doit être \"and\" ou \"or\", zone %s"), {zn});
  }
  for (const QDomElement& ce : childElements(ne, QStringLiteral("condition"))) {
    auto* c = AZone->fNewrecConditions.Items(
        AZone->fNewrecConditions.Add(std::make_unique<TImpNewrecCondition>()));
    if (!ce.hasAttribute(QStringLiteral("type")))
      fail(QStringLiteral("Il manque un attribut \"type\" à une newrec condition, zone %s"), {zn});
    if (!conditionTypeOf(ce.attribute(QStringLiteral("type")), c->fType))
      fail(QStringLiteral("type inconnu pour la newrec condition, zone %s"), {zn});
    if (c->fType == nrctRegex) {
      if (!ce.hasAttribute(QStringLiteral("regex")))
        fail(QStringLiteral("Il manque l'attribut \"regex\" pour la newrec condition, zone %s"),
             {zn});
      c->fregex = ce.attribute(QStringLiteral("regex"));
      // The count already includes this condition, so the third condition is reported as number 3.
      requirePattern(c->fregex, ImpPatternKind::Test,
                     zonePlace(AZone, QStringLiteral("newrec condition n°%1, regex")
                                          .arg(AZone->fNewrecConditions.Count())));
    }
    if (c->fType == nrctEveryNthLine) {
      // The run counts lines modulo this period, which therefore must be at least 1.
      c->NthLineModulo = StrToIntZero(ce.attribute(QStringLiteral("nthline")));
      if (c->NthLineModulo < 1)
        fail(QStringLiteral(
                 "L'attribut \"nthline\" doit être un nombre supérieur à 0 pour la newrec "
                 "condition, zone %s"),
             {zn});
    }
    // These four condition types need a field. The name is lowercased and compared with definition
    // names, so in a table zone without a same-named definition it must read like "sales.qty".
    if (c->fType == nrctRegex || c->fType == nrctChange || c->fType == nrctEmpty ||
        c->fType == nrctNotEmpty) {
      if (!ce.hasAttribute(QStringLiteral("field")))
        fail(QStringLiteral("Il manque un attribut \"field\" à une newrec condition, zone %s"),
             {zn});
      const QString fieldName = impAsciiLower(ce.attribute(QStringLiteral("field")));
      // The first field whose definition matches is taken.
      for (const auto& f : *AZone->fFields)
        if (f->fFieldDef->fname == fieldName) {
          c->fField = f.get();
          break;
        }
      if (!c->fField) fail(QStringLiteral("Champ inconnu pour Newrec condition, zone %s"), {zn});
    }
  }
}
