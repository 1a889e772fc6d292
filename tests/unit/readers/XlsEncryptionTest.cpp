// Excel 97-2003 workbooks whose Workbook stream is encrypted. Excel encrypts a workbook whose
// structure or sheets are protected with its default password ("VelvetSweatshop") and opens it
// without asking; such a workbook reads as the plain one. A workbook that needs another password
// is refused.
//
// LibreOffice writes RC4 only (lo_protected.xls, lo_password.xls: make_fixtures.py). The other
// two schemes no writer here makes: this test encrypts LibreOffice's plain workbook itself, as
// the published algorithms say, and LibreOffice reading those files is the proof that they are
// encrypted as Excel encrypts them.
//   - XOR obfuscation: Excel 95 protects every workbook so, and Excel 97-2003 still does when
//     told to use its weak encryption.
//   - RC4 through CryptoAPI: Excel 2007 and later encrypt an .xls so by default, with the
//     "Microsoft Enhanced Cryptographic Provider v1.0" and 128-bit keys.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <functional>

#include "ImpOle2.h"
#include "ImpOle2Writer.h"
#include "ImpReaders.h"
#include "ReaderTestUtil.h"
#include "TestSupport.h"

namespace {

const QString kDefault = QStringLiteral("VelvetSweatshop");

QByteArray fixtureBytes(const char* name) {
  QFile f(testsupport::sourceDir() + QStringLiteral("/tests/fixtures/workbooks/") +
          QString::fromLatin1(name));
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

uint16_t get16(const QByteArray& b, qsizetype at) {
  return static_cast<uint16_t>(static_cast<uchar>(b[at]) | (static_cast<uchar>(b[at + 1]) << 8));
}
uint32_t get32(const QByteArray& b, qsizetype at) {
  return get16(b, at) | (static_cast<uint32_t>(get16(b, at + 2)) << 16);
}
QByteArray le16(uint32_t v) {
  QByteArray b(2, '\0');
  b[0] = static_cast<char>(v);
  b[1] = static_cast<char>(v >> 8);
  return b;
}
QByteArray le32(uint32_t v) {
  return le16(v) + le16(v >> 16);
}

QByteArray sha1(const QByteArray& b) {
  return QCryptographicHash::hash(b, QCryptographicHash::Sha1);
}

QByteArray rc4(const QByteArray& key, QByteArray data) {
  uint8_t s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<uint8_t>(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + static_cast<uint8_t>(key[i % key.size()])) & 0xFF;
    std::swap(s[i], s[j]);
  }
  for (qsizetype n = 0, i = 0, j = 0; n < data.size(); ++n) {
    i = (i + 1) & 0xFF;
    j = (j + s[i]) & 0xFF;
    std::swap(s[i], s[j]);
    data[n] = static_cast<char>(data[n] ^ s[(s[i] + s[j]) & 0xFF]);
  }
  return data;
}

// The plain Workbook stream (or Book for Excel 95) of a fixture.
QByteArray plainStream(const char* file, const QString& name) {
  QByteArray stream;
  ImpOle2File(fixtureBytes(file)).readStream(name, stream);
  return stream;
}

// Encrypts, from byte `from` on, the data of the record of `size` bytes whose data starts at
// `data`.
using RecordCrypt =
    std::function<void(QByteArray& s, qsizetype data, qsizetype size, qsizetype from)>;

// The stream with a FILEPASS record of `body` right after its BOF, its sheets' offsets moved by
// as much, and every record after FILEPASS encrypted but what stays in the clear: the record
// headers, the records a reader needs first (BOF, InterfaceHdr, and the records of a shared
// workbook, none here) and the sheet's offset in BOUNDSHEET.
QByteArray encrypted(QByteArray s, const QByteArray& body, const RecordCrypt& crypt) {
  const qsizetype at = 4 + get16(s, 2);
  const QByteArray record = le16(0x002F) + le16(static_cast<uint32_t>(body.size())) + body;
  s.insert(at, record);
  for (qsizetype p = at + record.size(); p + 4 <= s.size(); p += 4 + get16(s, p + 2)) {
    const uint16_t type = get16(s, p);
    const qsizetype len = get16(s, p + 2);
    if (type == 0x0085) s.replace(p + 4, 4, le32(get32(s, p + 4) + record.size()));
    if (type == 0x0809 || type == 0x00E1 || len == 0) continue;
    crypt(s, p + 4, len, type == 0x0085 ? 4 : 0);
  }
  return s;
}

// ---- XOR obfuscation

uint8_t rotl8(uint8_t v, int n) {
  return static_cast<uint8_t>((v << n) | (v >> (8 - n)));
}

// The key of the password: a CRC-like sequence of which every set bit of the password, its last
// character first, adds one step, and whose steps over the password's length close it.
uint16_t xorKey(const QByteArray& pw) {
  uint16_t key = 0, base = 0x8000, close = 0xFFFF;
  auto step = [](uint16_t& v) {
    v = static_cast<uint16_t>((v << 1) | (v >> 15));
    if (v & 1) v ^= 0x1020;
  };
  for (qsizetype i = pw.size() - 1; i >= 0; --i)
    for (int bit = 0; bit < 8; ++bit) {
      step(base);
      step(close);
      if (pw[i] & (1 << bit)) key ^= base;
    }
  return key ^ close;
}

uint16_t xorVerifier(const QByteArray& pw) {
  const QByteArray all = QByteArray(1, static_cast<char>(pw.size())) + pw;
  uint16_t v = 0;
  for (qsizetype i = all.size() - 1; i >= 0; --i)
    v = static_cast<uint16_t>((((v << 1) & 0x7FFF) | (v >> 14 & 1)) ^ static_cast<uchar>(all[i]));
  return v ^ 0xCE4B;
}

// BIFF8 writes the scheme (0) before the key and the verifier; BIFF5 has no scheme field.
QByteArray xorEncrypted(const QByteArray& plain, const QString& password, bool biff5) {
  const QByteArray pw = password.toLatin1();
  const uint16_t key = xorKey(pw);
  const QByteArray pad = QByteArray::fromHex("bbffffbaffffb98000be0f00bf0f00");
  uint8_t array[16];
  for (int i = 0; i < 16; ++i) {
    const auto b = static_cast<uint8_t>(i < pw.size() ? pw[i] : pad[i - pw.size()]);
    array[i] = rotl8(b ^ static_cast<uint8_t>(i % 2 ? key >> 8 : key), 7);
  }
  const QByteArray body = (biff5 ? QByteArray() : le16(0)) + le16(key) + le16(xorVerifier(pw));
  // The array's place starts anew with each record, from its data's position and its size.
  return encrypted(plain, body, [&](QByteArray& s, qsizetype data, qsizetype size, qsizetype from) {
    for (qsizetype i = from; i < size; ++i)
      s[data + i] = static_cast<char>(rotl8(static_cast<uint8_t>(s[data + i]), 5) ^
                                      array[(data + size + i) % 16]);
  });
}

// ---- RC4 CryptoAPI

QByteArray utf16(const QString& s) {
  return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

// A key of 40 bits (the "Microsoft Base Cryptographic Provider v1.0") is used as 128 bits, the last
// 88 of them zero.
QByteArray cryptoApiEncrypted(const QByteArray& plain, const QString& password, int keyBits = 128) {
  const QByteArray salt = QByteArray::fromHex("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
  const QByteArray h0 = sha1(salt + utf16(password));
  auto keyOf = [&](uint32_t block) {
    return sha1(h0 + le32(block)).left(keyBits / 8).leftJustified(16, '\0');
  };
  const QByteArray verifier = QByteArray::fromHex("00112233445566778899aabbccddeeff");
  const QByteArray sealed = rc4(keyOf(0), verifier + sha1(verifier));
  const QByteArray provider =
      utf16(QStringLiteral("Microsoft Enhanced Cryptographic Provider v1.0")) + le16(0);
  // flags (CryptoAPI), no extra, RC4, SHA-1, key size, PROV_RSA_FULL, reserved, provider
  const QByteArray header = le32(0x04) + le32(0) + le32(0x6801) + le32(0x8004) + le32(keyBits) +
                            le32(1) + le32(0) + le32(0) + provider;
  const QByteArray body = le16(1) + le16(4) + le16(2) + le32(0x04) +
                          le32(static_cast<uint32_t>(header.size())) + header + le32(16) + salt +
                          sealed.left(16) + le32(20) + sealed.mid(16);
  // A new key every 1024 bytes of the stream, whose keystream runs over the bytes in the clear
  // too.
  QHash<qsizetype, QByteArray> keystreams;
  return encrypted(plain, body, [&](QByteArray& s, qsizetype data, qsizetype size, qsizetype from) {
    for (qsizetype k = data + from; k < data + size; ++k) {
      QByteArray& ks = keystreams[k / 1024];
      if (ks.isEmpty()) ks = rc4(keyOf(static_cast<uint32_t>(k / 1024)), QByteArray(1024, '\0'));
      s[k] = static_cast<char>(s[k] ^ ks[k % 1024]);
    }
  });
}

QByteArray compound(const QString& streamName, const QByteArray& stream) {
  return oleexport::compoundFile(streamName, stream);
}

const QString kWorkbook = QStringLiteral("Workbook");
const QString kBook = QStringLiteral("Book");

struct OpenedCase {
  const char* name;
  QByteArray file;
  const char* plain;        // the fixture it was made from
  bool libreOffice = true;  // LibreOffice opens it too
};

std::vector<OpenedCase> openedCases() {
  const QByteArray lo = plainStream("lo.xls", kWorkbook);
  return {
      {"RC4 (LibreOffice, structure protected)", fixtureBytes("lo_protected.xls"), "lo.xls"},
      {"XOR", compound(kWorkbook, xorEncrypted(lo, kDefault, false)), "lo.xls"},
      {"XOR Excel 95",
       compound(kBook, xorEncrypted(plainStream("gnumeric95.xls", kBook), kDefault, true)),
       "gnumeric95.xls"},
      {"RC4 CryptoAPI", compound(kWorkbook, cryptoApiEncrypted(lo, kDefault)), "lo.xls"},
      // The 40-bit key made 128 bits as the published algorithm says, which LibreOffice 7.4
      // does not do.
      {"RC4 CryptoAPI 40-bit", compound(kWorkbook, cryptoApiEncrypted(lo, kDefault, 40)), "lo.xls",
       false},
  };
}

TEST(XlsEncryption, TheDefaultPasswordOpensEachScheme) {
  for (const OpenedCase& c : openedCases()) {
    SCOPED_TRACE(c.name);
    TempFiles files;
    const auto book = ImpWorkbook::load(files.write(QStringLiteral("w.xls"), c.file));
    const auto plain =
        ImpWorkbook::load(files.write(QStringLiteral("p.xls"), fixtureBytes(c.plain)));
    ASSERT_EQ(book->sheetCount(), 2);
    EXPECT_EQ(book->sheet(0)->name(), QStringLiteral("Données"));
    EXPECT_EQ(workbookCells(*book), workbookCells(*plain));
  }
}

TEST(XlsEncryption, AnotherPasswordIsRefused) {
  const QByteArray lo = plainStream("lo.xls", kWorkbook);
  const struct {
    const char* name;
    QByteArray file;
  } cases[] = {
      {"RC4 (LibreOffice, password)", fixtureBytes("lo_password.xls")},
      {"XOR", compound(kWorkbook, xorEncrypted(lo, QStringLiteral("secret"), false))},
      {"RC4 CryptoAPI", compound(kWorkbook, cryptoApiEncrypted(lo, QStringLiteral("secret")))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFiles files;
    try {
      ImpWorkbook::load(files.write(QStringLiteral("w.xls"), c.file));
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.message(),
                QStringLiteral("Encrypted Excel workbook: save it without a password"));
    }
  }
}

// The files this test encrypts are read by another reader as Excel's own: LibreOffice shows the
// plain workbook's cells for those of the default password and does not open one that needs
// another password.
TEST(XlsEncryption, LibreOfficeReadsTheEncryptedFilesAlike) {
  QTemporaryDir dir;
  TempFiles files;
  QStringList names, encryptedFiles, plainFiles;
  for (const OpenedCase& c : openedCases()) {
    if (!c.libreOffice) continue;
    names << QString::fromUtf8(c.name);
    encryptedFiles << files.write(QStringLiteral("opened%1.xls").arg(names.size()), c.file);
    plainFiles << files.write(QStringLiteral("plain%1.xls").arg(names.size()),
                              fixtureBytes(c.plain));
  }
  const QByteArray lo = plainStream("lo.xls", kWorkbook);
  const QString refused =
      files.write(QStringLiteral("refused.xls"),
                  compound(kWorkbook, xorEncrypted(lo, QStringLiteral("secret"), false)));
  QString soffice;
  const QStringList texts = libreOfficeCsv(encryptedFiles + plainFiles + QStringList{refused},
                                           QStringLiteral("MS Excel 97"), dir, &soffice);
  SCOPED_TRACE(soffice.toStdString());
  const qsizetype n = names.size();
  for (qsizetype i = 0; i < n; ++i) {
    SCOPED_TRACE(names[i].toStdString());
    EXPECT_FALSE(texts[i].isEmpty());
    EXPECT_EQ(texts[i], texts[n + i]);
  }
  EXPECT_TRUE(texts.back().isEmpty());
}

}  // namespace
