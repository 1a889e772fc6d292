// Filter loader: value helpers of a field, the script elements, and the work done once every
// element is read (storable zones, in-memory tables of table zones).

#include <QDomElement>

#include "ImpFilterLoader.h"
#include "ImpFilterModel.h"
#include "ImpLoaderXml.h"
#include "ImpPatterns.h"
#include "Rodod32.h"
#include "ImpScripts.h"
#include "TPSScript.h"

using namespace imploader;

namespace {

// readsAsString marks the helper kinds that make their field read its cell as text (see
// LoadHelper).
struct HelperKind {
  const char16_t* word;
  impHelpersType type;
  bool readsAsString;
};

// The words are compared exactly as written, with no lowering. "userdefined" is both a helper type
// here and, separately, a moment in helperWhenOf.
const HelperKind kHelperKinds[] = {
    {u"regex", htRegex, true},
    {u"regexeval", htRegexEval, true},
    {u"regexelse", htRegexElse, true},
    {u"lowercase", htLower, true},
    {u"uppercase", htUpper, true},
    {u"trim", htTrim, true},
    {u"round2", htRound2, false},
    {u"round8", htRound8, false},
    {u"eval", htEval, true},
    {u"userdefined", htUserDefined, false},
    {u"lookup", htLookup, true},
    {u"split", htSplit, true},
    {u"lpad", htLeftPad, true},
    {u"rpad", htRightPad, true},
    {u"concat", htConcat, true},
    {u"code", htCode, false},
    {u"log", htLog, false},
    {u"tablelookup", htTableLookup, false},
};

// The result points into the static table; it is null for an unknown word.
const HelperKind* helperKindOf(const QString& AWord) {
  for (const auto& k : kHelperKinds)
    if (AWord == QStringView(k.word)) return &k;
  return nullptr;
}

// The moment words are exact lower-case matches; anything else is refused by the caller.
bool helperWhenOf(const QString& AWord, impHelpersWhen& AWhen) {
  static const struct {
    const char16_t* word;
    impHelpersWhen when;
  } moments[] = {{u"afterheaderread", hwAfterHeaderRead},
                 {u"afterread", hwAfterRead},
                 {u"beforepost", hwBeforePost},
                 {u"beforecheckactive", hwBeforeCheckActive},
                 {u"userdefined", hwUserDefined}};
  for (const auto& m : moments)
    if (AWord == QStringView(m.word)) {
      AWhen = m.when;
      return true;
    }
  return false;
}

// Reads the attributes of one helper type, in the order the format gives them.
class HelperReader {
 public:
  // The reader holds references to the element, the word and the label, so it must not outlive the
  // LoadHelper call that builds it; it is used once, as a temporary.
  HelperReader(const ImpFilterModel& AModel, TImpHelper* AHelper, const QDomElement& AElement,
               const QString& AWord, const QString& ALabel)
      : model_(AModel), h_(AHelper), e_(AElement), word_(AWord), label_(ALabel) {}

  // Helper kinds that take no attributes, such as the case changes, trim, round and eval, reach
  // the default case and read nothing.
  void read() {
    switch (h_->fType) {
      case htRegex:
      case htRegexEval:
      case htRegexElse:
        h_->fFind = required(u"find", QStringLiteral("Helper %s sans attribut \"find\" : %s"));
        h_->fReplace =
            required(u"replace", QStringLiteral("Helper %s sans attribut \"replace\" : %s"));
        // "else" is required only for regexelse; the other two regex kinds ignore it.
        if (h_->fType == htRegexElse)
          h_->fReplaceElse =
              required(u"else", QStringLiteral("Helper %s sans attribut \"else\" : %s"));
        break;
      case htUserDefined:
        h_->fUDName = requiredLabelOnly(
            u"udname", QStringLiteral("Helper userdefined sans attribut \"udname\" : %s"));
        break;
      case htLookup:
        readLookup();
        break;
      case htSplit:
        h_->fSplitChars = requiredLabelOnly(
            u"splitchars",
            QStringLiteral("Manque l'attribut \"splitchars\" pour le helper \"split\" pour %s"));
        // Kept as text: "%zg%" is replaced by the zone group at run time.
        h_->fSplitCount = requiredLabelOnly(
            u"count",
            QStringLiteral("Manque l'attribut \"count\" pour le helper \"split\" pour %s"));
        // defaultto1 is optional, unlike splitchars and count.
        readFlag(e_, QStringLiteral("defaultto1"), h_->fSplitDefaultTo1);
        break;
      case htLeftPad:
      case htRightPad:
        readPad();
        break;
      case htConcat:
        readConcat();
        break;
      case htLog:
        // logprefix is optional; when it is absent the prefix is the empty text.
        h_->fLogPrefix = e_.attribute(QStringLiteral("logprefix"));
        break;
      case htTableLookup:
        h_->fTable = requiredLabelOnly(
            u"table", QStringLiteral("Helper TableLookup: manque l'attribut \"table\" : %s"));
        h_->fKeyField = requiredLabelOnly(
            u"key", QStringLiteral("Helper TableLookup: manque l'attribut \"key\" : %s"));
        h_->fValueField = requiredLabelOnly(
            u"value", QStringLiteral("Helper TableLookup: manque l'attribut \"value\" : %s"));
        break;
      default:
        break;
    }
  }

