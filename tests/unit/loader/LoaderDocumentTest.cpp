// The document, its order of reading, and what comes before the zones: lookups, subzones,
// options, transformers and the reader settings.

#include <QDir>

#include "ImpConvert.h"
#include "LoaderFixture.h"
#include "ScalingCheck.h"

using namespace loadertest;

namespace {

// The smallest zone list the documents below add beside what they test: one zone built by zone()
// with no extra attributes, so a load that succeeds ends with exactly one zone.
const QString kMinimalZones = zones(zone({}));

// ---------------------------------------------------------------- document

TEST_F(LoaderTest, MissingFileShowsTheReadErrorAndRaisesIt) {
  // A fresh Host, so the zone count checked at the end can only come from this failed load.
  host = std::make_unique<Host>();
  // A file under a folder name the temporary directory is not expected to hold, so opening it
  // fails before any XML is read.
  const QString missing = QDir::temp().filePath(QStringLiteral("vornel-no-such-dir/none.filter"));
  try {
    host->imp.LoadFilter(missing);
    FAIL() << "loaded";
  } catch (const EImporterException&) {
    // Catching EImporterException apart from EConvertError tells a read failure from a fault in
    // the filter's content; only EConvertError is accepted here.
    FAIL() << "a read error is not a filter fault";
  } catch (const EConvertError& e) {
    // Exactly one message is shown, built from the French prefix, the path and the exception's own
    // message, so the text shown and the one raised agree.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Erreur à la lecture de " + missing + " : " + e.message());
    EXPECT_FALSE(e.message().isEmpty());
  }
  // A failed read adds no zone to the model.
  EXPECT_EQ(host->imp.model().Zones().Count(), 0);
}

TEST_F(LoaderTest, ContentThatIsNotXmlShowsTheParserReason) {
  // Four ways to fail the parse: an empty file, an element left unclosed, two document elements,
  // and bytes that are no XML; each must raise EConvertError.
  for (const QString& content :
       {QStringLiteral(""), QStringLiteral("<filtre><zones></filtre>"),
        QStringLiteral("<a>text</a><b/>"), QStringLiteral("\xff\xfe garbage")}) {
    // Cleared on each pass because the check below expects the one message of this content alone.
    messages.clear();
    host = std::make_unique<Host>();
    const QString path = writeFilter(content);
    try {
      host->imp.LoadFilter(path);
      // ADD_FAILURE, not FAIL, so the remaining contents are still tried after one loads by
      // mistake.
      ADD_FAILURE() << "loaded: " << content.toStdString();
    } catch (const EConvertError& e) {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], "Erreur à la lecture de " + path + " : " + e.message());
      // The parser's reason carries its position, which the message writes with the word "ligne".
      EXPECT_TRUE(e.message().contains(QStringLiteral("ligne")));
    }
  }
}

TEST_F(LoaderTest, AFolderIsNotAFilter) {
  host = std::make_unique<Host>();
  // The directory holding a freshly written filter surely exists, so the refusal comes from its
  // being a folder, not from a missing path.
  const QString folder = QFileInfo(writeFilter(QStringLiteral("x"))).absolutePath();
  EXPECT_THROW(host->imp.LoadFilter(folder), EConvertError);
  // Like a missing file, the refusal is shown once as well as raised.
  EXPECT_EQ(messages.size(), 1u);
}

// A filter nested `levels` elements deep: unknown elements inside one another beside its zones.
QString nestedFilter(int levels) {
  // The levels count the document element itself, so levels - 1 unknown elements nest inside it;
  // for 65 that is <filtre> with 64 <n> inside, 65 deep. They close before the zones, which
  // therefore sit at the same depth whatever the level.
  const int unknown = levels - 1;
  return "<filtre>" + QStringLiteral("<n>").repeated(unknown) +
         QStringLiteral("</n>").repeated(unknown) + kMinimalZones + "</filtre>";
}

