// Texts from the outside through every conversion and the toolbox's cutting routines: no crash,
// and what is written reads back to the same value.

#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "ImpConvert.h"
#include "ImpTypes.h"
#include "Rodod32.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void numbers(const QString& s) {
  const ImpValue i = TextToIntegerValue(s);
  check(StrToIntZero(s) == (i.isNull() ? 0 : static_cast<int>(i.intValue())));

  const ImpValue f = TextToFloatValue(s);
  if (f.isNull()) return;
  check(std::isfinite(f.doubleValue()));
  const QString text = ValueToText(f);
  const ImpValue back = TextToFloatValue(text);
  check(back.kind() == ImpValueKind::Double);
  const double a = f.doubleValue();
  const double b = back.doubleValue();
  check(a == b || std::fabs(a - b) <= 1e-14 * std::fabs(a));
}

void dates(const QString& s) {
  try {
    const ImpValue d = TextToDateValue(s);
    if (d.isNull()) return;
    const ImpValue back = TextToDateValue(ValueToText(d));
    check(back.identical(d));
  } catch (const EConvertError&) {
  }
  try {
    TextToValue(iftInteger, s);
  } catch (const EConvertError&) {
  }
}

void cutting(const QString& s, int n, QChar a, QChar b) {
  try {
    icwq(s, n, a, b);
  } catch (const EConvertError&) {
  }
  GetToken(s, n, a);
  GetTokenMulti(s, n, QString(a) + b);
  StrAfterNth(s, n, a);
  ColumnLettersToIndex(s);
  SplitDottedName(s);
  HasFileExtension(s);
  check(PadLeft(s, a, n).size() == std::max(0, n));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setImpDecimalSeparator(QLatin1Char(size % 2 ? ',' : '.'));
  const int n = size > 0 ? data[0] % 8 : 1;
  const QChar a = size > 1 ? QChar(data[1] % 4 ? ';' : data[1]) : QChar(';');
  const QChar b = size > 2 ? QChar(data[2] % 4 ? '"' : data[2]) : QChar('"');
  const QString s =
      QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  numbers(s);
  dates(s);
  cutting(s, n, a, b);
  return 0;
}
