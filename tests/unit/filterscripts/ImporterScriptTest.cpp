// Compilation of filter scripts, the declarations they receive, and the runs of each kind with
// the values that go in and come back.
#include <gtest/gtest.h>

#include "ScriptFixture.h"

namespace {

TEST(ImporterScripts, CompileErrorNamesTheScriptAndEachMessageWithItsLine) {
  ScriptFixture fx;
  try {
    fx.compile("begin\n  x := 1;\nend.", "la zone Z.OnPost");
    FAIL() << "no error";
  } catch (const EImporterException& e) {
    EXPECT_EQ(e.message().toStdString(),
              "Erreur de compilation pour la zone Z.OnPost\r\n"
              "2: [Error] (2:3): Unknown identifier 'x' :   x := 1;\r\n");
  }
  // a message without a place in the text shows no line
  try {
    fx.compile("begin", "BOF");
    FAIL() << "no error";
  } catch (const EImporterException& e) {
    EXPECT_EQ(
        e.message().toStdString(),
        "Erreur de compilation pour BOF\r\n1: [Error] (1:6): Unexpected end of file : begin\r\n");
  }
}

TEST(ImporterScripts, EveryScriptSeesTheFunctionsTheFieldVariablesAndValue) {
  ScriptFixture fx;
  TPSScript* s = fx.compile(
      "var d: TDateTime;\n"
      "begin\n"
      "  nom := 'a'; duree := 1; prix := 1.5; jour := EncodeDate(2020, 1, 2); titre := 't';\n"
      "  value := Null;\n"
      "  d := Now + GetDate('jour');\n"
      "  log(GetString('nom')); lookup_dump('pays');\n"
      "end.");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->GetVariable("nom")->typeName(), "string");
  EXPECT_EQ(s->GetVariable("duree")->typeName(), "Integer");
  EXPECT_EQ(s->GetVariable("jour")->typeName(), "Double");
  EXPECT_EQ(s->GetVariable("value")->typeName(), "Variant");
  EXPECT_EQ(s->GetVariable("actif"), nullptr);
  // a boolean field has no variable
  EXPECT_THROW(fx.compile("begin actif := True; end."), EImporterException);
}

TEST(ImporterScripts, AFieldNamedValueMakesEveryScriptFail) {
  ScriptFixture fx;
  fx.imp.AddFieldDef(fx.level, QStringLiteral("value"), iftString, nullptr, 0);
  try {
    fx.compile("begin end.", "EOF");
    FAIL();
  } catch (const EImporterException& e) {
    EXPECT_EQ(
        e.message().toStdString(),
        "Erreur de compilation pour EOF\r\n0: [Error] (0:0): Duplicate identifier 'value'\r\n");
  }
}

TEST(ImporterScripts, TheHostAddsItsOwnDeclarations) {
  ScriptFixture fx;
  int calls = 0;
  fx.imp.OnAddCode = [&](TImporter* sender, TPSScript* s) {
    EXPECT_EQ(sender, &fx.imp);
    s->AddFunction([&](TPSCallArgs&) { ++calls; }, "procedure HostHello;");
  };
  TPSScript* s = fx.compile("begin HostHello; end.");
  RunFileScript(fx.imp.run(), s);
  EXPECT_EQ(calls, 1);
}

TEST(ImporterScripts, OnPostValuesGoInAndComeBackWithoutNull) {
  ScriptFixture fx;
  fx.field(fx.zone, "nom")->Value = ImpValue::fromText("acme");
  fx.field(fx.zone, "duree")->Value = ImpValue::null();
  fx.field(fx.zone, "prix")->Value = ImpValue::fromDouble(2.5);
  fx.field(fx.zone, "actif")->Value = ImpValue::fromBool(true);
  fx.zone->OnPostProg = fx.compile("begin nom := UpperCase(nom); prix := prix * 2; end.");
  RunZonePostScript(fx.imp.run(), fx.zone);
  EXPECT_EQ(CurrentZone, fx.zone);
  EXPECT_EQ(fx.field(fx.zone, "nom")->Value.debugString(), "str:ACME");
  EXPECT_EQ(fx.field(fx.zone, "duree")->Value.debugString(), "int:0");
  EXPECT_EQ(fx.field(fx.zone, "prix")->Value.debugString(), "float:5");
  EXPECT_EQ(fx.field(fx.zone, "jour")->Value.debugString(), "date:0");
  EXPECT_EQ(fx.field(fx.zone, "actif")->Value.debugString(), "bool:true");
  EXPECT_TRUE(fx.userLog.isEmpty());
}

