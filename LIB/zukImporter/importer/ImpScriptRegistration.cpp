// The registration of the 32 script functions on a script being compiled: each declaration as
// the scripts see it, and how the call's arguments reach the function.
#include "ImpEngineState.h"
#include "ImpRunState.h"
#include "ImpScriptFunctions.h"
#include "Rodod32.h"
#include "TPSScript.h"

namespace impscript {

// Each lambda reads its arguments by position, in the order of the parameters in the declaration
// text next to it, so the two must change together. Functions hand back their value through the
// result call that matches the declared return type, and procedures set no result.
void RegisterScriptFunctions(TPSScript* s) {
  using A = TPSCallArgs;
  s->AddFunction([](A& a) { a.resultString(GetString(a.getString(0))); },
                 "function GetString(name:String):String;");
  s->AddFunction([](A& a) { a.resultInt(GetInteger(a.getString(0))); },
                 "function GetInteger(name:String):Integer;");
  s->AddFunction([](A& a) { a.resultReal(GetFloat(a.getString(0))); },
                 "function GetFloat(name:String):Double;");
  // The date travels as its real number: the declaration says TDateTime, the lambda passes a
  // double, and PutDate reads it back with getReal.
  s->AddFunction([](A& a) { a.resultReal(GetDate(a.getString(0))); },
                 "function GetDate(name:String):TDateTime;");
  s->AddFunction([](A& a) { a.resultBool(GetBoolean(a.getString(0))); },
                 "function GetBoolean(name:String):Boolean;");
  s->AddFunction([](A& a) { PutString(a.getString(0), a.getString(1)); },
                 "procedure PutString(name,value:String);");
  s->AddFunction([](A& a) { PutInteger(a.getString(0), a.getInt(1)); },
                 "procedure PutInteger(name:String; value:Integer);");
  s->AddFunction([](A& a) { PutBoolean(a.getString(0), a.getBool(1)); },
                 "procedure PutBoolean(name:String; value:Boolean);");
  s->AddFunction([](A& a) { PutFloat(a.getString(0), a.getReal(1)); },
                 "procedure PutFloat(name:String; value:Double);");
  s->AddFunction([](A& a) { PutDate(a.getString(0), a.getReal(1)); },
                 "procedure PutDate(name:String; value:TDateTime);");
  s->AddFunction([](A& a) { a.resultInt(GetLastSerial(a.getString(0))); },
                 "function GetLastSerial(level:String):Integer;");
  // Eval and DEval look no name up, despite their parameter's name: they convert the argument text
  // itself with StrToIntZero and StrToFloatZero.
  s->AddFunction([](A& a) { a.resultInt(StrToIntZero(a.getString(0))); },
                 "function Eval(name:String):Integer;");
  s->AddFunction([](A& a) { a.resultReal(StrToFloatZero(a.getString(0))); },
                 "function DEval(name:String):Double;");
  // The exponent crosses as an integer, so power(2.0, -3) gives 0.125, while a fractional exponent
  // cannot be written.
  s->AddFunction([](A& a) { a.resultReal(power(a.getReal(0), a.getInt(1))); },
                 "function power(value:double; exponent:Integer):Double;");
  s->AddFunction([](A& a) { a.resultBool(IsNull(a.getString(0))); },
                 "function IsNull(name:String):Boolean;");
  // The options text goes through unchanged; in the pattern helper only an "i" in it changes which
  // option the pattern is compiled with.
  s->AddFunction(
      [](A& a) { a.resultBool(TestRegex(a.getString(0), a.getString(1), a.getString(2))); },
      "function TestRegex(str,expression,options:String):Boolean;");
  s->AddFunction(
      [](A& a) {
        a.resultString(
            ReplaceRegex(a.getString(0), a.getString(1), a.getString(2), a.getString(3)));
      },
      "function ReplaceRegex(str,expression,replacewith,options:String):string;");
  s->AddFunction([](A& a) { a.resultBool(reload(a.getString(0), a.getInt(1))); },
                 "function reload(zonename:String; index:integer):Boolean;");
  // Procedures without parameters take the arguments unnamed and read nothing from them.
  s->AddFunction([](A&) { resave(); }, "procedure resave;");
  // debug and log send the same text to the run's log and differ only in the second argument: true
  // here, false for log.
  s->AddFunction([](A& a) { runningRun().Log(a.getString(0), true, 0); },
                 "procedure debug(alog:String);");
  s->AddFunction([](A&) { AbortThisLine(); }, "procedure AbortThisLine;");
  s->AddFunction([](A& a) { AbortWholeFile(a.getString(0)); },
                 "procedure AbortWholeFile(s:string);");
  s->AddFunction([](A& a) { Fatal(a.getString(0)); }, "procedure Fatal(s:string);");
  s->AddFunction([](A&) { abortzone(); }, "procedure abortzone;");
  s->AddFunction([](A& a) { runningRun().Log(a.getString(0), false, 0); },
                 "procedure log(alog:String);");
  s->AddFunction([](A& a) { a.resultInt(lookup_count(a.getString(0))); },
                 "function lookup_count(ALookupName:String):Integer;");
  s->AddFunction([](A& a) { lookup_clear(a.getString(0)); },
                 "procedure lookup_clear(ALookupName:String);");
  s->AddFunction([](A& a) { a.resultBool(Lookup_HasKey(a.getString(0), a.getString(1))); },
                 "function Lookup_HasKey(ALookupname,AKey:String):Boolean;");
  // Lookup values cross as variants in both directions, through resultVariant here and getVariant
  // in Lookup_Set.
  s->AddFunction([](A& a) { a.resultVariant(Lookup_Get(a.getString(0), a.getString(1))); },
                 "function Lookup_Get(ALookupname,AKey:String):Variant;");
  // A key is reached here by its integer position rather than by its name.
  s->AddFunction([](A& a) { a.resultString(Lookup_GetKey(a.getString(0), a.getInt(1))); },
                 "function Lookup_GetKey(ALookupname:String; indice:Integer):String;");
  s->AddFunction([](A& a) { Lookup_Set(a.getString(0), a.getString(1), a.getVariant(2)); },
                 "procedure Lookup_Set(ALookupname,AKey:String; AValue:Variant);");
  s->AddFunction([](A& a) { lookup_dump(a.getString(0)); },
                 "procedure lookup_dump(ALookupName:String);");
}

}  // namespace impscript
