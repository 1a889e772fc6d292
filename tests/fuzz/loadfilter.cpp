// Arbitrary bytes as a filter file: LoadFilter must end either loaded or with an exception that
// carries a message (a filter fault, a conversion error or the reader's error), never a crash or
// a hang. The host declares a small set of levels and fields so that deep parts of the loader run.

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "TImporter.h"

namespace {

// In a folder of the process's own, removed when it ends: a campaign starts a process per job.
QString filterPath() {
  static const QTemporaryDir dir;
  static const QString path = dir.filePath(QStringLiteral("fuzz.filter"));
  return path;
}

void expectMessage(const QString& text, const char* kind) {
  if (!text.isEmpty()) return;
  std::fprintf(stderr, "LoadFilter raised %s without a message\n", kind);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool hooked = [] {
    setImpMessageBoxHook([](const QString& text) { expectMessage(text, "a message box"); });
    return true;
  }();
  (void)hooked;

  QFile file(filterPath());
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
  file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  file.close();

  auto imp = TImporter::Create();
  ImpValue cells[4];
  TImpLevel* top = imp->AddLevel(nullptr, QStringLiteral("diffusions"));
  TImpLevel* detail = imp->AddLevel(top, QStringLiteral("detail"));
  imp->AddFieldDef(top, QStringLiteral("titre"), iftString, &cells[0], 0);
  imp->AddFieldDef(top, QStringLiteral("duree"), iftInteger, &cells[1], 0);
  imp->AddFieldDef(top, QStringLiteral("montant"), iftFloat, &cells[2], 0);
  imp->AddFieldDef(top, QStringLiteral("jour"), iftDate, static_cast<ImpValue*>(nullptr), 0);
  imp->AddFieldDef(top, QStringLiteral("ok"), iftBoolean, static_cast<ImpValue*>(nullptr), 0);
  imp->AddFieldDef(detail, QStringLiteral("ligne"), iftString, &cells[3], 0);
  imp->AddFieldDef(detail, QStringLiteral("code"), iftString, QStringLiteral("CodeFilm"), 0);
  try {
    imp->LoadFilter(filterPath());
  } catch (const EImporterException& e) {
    expectMessage(e.message(), "EImporterException");
  } catch (const EConvertError& e) {
    expectMessage(e.message(), "EConvertError");
  }
  return 0;
}
