// Filter loader: the document, its order of reading, and the elements that come before the
// zones (lookups, subzones, options, transformers and the reader settings of "filter").

#include <QDomDocument>
#include <QFile>
#include <QScopeGuard>
#include <QXmlStreamReader>

#include "ImpConvert.h"
#include "ImpFilterLoader.h"
#include "ImpFilterModel.h"
#include "ImpLimits.h"
#include "ImpLoaderXml.h"
#include "ImpRunState.h"
#include "ImpPatterns.h"
#include "Rodod32.h"

using namespace imploader;
using imppattern::ImpPatternKind;
using imppattern::requirePattern;

namespace {

// The tree builder slows down with the square of the nesting depth: a document nested far
// deeper than any filter is refused after one quick pass, before a tree is built. A document
// that is not well-formed is left to the builder, whose message says why.
QString nestingBeyondLimit(const QByteArray& content) {
  // The reader only walks the raw bytes, with no tree built: depth counts the elements open at the
  // current token. When the bytes are not well-formed, the reader reports an error and atEnd()
  // becomes true, so the loop stops without a message.
  QXmlStreamReader xml(content);
  int depth = 0;
  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::EndElement) --depth;
    // The short-circuit raises depth only on a start element; every other token skips the test.
    // With a limit of N, the start tag that opens level N + 1 is the first one refused, and its
    // line and column go into the message.
    if (token != QXmlStreamReader::StartElement || ++depth <= implimits::kMaxFilterDepth) continue;
    return QStringLiteral("éléments imbriqués sur plus de %1 niveaux (ligne %2, colonne %3)")
        .arg(implimits::kMaxFilterDepth)
        .arg(xml.lineNumber())
        .arg(xml.columnNumber());
  }
  // Empty means either that no element went deeper than the limit or that the document is not
  // well-formed; loadDocument then hands the bytes to the tree builder either way.
  return {};
}

// Loads the filter document. A file that cannot be read, or is not well-formed XML, is shown to
// the user and raised as the reader's own error (not an EImporterException): the filter itself
// was never seen.
QDomDocument loadDocument(const QString& AFileName) {
  // The lambda always throws, so each call below ends the load there; the user sees the message
  // before the caller does.
  auto readFailure = [&](const QString& reason) {
    impShowMessage(fmtMsg(QStringLiteral("Erreur à la lecture de %s : %s"), {AFileName, reason}));
    throw EConvertError(reason);
  };
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly)) readFailure(file.errorString());
  const QByteArray content = file.readAll();
  // A read that fails part way still returns some bytes; checking the device error afterwards
  // keeps a truncated file from being parsed as if it were whole.
  if (file.error() != QFileDevice::NoError) readFailure(file.errorString());

  // The depth check runs on the bytes before setContent, so a document nested too deep never
  // reaches the tree builder.
  const QString tooDeep = nestingBeyondLimit(content);
  if (!tooDeep.isEmpty()) readFailure(tooDeep);

  QDomDocument doc;
  QString reason;
  int line = 0;
  int column = 0;
  // On failure setContent fills reason, line and column, which become the message.
  if (!doc.setContent(content, &reason, &line, &column))
    readFailure(QStringLiteral("%1 (ligne %2, colonne %3)").arg(reason).arg(line).arg(column));
  return doc;
}

// The match is exact and case-sensitive. LoadOptions lowers its word before calling, but
// LoadLookups passes "valuetype" as it was written, so "Integer" is accepted for an option and
// refused for a lookup.
bool lookupValueType(const QString& AWord, impFieldType& AType) {
  static const struct {
    const char16_t* word;
    impFieldType type;
  } kinds[] = {{u"string", iftString},
               {u"integer", iftInteger},
               {u"float", iftFloat},
               {u"boolean", iftBoolean},
               {u"date", iftDate}};
  for (const auto& k : kinds)
    if (AWord == QStringView(k.word)) {
      AType = k.type;
      return true;
    }
  return false;
}