TEST_F(LoaderTest, NestingDeeperThanAnyFilterIsARefusedRead) {
  // 64 levels is the deepest accepted and 65 the first refused; 10,000 checks that a far deeper
  // document is refused the same way.
  const struct {
    int levels;
    bool refused;
  } cases[] = {{5, false}, {64, false}, {65, true}, {10'000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.levels);
    messages.clear();
    host = std::make_unique<Host>();
    const QString path = writeFilter(nestedFilter(c.levels));
    try {
      host->imp.LoadFilter(path);
      EXPECT_FALSE(c.refused);
      EXPECT_EQ(host->imp.model().Zones().Count(), 1);
    } catch (const EConvertError& e) {
      // Both refused cases, 65 and 10,000 levels, expect the same message and column, so the error
      // names the first element past 64 levels however deep the document goes.
      EXPECT_TRUE(c.refused) << e.message().toStdString();
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], "Erreur à la lecture de " + path + " : " + e.message());
      // The 65th element opens at column 8 + 63 * 3 of the first line.
      EXPECT_EQ(e.message(),
                QString::fromUtf8("éléments imbriqués sur plus de 64 niveaux (ligne 1, colonne "
                                  "%1)")
                    .arg(8 + 64 * 3));
    }
  }
}

TEST_F(LoaderTest, ADeeplyNestedDocumentIsRefusedInTimeThatGrowsLinearly) {
  const int levels = 5'000;
  // Both files are written before timing starts, so only the loads are measured; the large one
  // nests four times as deep.
  const QString small = writeFilter(nestedFilter(levels), QStringLiteral("small.filter"));
  const QString large = writeFilter(nestedFilter(4 * levels), QStringLiteral("large.filter"));
  // The lambda loads the small file when given 5,000 and the large one for any other size, each on
  // a fresh Host, so the ratio compares a refusal at 20,000 levels with one at 5,000.
  const double ratio = testsupport::quadrupledTimeRatio(
      [&](long long n) {
        host = std::make_unique<Host>();
        EXPECT_THROW(host->imp.LoadFilter(n == levels ? small : large), EConvertError);
      },
      levels);
  EXPECT_LT(ratio, testsupport::kLinearRatioLimit);
}

TEST_F(LoaderTest, TheDocumentElementMayHaveAnyNameAndUnknownElementsAreIgnored) {
  // The document element is <anything>; the unknown <unknown> and <junk> elements and the zone's
  // extra attribute are skipped, and no message is shown for any of them.
  load("<anything><unknown x=\"1\"/><zones><junk/>" + zone("extra=\"2\"") + "</zones></anything>");
  ASSERT_EQ(host->imp.model().Zones().Count(), 1);
  EXPECT_EQ(zoneAt(0)->fname, "Main");
  EXPECT_TRUE(messages.empty());
}

// References are resolved after the whole document is read: the zone names a subzone and its
// field's helper names a lookup, both written later in the file.
TEST_F(LoaderTest, ZonesMayNameLookupsAndSubzonesWrittenAfterThem) {
  load(
      doc(zones(zone("subzone=\"detail\"",
                     "<field name=\"titre\" col=\"1\"><helper type=\"lookup\" lookup=\"Pays\" "
                     "when=\"afterread\"/></field>")) +
          "<subzones><subzone name=\"DETAIL\" col=\"2\" regex=\"^D\" skipline=\"1\"/></subzones>"
          "<lookups><lookup name=\"Pays\" valuetype=\"string\"><entry key=\"fr\" value=\"France\"/>"
          "</lookup></lookups>"));
  // The subzone is found although the zone writes "detail" and the list "DETAIL", so the name is
  // matched without regard to case; the zone holds the very object the model lists.
  EXPECT_EQ(zoneAt(0)->fSubZone, host->imp.model().SubZones().Items(0));
  EXPECT_EQ(fieldAt(0, 0)->fHelpers->Items(0)->fLookup, host->imp.model().LookupTables().Items(0));
}

