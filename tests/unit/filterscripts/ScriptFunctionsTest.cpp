// The script functions: forms of name, resolution, results, messages and edge cases.
#include <gtest/gtest.h>

#include "ImpScriptFunctions.h"
#include "ScriptFixture.h"

namespace {

using namespace impscript;

std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EImporterException& e) {
    return e.message().toStdString();
  } catch (const std::exception& e) {
    return std::string("other: ") + e.what();
  }
  return "no error";
}

struct FunctionsTest : ::testing::Test {
  ScriptFixture fx;
  void SetUp() override {
    CurrentZone = fx.zone;
    f("nom")->Value = ImpValue::fromText("acme");
    f("nom")->OldValue = ImpValue::fromText("old acme");
    f("nom")->LastLineValue = ImpValue::fromText("line acme");
    f("nom")->LastNonEmptyValue = ImpValue::fromText("kept");
    f("duree")->Value = ImpValue::fromInt32(30);
    f("duree")->LastNonEmptyValue = ImpValue::fromInt32(99);
    f("prix")->Value = ImpValue::fromDouble(2.5);
    f("jour")->Value = ImpValue::fromDateTime(45000.5);
    f("actif")->Value = ImpValue::fromBool(true);
  }
  TImpZoneField* f(const char* n) { return fx.field(fx.zone, n); }
};

TEST_F(FunctionsTest, GettersByFormOfName) {
  fx.gtext = "global";
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {
      {"nom", "acme"},
      {"NOM", "acme"},
      {"nom.old", "old acme"},
      {"nom.lastline", "line acme"},
      {"nom.lastnonempty", "kept"},
      {"nom.whatever", "acme"},
      {"duree", "30"},
      {"duree.lastnonempty", "99"},
      {"prix", ""},
      {"actif", ""},
      {"inconnu", ""},
      {"", ""},
      {"%gtext", "global"},
      {"+mode", ""},
      {"#diffusions.nom", "acme"},
      {"#diffusions.nom.old", "old acme"},
      {"#lignes.titre", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetString(c.name).toStdString(), c.text);
  }
  EXPECT_EQ(GetInteger("duree"), 30);
  EXPECT_EQ(GetInteger("duree.lastnonempty"), 30);  // only GetString knows lastnonempty
  EXPECT_EQ(GetInteger("nom"), 0);
  EXPECT_EQ(GetInteger("   "), 0);
  EXPECT_DOUBLE_EQ(GetFloat("prix"), 2.5);
  EXPECT_DOUBLE_EQ(GetDate("jour"), 45000.5);
  EXPECT_TRUE(GetBoolean("actif"));
  EXPECT_FALSE(GetBoolean("actif.old"));
  EXPECT_EQ(GetInteger("#diffusions.duree"), 0);  // the level form is GetString's only
  // plain names also find the fields of the parent zones
  CurrentZone = fx.child;
  EXPECT_EQ(GetString("nom").toStdString(), "acme");
}

TEST_F(FunctionsTest, NullValuesGiveEmptyResultsAndIsNullTellsThem) {
  f("duree")->Value = ImpValue::null();
  f("nom")->Value = ImpValue::fromText("");
  EXPECT_EQ(GetInteger("duree"), 0);
  EXPECT_TRUE(IsNull("duree"));
  EXPECT_TRUE(IsNull("inconnu"));
  EXPECT_FALSE(IsNull("nom"));
  EXPECT_FALSE(IsNull("nom.lastline"));
  EXPECT_TRUE(IsNull("prix.old"));
  fx.gvar = ImpValue::null();
  EXPECT_TRUE(IsNull("%gvar"));
  EXPECT_FALSE(IsNull("%gint1"));
  EXPECT_EQ(errorOf([] { IsNull("%nope"); }), "Champ global inconnu : nope");
}