// An entry of an integer lookup must be a whole number: anything else stops the load with the
// platform's integer conversion error, "null" included.
ImpValue lookupEntryValue(impFieldType AType, const QString& AText) {
  // Only the integer case tests its result for null; the other types return whatever their
  // conversion gives.
  switch (AType) {
    case iftInteger: {
      // Text that IsNullText accepts becomes null first, so it is refused with the same message as
      // text that will not convert.
      const ImpValue v = IsNullText(AText) ? ImpValue::null() : TextToIntegerValue(AText);
      if (v.isNull())
        throw EConvertError(
            fmtMsg(QStringLiteral("'%s' n'est pas une valeur entière correcte"), {AText}));
      return v;
    }
    case iftFloat:
      return TextToFloatValue(AText);
    case iftBoolean:
      return TextToBooleanValue(AText);
    case iftDate:
      return TextToDateValue(AText);
    default:
      return ImpValue::fromText(AText);
  }
}

// "\t", then "\r", then "\n" (lower-case letters only); there is no other escape.
QString unescapeReplacement(const QString& AText) {
  // The three escapes are replaced in turn; each one produces a control character, so no
  // replacement can build another escape. For example "a\tb" becomes a, a tab, then b.
  QString s = AText;
  s.replace(QStringLiteral("\\t"), QStringLiteral("\t"));
  s.replace(QStringLiteral("\\r"), QStringLiteral("\r"));
  s.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  return s;
}

bool sectionOf(const QString& AWord, impSectionType& ASection) {
  // The caller upper-cases the word, so the section words are matched here in upper case only.
  if (AWord == u"HEADER" || AWord == u"H") {
    ASection = istHeaders;
  } else if (AWord == u"BODY" || AWord == u"B") {
    ASection = istBody;
  } else if (AWord == u"HEADER+BODY" || AWord == u"H+B" || AWord == u"BOTH" || AWord == u"HB") {
    ASection = istHeadersOrBody;
  } else {
    return false;
  }
  return true;
}

// The encoding token after "fileread." or "stream.": the names the text readers know are kept,
// anything else (a character-set name, nothing at all) means UTF-8.
QString encodingOf(const QString& AEngineValue) {
  // The second dot-separated token is the one read: "fileread.cp1252" keeps "CP1252";
  // "stream.utf16" and plain "fileread" both give "UTF8".
  const QString token = impAsciiUpper(GetToken(AEngineValue, 2, u'.'));
  if (token == u"UNICODE" || token == u"ANSI" || token == u"ASCII" ||
      token.startsWith(QStringLiteral("CP")))
    return token;
  return QStringLiteral("UTF8");
}

impEngine workbookEngine(const QDomElement& AFilter, const QString& AAttr) {
  // A missing attribute gives the empty text, so both it and any unknown word fall through to
  // eeCx.
  const QString v = impAsciiLower(AFilter.attribute(AAttr));
  if (v == u"xlsrw") return eeXlsRW;
  if (v == u"auto") return eeAuto;
  return eeCx;
}

}  // namespace

// Each step raises on its first error, so the steps after it never run and the model keeps only
// what was read up to that point.
void ImpFilterLoader::LoadFilter(const QString& AFileName) {
  const QDomDocument doc = loadDocument(AFileName);
  const QDomElement root = doc.documentElement();
  // The order is fixed whatever the order of the file, so that zones and helpers may name
  // lookups and subzones written after them.
  LoadLookups(root);
  LoadSubZones(root);
  LoadOptions(root);
  LoadTransformers(root);
  LoadReaderSettings(root);
  LoadZones(root);
  LoadFileScripts(root);
  // This runs last because it needs every zone and its fields to be read, together with their
  // group patterns.
  PostProcessZones();
}

