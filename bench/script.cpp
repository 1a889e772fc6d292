// Time of one run of a compiled one-line helper script, the way a code helper runs for every
// value: the value goes into "value", the script runs, the value comes back.
#include <benchmark/benchmark.h>

#include "TPSScript.h"

namespace {

void runHelper(benchmark::State& state, const char* source) {
  TPSScript s;
  s.Script = source;
  s.CompilerOptions = icBooleanShortCircuit;
  s.OnCompile = [](TPSScript* sc) { sc->AddRegisteredVariable("value", "variant"); };
  if (!s.Compile()) {
    state.SkipWithError("compile failed");
    return;
  }
  TPSVariable* value = s.GetVariable("value");
  const ImpValue input = ImpValue::fromText(QStringLiteral("Société Générale"));
  for (auto _ : state) {
    value->SetVariant(input);
    if (!s.Execute()) state.SkipWithError("run failed");
    benchmark::DoNotOptimize(value->GetVariant());
  }
}

void BM_UpperCaseHelper(benchmark::State& state) {
  runHelper(state, "begin value := UpperCase(value); end.");
}
BENCHMARK(BM_UpperCaseHelper);

void BM_EmptyScript(benchmark::State& state) {
  runHelper(state, "begin end.");
}
BENCHMARK(BM_EmptyScript);

void BM_LoopScript(benchmark::State& state) {
  runHelper(state,
            "var i: Integer; s: string;\n"
            "begin s := ''; for i := 1 to 100 do if i mod 10 = 0 then s := s + IntToStr(i); value "
            ":= s; end.");
}
BENCHMARK(BM_LoopScript);

}  // namespace

BENCHMARK_MAIN();