// Two <subzones> lists and two <zones> lists, interleaved; their items are appended in document
// order to one list of each kind.
TEST_F(LoaderTest, SeveralListElementsAreReadAsOneSequence) {
  load(
      doc("<subzones><subzone name=\"a\" col=\"1\" regex=\"x\" skipline=\"0\"/></subzones>"
          "<zones>" +
          zone({}) +
          "</zones>"
          "<subzones><subzone name=\"b\" col=\"B\" regex=\"y\" skipline=\"yes\"/></subzones>"
          "<zones>" +
          zone({}).replace("Main", "Second") + "</zones>"));
  ASSERT_EQ(host->imp.model().SubZones().Count(), 2);
  EXPECT_EQ(host->imp.model().SubZones().Items(1)->fname, "b");
  EXPECT_EQ(host->imp.model().SubZones().Items(1)->fCol, 0);  // letters are not a subzone column
  // skipline="yes" reads as false: like the filter flags below, it is read as a number, and a word
  // is no number.
  EXPECT_FALSE(host->imp.model().SubZones().Items(1)->fSkipLine);
  ASSERT_EQ(host->imp.model().Zones().Count(), 2);
  EXPECT_EQ(zoneAt(1)->fname, "Second");
}

// ---------------------------------------------------------------- reader settings

struct FilterCase {
  const char* name;
  QString attrs;  // attributes of <filter>, empty for no element at all
  impFileType fileType;
  impEngine engine;
  QString encoding;
  QChar delim;
  QString candidates;
  QChar quote;
  // Defaults that most cases leave out: eeCx for the spreadsheet engine and 20 header lines, which
  // is also what a document with no <filter> element gets.
  impEngine xlsEngine = eeCx;
  int maxHeader = 20;
};

// Runs the one test body below once per FilterCase from filterCases().
class LoaderFilterTest : public LoaderTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(LoaderFilterTest, SetsTheReaderSettings) {
  const FilterCase& c = GetParam();
  // A null attrs means no <filter> element at all, so that case checks the settings a document
  // gets without one.
  load(doc((c.attrs.isNull() ? QString() : "<filter " + c.attrs + "/>") + kMinimalZones));
  const ImpImporter& imp = host->imp;
  EXPECT_EQ(imp.model().settings().FileType, c.fileType);
  EXPECT_EQ(imp.model().settings().Engine, c.engine);
  EXPECT_EQ(imp.model().settings().Encoding, c.encoding);
  EXPECT_EQ(imp.model().settings().csvDelim, c.delim);
  EXPECT_EQ(imp.model().settings().PossibleDelim, c.candidates);
  EXPECT_EQ(imp.model().settings().strsep, c.quote);
  EXPECT_EQ(imp.model().settings().xlsEngine, c.xlsEngine);
  EXPECT_EQ(imp.model().settings().MaxHeader, c.maxHeader);
}

// A null character stands for no delimiter or no quote chosen.
const QChar kNul(0);
const QString kUtf8 = QStringLiteral("UTF8");