TEST(ImporterScripts, AFailedRunLogsOneLineAndTheValuesStillComeBack) {
  ScriptFixture fx;
  fx.zone->OnPostProg =
      fx.compile("begin nom := 'changed';\nPutString('inconnu', 'x'); nom := 'never'; end.");
  RunZonePostScript(fx.imp.run(), fx.zone);
  ASSERT_EQ(fx.userLog.size(), 1);
  EXPECT_TRUE(fx.userLog[0].startsWith("codePutString: inconnu not found at 0."))
      << fx.userLog[0].toStdString();
  EXPECT_EQ(fx.field(fx.zone, "nom")->Value.debugString(), "str:changed");
}

TEST(ImporterScripts, ReloadMakesTheVariablesGoBackIntoTheReloadedZone) {
  ScriptFixture fx;
  TImpZone* other = fx.addZone("Other", fx.level, {"nom"});
  fx.imp.run().SetOnReload([](TImporter*, TImpZone*, int) { return true; });
  fx.field(fx.zone, "nom")->Value = ImpValue::fromText("mine");
  fx.zone->OnPostProg =
      fx.compile("begin nom := 'from script'; if not reload('Other', 1) then nom := 'no'; end.");
  RunZonePostScript(fx.imp.run(), fx.zone);
  EXPECT_EQ(CurrentZone, other);
  EXPECT_EQ(fx.field(other, "nom")->Value.debugString(), "str:from script");
  EXPECT_EQ(fx.field(fx.zone, "nom")->Value.debugString(), "str:mine");
}

TEST(ImporterScripts, CodeHelpersTransformValueEvenAfterAnError) {
  ScriptFixture fx;
  TPSScript* up = fx.compile("begin value := UpperCase(value); end.");
  EXPECT_EQ(RunHelperScript(fx.imp.run(), up, ImpValue::fromText("abc")).debugString(), "str:ABC");
  TPSScript* num = fx.compile("begin value := Length(value) * 2; end.");
  EXPECT_EQ(RunHelperScript(fx.imp.run(), num, ImpValue::fromText("abc")).debugString(), "int:6");
  TPSScript* bad = fx.compile("begin value := 'half'; value := StrToInt('x'); end.");
  EXPECT_EQ(RunHelperScript(fx.imp.run(), bad, ImpValue::fromText("abc")).debugString(),
            "str:half");
  ASSERT_EQ(fx.userLog.size(), 1);
  EXPECT_TRUE(fx.userLog[0].startsWith("'x' is not a valid integer value at 0."));
  EXPECT_EQ(RunHelperScript(fx.imp.run(), nullptr, ImpValue::fromInt32(3)).debugString(), "int:3");
}

TEST(ImporterScripts, FileScriptsRunWithoutACurrentZone) {
  ScriptFixture fx;
  CurrentZone = fx.zone;
  fx.field(fx.zone, "nom")->Value = ImpValue::fromText("acme");
  TPSScript* s = fx.compile(
      "begin log('[' + GetString('nom') + ']'); AbortThisLine; abortzone; PutString('nom', 'x'); "
      "end.");
  RunFileScript(fx.imp.run(), s);
  EXPECT_EQ(CurrentZone, nullptr);
  ASSERT_EQ(fx.userLog.size(), 2);
  EXPECT_EQ(fx.userLog[0], "[]");
  EXPECT_TRUE(fx.userLog[1].startsWith("codePutString: nom not found at "));
  EXPECT_TRUE(fx.debugLog.isEmpty());
}

TEST(ImporterScripts, ADecimalCommaIsTheScriptsSeparatorToo) {
  ScriptFixture fx;
  TPSScript* s = fx.compile("begin value := FloatToStr(DEval('2,5') + StrToFloat('0,25')); end.");
  EXPECT_EQ(RunHelperScript(fx.imp.run(), s, ImpValue()).debugString(), "str:2,75");
}

}  // namespace