 private:
  bool has(const char16_t* a) const { return e_.hasAttribute(QString::fromUtf16(a)); }
  QString val(const char16_t* a) const { return e_.attribute(QString::fromUtf16(a)); }
  // Messages naming the type word and the label.
  QString required(const char16_t* a, const QString& AMsg) const {
    // fail does not return, so a value is read only when the attribute is present. These messages
    // take two %s: the type word, then the label.
    if (!has(a)) fail(AMsg, {word_, label_});
    return val(a);
  }
  QString requiredLabelOnly(const char16_t* a, const QString& AMsg) const {
    if (!has(a)) fail(AMsg, {label_});
    return val(a);
  }

  void readLookup() {
    const QString name =
        requiredLabelOnly(u"lookup", QStringLiteral("Helper lookup sans attribut \"lookup\" : %s"));
    // Lookups are loaded before zones, so every table exists by now; the first table with the name
    // wins.
    for (const auto& t : model_.LookupTables())
      if (t->FName == name) {
        h_->fLookup = t.get();
        break;
      }
    if (!h_->fLookup)
      fail(QStringLiteral("Helper lookup %s : table de lookup %s non trouvée"), {label_, name});
    readFlag(e_, QStringLiteral("keep"), h_->fKeepIfLookupFail);
  }

  void readPad() {
    const QString fill = required(
        u"fill", QStringLiteral("Manque l'attribut \"fill\" pour le helper \"%s\" pour %s"));
    // Only the first character of fill is used, so "ab" pads with 'a'; an empty fill would leave
    // nothing to take.
    if (fill.isEmpty())
      fail(QStringLiteral("L'attribut \"fill\" est vide pour le helper \"%s\" pour %s"),
           {word_, label_});
    h_->fPadChar = fill[0];
    // The length goes through StrToIntZero, like the other integer attributes of the format.
    h_->fPadLength = StrToIntZero(required(
        u"length", QStringLiteral("Manque l'attribut \"length\" pour le helper \"%s\" pour %s")));
  }

  void readConcat() {
    const QString other = required(
        u"addfield", QStringLiteral("Attribute \"addfield\" is missing for helper \"%s\" pour %s"));
    // Only the fields read so far are in the zone: the other field must come first.
    h_->fSecondZoneField = h_->fParentZoneField->fZone->FindField(other);
    if (!h_->fSecondZoneField)
      fail(QStringLiteral("Unknown \"addfield\" field \"%s\" for %s"), {other, label_});
    // The optional separator is kept in fReplace, the field the regex kinds use for their
    // replacement.
    if (has(u"separator")) h_->fReplace = val(u"separator");
  }

  const ImpFilterModel& model_;
  TImpHelper* h_;
  const QDomElement& e_;
  const QString& word_;
  const QString& label_;
};

// A field header pattern holding "%zg%" is matched with the zone group put in once the zone's own
// header is found: that form must compile too.
void requireZoneGroupPatterns(const TImpZone& AZone) {
  // A field's "%zg%" is replaced only once the zone's own header is found, so a zone without a
  // ghregex has nothing to check.
  static const QString kZg = QStringLiteral("%zg%");
  if (AZone.fghregex.isEmpty()) return;
  for (const auto& f : *AZone.fFields) {
    if (!f->fghregex.contains(kZg)) continue;
    const QString where = fmtMsg(QStringLiteral("zone %s, champ %s, ghregex avec zonegroup \"%s\""),
                                 {AZone.fname, f->fFieldDef->fname, AZone.fZoneGroupIdentifier});
    // A copy is edited, so the field keeps its placeholder for run time: "Total %zg%" with group
    // "A" is checked as "Total A".
    imppattern::requirePattern(QString(f->fghregex).replace(kZg, AZone.fZoneGroupIdentifier),
                               imppattern::ImpPatternKind::Test, where);
  }
}

}  // namespace

