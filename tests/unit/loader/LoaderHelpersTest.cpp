// Value helpers, the script elements, post-processing, and what a failed load leaves behind.

#include "LoaderFixture.h"
#include "TPSScript.h"
#include "TestSupport.h"

using namespace loadertest;

namespace {

// ---------------------------------------------------------------- helpers

struct HelperCase {
  const char* name;
  QString attrs;  // besides "when"
  impHelpersType type;
  bool readsAsString;
  QString body = {};  // the element's text
};

class HelperTypeTest : public LoaderTest, public ::testing::WithParamInterface<HelperCase> {};

TEST_P(HelperTypeTest, SetsTheTypeAndTheWayTheFieldIsRead) {
  const HelperCase& c = GetParam();
  load(doc("<lookups><lookup name=\"L\" valuetype=\"string\"/></lookups>" +
           zones(zone({}, "<field name=\"duree\" col=\"1\"><helper " + c.attrs +
                              " when=\"beforepost\">" + c.body + "</helper></field>"))));
  const TImpZoneField* f = fieldAt(0, 0);
  ASSERT_EQ(f->fHelpers->Count(), 1);
  const TImpHelper* h = f->fHelpers->Items(0);
  EXPECT_EQ(h->fType, c.type);
  EXPECT_EQ(h->fWhen, hwBeforePost);
  EXPECT_EQ(h->fParentZoneField, f);
  EXPECT_EQ(f->ReadAsString, c.readsAsString);
}

INSTANTIATE_TEST_SUITE_P(
    Helper, HelperTypeTest,
    ::testing::Values(
        HelperCase{"regex", "type=\"regex\" find=\"a\" replace=\"b\"", htRegex, true},
        HelperCase{"regexeval", "type=\"regexeval\" find=\"a\" replace=\"b\"", htRegexEval, true},
        HelperCase{"regexelse", "type=\"regexelse\" find=\"a\" replace=\"b\" else=\"c\"",
                   htRegexElse, true},
        HelperCase{"lowercase", "type=\"lowercase\"", htLower, true},
        HelperCase{"uppercase", "type=\"uppercase\"", htUpper, true},
        HelperCase{"trim", "type=\"trim\"", htTrim, true},
        HelperCase{"round2", "type=\"round2\"", htRound2, false},
        HelperCase{"round8", "type=\"round8\"", htRound8, false},
        HelperCase{"eval", "type=\"eval\"", htEval, true},
        HelperCase{"userdefined", "type=\"userdefined\" udname=\"u\"", htUserDefined, false},
        HelperCase{"lookup", "type=\"lookup\" lookup=\"L\"", htLookup, true},
        HelperCase{"split", "type=\"split\" splitchars=\";\" count=\"2\"", htSplit, true},
        HelperCase{"lpad", "type=\"lpad\" fill=\"0\" length=\"4\"", htLeftPad, true},
        HelperCase{"rpad", "type=\"rpad\" fill=\" \" length=\"4\"", htRightPad, true},
        HelperCase{"concat", "type=\"concat\" addfield=\"duree\"", htConcat, true},
        HelperCase{"code", "type=\"code\"", htCode, false, "begin end."},
        HelperCase{"log", "type=\"log\"", htLog, false},
        HelperCase{"tablelookup", "type=\"tablelookup\" table=\"t\" key=\"k\" value=\"v\"",
                   htTableLookup, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoaderTest, HelpersTakeTheirAttributesAndMoments) {
  load(
      doc(zones(zone(
              {},
              "<field name=\"titre\" col=\"1\"/>"
              "<field name=\"duree\" col=\"2\">"
              "<helper type=\"regexelse\" find=\"^(\\d+)$\" replace=\"windows_date\" else=\"%zg%\" "
              "when=\"afterheaderread\"/>"
              "<helper type=\"split\" splitchars=\" ,\" count=\"%zg%\" defaultto1=\"1\" "
              "when=\"afterread\"/>"
              "<helper type=\"lpad\" fill=\"0x\" length=\"6\" when=\"beforecheckactive\"/>"
              "<helper type=\"concat\" addfield=\"TITRE\" separator=\" - \" when=\"userdefined\"/>"
              "<helper type=\"concat\" addfield=\"Duree\" when=\"afterread\"/>"
              "<helper type=\"log\" logprefix=\"&gt;\" when=\"afterread\"/>"
              "<helper type=\"tablelookup\" table=\"nowhere\" key=\"k\" value=\"v\" "
              "when=\"afterread\"/>"
              "<helper type=\"userdefined\" udname=\"mine\" when=\"afterread\"/>"
              "<junk type=\"trim\"/>"
              "</field>")) +
          "<lookups><lookup name=\"L\" valuetype=\"string\"/></lookups>"));
  const TImpZoneField* titre = fieldAt(0, 0);
  const TImpZoneField* duree = fieldAt(0, 1);
  const auto& hs = *duree->fHelpers;
  ASSERT_EQ(hs.Count(), 8);
  EXPECT_EQ(hs.Items(0)->fWhen, hwAfterHeaderRead);
  EXPECT_EQ(hs.Items(0)->fFind, "^(\\d+)$");
  EXPECT_EQ(hs.Items(0)->fReplace, "windows_date");
  EXPECT_EQ(hs.Items(0)->fReplaceElse, "%zg%");
  EXPECT_EQ(hs.Items(1)->fSplitChars, " ,");
  EXPECT_EQ(hs.Items(1)->fSplitCount, "%zg%");
  EXPECT_TRUE(hs.Items(1)->fSplitDefaultTo1);
  EXPECT_EQ(hs.Items(2)->fWhen, hwBeforeCheckActive);
  EXPECT_EQ(hs.Items(2)->fPadChar, u'0');
  EXPECT_EQ(hs.Items(2)->fPadLength, 6);
  EXPECT_EQ(hs.Items(3)->fWhen, hwUserDefined);
  EXPECT_EQ(hs.Items(3)->fSecondZoneField, titre);
  EXPECT_EQ(hs.Items(3)->fReplace, " - ");
  EXPECT_EQ(hs.Items(4)->fSecondZoneField, duree);  // its own field, in any letter case
  EXPECT_TRUE(hs.Items(4)->fReplace.isEmpty());
  EXPECT_EQ(hs.Items(5)->fLogPrefix, ">");
  EXPECT_EQ(hs.Items(6)->fTable, "nowhere");  // not tested at load
  EXPECT_EQ(hs.Items(6)->fKeyField, "k");
  EXPECT_EQ(hs.Items(6)->fValueField, "v");
  EXPECT_EQ(hs.Items(7)->fUDName, "mine");
  EXPECT_FALSE(hs.Items(7)->fSplitDefaultTo1);
  EXPECT_EQ(hs.Items(7)->fLookup, nullptr);
  EXPECT_EQ(hs.Items(7)->OnHlpProg, nullptr);
}

TEST_F(LoaderTest, ALookupHelperFindsTheFirstTableOfItsExactName) {
  load(doc(
      zones(zone({},
                 "<field name=\"titre\" col=\"1\"><helper type=\"lookup\" lookup=\"L\" keep=\"2\" "
                 "when=\"afterread\"/><helper type=\"lookup\" lookup=\"l\" "
                 "when=\"afterread\"/></field>")) +
      "<lookups><lookup name=\"l\" valuetype=\"string\"/><lookup name=\"L\" valuetype=\"integer\"/>"
      "<lookup name=\"L\" valuetype=\"float\"/></lookups>"));
  const auto& hs = *fieldAt(0, 0)->fHelpers;
  EXPECT_EQ(hs.Items(0)->fLookup, host->imp.model().LookupTables().Items(1));
  EXPECT_TRUE(hs.Items(0)->fKeepIfLookupFail);
  EXPECT_EQ(hs.Items(1)->fLookup, host->imp.model().LookupTables().Items(0));
  EXPECT_FALSE(hs.Items(1)->fKeepIfLookupFail);
}

TEST_F(LoaderTest, ATableZoneFieldHelperIsLabelledByItsDefinition) {
  EXPECT_EQ(loadError(doc(zones("<zone name=\"T\" level=\"none\" type=\"table\">"
                                "<field name=\"a\" type=\"str\" col=\"1\"/>"
                                "<field name=\"b\" type=\"str\" col=\"2\"><helper type=\"concat\" "
                                "addfield=\"a\" when=\"afterread\"/></field>"
                                "<newrec><condition type=\"always\"/></newrec></zone>"))),
            "Unknown \"addfield\" field \"a\" for T.t.b");
}

// ---------------------------------------------------------------- scripts

TEST_F(LoaderTest, ScriptElementsAreCompiledInTheirPlaces) {
  load(doc("<zones><on_eof>begin end. { first }</on_eof>" +
           zone({},
                "<field name=\"titre\" col=\"1\"><helper type=\"code\" when=\"userdefined\">"
                "begin value := titre; end.</helper></field>"
                "<onpost>begin titre := 'x'; end.</onpost><onpost>not compiled</onpost>"
                "<onopen>begin end.</onopen>") +
           "<zone name=\"Copy\" clone=\"Main\"/>"
           "<zone name=\"Own\" clone=\"Main\"><onpost>begin end.</onpost></zone>"
           "<on_bof>begin end.</on_bof><on_eof>begin end. { last }</on_eof></zones>"
           "<on_bof>not under zones</on_bof>"));
  const TImpZone* main = zoneAt(0);
  const TImpHelper* code = fieldAt(0, 0)->fHelpers->Items(0);
  ASSERT_NE(code->OnHlpProg, nullptr);
  ASSERT_NE(main->OnPostProg, nullptr);
  EXPECT_EQ(main->OnPostProg->Script, "begin titre := 'x'; end.");
  ASSERT_NE(main->OnOpenProg, nullptr);
  // A clone runs its source's very scripts unless it has its own.
  EXPECT_EQ(zoneAt(1)->OnPostProg, main->OnPostProg);
  EXPECT_EQ(zoneAt(1)->OnOpenProg, main->OnOpenProg);
  EXPECT_EQ(fieldAt(1, 0)->fHelpers->Items(0)->OnHlpProg, code->OnHlpProg);
  EXPECT_NE(zoneAt(2)->OnPostProg, main->OnPostProg);
  EXPECT_EQ(zoneAt(2)->OnOpenProg, main->OnOpenProg);
  EXPECT_EQ(host->imp.model().CompiledScripts().size(), 4u);
  ASSERT_NE(host->imp.model().OnEOFProg(), nullptr);
  EXPECT_EQ(host->imp.model().OnEOFProg()->Script, "begin end. { last }");
  ASSERT_NE(host->imp.model().OnBOFProg(), nullptr);
}

TEST_F(LoaderTest, AScriptThatDoesNotCompileStopsTheLoadUnderItsName) {
  const QString field = QStringLiteral("<field name=\"titre\" col=\"1\"/>");
  const struct {
    const char* name;
    QString filter;
    QString scriptName;
  } cases[] = {
      {"code",
       doc(zones(zone({},
                      "<field name=\"titre\" col=\"1\"><helper type=\"code\" "
                      "when=\"userdefined\">begin nope; end.</helper></field>"))),
       "le helper \"code\" de Main.titre"},
      {"code_before_when",
       doc(zones(zone({},
                      "<field name=\"titre\" col=\"1\"><helper type=\"code\">"
                      "x</helper></field>"))),
       "le helper \"code\" de Main.titre"},
      {"onpost", doc(zones(zone({}, field + "<onpost>begin</onpost>"))), "la zone Main.OnPost"},
      {"onopen", doc(zones(zone({}, field + "<onopen>end.</onopen>"))), "la zone Main.OnOpen"},
      {"eof_before_bof",
       doc("<zones><on_bof>x</on_bof>" + zone({}) +
           "<on_eof>begin end.</on_eof><on_eof>y</on_eof></zones>"),
       "EOF"},
      {"bof", doc("<zones><on_bof>begin end.</on_bof><on_bof>x</on_bof>" + zone({}) + "</zones>"),
       "BOF"},
  };
  for (const auto& c : cases) {
    const QString message = loadError(c.filter);
    EXPECT_TRUE(message.startsWith("Erreur de compilation pour " + c.scriptName + "\r\n"))
        << c.name << ": " << message.toStdString();
  }
}

TEST_F(LoaderTest, ScriptsSeeTheDefinitionsMadeSoFar) {
  // The host's definitions are script variables; a zone script compiles against them.
  load(doc(zones(zone({},
                      "<field name=\"duree\" col=\"1\"/>"
                      "<onpost>begin duree := duree + 1; titre := titre + 'x'; end.</onpost>"))));
  EXPECT_NE(zoneAt(0)->OnPostProg, nullptr);
  // Definitions that table zones made before (dotted names) do not disturb a later script.
  load(doc(zones(
      "<zone name=\"T\" level=\"none\" type=\"table\"><field name=\"a\" type=\"str\" col=\"1\"/>"
      "<newrec><condition type=\"always\"/></newrec><onpost>begin end.</onpost></zone>" +
      zone({}, "<field name=\"duree\" col=\"1\"/><onpost>begin duree := 2; end.</onpost>"))));
  EXPECT_NE(zoneAt(1)->OnPostProg, nullptr);
  EXPECT_TRUE(loadError(doc(zones(zone({},
                                       "<field name=\"duree\" col=\"1\"/>"
                                       "<onpost>begin inconnu := 1; end.</onpost>"))))
                  .startsWith("Erreur de compilation pour la zone Main.OnPost\r\n"));
}

// ---------------------------------------------------------------- post-processing

TEST_F(LoaderTest, ZonesAreStorableWhenAFieldDefinitionHasACellOrAFieldName) {
  load(doc(zones(
      zone({}, "<field name=\"scratch\" col=\"1\"/>") +
      zone({}, "<field name=\"scratch\" col=\"1\"/><field name=\"titre\" col=\"2\"/>")
          .replace("Main", "Cell") +
      zone({}, "<field name=\"code\" col=\"1\"/>")
          .replace("Main", "Named")
          .replace("diffusions", "detail") +
      "<zone name=\"T\" level=\"none\" type=\"table\"><field name=\"a\" type=\"int\" col=\"1\"/>"
      "<newrec><condition type=\"always\"/></newrec></zone>" +
      "<zone name=\"Empty\" level=\"none\" type=\"none\"><newrec><condition type=\"always\"/>"
      "</newrec></zone>")));
  EXPECT_FALSE(zoneAt(0)->fHasStorableFields);
  EXPECT_TRUE(zoneAt(1)->fHasStorableFields);
  EXPECT_TRUE(zoneAt(2)->fHasStorableFields);
  EXPECT_FALSE(zoneAt(3)->fHasStorableFields);  // loader-made definitions have no cell
  EXPECT_FALSE(zoneAt(4)->fHasStorableFields);
}

TEST_F(LoaderTest, EveryTableZoneWithFieldsGetsItsInMemoryTable) {
  load(doc(zones(
      "<zone name=\"Pays\" level=\"none\" type=\"table\"><field name=\"N\" type=\"int\" col=\"1\"/>"
      "<field name=\"nom\" type=\"str\" length=\"500\" col=\"2\"/><field name=\"f\" type=\"flt\" "
      "col=\"3\"/>"
      "<field name=\"d\" type=\"dat\" col=\"4\"/><field name=\"b\" type=\"boo\" col=\"5\"/>"
      "<newrec><condition type=\"always\"/></newrec></zone>"
      "<zone name=\"Vide\" level=\"none\" type=\"table\"><newrec><condition "
      "type=\"always\"/></newrec></zone>"
      "<zone name=\"Copie\" clone=\"Pays\"/>" +
      zone({}))));
  const auto& tables = host->imp.model().Tables();
  ASSERT_EQ(tables.Count(), 2);  // the zone without fields gets none; the clone gets its own
  EXPECT_EQ(tables.Items(0)->fname, "Pays");
  EXPECT_EQ(zoneAt(0)->fImpTable, tables.Items(0));
  EXPECT_EQ(zoneAt(1)->fImpTable, nullptr);
  EXPECT_EQ(zoneAt(2)->fImpTable, tables.Items(1));
  EXPECT_EQ(zoneAt(3)->fImpTable, nullptr);
  EXPECT_EQ(tables.Items(1)->fname, "Copie");

  const ImpMemTable* vt = tables.Items(0)->vt.get();
  ASSERT_EQ(vt->Columns.size(), 5u);
  const struct {
    const char* name;
    impFieldType type;
    int size;
  } expected[] = {{"pays.n", iftInteger, 0},
                  {"pays.nom", iftString, 200},
                  {"pays.f", iftFloat, 0},
                  {"pays.d", iftDate, 0},
                  {"pays.b", iftBoolean, 0}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(vt->Columns[i].name, expected[i].name);
    EXPECT_EQ(vt->Columns[i].type, expected[i].type);
    EXPECT_EQ(vt->Columns[i].size, expected[i].size);
  }
  EXPECT_TRUE(vt->Rows.empty());
  EXPECT_EQ(vt->FindColumn("PAYS.NOM"), 1);
  // The clone's columns carry the definitions it shares with its source.
  EXPECT_EQ(tables.Items(1)->vt->Columns[0].name, "pays.n");
}

// ---------------------------------------------------------------- partial models

TEST_F(LoaderTest, WhatWasReadBeforeAFaultStaysInTheModel) {
  EXPECT_EQ(loadError(doc(
                "<lookups><lookup name=\"A\" valuetype=\"string\"><entry key=\"k\" value=\"v\"/>"
                "</lookup><lookup name=\"B\" valuetype=\"string\"><entry key=\"x\" value=\"1\"/>"
                "<entry value=\"2\"/></lookup></lookups>"
                "<subzones><subzone name=\"S\" col=\"1\" regex=\"x\" skipline=\"0\"/></subzones>")),
            "Lookup B : une entrée n'a pas de \"key\"");
  ASSERT_EQ(host->imp.model().LookupTables().Count(), 2);
  EXPECT_EQ(host->imp.model().LookupTables().Items(1)->GetCount(), 1);
  EXPECT_EQ(host->imp.model().SubZones().Count(), 0);  // read after lookups

  EXPECT_EQ(loadError(doc("<subzones><subzone name=\"S\" col=\"1\" regex=\"x\" skipline=\"0\"/>"
                          "<subzone col=\"2\"/></subzones>")),
            "Chaque subzone doit avoir un \"name\"");
  EXPECT_EQ(host->imp.model().SubZones().Count(), 2);  // appended before its attributes are tested

  EXPECT_EQ(loadError(doc("<option name=\"a\" type=\"string\"/><option name=\"b\"/>"
                          "<transformer section=\"B\" find=\"x\" action=\"skipline\"/>")),
            "Chaque option doit avoir un \"type\"");
  EXPECT_EQ(host->imp.model().Options().Count(), 2);
  EXPECT_EQ(host->imp.model().Transformers().Count(), 0);

  EXPECT_EQ(loadError(doc("<option type=\"string\"/>")), "Chaque option doit avoir un \"name\"");
  EXPECT_EQ(host->imp.model().Options().Count(),
            0);  // the name is tested before the option is made

  EXPECT_EQ(loadError(doc(
                "<transformer section=\"B\" find=\"x\" replace=\"y\"/><transformer section=\"B\"/>"
                "<filter type=\"fix\"/>")),
            "Le transformer doit avoir un \"find\"");
  EXPECT_EQ(host->imp.model().Transformers().Count(), 2);
  EXPECT_EQ(host->imp.model().settings().FileType, ftExcel);

  EXPECT_EQ(loadError(doc("<filter type=\"csv\" engine=\"stream.cp850\" delim=\";\" strsep=\"'\" "
                          "reconcile=\"1\"/>")),
            "reconcile ne fonctionne qu'avec le moteur \"fileread\"");
  EXPECT_EQ(host->imp.model().settings().FileType, ftCSV);
  EXPECT_EQ(host->imp.model().settings().Engine, eeStreamReader);
  EXPECT_EQ(host->imp.model().settings().Encoding, "CP850");
  EXPECT_EQ(host->imp.model().settings().strsep, u'\'');
  EXPECT_FALSE(host->imp.model().settings().ReconcileLines);
}

TEST_F(LoaderTest, AZoneFaultLeavesTheZonesFieldsAndHelpersReadSoFar) {
  EXPECT_EQ(loadError(doc(zones(
                zone({}) +
                zone({},
                     "<field name=\"titre\" col=\"1\"><helper type=\"trim\" when=\"afterread\"/>"
                     "<helper type=\"trim\" when=\"sometimes\"/></field>"
                     "<field name=\"duree\" col=\"2\"/>")
                    .replace("Main", "Second") +
                zone({}).replace("Main", "Third")))),
            "Helper.when \"sometimes\" inconnu pour Second.titre");
  ASSERT_EQ(host->imp.model().Zones().Count(), 2);
  EXPECT_EQ(zoneAt(1)->fname, "Second");
  ASSERT_EQ(zoneAt(1)->fFields->Count(), 1);
  EXPECT_EQ(fieldAt(1, 0)->fHelpers->Count(), 2);  // the failing helper is in the list
  EXPECT_EQ(fieldAt(1, 0)->fHelpers->Items(1)->fType, htTrim);
  EXPECT_TRUE(host->imp.model().Tables().Count() == 0);

  // A field that could not be bound is not left in its zone without a definition.
  EXPECT_EQ(loadError(doc(zones(
                zone({}, "<field name=\"titre\" col=\"1\"/><field name=\"nul\" col=\"2\"/>")))),
            "Champ nul inconnu (zone Main)");
  ASSERT_EQ(zoneAt(0)->fFields->Count(), 1);
  EXPECT_NE(fieldAt(0, 0)->fFieldDef, nullptr);

  // A condition that fails stays in the zone's list.
  EXPECT_EQ(loadError(doc(
                zones(zone({},
                           "<field name=\"titre\" col=\"1\"/><newrec><condition type=\"always\"/>"
                           "<condition type=\"x\"/></newrec>")))),
            "type inconnu pour la newrec condition, zone Main");
  EXPECT_EQ(zoneAt(0)->fNewrecConditions.Count(), 2);
}

}  // namespace

namespace {

// The whole filters of the fuzz corpus: each element of the format at once.
class CorpusFilterTest : public LoaderTest {
 protected:
  QString corpus(const char* name) {
    return testsupport::sourceDir() + "/tests/fuzz/corpus/loadfilter/" + name;
  }
};

TEST_F(CorpusFilterTest, WholeFiltersLoad) {
  host = std::make_unique<Host>();
  host->imp.LoadFilter(corpus("csv_full.filter"));
  EXPECT_EQ(host->imp.model().Zones().Count(), 4);
  EXPECT_EQ(host->imp.model().Transformers().Count(), 3);
  EXPECT_EQ(host->imp.model().settings().PossibleDelim, ",|");
  EXPECT_EQ(host->imp.model().settings().Encoding, "CP1252");

  host = std::make_unique<Host>();
  host->imp.LoadFilter(corpus("xls_tables.filter"));
  EXPECT_EQ(host->imp.model().Tables().Count(), 1);
  EXPECT_EQ(host->imp.model().Zones().Items(2)->fFields->Items(0)->fHelpers->Count(), 14);

  host = std::make_unique<Host>();
  host->imp.LoadFilter(corpus("fix_stream.filter"));
  EXPECT_EQ(host->imp.model().settings().Engine, eeStreamReader);
  EXPECT_EQ(host->imp.model().settings().Encoding, "UNICODE");
}

TEST_F(CorpusFilterTest, FaultyFiltersFailWithTheirMessage) {
  const struct {
    const char* file;
    const char* message;
  } cases[] = {
      {"errors_mixed.filter", "Argument incorrect pour l'encodage de date"},
      {"addfield_later.filter", "Unknown \"addfield\" field \"duree\" for Z.titre"},
      {"entities.filter", ""},
  };
  for (const auto& c : cases) {
    host = std::make_unique<Host>();
    QString message;
    try {
      host->imp.LoadFilter(corpus(c.file));
    } catch (const EImporterException& e) {
      message = e.message();
    } catch (const EConvertError& e) {
      message = e.message();
    }
    EXPECT_EQ(message, c.message) << c.file;
  }
  EXPECT_EQ(host->imp.model().Zones().Items(0)->fname.size(),
            80);  // entities are expanded in names
}

}  // namespace
