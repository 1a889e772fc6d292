// Zones, their column forms, fields with their checks, and new-record conditions.

#include "LoaderFixture.h"

using namespace loadertest;

namespace {

// ---------------------------------------------------------------- zones

TEST_F(LoaderTest, AZoneTakesItsAttributes) {
  // The first zone is renamed Head so that parent="Head" can resolve to it, and subzone="DET"
  // still binds to the subzone declared as "Det", which shows that subzone names are matched
  // without regard to case.
  load(doc(
      "<subzones><subzone name=\"Det\" col=\"1\" regex=\"D\" skipline=\"0\"/></subzones>" +
      zones(
          zone({}).replace("Main", "Head") +
          zone("ghregex=\"^Titre\" col=\"B\" subzone=\"DET\" isactivecol=\"5-7\" "
               "isactiveregex=\"^x\" isactiverowdelta=\"-1\" parent=\"Head\" zonegroup=\"G1\""))));
  // The zone under test is the second one; index 0 is Head, which the parent check below expects
  // to get back.
  const TImpZone* z = zoneAt(1);
  EXPECT_EQ(z->fImporter, &host->imp);
  EXPECT_EQ(z->fZoneType, ztData);
  EXPECT_EQ(z->fLevel, host->diffusions);
  // Only the level that a zone names gets its flag set; detail has no zone here, so its flag must
  // stay false.
  EXPECT_TRUE(host->diffusions->AtLeastOneZoneForThisLevel);
  EXPECT_FALSE(host->detail->AtLeastOneZoneForThisLevel);
  EXPECT_EQ(z->fghregex, "^Titre");
  // The column text is kept as written, and fStart holds its number: the letter B gives column 2.
  EXPECT_EQ(z->fCol, "B");
  EXPECT_EQ(z->fStart, 2);
  EXPECT_EQ(z->fSubZone, host->imp.model().SubZones().Items(0));
  // The text "5-7" is kept, and it yields start 5 and length 3, counting both ends (7 - 5 + 1).
  EXPECT_EQ(z->fIsActiveCol, "5-7");
  EXPECT_EQ(z->fIsActiveStart, 5);
  EXPECT_EQ(z->fIsActiveLength, 3);
  EXPECT_EQ(z->fIsActiveRegex, "^x");
  EXPECT_EQ(z->fIsActiveRowDelta, -1);
  EXPECT_EQ(z->fParent, zoneAt(0));
  EXPECT_EQ(z->fZoneGroupIdentifier, "G1");
  EXPECT_FALSE(z->fIsClone);
}

// The first two zones are moved to level none and given distinct names, and the third keeps level
// diffusions, so the type attribute is read for the first two and ignored for the third.
TEST_F(LoaderTest, ZonesOfLevelNoneTakeTheirType) {
  load(doc(zones(zone("type=\"sheetswitch\"").replace("diffusions", "none") +
                 zone("type=\"none\"").replace("diffusions", "none").replace("Main", "B") +
                 zone("type=\"table\"").replace("Main", "C"))));
  EXPECT_EQ(zoneAt(0)->fZoneType, ztSheetSwitch);
  EXPECT_EQ(zoneAt(1)->fZoneType, ztNone);
  EXPECT_EQ(zoneAt(2)->fZoneType, ztData);  // "type" is read only for the level "none"
}

// One row per column form a zone may use, with the expected fStart, fIsActiveStart and
// fIsActiveLength.
struct ZoneColumnCase {
  const char* name;
  QString attrs;
  int start, activeStart, activeLength;
};

class ZoneColumnTest : public LoaderTest, public ::testing::WithParamInterface<ZoneColumnCase> {};

TEST_P(ZoneColumnTest, ReadsTheColumnForms) {
  load(doc(zones(zone(GetParam().attrs))));
  EXPECT_EQ(zoneAt(0)->fStart, GetParam().start);
  EXPECT_EQ(zoneAt(0)->fIsActiveStart, GetParam().activeStart);
  EXPECT_EQ(zoneAt(0)->fIsActiveLength, GetParam().activeLength);
}

// An auto column gives -1 and needs a ghregex. Letters count from A=1, so AA is 26 + 1 = 27. A
// zone range keeps only its start, and forms that do not parse, such as "x-4", "" or "AAA", leave
// 0. For isactivecol, "5-7" gives length 3, "3,4" gives width 4, and an open end gives length 0.
INSTANTIATE_TEST_SUITE_P(
    Zone, ZoneColumnTest,
    ::testing::Values(
        ZoneColumnCase{"auto", "ghregex=\"x\" col=\"auto\"", -1, 0, 0},
        ZoneColumnCase{"number", "col=\"3\"", 3, 0, 0},
        ZoneColumnCase{"letter", "col=\"c\"", 3, 0, 0},
        ZoneColumnCase{"letters", "col=\"AA\"", 27, 0, 0},
        ZoneColumnCase{"range", "col=\"2-4\"", 2, 0, 0},
        ZoneColumnCase{"range_of_letters", "col=\"x-4\"", 0, 0, 0},
        ZoneColumnCase{"empty", "col=\"\"", 0, 0, 0},
        ZoneColumnCase{"not_a_column", "col=\"AAA\"", 0, 0, 0},
        ZoneColumnCase{"active_letter", "isactivecol=\"D\" isactiveregex=\"\"", 0, 4, 0},
        ZoneColumnCase{"active_range", "isactivecol=\"5-7\" isactiveregex=\"\"", 0, 5, 3},
        ZoneColumnCase{"active_open_range", "isactivecol=\"5-\" isactiveregex=\"\"", 0, 5, 0},
        ZoneColumnCase{"active_width", "isactivecol=\"3,4\" isactiveregex=\"\"", 0, 3, 4},
        ZoneColumnCase{"active_open_width", "isactivecol=\"3,\" isactiveregex=\"\"", 0, 3, 0},
        ZoneColumnCase{"active_empty", "isactivecol=\"\" isactiveregex=\"\"", 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The zone has no name, so it owns neither the field nor the condition written inside it; the load
// then fails for want of a newrec condition and names the zone *noname*.
TEST_F(LoaderTest, AZoneWithoutNameIsNamelessAndOwnsNoElements) {
  // Its own field and condition are not its own: a zone written without a name has none.
  EXPECT_EQ(loadError(doc(zones("<zone level=\"diffusions\"><field name=\"titre\" col=\"1\"/>"
                                "<newrec><condition type=\"always\"/></newrec></zone>"))),
            "Il manque une newrec condition pour la zone *noname*");
  // This asserts rather than expects, because zoneAt(0) would be out of range if the failed load
  // had added no zone.
  ASSERT_EQ(host->imp.model().Zones().Count(), 1);
  EXPECT_EQ(zoneAt(0)->fFields->Count(), 0);

  // A nameless clone has what it copied.
  load(doc(zones(zone({}) + "<zone clone=\"Main\"/>")));
  // A clone without a name is called *noname* too, but it keeps the newrec condition it copied
  // from Main.
  EXPECT_EQ(zoneAt(1)->fname, "*noname*");
  EXPECT_EQ(zoneAt(1)->fNewrecConditions.Count(), 1);
}

// The name has slashes, brackets, quotes and a trailing space. The &quot; entity in the XML
// decodes to the double quote in the expected name, and the field is still found, so zone names
// are compared as plain text and never read as a path.
TEST_F(LoaderTest, NamesWithPathCharactersAreOnlyNames) {
  const QString name = QStringLiteral("a/b[@x='1\"] ");
  load(doc(zones(zone({}).replace("\"Main\"", "\"a/b[@x='1&quot;] \""))));
  EXPECT_EQ(zoneAt(0)->fname, name);
  EXPECT_EQ(zoneAt(0)->fFields->Count(), 1);
}

// Both elements are named Main. The first reads the fields and conditions of both, which makes two
// of each, and then the second element is refused as a redeclaration.
TEST_F(LoaderTest, AZoneReadsTheChildrenOfEveryElementOfItsName) {
  // The second element fails as a redeclaration once the first has read the children of both.
  EXPECT_EQ(loadError(doc(zones(zone({}) + zone({}, "<field name=\"duree\" col=\"2\"/>")))),
            "Zone Main redeclared");
  EXPECT_EQ(zoneAt(0)->fFields->Count(), 2);
  EXPECT_EQ(zoneAt(0)->fNewrecConditions.Count(), 2);
}

// B clones Main and redeclares titre as "TITRE", which matches in any case, and adds montant. C
// has both clone and clonenohelper. D copies Main without helpers under another level.
TEST_F(LoaderTest, ACloneCopiesItsSourceAndAdjustsCopiedFields) {
  load(doc(zones(
      zone("ghregex=\"^T\" col=\"3\"",
           "<field name=\"titre\" col=\"1\" saveif=\"x\" excludezone=\"1\"><helper type=\"trim\" "
           "when=\"afterread\"/></field><field name=\"duree\" col=\"2\"/>"
           "<newrec operator=\"or\"><condition type=\"change\" field=\"duree\"/></newrec>") +
      "<zone name=\"B\" clone=\"Main\"><field name=\"TITRE\" col=\"5\" clearhelpers=\"1\"/>"
      "<field name=\"montant\"/><newrec><condition type=\"never\"/></newrec></zone>" +
      "<zone name=\"C\" clone=\"Main\" clonenohelper=\"B\"/>" +
      "<zone name=\"D\" clonenohelper=\"Main\" level=\"detail\"/>")));
  const TImpZone* b = zoneAt(1);
  EXPECT_EQ(b->fname, "B");
  EXPECT_TRUE(b->fIsClone);
  EXPECT_EQ(b->fLevel, host->diffusions);
  // Start and header pattern come from the source zone, because B sets neither of them.
  EXPECT_EQ(b->fStart, 3);
  EXPECT_EQ(b->fghregex, "^T");
  // Main's two fields plus the new montant make three; "TITRE" replaces titre in place and does
  // not add a field.
  ASSERT_EQ(b->fFields->Count(), 3);
  const TImpZoneField* titre = b->fFields->Items(0);
  EXPECT_EQ(titre->fZone, b);
  // The redeclared field takes col 5, and clearhelpers empties the trim helper it copied; the
  // copied saveif and excludezone do not carry over either.
  EXPECT_EQ(titre->fOriginalStart, 5);
  EXPECT_EQ(titre->fHelpers->Count(), 0);
  EXPECT_TRUE(titre->fSaveRegex.isEmpty());
  EXPECT_FALSE(titre->fExcludeZone);
  EXPECT_EQ(b->fFields->Items(2)->fFieldDef->fname, "montant");
  // montant has no col attribute, so its start stays 0.
  EXPECT_EQ(b->fFields->Items(2)->fOriginalStart, 0);
  // The newrec element sets the operator again, and its condition follows the copied one.
  EXPECT_EQ(b->fNewrecOperator, nroAnd);
  ASSERT_EQ(b->fNewrecConditions.Count(), 2);
  // The copied change condition points at B's own duree field, not at the field in Main.
  EXPECT_EQ(b->fNewrecConditions.Items(0)->fField, b->fFields->Items(1));
  EXPECT_EQ(b->fNewrecConditions.Items(1)->fType, nrctNever);

  // With both attributes present, C copies helpers as clone does, and it keeps Main's or operator
  // because it has no newrec element of its own.
  const TImpZone* c = zoneAt(2);  // "clone" wins over "clonenohelper"
  EXPECT_EQ(c->fFields->Count(), 2);
  EXPECT_EQ(c->fFields->Items(0)->fHelpers->Count(), 1);
  EXPECT_EQ(c->fNewrecOperator, nroOr);

  // Through clonenohelper, D's titre loses its trim helper, while level="detail" moves the zone
  // and sets that level's flag.
  const TImpZone* d = zoneAt(3);
  EXPECT_EQ(d->fFields->Items(0)->fHelpers->Count(), 0);
  EXPECT_EQ(d->fLevel, host->detail);
  EXPECT_TRUE(host->detail->AtLeastOneZoneForThisLevel);
}

// The source is a table zone of level none. The clone moves to diffusions yet keeps ztTable, where
// a zone of its own at that level would be ztData.
TEST_F(LoaderTest, ACloneKeepsItsSourcesTypeUnderAnotherLevel) {
  load(doc(zones(zone("type=\"table\"", "<field name=\"a\" type=\"int\" col=\"1\"/>")
                     .replace("diffusions", "none") +
                 "<zone name=\"B\" clone=\"Main\" level=\"diffusions\"/>")));
  EXPECT_EQ(zoneAt(1)->fZoneType, ztTable);
  EXPECT_EQ(zoneAt(1)->fLevel, host->diffusions);
}

// The zone names itself as its clone source and still ends up with exactly one field, with nothing
// copied twice.
TEST_F(LoaderTest, AZoneMayCloneItselfWhenItHasALevel) {
  load(doc(zones(zone("clone=\"Main\""))));
  EXPECT_TRUE(zoneAt(0)->fIsClone);
  EXPECT_EQ(zoneAt(0)->fFields->Count(), 1);
}

// ---------------------------------------------------------------- field columns

struct FieldColumnCase {
  const char* name;
  QString attrs;
  int start, length, activeStart, activeLength;
};

class FieldColumnTest : public LoaderTest, public ::testing::WithParamInterface<FieldColumnCase> {};

TEST_P(FieldColumnTest, ReadsTheColumnForms) {
  const FieldColumnCase& c = GetParam();
  load(doc(zones(zone({}, "<field name=\"titre\" " + c.attrs + "/>"))));
  const TImpZoneField* f = fieldAt(0, 0);
  EXPECT_EQ(f->fOriginalStart, c.start);
  EXPECT_EQ(f->fLength, c.length);
  EXPECT_EQ(f->fIsActiveStart, c.activeStart);
  EXPECT_EQ(f->fIsActiveLength, c.activeLength);
}

// "2-4" gives length 3 and "2,4" gives width 4, while an open end gives 0. Offsets from the zone
// such as "+2" and "-2" leave start 0. Candidate lists give -3, a column after another field gives
// -2, and auto gives -1. For isactivecol, "B" gives 2, and "duree+1" leaves 0.
INSTANTIATE_TEST_SUITE_P(
    Field, FieldColumnTest,
    ::testing::Values(
        FieldColumnCase{"number", "col=\"3\"", 3, 0, 0, 0},
        FieldColumnCase{"letter", "col=\"C\"", 3, 0, 0, 0},
        FieldColumnCase{"small_letter", "col=\"c\"", 3, 0, 0, 0},
        FieldColumnCase{"letters", "col=\"AA\"", 27, 0, 0, 0},
        FieldColumnCase{"after_zone", "col=\"+2\"", 0, 0, 0, 0},
        FieldColumnCase{"before_zone", "col=\"-2\"", 0, 0, 0, 0},
        FieldColumnCase{"range", "col=\"2-4\"", 2, 3, 0, 0},
        FieldColumnCase{"open_range", "col=\"2-\"", 2, 0, 0, 0},
        FieldColumnCase{"width", "col=\"2,4\"", 2, 4, 0, 0},
        FieldColumnCase{"open_width", "col=\"2,\"", 2, 0, 0, 0},
        FieldColumnCase{"candidates", "col=\"1|3~5\"", -3, 0, 0, 0},
        FieldColumnCase{"candidate_range", "col=\"3~5\"", -3, 0, 0, 0},
        FieldColumnCase{"after_field", "col=\"duree+2\"", -2, 0, 0, 0},
        FieldColumnCase{"auto", "ghregex=\"^T\" col=\"auto\"", -1, 0, 0, 0},
        FieldColumnCase{"zero", "col=\"0\"", 0, 0, 0, 0},
        FieldColumnCase{"empty", "col=\"\"", 0, 0, 0, 0},
        FieldColumnCase{"not_a_column", "col=\"AAA\"", 0, 0, 0, 0},
        FieldColumnCase{"active_range", "col=\"1\" isactivecol=\"5-7\" isactiveregex=\"x\"", 1, 0,
                        5, 3},
        FieldColumnCase{"active_width", "col=\"1\" isactivecol=\"3,2\" isactiveregex=\"x\"", 1, 0,
                        3, 2},
        FieldColumnCase{"active_letter", "col=\"1\" isactivecol=\"B\" isactiveregex=\"x\"", 1, 0, 2,
                        0},
        FieldColumnCase{"active_auto",
                        "ghregex=\"T\" col=\"1\" isactivecol=\"auto\" isactiveregex=\"x\"", 1, 0,
                        -1, 0},
        FieldColumnCase{"active_after_field",
                        "col=\"1\" isactivecol=\"duree+1\" isactiveregex=\"x\"", 1, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- field attributes

TEST_F(LoaderTest, AFieldTakesItsAttributes) {
  // The csv filter and the subzone "S" come first; the field's subzone="s" binds to "S", and the
  // name "Titre" binds to the first field definition, in any case.
  load(doc(
      "<filter type=\"csv\" delim=\";\" reconcile=\"1\"/>"
      "<subzones><subzone name=\"S\" col=\"1\" regex=\"x\" skipline=\"0\"/></subzones>" +
      zones(zone({},
                 "<field name=\"Titre\" ghregex=\"^T\" col=\"1\" subzone=\"s\" "
                 "isactivecol=\"2\" isactiveregex=\"y\" isactiverowdelta=\"1\" sticky=\"1\" "
                 "optional=\"1\" excludezone=\"1\" keepcrlf=\"1\" fillbeforeheadersfound=\"1\" "
                 "keytype=\"unique\" codetype=\"sacem\" allowemptypkey=\"1\" saveif=\"^A\"/>"))));
  const TImpZoneField* f = fieldAt(0, 0);
  EXPECT_EQ(f->fFieldDef, host->imp.declarations().FieldDefs().Items(0));
  EXPECT_EQ(f->fZone, zoneAt(0));
  EXPECT_EQ(f->fghregex, "^T");
  EXPECT_EQ(f->fCol, "1");
  EXPECT_EQ(f->fSubZone, host->imp.model().SubZones().Items(0));
  EXPECT_EQ(f->fIsActiveCol, "2");
  EXPECT_EQ(f->fIsActiveRegex, "y");
  EXPECT_EQ(f->fIsActiveRowDelta, 1);
  EXPECT_TRUE(f->fIsSticky);
  EXPECT_TRUE(f->Optional);
  EXPECT_TRUE(f->fExcludeZone);
  EXPECT_TRUE(f->keepcrlf);
  EXPECT_TRUE(f->FillBeforeHeadersFound);
  EXPECT_EQ(f->KeyType, ktUnique);
  EXPECT_EQ(f->fCodeType, "sacem");
  EXPECT_TRUE(f->AllowEmptyPKey);
  EXPECT_EQ(f->fSaveRegex, "^A");
  // None of these are written on the field, so this shows the defaults: not read as text, no
  // check, onfail null, and null forced and default values.
  EXPECT_FALSE(f->ReadAsString);
  EXPECT_EQ(f->fCheckType, ctNone);
  EXPECT_EQ(f->fOnFail, faNull);
  EXPECT_EQ(dbg(f->forcedvalue), "null");
  EXPECT_EQ(dbg(f->defaultvalue), "null");
}

// Each value is converted by the field's type under the element's own readasstring. For duree,
// "$10" becomes int 16. For montant, which is read as text, "12" stays text and "null" becomes the
// string "null". The field ok converts "oui" to true even though acceptif later sets ReadAsString.
// For jour, a forced "null" stays null.
TEST_F(LoaderTest, ForcedAndDefaultValuesAreConvertedUnderTheReadAsStringOfTheElement) {
  load(doc(zones(
      zone({},
           "<field name=\"titre\" col=\"1\" forcedvalue=\"NULL\" defaultvalue=\"null\"/>"
           "<field name=\"duree\" col=\"2\" forcedvalue=\"12\" defaultvalue=\"$10\"/>"
           "<field name=\"montant\" col=\"3\" readasstring=\"1\" forcedvalue=\"12\" "
           "defaultvalue=\"null\"/>"
           "<field name=\"ok\" col=\"4\" forcedvalue=\"oui\" checktype=\"regex\" checkregex=\"x\" "
           "onfail=\"null\" acceptif=\"y\"/>"
           "<field name=\"jour\" col=\"5\" readasstring=\"1\" forcedvalue=\"null\"/>"))));
  EXPECT_EQ(dbg(fieldAt(0, 0)->forcedvalue), "null");
  EXPECT_EQ(dbg(fieldAt(0, 0)->defaultvalue), "null");
  EXPECT_EQ(dbg(fieldAt(0, 1)->forcedvalue), "int:12");
  EXPECT_EQ(dbg(fieldAt(0, 1)->defaultvalue), "int:16");
  EXPECT_EQ(dbg(fieldAt(0, 2)->forcedvalue), "str:12");
  EXPECT_EQ(dbg(fieldAt(0, 2)->defaultvalue), "str:null");
  EXPECT_EQ(dbg(fieldAt(0, 3)->forcedvalue), "bool:true");
  EXPECT_TRUE(fieldAt(0, 3)->ReadAsString);
  EXPECT_EQ(dbg(fieldAt(0, 4)->forcedvalue), "null");
}

// "douze" does not convert to an int, so EConvertError escapes from load; the field has already
// been added to the zone by then.
TEST_F(LoaderTest, AForcedValueThatDoesNotConvertStopsTheLoad) {
  EXPECT_THROW(
      load(doc(zones(zone({}, "<field name=\"duree\" col=\"1\" forcedvalue=\"douze\"/>")))),
      EConvertError);
  EXPECT_EQ(zoneAt(0)->fFields->Count(), 1);
}

// The attributes of one check, with the check type, pattern, fail action, message and read-as-text
// flag expected after the load.
struct CheckCase {
  const char* name;
  QString attrs;
  impCheckType type;
  QString pattern;
  impFailAction onFail;
  QString message;
  bool readAsString;
};

class FieldCheckTest : public LoaderTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(FieldCheckTest, StoresTheCheck) {
  const CheckCase& c = GetParam();
  load(doc(zones(zone({}, "<field name=\"titre\" col=\"1\" " + c.attrs + "/>"))));
  const TImpZoneField* f = fieldAt(0, 0);
  EXPECT_EQ(f->fCheckType, c.type);
  EXPECT_EQ(f->fCheckRegex, c.pattern);
  EXPECT_EQ(f->fOnFail, c.onFail);
  EXPECT_EQ(f->fOnFailMessage, c.message);
  EXPECT_EQ(f->ReadAsString, c.readAsString);
}

// Check words match only in lower case, so "Regex" gives no check and no pattern, yet onfail is
// still read. Each shorthand turns on a regex check: acceptif ignores onfailmessage, ignoreif adds
// "!" or strips one already there, and the fatal forms default the message to "%s". The last
// shorthand wins, a shorthand overrides checktype, and a regex check sets ReadAsString.
INSTANTIATE_TEST_SUITE_P(
    Field, FieldCheckTest,
    ::testing::Values(
        CheckCase{
            "regex",
            "checktype=\"regex\" checkregex=\"^\\d\" onfail=\"ignorezone\" onfailmessage=\"m\"",
            ctRegex, "^\\d", faIgnoreZone, "m", true},
        CheckCase{"change", "checktype=\"change\" onfail=\"abortfile\"", ctChange, "", faAbortFile,
                  "", false},
        CheckCase{"capital_word", "checktype=\"Regex\" checkregex=\"x\" onfail=\"ignoretab\"",
                  ctNone, "", faIgnoreTab, "", false},
        CheckCase{"onfail_empty", "checktype=\"change\" onfail=\"empty\"", ctChange, "", faEmpty,
                  "", false},
        CheckCase{"onfail_ignorerec", "checktype=\"change\" onfail=\"ignorerec\"", ctChange, "",
                  faIgnoreRec, "", false},
        CheckCase{"onfail_fatal", "checktype=\"change\" onfail=\"fatalerror\"", ctChange, "",
                  faFatalError, "", false},
        CheckCase{"acceptif", "acceptif=\"^A\" onfailmessage=\"unused\"", ctRegex, "^A",
                  faIgnoreRec, "", true},
        CheckCase{"ignoreif", "ignoreif=\"^A\"", ctRegex, "!^A", faIgnoreRec, "", true},
        CheckCase{"ignoreif_negated", "ignoreif=\"!^A\"", ctRegex, "^A", faIgnoreRec, "", true},
        CheckCase{"fatalifnot", "fatalifnot=\"^A\"", ctRegex, "^A", faFatalError, "%s", true},
        CheckCase{"fatalif_message", "fatalif=\"^A\" onfailmessage=\"bad %s\"", ctRegex, "!^A",
                  faFatalError, "bad %s", true},
        CheckCase{"last_shorthand_wins", "acceptif=\"a\" fatalif=\"b\"", ctRegex, "!b",
                  faFatalError, "%s", true},
        CheckCase{"shorthand_after_checktype",
                  "checktype=\"change\" onfail=\"null\" ignoreif=\"z\"", ctRegex, "!z", faIgnoreRec,
                  "", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The third word, unique, is checked in the attribute test above; an empty codetype is accepted.
TEST_F(LoaderTest, KeyTypesAreTheThreeWords) {
  load(doc(zones(zone({},
                      "<field name=\"titre\" col=\"1\" keytype=\"primary\"/>"
                      "<field name=\"duree\" col=\"2\" keytype=\"fallback\" codetype=\"\"/>"))));
  EXPECT_EQ(fieldAt(0, 0)->KeyType, ktPrimary);
  EXPECT_EQ(fieldAt(0, 1)->KeyType, ktFallback);
}

// At level none, ligne binds to its detail definition and titre to its diffusions one, both in the
// same zone.
TEST_F(LoaderTest, ZonesOfLevelNoneUseDefinitionsOfAnyLevel) {
  load(doc(zones(
      zone("type=\"none\"", "<field name=\"ligne\" col=\"1\"/><field name=\"titre\" col=\"2\"/>")
          .replace("diffusions", "none"))));
  EXPECT_EQ(fieldAt(0, 0)->fFieldDef->flevel, host->detail);
  EXPECT_EQ(fieldAt(0, 1)->fFieldDef->flevel, host->diffusions);
}

TEST_F(LoaderTest, TableZoneFieldsDeclareTheirOwnDefinitions) {
  // The count is taken before the load, so the seven new definitions can be found by offset from
  // it.
  const int before = Host().imp.declarations().FieldDefs().Count();
  load(doc(
      zones("<zone name=\"Pays\" level=\"none\" type=\"table\">"
            "<field name=\"Cle\" type=\"STR\" col=\"1\"/><field name=\"nom\" type=\"str\" "
            "length=\"40\" col=\"2\"/>"
            "<field name=\"n\" type=\"int\" length=\"9\" col=\"3\"/><field name=\"f\" type=\"flt\" "
            "col=\"4\"/>"
            "<field name=\"d\" type=\"dat\" col=\"5\"/><field name=\"b\" type=\"boo\" col=\"6\"/>"
            "<field name=\"titre\" type=\"str\" col=\"7\"/>"
            "<newrec><condition type=\"change\" field=\"PAYS.CLE\"/></newrec></zone>")));
  // Each new name is made lower case and prefixed with the zone's name. A str field gets 200
  // unless length is given, while length on int is not kept, giving 0. New definitions have no
  // level and no link.
  const auto& defs = host->imp.declarations().FieldDefs();
  ASSERT_EQ(defs.Count(), before + 7);
  const struct {
    const char* name;
    impFieldType type;
    int maxLength;
  } expected[] = {{"pays.cle", iftString, 200},  {"pays.nom", iftString, 40},
                  {"pays.n", iftInteger, 0},     {"pays.f", iftFloat, 0},
                  {"pays.d", iftDate, 0},        {"pays.b", iftBoolean, 0},
                  {"pays.titre", iftString, 200}};
  for (int i = 0; i < 7; ++i) {
    const TImpFieldDef* d = defs.Items(before + i);
    EXPECT_EQ(d->fname, expected[i].name);
    EXPECT_EQ(d->ftype, expected[i].type);
    EXPECT_EQ(d->fMaxLength, expected[i].maxLength);
    EXPECT_EQ(d->flevel, nullptr);
    EXPECT_EQ(d->fFieldLink, nullptr);
  }
  // Only the first six fields are compared by index; titre binds elsewhere, as checked next.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(fieldAt(0, i)->fFieldDef, defs.Items(before + i));
  // A bare name that the host declared binds to the host's definition instead.
  EXPECT_EQ(fieldAt(0, 6)->fFieldDef->fname, "titre");
  // "PAYS.CLE" reaches the first field through the qualified name, matched in any case.
  EXPECT_EQ(zoneAt(0)->fNewrecConditions.Items(0)->fField, fieldAt(0, 0));
}

// ---------------------------------------------------------------- new-record conditions

TEST_F(LoaderTest, NewrecConditionsOfEveryElementCountAndTheLastOperatorDecides) {
  // Two newrec elements add 4 + 3 = 7 conditions, and the second element's or is the one kept. The
  // condition types always, never and everynthline ignore any field or regex written on them, and
  // "TITRE" binds to titre.
  load(doc(
      zones(zone({},
                 "<field name=\"titre\" col=\"1\"/><field name=\"duree\" col=\"2\"/>"
                 "<newrec><condition type=\"regex\" field=\"TITRE\" regex=\"^A\"/>"
                 "<condition type=\"always\" field=\"nothing\" regex=\"unused\"/>"
                 "<condition type=\"never\"/><condition type=\"change\" field=\"duree\"/></newrec>"
                 "<newrec operator=\"or\"><condition type=\"empty\" field=\"titre\"/>"
                 "<condition type=\"notempty\" field=\"duree\"/>"
                 "<condition type=\"everynthline\" nthline=\"3\" field=\"unused\"/></newrec>"))));
  const TImpZone* z = zoneAt(0);
  EXPECT_EQ(z->fNewrecOperator, nroOr);
  ASSERT_EQ(z->fNewrecConditions.Count(), 7);
  const struct {
    impNewrecConditionType type;
    int field;  // index of the zone field, -1 for none
    const char* regex;
    int nth;
  } expected[] = {{nrctRegex, 0, "^A", 0},      {nrctAlways, -1, "", 0}, {nrctNever, -1, "", 0},
                  {nrctChange, 1, "", 0},       {nrctEmpty, 0, "", 0},   {nrctNotEmpty, 1, "", 0},
                  {nrctEveryNthLine, -1, "", 3}};
  for (int i = 0; i < 7; ++i) {
    const TImpNewrecCondition* c = z->fNewrecConditions.Items(i);
    EXPECT_EQ(c->fType, expected[i].type) << i;
    EXPECT_EQ(c->fField, expected[i].field < 0 ? nullptr : fieldAt(0, expected[i].field)) << i;
    EXPECT_EQ(c->fregex, expected[i].regex) << i;
    EXPECT_EQ(c->NthLineModulo, expected[i].nth) << i;
  }
}

// The first newrec sets or and adds nothing; the second, which has no operator, sets and again.
TEST_F(LoaderTest, ANewrecWithoutOperatorIsAnd) {
  load(doc(zones(zone({},
                      "<field name=\"titre\" col=\"1\"/><newrec operator=\"or\"/>"
                      "<newrec><condition type=\"always\"/></newrec>"))));
  EXPECT_EQ(zoneAt(0)->fNewrecOperator, nroAnd);
}

}  // namespace

namespace {

// Each zone gets its own name and a field whose col is its index + 1, so the last zone's field
// must read column 3000.
TEST_F(LoaderTest, ManyZonesEachFindTheirOwnElements) {
  // Children are found through an index of the zone elements, not by a walk per zone.
  QString body;
  const int count = 3000;
  for (int i = 0; i < count; ++i)
    body += zone({}, QStringLiteral("<field name=\"titre\" col=\"%1\"/>").arg(i + 1))
                .replace("\"Main\"", QStringLiteral("\"z%1\"").arg(i));
  load(doc(zones(body)));
  ASSERT_EQ(host->imp.model().Zones().Count(), count);
  EXPECT_EQ(fieldAt(count - 1, 0)->fOriginalStart, count);
  EXPECT_EQ(zoneAt(count - 1)->fNewrecConditions.Count(), 1);
}

}  // namespace

namespace {

// B clones Main and uses auto for its zone, its field and its field's isactivecol. It writes no
// ghregex of its own, so the patterns ^Z and ^T copied from Main are what allow auto, and each
// auto column reads as -1.
TEST_F(LoaderTest, AutoColumnsMayUseTheHeaderPatternsOfTheCloneSource) {
  load(doc(
      zones(zone("ghregex=\"^Z\" col=\"2\"", "<field name=\"titre\" ghregex=\"^T\" col=\"1\"/>") +
            "<zone name=\"B\" clone=\"Main\" col=\"auto\"><field name=\"titre\" col=\"auto\" "
            "isactivecol=\"auto\" isactiveregex=\"x\"/></zone>")));
  EXPECT_EQ(zoneAt(1)->fStart, -1);
  EXPECT_EQ(fieldAt(1, 0)->fOriginalStart, -1);
  EXPECT_EQ(fieldAt(1, 0)->fIsActiveStart, -1);
  // Attribute order on an element does not matter; a field without any pattern fails.
  EXPECT_EQ(loadError(doc(zones(zone("col=\"auto\" ghregex=\"^Z\"")))), "<loaded>");
  // With no pattern on the field, the zone or a source, the load fails with a message that names
  // the zone and the field.
  EXPECT_EQ(loadError(doc(zones(zone({}, "<field name=\"titre\" col=\"auto\"/>")))),
            "\"ghregex\" obligatoire pour col=\"auto\", zone Main.titre");
}

}  // namespace