void ImpFilterLoader::LoadLookups(const QDomElement& ARoot) {
  for (const QDomElement& le :
       nestedElements(ARoot, QStringLiteral("lookups"), QStringLiteral("lookup"))) {
    // The table joins the model before its attributes are checked, so a table that fails its
    // checks is already in the model when the load stops.
    auto* table = model_.AddLookupTable();
    if (!le.hasAttribute(QStringLiteral("name")))
      fail(QStringLiteral("Chaque lookup doit avoir un \"name\""));
    table->FName = le.attribute(QStringLiteral("name"));
    if (!le.hasAttribute(QStringLiteral("valuetype")))
      fail(QStringLiteral("Le lookup \"%s\" n'a pas de \"valuetype\""), {table->FName});
    const QString valueType = le.attribute(QStringLiteral("valuetype"));
    if (!lookupValueType(valueType, table->fValueType))
      fail(QStringLiteral("valuetype \"%s\" inconnue pour le lookup %s"),
           {valueType, table->FName});

    for (const QDomElement& entry : childElements(le, QStringLiteral("entry"))) {
      if (!entry.hasAttribute(QStringLiteral("key")))
        fail(QStringLiteral("Lookup %s : une entrée n'a pas de \"key\""), {table->FName});
      if (!entry.hasAttribute(QStringLiteral("value")))
        fail(QStringLiteral("Lookup %s : une entrée n'a pas de \"value\""), {table->FName});
      // The value is converted with the table's value type, which has to be read before the
      // table's entries.
      table->SetValue(
          entry.attribute(QStringLiteral("key")),
          lookupEntryValue(table->fValueType, entry.attribute(QStringLiteral("value"))));
    }
  }
}

void ImpFilterLoader::LoadSubZones(const QDomElement& ARoot) {
  for (const QDomElement& se :
       nestedElements(ARoot, QStringLiteral("subzones"), QStringLiteral("subzone"))) {
    auto* sz = model_.AddSubZone();
    if (!se.hasAttribute(QStringLiteral("name")))
      fail(QStringLiteral("Chaque subzone doit avoir un \"name\""));
    sz->fname = se.attribute(QStringLiteral("name"));
    if (!se.hasAttribute(QStringLiteral("col")))
      fail(QStringLiteral("La subzone %s doit avoir un \"col\""), {sz->fname});
    sz->fCol = StrToIntZero(se.attribute(QStringLiteral("col")));
    if (!se.hasAttribute(QStringLiteral("regex")))
      fail(QStringLiteral("La subzone %s doit avoir une \"regex\""), {sz->fname});
    sz->fRegex = se.attribute(QStringLiteral("regex"));
    // The pattern is compiled at load time, so a subzone regex that will not compile stops the
    // load, and the message names the subzone.
    requirePattern(sz->fRegex, ImpPatternKind::Test,
                   fmtMsg(QStringLiteral("subzone %s, regex"), {sz->fname}));
    if (!se.hasAttribute(QStringLiteral("skipline")))
      fail(QStringLiteral("Vous devez préciser \"skipline=1 ou 0\" pou la subzone %s"),
           {sz->fname});
    // skipline is required, not just optional: its absence fails before flagValue reads it.
    sz->fSkipLine = flagValue(se.attribute(QStringLiteral("skipline")));
  }
}

void ImpFilterLoader::LoadOptions(const QDomElement& ARoot) {
  for (const QDomElement& oe : childElements(ARoot, QStringLiteral("option"))) {
    if (!oe.hasAttribute(QStringLiteral("name")))
      fail(QStringLiteral("Chaque option doit avoir un \"name\""));
    // The option is added only after its name is checked, but before its type is.
    auto* opt = model_.AddOption();
    opt->fname = oe.attribute(QStringLiteral("name"));
    if (!oe.hasAttribute(QStringLiteral("type")))
      fail(QStringLiteral("Chaque option doit avoir un \"type\""));
    // The type is lowered first, so this word is case-insensitive, unlike a lookup's valuetype.
    const QString type = impAsciiLower(oe.attribute(QStringLiteral("type")));
    if (!lookupValueType(type, opt->ftype))
      fail(QStringLiteral("type \"%s\" inconnue pour l'option %s"), {type, opt->fname});

    readFlag(oe, QStringLiteral("required"), opt->required);
    if (oe.hasAttribute(QStringLiteral("checkregex")))
      opt->checkregex = oe.attribute(QStringLiteral("checkregex"));
    if (oe.hasAttribute(QStringLiteral("defaultvalue")))
      opt->defaultvalue = TextToValue(opt->ftype, oe.attribute(QStringLiteral("defaultvalue")));
    if (oe.hasAttribute(QStringLiteral("description")))
      opt->desc = oe.attribute(QStringLiteral("description"));
    if (oe.hasAttribute(QStringLiteral("description_en")))
      opt->desc_en = oe.attribute(QStringLiteral("description_en"));
    if (oe.hasAttribute(QStringLiteral("hint"))) opt->hint = oe.attribute(QStringLiteral("hint"));
    if (oe.hasAttribute(QStringLiteral("hint_en")))
      opt->hint_en = oe.attribute(QStringLiteral("hint_en"));
  }
}

