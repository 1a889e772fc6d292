// .xlsx packages that Excel keeps encrypted in a compound file. Excel encrypts a workbook whose
// structure is protected with its default password ("VelvetSweatshop") and opens it without
// asking; such a package reads as the plain one, in both schemes (make_writer_fixtures.py: the
// standard one written by LibreOffice, the agile one and standard 4.2 as Excel writes them). A
// package that needs another password is refused as today; one refused for another reason says
// that reason, not that a password should go.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ImpReaders.h"
#include "ReaderTestUtil.h"
#include "TestSupport.h"

namespace {

QString fixture(const char* name) {
  return testsupport::sourceDir() + QStringLiteral("/tests/fixtures/workbooks/") +
         QString::fromLatin1(name);
}

QByteArray fixtureBytes(const char* name) {
  QFile f(fixture(name));
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

const char* const kOpened[] = {"lo_encrypted_standard.xlsx", "encrypted_standard42.xlsx",
                               "encrypted_agile.xlsx"};

TEST(XlsxEncryption, TheDefaultPasswordOpensBothSchemes) {
  const auto plain = ImpWorkbook::load(fixture("lo.xlsx"));
  for (const char* file : kOpened) {
    SCOPED_TRACE(file);
    const auto book = ImpWorkbook::load(fixture(file));
    EXPECT_EQ(workbookCells(*book), workbookCells(*plain));
  }
}

// A file whose bytes `from` become `to` (of the same length).
QByteArray patched(const char* file, const QByteArray& from, const QByteArray& to) {
  QByteArray b = fixtureBytes(file);
  const qsizetype at = b.indexOf(from);
  if (at < 0 || from.size() != to.size()) return {};
  return b.replace(at, from.size(), to);
}

// xlwt's file with its one stream renamed EncryptedPackage: a package without EncryptionInfo,
// as rights management keeps one.
QByteArray packageWithoutInfo() {
  const QString from = QStringLiteral("Workbook"), to = QStringLiteral("EncryptedPackage");
  QByteArray data = fixtureBytes("xlwt.xls");
  const qsizetype at =
      data.indexOf(QByteArray(reinterpret_cast<const char*>(from.utf16()), from.size() * 2));
  if (at < 0) return {};
  QByteArray name(reinterpret_cast<const char*>(to.utf16()), to.size() * 2);
  name.append(2, '\0');
  data.replace(at, name.size(), name);
  data[at + 0x40] = static_cast<char>(name.size());
  return data;
}

TEST(XlsxEncryption, EachRefusalSaysItsReason) {
  const char* password = "Encrypted Excel workbook: save it without a password";
  const char* unsupported =
      "Excel workbook encrypted in a way this program does not read (%1): open it in Excel and "
      "save it as a plain .xlsx";
  const struct {
    const char* name;
    QByteArray file;
    QString message;
  } cases[] = {
      {"standard, another password", fixtureBytes("lo_encrypted_standard_password.xlsx"),
       QString::fromLatin1(password)},
      {"agile, another password", fixtureBytes("encrypted_agile_password.xlsx"),
       QString::fromLatin1(password)},
      {"agile with RC2",
       patched("encrypted_agile.xlsx", "cipherAlgorithm=\"AES\"", "cipherAlgorithm=\"RC2\""),
       QString::fromLatin1(unsupported).arg(QStringLiteral("RC2 ChainingModeCBC"))},
      {"extensible encryption",
       patched("encrypted_standard42.xlsx", rawBytes("\x04\x00\x02\x00\x24\x00\x00\x00"),
               rawBytes("\x04\x00\x03\x00\x24\x00\x00\x00")),
       QString::fromLatin1(unsupported).arg(QStringLiteral("extensible encryption"))},
      {"rights management", packageWithoutInfo(),
       QString::fromLatin1(unsupported).arg(QStringLiteral("rights management"))},
      {"spin count that is no number",
       patched("encrypted_agile.xlsx", "spinCount=\"100000\"", "spinCount=\"1e+999\""),
       QStringLiteral("Damaged encrypted Excel workbook: spin count")},
      {"agile XML cut short",
       patched("encrypted_agile.xlsx", "</keyEncryptors>", "</keyEncryptorz>"),
       QStringLiteral("Damaged encrypted Excel workbook: EncryptionInfo XML: ")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.file.isEmpty());
    TempFiles files;
    try {
      ImpWorkbook::load(files.write(QStringLiteral("w.xlsx"), c.file));
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_TRUE(e.message().startsWith(c.message)) << e.what();
    }
  }
}

// LibreOffice opens the files of the default password without asking and shows the plain
// package's cells; it does not open those of another password.
TEST(XlsxEncryption, LibreOfficeReadsTheEncryptedFilesAlike) {
  QTemporaryDir dir;
  QStringList files;
  for (const char* f : kOpened) files << fixture(f);
  files << fixture("lo_encrypted_standard_password.xlsx")
        << fixture("encrypted_agile_password.xlsx") << fixture("lo.xlsx");
  QString soffice;
  const QStringList csv =
      libreOfficeCsv(files, QStringLiteral("Calc MS Excel 2007 XML"), dir, &soffice);
  SCOPED_TRACE(soffice.toStdString());
  const QString plain = csv.back();
  ASSERT_FALSE(plain.isEmpty());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(csv[i], plain) << kOpened[i];
  EXPECT_TRUE(csv[3].isEmpty());
  EXPECT_TRUE(csv[4].isEmpty());
}

}  // namespace
