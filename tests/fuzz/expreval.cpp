// Any text given to the evaluator ends in a value or in EssExpressionError: never a crash, an
// unbounded recursion or another exception.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "SsExpEval.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TssExpressionEvaluator ev;
  // The first byte picks the optional features so that handlers and named values are fuzzed too.
  const uint8_t mode = size ? data[0] : 0;
  if (mode & 1) {
    ev.NamedValues().Add(QStringLiteral("a"), 2);
    ev.NamedValues().Add(QStringLiteral("Sin"), 0.5);
  }
  if (mode & 2)
    ev.SetOnGetValue([](TssExpressionEvaluator*, const QString& id, double& v, bool& undef) {
      if (id.size() == 1) {
        v = id[0].unicode();
        undef = false;
      }
    });
  if (mode & 4)
    ev.SetOnUserFunction([](TssExpressionEvaluator*, const QString& id, double& v, bool& undef) {
      if (id.startsWith(u'f')) {
        v = -v;
        undef = false;
      }
    });
  ev.SetCaseSensitive(mode & 8);
  ev.SetExpression(
      QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  try {
    (void)ev.Value();
  } catch (const EssExpressionError&) {
  }
  return 0;
}