void ImpFilterLoader::LoadTransformers(const QDomElement& ARoot) {
  for (const QDomElement& te : childElements(ARoot, QStringLiteral("transformer"))) {
    auto* tr = model_.AddTransformer();
    if (!te.hasAttribute(QStringLiteral("section")))
      fail(QStringLiteral("Chaque transformer doit avoir une \"section\""));
    // The section is upper-cased before it is mapped, so "body", "Body" and "B" all give istBody.
    if (!sectionOf(impAsciiUpper(te.attribute(QStringLiteral("section"))), tr->ASection))
      fail(QStringLiteral("La section d'un transformer doit être HEADER, BODY ou HEADER+BODY"));
    if (!te.hasAttribute(QStringLiteral("find")))
      fail(QStringLiteral("Le transformer doit avoir un \"find\""));
    tr->AFind = te.attribute(QStringLiteral("find"));
    // The transformer was added at the top of the loop, so Count() already includes it: the first
    // one is named n°1.
    requirePattern(tr->AFind, ImpPatternKind::Test,
                   QStringLiteral("transformer n°%1, find").arg(model_.Transformers().Count()));

    tr->Action = itaNone;
    // Only one of the three attributes is read, in this order: action first, then replace, then
    // replaceall. A transformer that has both replace and replaceall keeps only replace.
    if (te.hasAttribute(QStringLiteral("action"))) {
      const QString action = impAsciiLower(te.attribute(QStringLiteral("action")));
      // "skipline" is the only action word accepted, whatever its case.
      if (action != u"skipline")
        fail(QStringLiteral("Transformer : Action inconnue : %s"), {action});
      tr->Action = itaSkipLine;
    } else if (te.hasAttribute(QStringLiteral("replace"))) {
      tr->AReplace = unescapeReplacement(te.attribute(QStringLiteral("replace")));
    } else if (te.hasAttribute(QStringLiteral("replaceall"))) {
      tr->AReplaceAll = unescapeReplacement(te.attribute(QStringLiteral("replaceall")));
    } else {
      fail(QStringLiteral(
          "Le transformer doit avoir un \"replace\" ou un \"replaceall\" ou une \"action\""));
    }
  }
}

namespace {

// "engine" of a text filter (csv or fix); returns false when the value names no text reader.
bool textEngine(const QString& AValue, impEngine& AEngine, QString& AEncoding) {
  // The value is lowered before its first dot-separated token is taken. "stream.ansi" gives
  // eeStreamReader with "ANSI". "memorymap" has to be the whole value and carries no encoding.
  const QString v = impAsciiLower(AValue);
  const QString first = GetToken(v, 1, u'.');
  if (first == u"fileread") {
    AEngine = eeFileRead;
    AEncoding = encodingOf(v);
  } else if (v == u"memorymap") {
    AEngine = eeMemoryMap;
  } else if (first == u"stream") {
    AEngine = eeStreamReader;
    AEncoding = encodingOf(v);
  } else {
    return false;
  }
  return true;
}

void readDelimiter(const QString& AValue, QChar& ADelim, QString& ACandidates) {
  // The form is "$" followed by exactly two characters that read as a positive number: "$59" gives
  // the character of code 59. "$00" reads as zero and falls through to the last branch, which
  // gives '$'.
  if (AValue.size() == 3 && AValue[0] == u'$' && StrToIntZero(AValue.mid(1)) > 0) {
    ADelim = QChar(StrToIntZero(AValue.mid(1)));
  } else if (AValue == u"tab" || AValue == u"\\t") {
    ADelim = u'\t';
  } else if (AValue.startsWith(QStringLiteral("auto"))) {
    // "auto", one separator character of the writer's choice, then the candidates.
    ADelim = QChar(0);
    ACandidates = AValue.mid(5);
  } else if (!AValue.isEmpty()) {
    // Any other text uses only its first character: "||" gives '|'.
    ADelim = AValue[0];
  } else {
    ADelim = QChar(0);
  }
}

}  // namespace