// As the cases show, engine names match without regard to case; after fileread, a code page token
// (cp1252, cp850) or Unicode becomes the encoding in capitals, but a charset name such as latin1
// leaves UTF8; stream keeps its suffix too (ANSI), while memorymap with a suffix falls back to
// fileread; an engine unsuited to the type falls back (eeCx for xls, eeFileRead for fix), and fix
// with no engine uses memorymap.
std::vector<FilterCase> filterCases() {
  // A $ with two digits is a decimal character code ($09 a tab, $59 a semicolon); other $ forms
  // keep only the $. The word tab and the escape \t give a tab, but TAB gives its first letter;
  // auto and an empty delim leave none, and auto; followed by characters lists them as candidates.
  // A csv quote defaults to a double quote, an empty strsep gives QChar(255), a longer one its
  // first character, and a non-numeric maxheader gives 0.
  return {
      {"no_filter_element", QString(), ftExcel, eeFileRead, kUtf8, kNul, {}, kNul},
      {"xls", "type=\"XLS\"", ftExcel, eeCx, kUtf8, kNul, {}, kNul},
      {"xls_xlsrw", "type=\"xls\" engine=\"XlsRW\"", ftExcel, eeXlsRW, kUtf8, kNul, {}, kNul},
      {"xls_auto", "type=\"xls\" engine=\"auto\"", ftExcel, eeAuto, kUtf8, kNul, {}, kNul},
      {"xls_other_engine",
       "type=\"xls\" engine=\"fileread\"",
       ftExcel,
       eeCx,
       kUtf8,
       kNul,
       {},
       kNul},
      {"csv_defaults", "type=\"csv\" delim=\";\"", ftCSV, eeFileRead, kUtf8, u';', {}, u'"'},
      {"csv_code_page",
       "type=\"csv\" delim=\";\" engine=\"fileread.cp1252\"",
       ftCSV,
       eeFileRead,
       "CP1252",
       u';',
       {},
       u'"'},
      {"csv_unicode",
       "type=\"csv\" delim=\";\" engine=\"FileRead.Unicode\"",
       ftCSV,
       eeFileRead,
       "UNICODE",
       u';',
       {},
       u'"'},
      {"csv_charset_name",
       "type=\"csv\" delim=\";\" engine=\"fileread.latin1\"",
       ftCSV,
       eeFileRead,
       kUtf8,
       u';',
       {},
       u'"'},
      {"csv_stream",
       "type=\"csv\" delim=\";\" engine=\"stream\"",
       ftCSV,
       eeStreamReader,
       kUtf8,
       u';',
       {},
       u'"'},
      {"csv_stream_ansi",
       "type=\"csv\" delim=\";\" engine=\"stream.ansi\"",
       ftCSV,
       eeStreamReader,
       "ANSI",
       u';',
       {},
       u'"'},
      {"csv_memorymap",
       "type=\"csv\" delim=\";\" engine=\"memorymap\"",
       ftCSV,
       eeMemoryMap,
       kUtf8,
       u';',
       {},
       u'"'},
      {"csv_memorymap_with_token",
       "type=\"csv\" delim=\";\" engine=\"memorymap.cp850\"",
       ftCSV,
       eeFileRead,
       kUtf8,
       u';',
       {},
       u'"'},
      {"csv_xlsengine",
       "type=\"csv\" delim=\";\" xlsengine=\"XLSRW\"",
       ftCSV,
       eeFileRead,
       kUtf8,
       u';',
       {},
       u'"',
       eeXlsRW},
      {"csv_xlsengine_auto",
       "type=\"csv\" delim=\";\" xlsengine=\"auto\"",
       ftCSV,
       eeFileRead,
       kUtf8,
       u';',
       {},
       u'"',
       eeAuto},
      {"delim_dollar_code",
       "type=\"csv\" delim=\"$09\"",
       ftCSV,
       eeFileRead,
       kUtf8,
       u'\t',
       {},
       u'"'},
      {"delim_dollar_semicolon",
       "type=\"csv\" delim=\"$59\"",
       ftCSV,
       eeFileRead,
       kUtf8,
       u';',
       {},
       u'"'},
      {"delim_dollar_one_digit",
       "type=\"csv\" delim=\"$9\"",
       ftCSV,
       eeFileRead,
       kUtf8,
       u'$',
       {},
       u'"'},
      {"delim_dollar_letters",
       "type=\"csv\" delim=\"$ab\"",
       ftCSV,
       eeFileRead,
       kUtf8,
       u'$',
       {},
       u'"'},
      {"delim_tab_word", "type=\"csv\" delim=\"tab\"", ftCSV, eeFileRead, kUtf8, u'\t', {}, u'"'},
      {"delim_tab_escape", "type=\"csv\" delim=\"\\t\"", ftCSV, eeFileRead, kUtf8, u'\t', {}, u'"'},
      {"delim_TAB_is_T", "type=\"csv\" delim=\"TAB\"", ftCSV, eeFileRead, kUtf8, u'T', {}, u'"'},
      {"delim_auto", "type=\"csv\" delim=\"auto\"", ftCSV, eeFileRead, kUtf8, kNul, {}, u'"'},
      {"delim_auto_candidates", "type=\"csv\" delim=\"auto;,|\"", ftCSV, eeFileRead, kUtf8, kNul,
       ",|", u'"'},
      {"delim_empty", "type=\"csv\" delim=\"\"", ftCSV, eeFileRead, kUtf8, kNul, {}, u'"'},
      {"strsep_empty",
       "type=\"csv\" delim=\",\" strsep=\"\"",
       ftCSV,
       eeFileRead,
       kUtf8,
       u',',
       {},
       QChar(255)},
      {"strsep_first_char",
       "type=\"csv\" delim=\",\" strsep=\"'x\"",
       ftCSV,
       eeFileRead,
       kUtf8,
       u',',
       {},
       u'\''},
      {"fix_without_engine", "type=\"fix\"", ftFix, eeMemoryMap, kUtf8, kNul, {}, kNul},
      {"fix_fileread",
       "type=\"fix\" engine=\"fileread.cp850\"",
       ftFix,
       eeFileRead,
       "CP850",
       kNul,
       {},
       kNul},
      {"fix_other_engine",
       "type=\"fix\" engine=\"other\"",
       ftFix,
       eeFileRead,
       kUtf8,
       kNul,
       {},
       kNul},
      {"maxheader",
       "type=\"xls\" maxheader=\"35\"",
       ftExcel,
       eeCx,
       kUtf8,
       kNul,
       {},
       kNul,
       eeCx,
       35},
      {"maxheader_not_a_number",
       "type=\"xls\" maxheader=\"x\"",
       ftExcel,
       eeCx,
       kUtf8,
       kNul,
       {},
       kNul,
       eeCx,
       0},
  };
}

