#pragma once
// Runs small scripts for the script engine's tests: Print(s) appends a line to the output.

#include <QString>
#include <QStringList>

#include "PsRuntime.h"
#include "TPSScript.h"

namespace scripttest {

struct RunResult {
  bool compiled = false;
  bool ran = false;
  QString compileError;  // first compiler message, as CompilerErrorToStr gives it
  QString runError;
  QStringList output;
};

inline RunResult run(const QString& src, uint64_t maxSteps = 5'000'000) {
  RunResult r;
  TPSScript s;
  s.Script = src;
  s.CompilerOptions = icBooleanShortCircuit;
  s.MaxSteps = maxSteps;
  s.OnCompile = [&r](TPSScript* sc) {
    sc->RegisterDateTimeDeclarations();
    sc->AddFunction([&r](TPSCallArgs& a) { r.output << a.getString(0); },
                    QStringLiteral("procedure Print(const s: string);"));
  };
  r.compiled = s.Compile();
  if (!r.compiled) {
    r.compileError = s.CompilerMessageCount() ? s.CompilerErrorToStr(0) : QString();
    return r;
  }
  r.ran = s.Execute();
  r.runError = s.ExecErrorToString();
  return r;
}

// Free Pascal's default regional settings, which the reference outputs were made with.
inline void useReferenceSettings() {
  ps::FormatSettings& f = ps::formatSettings();
  f.decimalSeparator = u'.';
  f.thousandSeparator = u',';
  f.dateSeparator = u'-';
  f.timeSeparator = u':';
  f.shortDateFormat = QStringLiteral("d/m/y");
  f.longTimeFormat = QStringLiteral("hh:nn:ss");
}

}  // namespace scripttest