TEST_F(FunctionsTest, GetterErrors) {
  struct Case {
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {[] { GetString("%gint1"); },
       "Type de champ incorrect pour gint1. Attendu : String, Effectif : Integer"},
      {[] { GetInteger("%gtext"); },
       "Type de champ incorrect pour gtext. Attendu : Integer, Effectif : String"},
      {[] { GetString("%nope"); }, "Champ global inconnu : nope"},
      {[] { GetString("+absent"); }, "Option inconnue : absent"},
      {[] { GetInteger("+mode"); },
       "Type inconnu pour l'option mode. Attendu : Integer, effectif : String"},
      {[] { GetString("#Diffusions.nom"); }, "no error"},  // lower-cased first: the level is found
      {[] { GetString("#nolevel.nom"); },
       "codeGetString: unknown level \"#nolevel\" (wanted \"#nolevel.nom\")"},
      {[] { GetString("%gvar"); }, "no error"},
  };
  for (const Case& c : cases) EXPECT_EQ(errorOf(c.call), c.message);
  fx.gvar = ImpValue::null();
  EXPECT_EQ(errorOf([] { GetString("%gvar"); }),
            "other: Could not convert variant of type (Null) into type (UnicodeString)");
}

TEST_F(FunctionsTest, LevelsDeclaredWithCapitalsCannotBeNamed) {
  TImpLevel* cap = fx.imp.AddLevel(nullptr, "Spots");
  fx.imp.AddFieldDef(cap, "code", iftString, nullptr, 0);
  fx.addZone("S", cap, {"code"});
  EXPECT_EQ(errorOf([] { GetString("#Spots.code"); }),
            "codeGetString: unknown level \"#spots\" (wanted \"#spots.code\")");
  EXPECT_EQ(GetLastSerial("Spots"), 0);
  fx.level->Serial = 7;
  EXPECT_EQ(GetLastSerial("DIFFUSIONS"), 7);
  EXPECT_EQ(GetLastSerial("nolevel"), 0);
}

TEST_F(FunctionsTest, SettersByFormOfName) {
  PutString("nom", "new");
  EXPECT_EQ(f("nom")->Value.debugString(), "str:new");
  PutString("nom.codetype", "ISRC");
  EXPECT_EQ(f("nom")->fCodeType, "ISRC");
  EXPECT_EQ(f("nom")->Value.debugString(), "str:new");
  PutString("nom.old", "via old");
  EXPECT_EQ(f("nom")->Value.debugString(), "str:via old");
  PutString("nom", "");
  EXPECT_EQ(f("nom")->Value.debugString(), "str:");
  PutString("actif", "oui");
  EXPECT_EQ(f("actif")->Value.debugString(), "bool:true");
  PutString("actif", "null");
  EXPECT_EQ(f("actif")->Value.debugString(), "null");
  PutString("#diffusions.nom", "by level");
  EXPECT_EQ(f("nom")->Value.debugString(), "str:by level");
  // no zone of the level holds it: the parent zone's field is found
  PutString("#lignes.nom", "from child level");
  EXPECT_EQ(f("nom")->Value.debugString(), "str:from child level");
  PutString("%gtext", "g");
  EXPECT_EQ(fx.gtext, "g");
  PutString("%gvar", "v");
  EXPECT_EQ(fx.gvar.debugString(), "str:v");
  PutInteger("duree", 12);
  EXPECT_EQ(f("duree")->Value.debugString(), "int:12");
  PutInteger("%gint1", 5);
  EXPECT_EQ(fx.gint, 5);
  PutBoolean("actif", false);
  EXPECT_EQ(f("actif")->Value.debugString(), "bool:false");
  PutFloat("prix", 1.25);
  EXPECT_EQ(f("prix")->Value.debugString(), "float:1.25");
  PutDate("jour", 2.0);
  EXPECT_EQ(f("jour")->Value.debugString(), "date:2");
  PutDate("#diffusions.jour", 3.0);
  EXPECT_EQ(f("jour")->Value.debugString(), "date:3");
  PutString(" ", "ignored");  // a blank name does nothing
}

