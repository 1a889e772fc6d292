// Any text given to the script compiler gives a script or a compile error, never a crash; a
// script that compiles runs within bounded steps and depth.
#include <cstddef>
#include <cstdint>

#include "TPSScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TPSScript s;
  s.Script = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  s.CompilerOptions = icBooleanShortCircuit;
  s.MaxSteps = 20000;
  s.MaxDepth = 50;
  s.OnCompile = [](TPSScript* sc) {
    sc->RegisterDateTimeDeclarations();
    sc->AddFunction([](TPSCallArgs& a) { a.resultString(a.getString(0)); },
                    "function GetString(name: String): String;");
    sc->AddFunction([](TPSCallArgs& a) { (void)a.getString(0); }, "procedure log(alog: String);");
    sc->AddRegisteredVariable("value", "variant");
    sc->AddRegisteredVariable("nom", "string");
    sc->AddRegisteredVariable("duree", "integer");
  };
  if (s.Compile()) {
    s.Execute();
  } else {
    for (int i = 0; i < s.CompilerMessageCount(); ++i) (void)s.CompilerErrorToStr(i);
  }
  return 0;
}
