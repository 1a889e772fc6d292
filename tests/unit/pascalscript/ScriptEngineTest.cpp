// The host's side of the script engine: compiler messages, native routines, hooks, variables,
// run-time errors and the limits that stop a runaway script.
#include <gtest/gtest.h>

#include <stdexcept>

#include "ImpException.h"
#include "ScriptTestUtil.h"

namespace {

using scripttest::run;

TEST(ScriptCompile, MessagesNameTheProblemAndItsPlace) {
  struct Case {
    const char* src;
    const char* message;
  } cases[] = {
      {"begin\n  x := 1;\nend.", "[Error] (2:3): Unknown identifier 'x'"},
      {"var i: Integer;\nbegin\n  i := 1\n  i := 2;\nend.",
       "[Error] (4:3): Semicolon (';') expected"},
      {"var i: Integer;\nbegin\n  i := 'a' + 1;\nend.", "[Error] (3:12): Type mismatch"},
      {"var s: string;\nbegin\n  s := 1;\nend.", "[Error] (3:8): Type mismatch"},
      {"begin\nend", "[Error] (2:4): period ('.') expected"},
      {"var i: Integer;", "[Error] (1:16): Unexpected end of file"},
      {"var i: Integer; i: string;\nbegin end.", "[Error] (1:17): Duplicate identifier 'i'"},
      {"var i: TFoo;\nbegin end.", "[Error] (1:8): Unknown type 'TFoo'"},
      {"begin\n  if 1 then ;\nend.", "[Error] (2:6): Type mismatch"},
      {"var i: Integer;\nbegin\n  if i = 1 i := 2;\nend.", "[Error] (3:12): 'THEN' expected"},
      {"begin\n  break;\nend.", "[Error] (2:3): Not in a loop"},
      {"procedure P(a: Integer); begin end;\nbegin\n  P(1, 2);\nend.",
       "[Error] (3:3): Invalid number of parameters"},
      {"procedure P(var a: Integer); begin end;\nbegin\n  P(1);\nend.",
       "[Error] (3:5): Variable Expected"},
      {"begin\n  'abc\nend.", "[Error] (2:3): String error"},
      {"begin { never closed\nend.", "[Error] (1:7): Comment error"},
      {"function F: Integer; forward;\nbegin end.", "[Error] (2:10): Unsatisfied Forward F"},
      {"const C = 1;\nbegin\n  C := 2;\nend.", "[Error] (3:3): Variable Expected"},
      {"var i: Integer;\nbegin\n  i;\nend.", "[Error] (3:4): Assignment expected"},
      {"var i: Integer;\nbegin\n  i := 10 div 0;\nend.", "[Error] (3:11): Division by zero"},
      {"var a: Boolean;\nbegin\n  a := Length(1) > 0;\nend.", "[Error] (3:15): Type mismatch"},
      {"x", "[Error] (1:1): 'BEGIN' expected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    auto r = run(QString::fromUtf8(c.src));
    EXPECT_FALSE(r.compiled);
    EXPECT_EQ(r.compileError.toStdString(), c.message);
  }
}

TEST(ScriptCompile, WholeProgramIsRequiredAndTextAfterTheEndIsIgnored) {
  EXPECT_FALSE(run("x := 1;").compiled);
  auto r = run("program P; begin Print('a'); end. anything here");
  EXPECT_TRUE(r.compiled);
  EXPECT_EQ(r.output, QStringList{"a"});
  EXPECT_TRUE(run("begin end.").ran);
}

TEST(ScriptCompile, DateRoutinesNeedTheirRegistration) {
  TPSScript s;
  s.Script = "var d: TDateTime; begin d := Now; end.";
  EXPECT_FALSE(s.Compile());
  s.OnCompile = [](TPSScript* sc) { sc->RegisterDateTimeDeclarations(); };
  EXPECT_TRUE(s.Compile());
}

TEST(ScriptCompile, ErrorsOfTheCompileHookBecomeCompileErrors) {
  TPSScript s;
  s.Script = "begin end.";
  s.OnCompile = [](TPSScript* sc) {
    sc->AddRegisteredVariable("value", "variant");
    sc->AddRegisteredVariable("Value", "string");
  };
  EXPECT_FALSE(s.Compile());
  ASSERT_EQ(s.CompilerMessageCount(), 1);
  EXPECT_EQ(s.GetCompMsg(0).message.toStdString(), "Duplicate identifier 'Value'");
  EXPECT_EQ(s.GetCompMsg(0).row, 0);

  s.OnCompile = [](TPSScript* sc) {
    sc->AddFunction([](TPSCallArgs&) {}, "function F(: Integer;");
  };
  EXPECT_FALSE(s.Compile());
  s.OnCompile = [](TPSScript* sc) { sc->AddRegisteredVariable("v", "NoSuchType"); };
  EXPECT_FALSE(s.Compile());
}

TEST(ScriptCompile, StringCaseAndFunctionNameAsResult) {
  auto r =
      run("function Kind(const s: string): string;\n"
          "begin\n"
          "  case s of\n"
          "    'a', 'b': Kind := 'early';\n"
          "    'z': Kind := 'late';\n"
          "  else Kind := 'other';\n"
          "  end;\n"
          "end;\n"
          "begin Print(Kind('b') + Kind('z') + Kind('q')); end.");
  ASSERT_TRUE(r.compiled) << r.compileError.toStdString();
  EXPECT_EQ(r.output, QStringList{"earlylateother"});
}

TEST(ScriptNative, RoutinesReadArgumentsWriteVarParametersAndReturnResults) {
  TPSScript s;
  QStringList seen;
  s.Script =
      "var n: Integer; t: string;\n"
      "begin\n"
      "  n := 5; t := 'x';\n"
      "  Twice(n, t);\n"
      "  Note(Join('a', 3) + ' ' + IntToStr(n) + ' ' + t);\n"
      "  Note(FloatToStr(Half(3)));\n"
      "  if Yes then Note('yes');\n"
      "  Note(VarToStr(Echo(Null)) + VarToStr(Echo(7)));\n"
      "end.";
  s.OnCompile = [&](TPSScript* sc) {
    sc->AddFunction([&](TPSCallArgs& a) { seen << a.getString(0); }, "procedure Note(s: string);");
    sc->AddFunction(
        [](TPSCallArgs& a) { a.resultString(a.getString(0) + QString::number(a.getInt(1))); },
        "function Join(const s: string; n: Integer): string;");
    sc->AddFunction(
        [](TPSCallArgs& a) {
          a.setInt(0, a.getInt(0) * 2);
          a.setString(1, a.getString(1) + a.getString(1));
        },
        "procedure Twice(var n: Integer; var t: string);");
    sc->AddFunction([](TPSCallArgs& a) { a.resultReal(a.getReal(0) / 2); },
                    "function Half(x: Double): Double;");
    sc->AddFunction([](TPSCallArgs& a) { a.resultBool(true); }, "function Yes: Boolean;");
    sc->AddFunction([](TPSCallArgs& a) { a.resultVariant(a.getVariant(0)); },
                    "function Echo(v: Variant): Variant;");
  };
  ASSERT_TRUE(s.Compile()) << s.CompilerErrorToStr(0).toStdString();
  ASSERT_TRUE(s.Execute()) << s.ExecErrorToString().toStdString();
  EXPECT_EQ(seen, (QStringList{"a3 10 xx", "1,5", "yes", "7"}));
}

TEST(ScriptRun, AnErrorOfANativeRoutineStopsTheScriptWithItsMessage) {
  TPSScript s;
  int after = 0;
  s.Script =
      "procedure Inner; begin Boom('bad'); end;\n"
      "begin\n"
      "  value := 'start';\n"
      "  Inner;\n"
      "  value := 'unreached';\n"
      "end.";
  s.OnCompile = [](TPSScript* sc) {
    sc->AddFunction(
        [](TPSCallArgs& a) {
          throw EImporterException("codePutString: " + a.getString(0) + " not found");
        },
        "procedure Boom(const s: string);");
    sc->AddRegisteredVariable("value", "variant");
  };
  s.OnAfterExecute = [&](TPSScript*) { ++after; };
  ASSERT_TRUE(s.Compile());
  EXPECT_FALSE(s.Execute());
  EXPECT_EQ(after, 1);
  EXPECT_EQ(s.ExecErrorToString().toStdString(), "codePutString: bad not found");
  EXPECT_EQ(s.ExecErrorProcNo(), 1);
  EXPECT_GT(s.ExecErrorByteCodePosition(), 0);
  EXPECT_EQ(s.GetVariable("VALUE")->GetString(), "start");
}

TEST(ScriptRun, ScriptTryExceptCatchesNativeErrors) {
  TPSScript s;
  s.Script = "begin try Boom; except on E: Exception do value := E.Message; end; end.";
  s.OnCompile = [](TPSScript* sc) {
    sc->AddFunction([](TPSCallArgs&) { throw EConvertError("conversion"); }, "procedure Boom;");
    sc->AddRegisteredVariable("value", "string");
  };
  ASSERT_TRUE(s.Compile());
  EXPECT_TRUE(s.Execute());
  EXPECT_EQ(s.GetVariable("value")->GetString(), "conversion");
}

TEST(ScriptRun, HookErrorsLeaveExecute) {
  TPSScript s;
  s.Script = "begin end.";
  ASSERT_TRUE(s.Compile());
  s.OnExecute = [](TPSScript*) { throw EImporterException("before"); };
  EXPECT_THROW(s.Execute(), EImporterException);
  s.OnExecute = nullptr;
  s.OnAfterExecute = [](TPSScript*) { throw EImporterException("after"); };
  EXPECT_THROW(s.Execute(), EImporterException);
}

TEST(ScriptRun, HooksSurroundTheRunAndVariablesCarryValues) {
  TPSScript s;
  s.Script = "begin value := UpperCase(value); n := n + 1; d := d * 2; end.";
  s.OnCompile = [](TPSScript* sc) {
    sc->AddRegisteredVariable("value", "variant");
    sc->AddRegisteredVariable("n", "integer");
    sc->AddRegisteredVariable("d", "double");
  };
  s.OnExecute = [](TPSScript* sc) {
    sc->GetVariable("value")->SetVariant(ImpValue::fromText("abc"));
    sc->GetVariable("n")->SetInt(41);
    sc->GetVariable("d")->SetReal(1.25);
  };
  QString got;
  s.OnAfterExecute = [&](TPSScript* sc) {
    got = sc->GetVariable("value")->GetVariant().debugString();
  };
  ASSERT_TRUE(s.Compile());
  ASSERT_TRUE(s.Execute());
  EXPECT_EQ(got, "str:ABC");
  EXPECT_EQ(s.GetVariable("n")->GetInt(), 42);
  EXPECT_EQ(s.GetVariable("n")->GetString(), "42");
  EXPECT_DOUBLE_EQ(s.GetVariable("d")->GetReal(), 2.5);
  EXPECT_EQ(s.GetVariable("nothing"), nullptr);
}

TEST(ScriptRun, NullInAVariantStopsTextUse) {
  TPSScript s;
  s.Script = "begin value := UpperCase(value); end.";
  s.OnCompile = [](TPSScript* sc) { sc->AddRegisteredVariable("value", "variant"); };
  ASSERT_TRUE(s.Compile());
  s.GetVariable("value")->SetVariant(ImpValue::null());
  EXPECT_FALSE(s.Execute());
  EXPECT_EQ(s.ExecErrorToString().toStdString(),
            "Could not convert variant of type (Null) into type (UnicodeString)");
  EXPECT_TRUE(s.GetVariable("value")->GetVariant().isNull());
}

TEST(ScriptRun, RunawayScriptsEndWithAnError) {
  // Building a text of the largest size is work worth more steps than the engine allows: those
  // cases run without a step limit, so that the limit on texts alone stops them.
  const uint64_t noStepLimit = 0;
  struct Case {
    const char* src;
    const char* error;
    uint64_t steps = 100000;
  } cases[] = {
      {"begin while True do ; end.", "Too many steps: the script was stopped"},
      {"var i: Integer; begin repeat i := i + 1; until False; end.",
       "Too many steps: the script was stopped"},
      {"begin while True do try except end; end.", "Too many steps: the script was stopped"},
      {"procedure R; begin R; end; begin R; end.", "Out Of Stack Range"},
      {"function F(n: Integer): Integer; begin Result := F(n + 1) + 1; end; begin F(0); end.",
       "Out Of Stack Range"},
      {"var a: array of Integer; begin a[0] := 1; end.", "Out Of Range"},
      {"var s: string; begin s := 'ab'; s[3] := 'c'; end.", "Out Of Range"},
      {"var a: array[1..2] of Integer; i: Integer; begin i := 3; a[i] := 1; end.", "Out Of Range"},
      {"var i, j: Integer; begin i := 1 div j; end.", "Division by zero"},
      {"var d: Double; begin d := 1 / d; end.", "Floating point division by zero"},
      {"var d: Double; begin d := d / d; end.", "Invalid floating point operation"},
      {"begin raise Exception.Create('mine'); end.", "mine"},
      {"var s: string; begin SetLength(s, 2000000000); end.", "Out Of Memory"},
      {"var s: string; begin s := 'ab'; while True do s := s + s; end.", "Out Of Memory",
       noStepLimit},
      {"var v: Variant; begin v := 'ab'; while True do v := v + v; end.", "Out Of Memory",
       noStepLimit},
      {"var s: string; begin s := 'a'; while True do s := StringReplace(s, 'a', 'aaaa', "
       "[rfReplaceAll]); end.",
       "Out Of Memory", noStepLimit},
      {"var a: array of Integer; begin SetLength(a, 100000000); end.", "Out Of Memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    auto r = run(QString::fromUtf8(c.src), c.steps);
    ASSERT_TRUE(r.compiled) << r.compileError.toStdString();
    EXPECT_FALSE(r.ran);
    EXPECT_EQ(r.runError.toStdString(), c.error);
  }
}

TEST(ScriptRun, DeepRecursionStopsBeforeTheStackEnds) {
  TPSScript s;
  s.Script =
      "function F(n: Integer): Integer; begin if n = 0 then Result := 0 else Result := F(n - 1) + "
      "1; end;\n"
      "begin F(10000000); end.";
  s.MaxDepth = 100000000;
  s.MaxSteps = 0;
  ASSERT_TRUE(s.Compile());
  EXPECT_FALSE(s.Execute());
  EXPECT_EQ(s.ExecErrorToString(), "Out Of Stack Range");
}

TEST(ScriptCompile, OversizedNestingIsACompileError) {
  QString chain = "var i: Integer; begin i := i";
  for (int k = 0; k < 5000; ++k) chain += " + i";
  chain += "; end.";
  auto r = run(chain);
  EXPECT_FALSE(r.compiled);
  EXPECT_TRUE(r.compileError.endsWith("Syntax error"));
  QString parens =
      "var i: Integer; begin i := " + QString(3000, u'(') + "1" + QString(3000, u')') + "; end.";
  EXPECT_FALSE(run(parens).compiled);
  QString blocks =
      "begin " + QString("begin ").repeated(3000) + QString("end; ").repeated(3000) + "end.";
  EXPECT_FALSE(run(blocks).compiled);
  QString chained = "var i, j: Integer; begin i := 1; j := i";
  for (int k = 0; k < 300; ++k) chained += " + i";
  chained += "; Print(IntToStr(j)); end.";
  EXPECT_EQ(run(chained).output, QStringList{"301"});
}

TEST(ScriptRun, TheHostsAbortFlagStopsTheRun) {
  TPSScript s;
  s.Script = "begin while True do Tick; end.";
  int ticks = 0;
  s.MaxSteps = 0;
  s.OnCompile = [&](TPSScript* sc) {
    sc->AddFunction(
        [&, sc](TPSCallArgs&) {
          if (++ticks == 50) sc->AbortRequested = true;
        },
        "procedure Tick;");
  };
  ASSERT_TRUE(s.Compile());
  EXPECT_FALSE(s.Execute());
  EXPECT_EQ(ticks, 50);
  EXPECT_EQ(s.ExecErrorToString(), "Script aborted");
}

TEST(ScriptRun, ScriptGlobalsStartAfreshOnEachRunAndHostVariablesKeepTheirValues) {
  TPSScript s;
  s.Script =
      "var n: Integer; k: Integer = 5; begin n := n + 1; k := k + 1; total := total + n + k; end.";
  s.OnCompile = [](TPSScript* sc) { sc->AddRegisteredVariable("total", "integer"); };
  ASSERT_TRUE(s.Compile());
  ASSERT_TRUE(s.Execute());
  ASSERT_TRUE(s.Execute());
  EXPECT_EQ(s.GetVariable("total")->GetInt(), 14);
  EXPECT_EQ(s.GetVariable("n")->GetInt(), 1);
}

TEST(ScriptRun, ShortCircuitFollowsTheOption) {
  const char* src =
      "var n: Integer; function T: Boolean; begin n := n + 1; Result := True; end;\n"
      "begin if T or T then ; if not T and T then ; c := n; end.";
  for (bool sc : {true, false}) {
    TPSScript s;
    s.Script = src;
    s.CompilerOptions = sc ? TPSCompOptions(icBooleanShortCircuit) : TPSCompOptions(0);
    s.OnCompile = [](TPSScript* p) { p->AddRegisteredVariable("c", "integer"); };
    ASSERT_TRUE(s.Compile());
    ASSERT_TRUE(s.Execute());
    EXPECT_EQ(s.GetVariable("c")->GetInt(), sc ? 2 : 4);
  }
}

TEST(ScriptRun, VarParametersOfArrayElementsSurviveResizing) {
  auto r =
      run("var a: array of Integer;\n"
          "procedure P(var x: Integer); begin SetLength(a, 0); x := 5; end;\n"
          "begin SetLength(a, 3); P(a[1]); Print(IntToStr(Length(a))); end.");
  ASSERT_TRUE(r.compiled) << r.compileError.toStdString();
  EXPECT_TRUE(r.ran);
  EXPECT_EQ(r.output, QStringList{"0"});
}

TEST(ScriptRun, RegionalDecimalSeparator) {
  ps::formatSettings().decimalSeparator = u',';
  auto r =
      run("begin Print(FloatToStr(2.5) + ' ' + FloatToStr(StrToFloat('1,25')) + ' ' + "
          "Format('%.1f', [0.25])); end.");
  EXPECT_EQ(r.output, QStringList{"2,5 1,25 0,3"});
  r = run("begin Print(FloatToStr(StrToFloat('1.25'))); end.");
  EXPECT_EQ(r.runError.toStdString(), "'1.25' is not a valid floating point value");
  scripttest::useReferenceSettings();
}

}  // namespace