// Only the first "filter" element is read. Without one, the reader settings stay as they were.
void ImpFilterLoader::LoadReaderSettings(const QDomElement& ARoot) {
  const QDomElement fe = ARoot.firstChildElement(QStringLiteral("filter"));
  if (fe.isNull()) return;
  if (!fe.hasAttribute(QStringLiteral("type")))
    fail(QStringLiteral("Type de fichier non défini : <filter type=\"???\">"));
  const QString type = impAsciiLower(fe.attribute(QStringLiteral("type")));
  const bool hasEngine = fe.hasAttribute(QStringLiteral("engine"));
  const QString engine = fe.attribute(QStringLiteral("engine"));
  // The settings are copied and written back by the guard on every exit, a fail included, so the
  // attributes read before a refused one are kept.
  ImpReaderSettings r = model_.settings();
  // What was read stays, as with every step, also when a later attribute is refused.
  const auto keep = qScopeGuard([&] { model_.SetReaderSettings(r); });

  if (type == u"xls") {
    r.FileType = ftExcel;
    r.Engine = hasEngine ? workbookEngine(fe, QStringLiteral("engine")) : eeCx;
  } else if (type == u"csv") {
    r.FileType = ftCSV;
    // The result of textEngine is ignored: an engine word it does not know leaves the engine and
    // the encoding as they were before.
    if (hasEngine) textEngine(engine, r.Engine, r.Encoding);
    // A csv filter also takes a workbook engine from "xlsengine"; without that attribute it is
    // eeCx.
    r.xlsEngine = workbookEngine(fe, QStringLiteral("xlsengine"));
    if (!fe.hasAttribute(QStringLiteral("delim")))
      fail(QStringLiteral("Pas de délimiteur indiqué pour un import CSV"));
    readDelimiter(fe.attribute(QStringLiteral("delim")), r.csvDelim, r.PossibleDelim);
    if (!fe.hasAttribute(QStringLiteral("strsep"))) {
      // Without strsep the quote is '"'. A strsep that is present but empty gives QChar(255), and
      // any other value gives its first character.
      r.strsep = u'"';
    } else {
      const QString q = fe.attribute(QStringLiteral("strsep"));
      r.strsep = q.isEmpty() ? QChar(255) : q[0];
    }
  } else if (type == u"fix") {
    r.FileType = ftFix;
    // A fix filter without an engine is read through the memory map; an engine word that is not
    // known keeps the earlier engine.
    if (!hasEngine)
      r.Engine = eeMemoryMap;
    else
      textEngine(engine, r.Engine, r.Encoding);
  } else {
    fail(QStringLiteral("Type de fichier inconnu : %s"), {type});
  }

  if (fe.hasAttribute(QStringLiteral("maxheader")))
    r.MaxHeader = StrToIntZero(fe.attribute(QStringLiteral("maxheader")));
  if (fe.hasAttribute(QStringLiteral("reconcile"))) {
    // The test reads the engine as the type branch left it, so an xls filter, or a csv filter
    // whose engine is not fileread, is refused here.
    if (r.Engine != eeFileRead)
      fail(QStringLiteral("reconcile ne fonctionne qu'avec le moteur \"fileread\""));
    readFlag(fe, QStringLiteral("reconcile"), r.ReconcileLines);
  }
  if (fe.hasAttribute(QStringLiteral("removenulls"))) {
    // The warning is logged before the engine check, so even a removenulls that is then refused
    // leaves it in the log.
    run_.Log(QStringLiteral("  WARNING: removenulls might not work as expected"), false, 0);
    if (r.Engine != eeFileRead)
      fail(QStringLiteral("removenulls ne fonctionne qu'avec le moteur \"fileread\""));
    readFlag(fe, QStringLiteral("removenulls"), r.RemoveNulls);
  }
  // These two flags are read for every file type, xls included.
  readFlag(fe, QStringLiteral("unquote"), r.Unquote);
  readFlag(fe, QStringLiteral("firstmatchingzoneonly"), r.FirstMatchingZoneOnly);
}
