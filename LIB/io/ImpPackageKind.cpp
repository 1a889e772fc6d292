// The kind of a zipped workbook package, .xlsx (or .xltx) or .ods, and the reader that reads it.
#include "ImpPackageKind.h"

#include <QXmlStreamReader>

#include "ImpReaders.h"
#include "ImpXmlSupport.h"
#include "ImpZip.h"

namespace {

// A password-protected OpenDocument file keeps its package readable but encrypts its parts, which
// its manifest says; read anyway, content.xml would only be damaged XML.
void checkOdsNotEncrypted(const ImpZip& zip) {
  const QString manifest = QStringLiteral("META-INF/manifest.xml");
  if (!zip.has(manifest)) return;
  QXmlStreamReader x(zip.read(manifest));
  bool contentEntry = false;
  while (impNextStart(x)) {
    if (x.name() == QLatin1String("file-entry"))
      contentEntry =
          x.attributes().value(QLatin1String("manifest:full-path")) == QLatin1String("content.xml");
    else if (contentEntry && x.name() == QLatin1String("encryption-data"))
      throw EReadError(
          QStringLiteral("Encrypted OpenDocument workbook: save it without a password"));
  }
}

}  // namespace

QString impBinaryWorkbookMessage() {
  return QStringLiteral("classeur binaire Excel (.xlsb) : enregistrez-le en .xlsx depuis Excel");
}

std::unique_ptr<ImpWorkbook> impLoadPackage(const ImpZip& zip) {
  // An OpenDocument package names its type in its first part.
  if (zip.has(QStringLiteral("content.xml")) && !zip.has(QStringLiteral("[Content_Types].xml"))) {
    checkOdsNotEncrypted(zip);
    return impLoadOds(zip);
  }
  return impLoadXlsx(zip);
}

std::unique_ptr<ImpWorkbook> ImpWorkbook::loadZip(const QByteArray& data) {
  return impLoadPackage(ImpZip(data));
}