void ImpFilterLoader::LoadHelper(TImpZoneField* AField, const QDomElement& he) {
  // The helper joins the field's list before its type is checked; Add gives its index, and Items
  // turns that index into the helper.
  auto* h = AField->fHelpers->Items(AField->fHelpers->Add(std::make_unique<TImpHelper>()));
  h->fParentZoneField = AField;
  // The label "zone.field" names the helper in every message below.
  const QString label = AField->fZone->fname + u'.' + AField->fFieldDef->fname;

  if (!he.hasAttribute(QStringLiteral("type")))
    fail(QStringLiteral("Helper sans \"type\" pour %s"), {label});
  const QString word = he.attribute(QStringLiteral("type"));
  const HelperKind* kind = helperKindOf(word);
  if (!kind) fail(QStringLiteral("Type de helper inconnu \"%s\" pour %s"), {word, label});
  h->fType = kind->type;
  // The flag is only ever set, never cleared, so one text-reading helper makes the whole field
  // read as text, whatever the other helpers are.
  if (kind->readsAsString) AField->ReadAsString = true;
  HelperReader(model_, h, he, word, label).read();
  // The check comes after read(), which fills fFind; the helper's number is the count that
  // includes it, so the first helper is n°1.
  if (h->fType == htRegex || h->fType == htRegexEval || h->fType == htRegexElse)
    imppattern::requirePattern(h->fFind, imppattern::ImpPatternKind::Helper,
                               fmtMsg(QStringLiteral("zone %s, champ %s, helper %s n°%s, find"),
                                      {AField->fZone->fname, AField->fFieldDef->fname, word,
                                       QString::number(AField->fHelpers->Count())}));
  // Compiled whatever its moment, so that a script that never runs still has to compile.
  if (h->fType == htCode)
    h->OnHlpProg = CompileShared(QStringLiteral("le helper \"code\" de ") + label, he.text());

  // "when" is read last, so a missing moment is reported only after the type's own attributes have
  // passed.
  if (!he.hasAttribute(QStringLiteral("when")))
    fail(QStringLiteral("Helper sans \"when\" pour %s"), {label});
  const QString when = he.attribute(QStringLiteral("when"));
  if (!helperWhenOf(when, h->fWhen))
    fail(QStringLiteral("Helper.when \"%s\" inconnu pour %s"), {when, label});
}

void ImpFilterLoader::LoadZoneScripts(const ImpZoneElementIndex& AIndex,
                                      const QDomElement& AZoneElement, TImpZone* AZone) {
  // The first element counts; a clone without one keeps its source's script.
  const auto onPost = AIndex.children(AZoneElement, AZone->fname, QStringLiteral("onpost"));
  if (!onPost.empty())
    AZone->OnPostProg =
        CompileShared(QStringLiteral("la zone ") + AZone->fname + QStringLiteral(".OnPost"),
                      onPost.front().text());
  const auto onOpen = AIndex.children(AZoneElement, AZone->fname, QStringLiteral("onopen"));
  if (!onOpen.empty())
    AZone->OnOpenProg =
        CompileShared(QStringLiteral("la zone ") + AZone->fname + QStringLiteral(".OnOpen"),
                      onOpen.front().text());
}

// Each on_eof and on_bof element under "zones" is compiled; each Set call replaces the one before,
// so the last element counts.
void ImpFilterLoader::LoadFileScripts(const QDomElement& ARoot) {
  // Every one is compiled, so each must compile; the last one counts.
  for (const QDomElement& e :
       nestedElements(ARoot, QStringLiteral("zones"), QStringLiteral("on_eof")))
    model_.SetOnEOFProg(Compile(QStringLiteral("EOF"), e.text()));
  for (const QDomElement& e :
       nestedElements(ARoot, QStringLiteral("zones"), QStringLiteral("on_bof")))
    model_.SetOnBOFProg(Compile(QStringLiteral("BOF"), e.text()));
}

// Compile returns a script the caller owns; CompileShared hands it to the model, which keeps it
// and returns the pointer that zones and helpers hold.
std::unique_ptr<TPSScript> ImpFilterLoader::Compile(const QString& AName, const QString& AText) {
  return CompileScript(declarations_, run_, AName, AText);
}

TPSScript* ImpFilterLoader::CompileShared(const QString& AName, const QString& AText) {
  return model_.KeepScript(Compile(AName, AText));
}

// Three passes: every zone's group patterns first, then the storable flags, then the tables of
// table zones.
void ImpFilterLoader::PostProcessZones() {
  for (const auto& z : model_.Zones()) requireZoneGroupPatterns(*z);
  for (const auto& z : model_.Zones()) {
    z->fHasStorableFields = false;
    // A field is storable when its definition has a link or names a field; one such field marks
    // the whole zone.
    for (const auto& f : *z->fFields)
      if (f->fFieldDef && (f->fFieldDef->fFieldLink || !f->fFieldDef->fFieldName.isEmpty()))
        z->fHasStorableFields = true;
  }
  for (const auto& z : model_.Zones()) {
    // A table zone without fields gets no in-memory table.
    if (z->fZoneType != ztTable || z->fFields->Count() == 0) continue;
    auto table = std::make_unique<TImpTable>();
    table->fname = z->fname;
    table->vt = std::make_unique<ImpMemTable>();
    for (const auto& f : *z->fFields) {
      ImpMemTable::Column col;
      col.name = f->fFieldDef->fname;
      col.type = f->fFieldDef->ftype;
      // Text columns hold 200 characters whatever the field's "length" says.
      col.size = col.type == iftString ? 200 : 0;
      table->vt->Columns.push_back(col);
    }
    // The model owns the table, and the zone keeps the pointer that AddTable returns.
    z->fImpTable = model_.AddTable(std::move(table));
  }
}