TEST_F(FunctionsTest, SetterErrors) {
  struct Case {
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {[] { PutString("duree", "1"); }, "codePutString: duree is not of type String"},
      {[] { PutString("inconnu", "1"); }, "codePutString: inconnu not found"},
      {[] { PutString("#nolevel.nom", "1"); },
       "codePutString: unknown level \"#nolevel\" (wanted \"nom\")"},
      {[] { PutString("#lignes.absent", "1"); }, "codePutString: absent not found"},
      {[] { PutString("%nope", "1"); }, "Champ global inconnu : nope"},
      {[] { PutString("%gint1", "1"); },
       "Type de champ incorrect pour gint1. Attendu : String, Effectif : Integer"},
      {[] { PutInteger("duree.old", 1); }, "codePutInteger: duree.old not found"},
      {[] { PutInteger("nom", 1); }, "codePutInteger: nom is not of type Integer"},
      {[] { PutBoolean("%gint1", true); }, "codePutBoolean: %gint1 not found"},
      {[] { PutBoolean("nom", true); }, "codePutBoolean: nom is not of type Boolean"},
      {[] { PutFloat("duree", 1); }, "codePutFloat: duree is not of type Float"},
      {[] { PutFloat("%gtext", 1); },
       "Type de champ incorrect pour gtext. Attendu : Float, Effectif : String"},
      {[] { PutDate("nom", 1); }, "codePutDate: nom is not of type Date"},
      {[] { PutDate("#x.jour", 1); }, "codePutDate: unknown level \"#x\" (wanted \"jour\")"},
      {[] { PutDate("absent", 1); }, "codePutDate: absent not found"},
  };
  for (const Case& c : cases) EXPECT_EQ(errorOf(c.call), c.message);
}

TEST_F(FunctionsTest, NumbersAndRegularExpressions) {
  EXPECT_DOUBLE_EQ(power(2, 10), 1024);
  EXPECT_DOUBLE_EQ(power(2, -2), 0.25);
  EXPECT_DOUBLE_EQ(power(5, 0), 1);
  EXPECT_TRUE(TestRegex("ABC", "b", "i"));
  EXPECT_FALSE(TestRegex("ABC", "b", "I"));
  EXPECT_TRUE(TestRegex("a\nb", "a.b", ""));
  EXPECT_FALSE(TestRegex("a\nb", "a.b", "xi"));
  EXPECT_EQ(ReplaceRegex("2024-03-01", "(\\d+)-(\\d+)-(\\d+)", "$3/$2/$1", "").toStdString(),
            "01/03/2024");
  EXPECT_EQ(ReplaceRegex("aXbx", "x", "-", "i").toStdString(), "a-b-");
  EXPECT_EQ(ReplaceRegex("12.3456", "(\\d+\\.\\d\\d).*", "$100", "").toStdString(), "12.3400");
  EXPECT_NE(errorOf([] { TestRegex("a", "(", ""); }), "no error");
}

TEST_F(FunctionsTest, ReloadResaveAndLogs) {
  EXPECT_FALSE(reload("Z", 1));  // no callback
  TImpZone* seen = nullptr;
  fx.imp.run().SetOnReload([&](TImporter*, TImpZone* z, int i) {
    seen = z;
    return i == 3;
  });
  CurrentZone = fx.zone;
  EXPECT_FALSE(reload("nozone", 3));
  EXPECT_EQ(CurrentZone, fx.zone);
  EXPECT_FALSE(reload("c", 3));  // letter case counts
  EXPECT_TRUE(reload("C", 3));
  EXPECT_EQ(seen, fx.child);
  EXPECT_EQ(CurrentZone, fx.child);
  TImpZone* resaved = fx.zone;
  fx.imp.run().SetOnResave([&](TImporter*, TImpZone* z) { resaved = z; });
  resave();
  EXPECT_EQ(resaved, fx.child);
}

TEST_F(FunctionsTest, DroppingRecordsAndStoppingTheRun) {
  fx.imp.currligne = 12;
  fx.field(fx.child, "titre")->Value = ImpValue::fromText("t");
  fx.zone->isopen = fx.child->isopen = true;
  AbortThisLine();
  EXPECT_TRUE(fx.zone->IgnoreCurrentRec);
  EXPECT_TRUE(fx.child->IgnoreCurrentRec);
  EXPECT_FALSE(fx.child->isopen);
  EXPECT_EQ(f("nom")->Value.debugString(), "null");
  EXPECT_EQ(f("nom")->OldValue.debugString(), "str:acme");
  ASSERT_FALSE(fx.debugLog.isEmpty());
  EXPECT_EQ(fx.debugLog[0], "* diffusions.codeAbortThisLine (Line=12)");

  f("nom")->Value = ImpValue::fromText("kept");
  fx.zone->isopen = fx.zone->isvalid = true;
  abortzone();
  EXPECT_FALSE(fx.zone->isopen);
  EXPECT_FALSE(fx.zone->isvalid);
  EXPECT_EQ(f("nom")->Value.debugString(), "str:kept");
  EXPECT_EQ(fx.debugLog.back(), "* Z.AbortZone");

  AbortWholeFile("stop file");
  EXPECT_TRUE(fx.imp.run().AbortFile());
  EXPECT_EQ(fx.imp.status_lasterror, "stop file");
  EXPECT_FALSE(fx.imp.run().FatalError());
  fx.imp.status_lasterror.clear();
  Fatal("stop all");
  EXPECT_TRUE(fx.imp.run().FatalError());
  EXPECT_EQ(fx.imp.status_lasterror, "");
  EXPECT_EQ(fx.userLog, (QStringList{"stop file", "stop all"}));
}