// Each instance is named after its case so a failure names it; gtest accepts only letters, digits
// and underscores there, which the names keep to.
INSTANTIATE_TEST_SUITE_P(Filter, LoaderFilterTest, ::testing::ValuesIn(filterCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Each flag is read as a number: 2 and 1 are true, while yes and true, being words, read as false.
TEST_F(LoaderTest, FilterFlagsReadTheirNumber) {
  load(
      doc("<filter type=\"csv\" delim=\";\" reconcile=\"2\" removenulls=\"yes\" unquote=\"true\" "
          "firstmatchingzoneonly=\"1\"/>" +
          kMinimalZones));
  EXPECT_TRUE(host->imp.model().settings().ReconcileLines);
  EXPECT_FALSE(host->imp.model().settings().RemoveNulls);
  EXPECT_FALSE(host->imp.model().settings().Unquote);
  EXPECT_TRUE(host->imp.model().settings().FirstMatchingZoneOnly);
}

// The second <filter>, with a type no reader knows, is ignored; type and reconcile come from the
// first.
TEST_F(LoaderTest, OnlyTheFirstFilterElementCounts) {
  load(doc("<filter type=\"fix\" engine=\"fileread\" reconcile=\"1\"/><filter type=\"bogus\"/>" +
           kMinimalZones));
  EXPECT_EQ(host->imp.model().settings().FileType, ftFix);
  EXPECT_TRUE(host->imp.model().settings().ReconcileLines);
}

TEST_F(LoaderTest, RemoveNullsWarnsTheLogOnce) {
  host = std::make_unique<Host>();
  std::vector<std::tuple<QString, bool, int>> lines;
  // The handler is set before LoadFilter since the warning is written during the read; each line
  // records its text, debug flag and indent.
  host->imp.run().SetOnLog([&](TImporter* sender, const QString& m, bool debug, int indent) {
    EXPECT_EQ(sender, &host->imp);
    lines.emplace_back(m, debug, indent);
  });
  host->imp.LoadFilter(
      writeFilter(doc("<filter type=\"csv\" delim=\";\" removenulls=\"1\"/>" + kMinimalZones)));
  // One line only, with its two leading spaces in the text itself, not debug output, and indent 0;
  // the setting still takes effect.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(std::get<0>(lines[0]), "  WARNING: removenulls might not work as expected");
  EXPECT_FALSE(std::get<1>(lines[0]));
  EXPECT_EQ(std::get<2>(lines[0]), 0);
  EXPECT_TRUE(host->imp.model().settings().RemoveNulls);
}

// ---------------------------------------------------------------- lookups

TEST_F(LoaderTest, LookupEntriesAreConvertedByTheValueType) {
  // Five value types and a second table named S; every entry value is converted by its table's
  // type as it is read.
  load(
      doc("<lookups>"
          "<lookup name=\"S\" valuetype=\"string\"><entry key=\"a\" value=\"null\"/>"
          "<entry key=\"b\" value=\" x \"/><entry key=\"A\" value=\"later\"/></lookup>"
          "<lookup name=\"I\" valuetype=\"integer\"><entry key=\"k\" value=\"$FF\"/></lookup>"
          "<lookup name=\"F\" valuetype=\"float\"><entry key=\"k\" value=\"12,5\"/>"
          "<entry key=\"n\" value=\"abc\"/></lookup>"
          "<lookup name=\"B\" valuetype=\"boolean\"><entry key=\"k\" value=\"oui\"/></lookup>"
          "<lookup name=\"D\" valuetype=\"date\"><entry key=\"k\" value=\"2024-03-15\"/></lookup>"
          "<lookup name=\"S\" valuetype=\"string\"/>"
          "</lookups>" +
          kMinimalZones));
  const auto& tables = host->imp.model().LookupTables();
  ASSERT_EQ(tables.Count(), 6);
  const TImpLookupTable* s = tables.Items(0);
  EXPECT_EQ(s->fValueType, iftString);
  ASSERT_EQ(s->GetCount(), 2);  // "A" replaced the value of "a"
  // The key keeps its first spelling, "a", while the later "A" changes only the value, so keys
  // match without regard to case.
  EXPECT_EQ(s->FList[0].key, "a");
  EXPECT_EQ(dbg(s->GetValue("a")), "str:later");
  EXPECT_EQ(dbg(s->GetValue("b")), "str: x ");
  // $FF is read as hexadecimal, 255; 12,5 as 12.5 with a comma for the decimal point.
  EXPECT_EQ(dbg(tables.Items(1)->GetValue("k")), "int:255");
  EXPECT_EQ(dbg(tables.Items(2)->GetValue("k")), "float:12.5");
  // A float entry that is no number becomes null instead of stopping the load, unlike an integer
  // entry below.
  EXPECT_TRUE(tables.Items(2)->GetValue("n").isNull());
  EXPECT_EQ(dbg(tables.Items(3)->GetValue("k")), "bool:true");
  // The ISO date reads as the same value as its day/month/year spelling, and holds a date-time.
  EXPECT_EQ(dbg(tables.Items(4)->GetValue("k")), dbg(TextToDateValue("15/03/2024")));
  EXPECT_TRUE(tables.Items(4)->GetValue("k").isDateTime());
  EXPECT_EQ(tables.Items(5)->FName, "S");  // a second lookup of the same name is kept too
}

TEST_F(LoaderTest, AnIntegerEntryThatIsNotANumberStopsWithTheConversionError) {
  // A word, the text null, a decimal and a number with a trailing space all fail as integers.
  for (const char* value : {"abc", "null", "1.5", "4 "}) {
    try {
      load(doc("<lookups><lookup name=\"I\" valuetype=\"integer\"><entry key=\"k\" value=\"" +
               QString(value) + "\"/></lookup></lookups>"));
      // ADD_FAILURE keeps the loop going so every value is tried.
      ADD_FAILURE() << value;
    } catch (const EImporterException&) {
      ADD_FAILURE() << "not a filter fault: " << value;
    } catch (const EConvertError& e) {
      // The message quotes the value as written, trailing space included.
      EXPECT_EQ(e.message(), "'" + QString(value) + "' n'est pas une valeur entière correcte");
    }
    EXPECT_EQ(host->imp.model().LookupTables().Count(), 1);  // the table stays, empty
  }
}

TEST_F(LoaderTest, ADateEntryThatIsNoRealDateStopsWithTheDateError) {
  try {
    // 20230229 would be 29 February 2023, a day that year does not have, so the entry stops the
    // load with the date encoding error.
    load(
        doc("<lookups><lookup name=\"D\" valuetype=\"date\"><entry key=\"k\" value=\"20230229\"/>"
            "</lookup></lookups>"));
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.message(), "Argument incorrect pour l'encodage de date");
  }
}

// ---------------------------------------------------------------- options

TEST_F(LoaderTest, OptionsTakeTheirAttributes) {
  // Type names match without regard to case (Integer, DATE, string); defaultvalue is converted by
  // the option's type, so 12 becomes an int.
  load(
      doc("<option name=\"MaxRows\" type=\"Integer\" required=\"1\" checkregex=\"^\\d+$\" "
          "defaultvalue=\"12\" description=\"Lignes\" description_en=\"Rows\" hint=\"h\" "
          "hint_en=\"he\"/>"
          "<option name=\"d\" type=\"DATE\" defaultvalue=\"NULL\"/>"
          "<option name=\"s\" type=\"string\"/>" +
          kMinimalZones));
  const auto& opts = host->imp.model().Options();
  ASSERT_EQ(opts.Count(), 3);
  const TImpOption* o = opts.Items(0);
  EXPECT_EQ(o->fname, "MaxRows");
  EXPECT_EQ(o->ftype, iftInteger);
  EXPECT_TRUE(o->required);
  EXPECT_EQ(o->checkregex, "^\\d+$");
  EXPECT_EQ(dbg(o->defaultvalue), "int:12");
  EXPECT_EQ(o->desc, "Lignes");
  EXPECT_EQ(o->desc_en, "Rows");
  EXPECT_EQ(o->hint, "h");
  EXPECT_EQ(o->hint_en, "he");
  // value stays empty after loading; only the default comes from the document.
  EXPECT_TRUE(o->value.isEmpty());
  EXPECT_EQ(opts.Items(1)->ftype, iftDate);
  // NULL as a default gives a null value, while an option with no default gets an empty one;
  // isNull and isEmpty tell the two apart.
  EXPECT_TRUE(opts.Items(1)->defaultvalue.isNull());
  EXPECT_TRUE(opts.Items(2)->defaultvalue.isEmpty());
  EXPECT_FALSE(opts.Items(2)->required);
}

TEST_F(LoaderTest, AnOptionDefaultThatDoesNotConvertStopsTheLoad) {
  EXPECT_THROW(load(doc("<option name=\"n\" type=\"integer\" defaultvalue=\"douze\"/>")),
               EConvertError);
  // The option is already in the model, with its type, when its default fails to convert.
  ASSERT_EQ(host->imp.model().Options().Count(), 1);
  EXPECT_EQ(host->imp.model().Options().Items(0)->ftype, iftInteger);
}

// ---------------------------------------------------------------- transformers

TEST_F(LoaderTest, TransformersTakeOneWayOfEditing) {
  // Section names match without regard to case; header+body, hb and BOTH all mean either section,
  // h means headers and Body the body.
  load(doc(
      "<transformer section=\"header+body\" find=\"^x\" action=\"SkipLine\" replace=\"unused\"/>"
      "<transformer section=\"h\" find=\"!/i/y\" replace=\"a\\tb\\r\\n\\T\"/>"
      "<transformer section=\"Body\" find=\"z\" replaceall=\"\\n\"/>"
      "<transformer section=\"hb\" find=\"\" replace=\"\"/>"
      "<transformer section=\"BOTH\" find=\"w\" replace=\"\\\\t\"/>" +
      kMinimalZones));
  const auto& t = host->imp.model().Transformers();
  ASSERT_EQ(t.Count(), 5);
  EXPECT_EQ(t.Items(0)->ASection, istHeadersOrBody);
  EXPECT_EQ(t.Items(0)->Action, itaSkipLine);
  // With action SkipLine the replace text is dropped.
  EXPECT_TRUE(t.Items(0)->AReplace.isEmpty());
  EXPECT_EQ(t.Items(1)->ASection, istHeaders);
  EXPECT_EQ(t.Items(1)->AFind, "!/i/y");
  // No action attribute gives itaNone; the find text is kept as written.
  EXPECT_EQ(t.Items(1)->Action, itaNone);
  // In replace, \t, \r and \n become tab, carriage return and line feed, while \T, with a capital,
  // is left as is.
  EXPECT_EQ(t.Items(1)->AReplace, "a\tb\r\n\\T");
  EXPECT_EQ(t.Items(2)->ASection, istBody);
  // replaceall takes the same escapes and leaves replace empty.
  EXPECT_EQ(t.Items(2)->AReplaceAll, "\n");
  EXPECT_TRUE(t.Items(2)->AReplace.isEmpty());
  // An empty find and replace still make a transformer.
  EXPECT_EQ(t.Items(3)->ASection, istHeadersOrBody);
  // The document's \\t becomes a backslash then a tab: the escape \t is taken from the second
  // backslash, and the first is not read as escaping it.
  EXPECT_EQ(t.Items(4)->AReplace, "\\\t");
}

}  // namespace
