// Value helpers over any pattern, replacement, split and value text: the run ends in a value or
// in the engine's own exceptions, never in a crash.
#include <cstddef>
#include <cstdint>

#include <QTemporaryDir>

#include "ImpConvert.h"
#include "ImpHelpers.h"
#include "ImpImporter.h"
#include "Rodod32.h"

namespace {

// The input is cut at the byte 0x01 into: helper type number, pattern, replacement, else text,
// value text.
QStringList parts(const uint8_t* data, size_t size) {
  return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size))
      .split(QChar(1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // "round2" appends to the rounding log: keep it out of the source and build trees.
  static QTemporaryDir logDir;
  static const bool logFolderSet = (SetRoundingLogFolder(logDir.path()), true);
  (void)logFolderSet;
  const QStringList p = parts(data, size);
  auto at = [&](int i) { return i < p.size() ? p[i] : QString(); };

  ImpImporter imp;
  imp.run().SetOnLog([](TImporter*, const QString&, bool, int) {});
  TImpFieldDef def;
  def.fname = QStringLiteral("f");
  TImpZone zone;
  zone.fname = QStringLiteral("Z");
  zone.fActiveZoneGroupIdentifier = at(3).left(4);
  auto field = std::make_unique<TImpZoneField>();
  field->fFieldDef = &def;
  field->fZone = &zone;
  TImpZoneField* f = field.get();
  zone.fFields->Add(std::move(field));
  f->Value = ImpValue::fromText(at(3));

  const impHelpersType types[] = {htRegex,    htRegexEval, htRegexElse, htEval, htSplit, htLeftPad,
                                  htRightPad, htConcat,    htLower,     htTrim, htLog,   htRound2};
  const int typeIndex = at(0).isEmpty() ? 0 : at(0)[0].unicode() % 12;
  auto h = std::make_unique<TImpHelper>();
  h->fParentZoneField = f;
  h->fWhen = hwAfterRead;
  h->fType = types[typeIndex];
  h->fFind = at(1);
  h->fReplace = at(2);
  h->fReplaceElse = at(3);
  h->fSplitChars = at(2).left(3);
  h->fSplitCount = at(1).left(4);
  h->fPadChar = at(2).isEmpty() ? QChar(u' ') : at(2)[0];
  h->fPadLength = static_cast<int>(at(1).size() % 64);
  h->fSecondZoneField = f;
  f->fHelpers->Add(std::move(h));

  // The value in several kinds, so that the conversions back are fuzzed too.
  const QString text = at(4);
  const ImpValue values[] = {ImpValue::fromText(text), TextToFloatValue(text),
                             TextToIntegerValue(text), TextToBooleanValue(text), ImpValue::null()};
  for (const ImpValue& v : values) {
    try {
      (void)ApplyHelpers(imp.model(), imp.run(), &zone, hwAfterRead, f->fHelpers.get(), v);
    } catch (const EImporterException&) {
    } catch (const EConvertError&) {
    }
  }
  return 0;
}