TEST_F(FunctionsTest, LookupTables) {
  QStringList boxes;
  setImpMessageBoxHook([&](const QString& t) { boxes << t; });
  EXPECT_EQ(lookup_count("pays"), 3);
  EXPECT_EQ(lookup_count("Pays"), -1);
  EXPECT_EQ(fx.userLog.back(), "codeLookup_Count: Lookup table Pays not found");
  EXPECT_TRUE(Lookup_HasKey("pays", "FR"));
  EXPECT_EQ(Lookup_Get("pays", "de").debugString(), "str:Allemagne");
  EXPECT_EQ(Lookup_Get("pays", "xx").debugString(), "null");
  EXPECT_EQ(Lookup_Get("absent", "xx").debugString(), "int:-1");
  EXPECT_EQ(Lookup_GetKey("pays", 2).toStdString(), "be");
  EXPECT_EQ(Lookup_GetKey("pays", 5).toStdString(), "");
  EXPECT_EQ(boxes, QStringList{"Lookup_GetKey hors limite : [pays] 5 (max=2)"});
  EXPECT_NE(errorOf([] { Lookup_GetKey("pays", -1); }), "no error");
  Lookup_Set("pays", "it", ImpValue::fromText("Italie"));
  Lookup_Set("pays", "IT", ImpValue::fromInt32(4));
  EXPECT_EQ(lookup_count("pays"), 4);
  EXPECT_EQ(fx.imp.model().LookupTables().Items(0)->FList[3].key, "it");
  fx.userLog.clear();
  lookup_dump("pays");
  EXPECT_EQ(fx.userLog, (QStringList{"fr = France", "de = Allemagne", "be=x = ", "it = 4"}));
  lookup_clear("pays");
  EXPECT_EQ(lookup_count("pays"), 0);
  fx.userLog.clear();
  lookup_dump("pays");
  EXPECT_EQ(fx.userLog, QStringList{"Lookup table pays is empty"});
  setImpMessageBoxHook(nullptr);
}

TEST_F(FunctionsTest, ThroughAScript) {
  TPSScript* s = fx.compile(
      "begin\n"
      "  PutInteger('duree', Eval('007') + GetInteger('duree'));\n"
      "  PutFloat('prix', DEval('1,5') + power(2, 3));\n"
      "  if TestRegex(GetString('nom'), '^AC', 'i') then PutString('nom', "
      "ReplaceRegex(GetString('nom'), 'c', 'k', ''));\n"
      "  Lookup_Set('pays', 'es', 'Espagne');\n"
      "  debug(Lookup_Get('pays', 'ES'));\n"
      "  if IsNull('inconnu') and not GetBoolean('actif.old') then log('ok ' + "
      "IntToStr(lookup_count('pays')));\n"
      "end.");
  RunZoneOpenScript(fx.imp.run(), fx.zone);  // no OnOpen script: nothing happens
  fx.zone->OnOpenProg = s;
  RunZoneOpenScript(fx.imp.run(), fx.zone);
  EXPECT_EQ(f("duree")->Value.debugString(), "int:37");
  EXPECT_EQ(f("prix")->Value.debugString(), "float:9.5");
  EXPECT_EQ(f("nom")->Value.debugString(), "str:akme");
  EXPECT_EQ(fx.debugLog, QStringList{"Espagne"});
  EXPECT_EQ(fx.userLog, QStringList{"ok 4"});
}

}  // namespace
