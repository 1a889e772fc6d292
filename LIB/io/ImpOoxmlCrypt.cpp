// Decryption of an encrypted Office Open XML package with Excel's default password, as ECMA-376
// (and [MS-OFFCRYPTO]) describe it: the key is derived from the password by an iterated hash,
// checked against the verifier that EncryptionInfo keeps, and the package is decrypted with AES
// through OpenSSL.
#include "ImpOoxmlCrypt.h"

#include <openssl/evp.h>

#include <QXmlStreamReader>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "ImpBytes.h"
#include "ImpDigest.h"
#include "ImpOle2.h"
#include "ImpReaders.h"

namespace {

using impbytes::u16;
using impbytes::u32;
using impcrypt::digest;
using impcrypt::le32;

// The spin count's bound in ECMA-376: a file that asks for more is no file Excel wrote, and
// would hold the reader for minutes.
constexpr uint32_t kMaxSpinCount = 10'000'000;
constexpr qsizetype kSegment = 4096;

[[noreturn]] void needsPassword() {
  throw EReadError(QStringLiteral("Encrypted Excel workbook: save it without a password"));
}

[[noreturn]] void unsupported(const QString& what) {
  throw EReadError(QStringLiteral("Excel workbook encrypted in a way this program does not read "
                                  "(%1): open it in Excel and save it as a plain .xlsx")
                       .arg(what));
}

[[noreturn]] void damaged(const QString& what) {
  throw EReadError(QStringLiteral("Damaged encrypted Excel workbook: %1").arg(what));
}

const EVP_CIPHER* aesCipher(int keyBytes, bool cbc) {
  switch (keyBytes) {
    case 16:
      return cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    case 24:
      return cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
    case 32:
      return cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
    default:
      return nullptr;
  }
}

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// AES without padding over whole blocks: ECB when iv is empty, CBC otherwise. Empty when OpenSSL
// refuses, which no verifier then matches.
QByteArray aesDecrypt(const QByteArray& key, const QByteArray& iv, const char* data,
                      qsizetype size) {
  const EVP_CIPHER* cipher = aesCipher(static_cast<int>(key.size()), !iv.isEmpty());
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!cipher || !ctx || size % 16 != 0) return QByteArray();
  const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
  const auto* v = iv.isEmpty() ? nullptr : reinterpret_cast<const unsigned char*>(iv.constData());
  if (EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, k, v) != 1) return QByteArray();
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  QByteArray out(size, Qt::Uninitialized);
  int n = 0, tail = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_DecryptUpdate(ctx.get(), o, &n, reinterpret_cast<const unsigned char*>(data),
                        static_cast<int>(size)) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), o + n, &tail) != 1)
    return QByteArray();
  return out;
}

QByteArray aesDecrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& data) {
  return aesDecrypt(key, iv, data.constData(), data.size());
}

struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// H0 = H(salt + password), then H(i) = H(i as 4 bytes + H(i - 1)) for i from 0 to spins - 1.
QByteArray computeIteratedHash(const EVP_MD* md, const QByteArray& salt, uint32_t spins) {
  QByteArray h = digest(md, salt + impcrypt::utf16le(impcrypt::defaultPassword()));
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (h.isEmpty() || !ctx) return QByteArray();
  unsigned char buf[4 + EVP_MAX_MD_SIZE];
  const auto len = static_cast<size_t>(h.size());
  std::memcpy(buf + 4, h.constData(), len);
  for (uint32_t i = 0; i < spins; ++i) {
    for (int b = 0; b < 4; ++b) buf[b] = static_cast<unsigned char>(i >> (8 * b));
    unsigned int out = 0;
    if (EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), buf, 4 + len) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), buf + 4, &out) != 1)
      return QByteArray();
  }
  return QByteArray(reinterpret_cast<const char*>(buf + 4), static_cast<qsizetype>(len));
}

// The derivation costs tens of milliseconds by design: the last one is kept, so that a package
// opened again (the same file read twice in a run, or by both engines) does not pay it again.
QByteArray iteratedHash(const EVP_MD* md, const QByteArray& salt, uint32_t spins) {
  static std::mutex lock;
  static const EVP_MD* lastMd = nullptr;
  static QByteArray lastSalt, lastHash;
  static uint32_t lastSpins = 0;
  const std::lock_guard<std::mutex> guard(lock);
  if (md != lastMd || spins != lastSpins || salt != lastSalt) {
    lastHash = computeIteratedHash(md, salt, spins);
    lastMd = md;
    lastSpins = spins;
    lastSalt = salt;
  }
  return lastHash;
}

// The size the EncryptedPackage stream gives its package, checked against what it holds.
qsizetype packageSize(const QByteArray& stream) {
  if (stream.size() < 8) damaged(QStringLiteral("EncryptedPackage too short"));
  const auto* p = reinterpret_cast<const uchar*>(stream.constData());
  const uint64_t size = u32(p) | (static_cast<uint64_t>(u32(p + 4)) << 32);
  if (size > static_cast<uint64_t>(stream.size() - 8))
    damaged(QStringLiteral("EncryptedPackage shorter than its size"));
  return static_cast<qsizetype>(size);
}

// ---------------------------------------------------------------------- standard encryption

// The header (flags, extra size, algorithm, hash, key bits, provider, reserved, provider name)
// and the verifier (salt size, salt, encrypted verifier, hash size, encrypted hash).
QByteArray openStandard(const QByteArray& info, const QByteArray& stream) {
  const auto* p = reinterpret_cast<const uchar*>(info.constData());
  const auto n = static_cast<size_t>(info.size());
  if (n < 12) damaged(QStringLiteral("EncryptionInfo too short"));
  const uint32_t flags = u32(p + 4);
  const size_t headerSize = u32(p + 8);
  if (flags & 0x10) unsupported(QStringLiteral("external key"));
  if (headerSize < 32 || headerSize > n - 12 || n - 12 - headerSize < 4 + 16 + 16 + 4 + 32)
    damaged(QStringLiteral("EncryptionInfo too short"));
  const uchar* header = p + 12;
  const uint32_t algorithm = u32(header + 8), hash = u32(header + 12);
  uint32_t keyBits = u32(header + 16);
  if (!(flags & 0x20) || algorithm < 0x660E || algorithm > 0x6610)
    unsupported(QStringLiteral("cipher 0x%1").arg(algorithm, 4, 16, QLatin1Char('0')));
  if (hash != 0 && hash != 0x8004)
    unsupported(QStringLiteral("hash 0x%1").arg(hash, 4, 16, QLatin1Char('0')));
  const uint32_t algorithmBits = 128 + 64 * (algorithm - 0x660E);
  if (keyBits == 0) keyBits = algorithmBits;
  if (keyBits != algorithmBits) damaged(QStringLiteral("key size of another cipher"));
  const uchar* verifier = header + headerSize;
  if (u32(verifier) != 16 || u32(verifier + 36) != 20)
    damaged(QStringLiteral("verifier of another size"));
  const QByteArray salt(reinterpret_cast<const char*>(verifier + 4), 16);

  const QByteArray h = iteratedHash(EVP_sha1(), salt, 50000);
  const QByteArray last = digest(EVP_sha1(), h + le32(0));
  // The key: the first bytes of two digests of the final hash mixed into 64-byte pads.
  QByteArray pad1(64, '\x36'), pad2(64, '\x5c');
  for (qsizetype i = 0; i < last.size(); ++i) {
    pad1[i] = static_cast<char>(pad1[i] ^ last[i]);
    pad2[i] = static_cast<char>(pad2[i] ^ last[i]);
  }
  const QByteArray key =
      (digest(EVP_sha1(), pad1) + digest(EVP_sha1(), pad2)).left(static_cast<int>(keyBits / 8));

  const QByteArray plainVerifier =
      aesDecrypt(key, {}, reinterpret_cast<const char*>(verifier + 20), 16);
  const QByteArray plainHash =
      aesDecrypt(key, {}, reinterpret_cast<const char*>(verifier + 40), 32);
  if (plainVerifier.isEmpty() || digest(EVP_sha1(), plainVerifier) != plainHash.left(20))
    needsPassword();

  const qsizetype size = packageSize(stream);
  const qsizetype blocks = (stream.size() - 8) / 16 * 16;
  if (blocks < size) damaged(QStringLiteral("EncryptedPackage shorter than its size"));
  QByteArray package = aesDecrypt(key, {}, stream.constData() + 8, blocks);
  package.truncate(size);
  return package;
}

// ------------------------------------------------------------------------- agile encryption

// The parameters of keyData or of the password's key encryptor.
struct AgileParams {
  int saltSize = 0, blockSize = 0, keyBits = 0, hashSize = 0;
  uint32_t spinCount = 0;
  bool spinCountValid = false;
  QString cipher, chaining, hash;
  QByteArray salt, verifierInput, verifierValue, keyValue;
  bool present = false;
};

AgileParams agileParams(const QXmlStreamAttributes& a) {
  AgileParams k;
  k.present = true;
  k.saltSize = a.value(QLatin1String("saltSize")).toInt();
  k.blockSize = a.value(QLatin1String("blockSize")).toInt();
  k.keyBits = a.value(QLatin1String("keyBits")).toInt();
  k.hashSize = a.value(QLatin1String("hashSize")).toInt();
  bool spinCount = false;
  k.spinCount = a.value(QLatin1String("spinCount")).toUInt(&spinCount);
  k.spinCountValid = spinCount && k.spinCount <= kMaxSpinCount;
  k.cipher = a.value(QLatin1String("cipherAlgorithm")).toString();
  k.chaining = a.value(QLatin1String("cipherChaining")).toString();
  k.hash = a.value(QLatin1String("hashAlgorithm")).toString();
  auto b64 = [&a](const char* name) {
    return QByteArray::fromBase64(a.value(QLatin1String(name)).toLatin1());
  };
  k.salt = b64("saltValue");
  k.verifierInput = b64("encryptedVerifierHashInput");
  k.verifierValue = b64("encryptedVerifierHashValue");
  k.keyValue = b64("encryptedKeyValue");
  return k;
}

const EVP_MD* agileHash(const QString& name) {
  if (name == QLatin1String("SHA1")) return EVP_sha1();
  if (name == QLatin1String("SHA256")) return EVP_sha256();
  if (name == QLatin1String("SHA384")) return EVP_sha384();
  if (name == QLatin1String("SHA512")) return EVP_sha512();
  return nullptr;
}

// What of the parameters this reader can follow: AES in CBC mode under a SHA hash.
const EVP_MD* checkAgile(const AgileParams& k) {
  if (k.cipher != QLatin1String("AES") || k.chaining != QLatin1String("ChainingModeCBC"))
    unsupported(k.cipher + QLatin1Char(' ') + k.chaining);
  const EVP_MD* md = agileHash(k.hash);
  if (!md) unsupported(QStringLiteral("hash ") + k.hash);
  if (k.blockSize != 16 || !aesCipher(k.keyBits / 8, true) || k.keyBits % 8 != 0)
    damaged(QStringLiteral("cipher sizes"));
  if (k.hashSize != EVP_MD_get_size(md) || k.salt.size() != k.saltSize || k.saltSize < 1)
    damaged(QStringLiteral("hash or salt size"));
  return md;
}

// A digest cut, or padded with 0x36, to `size` bytes: a key or an initialization vector.
QByteArray fitted(QByteArray b, int size) {
  if (b.size() < size) b.append(size - b.size(), '\x36');
  return b.left(size);
}

QByteArray openAgile(const QByteArray& info, const QByteArray& stream) {
  if (info.size() < 8 || u32(reinterpret_cast<const uchar*>(info.constData()) + 4) != 0x40)
    damaged(QStringLiteral("EncryptionInfo header"));
  const QLatin1String passwordUri("http://schemas.microsoft.com/office/2006/keyEncryptor/password");
  QXmlStreamReader x(info.mid(8));
  AgileParams data, password;
  bool passwordEncryptor = false;
  while (!x.atEnd()) {
    if (x.readNext() != QXmlStreamReader::StartElement) continue;
    if (x.name() == QLatin1String("keyData"))
      data = agileParams(x.attributes());
    else if (x.name() == QLatin1String("keyEncryptor"))
      passwordEncryptor = x.attributes().value(QLatin1String("uri")) == passwordUri;
    else if (x.name() == QLatin1String("encryptedKey") && passwordEncryptor && !password.present)
      password = agileParams(x.attributes());
  }
  if (x.hasError()) damaged(QStringLiteral("EncryptionInfo XML: ") + x.errorString());
  if (!data.present) damaged(QStringLiteral("no keyData"));
  if (!password.present) unsupported(QStringLiteral("no password key"));
  const EVP_MD* dataMd = checkAgile(data);
  const EVP_MD* md = checkAgile(password);
  if (!password.spinCountValid) damaged(QStringLiteral("spin count"));

  const QByteArray h = iteratedHash(md, password.salt, password.spinCount);
  auto keyFor = [&](const char* blockKey) {
    return fitted(digest(md, h + QByteArray::fromHex(blockKey)), password.keyBits / 8);
  };
  const QByteArray iv = fitted(password.salt, password.blockSize);
  const QByteArray verifierInput =
      aesDecrypt(keyFor("fea7d2763b4b9e79"), iv, password.verifierInput).left(password.saltSize);
  const QByteArray verifierHash =
      aesDecrypt(keyFor("d7aa0f6d3061344e"), iv, password.verifierValue).left(password.hashSize);
  if (verifierInput.isEmpty() || digest(md, verifierInput) != verifierHash) needsPassword();
  const QByteArray secret =
      aesDecrypt(keyFor("146e0be7abacd0d6"), iv, password.keyValue).left(data.keyBits / 8);
  if (secret.size() != data.keyBits / 8) damaged(QStringLiteral("encrypted key"));

  // Segments of 4096 bytes, each with the vector of its number.
  const qsizetype size = packageSize(stream);
  QByteArray package;
  package.reserve(size);
  for (qsizetype at = 8, segment = 0; package.size() < size; at += kSegment, ++segment) {
    const qsizetype n = std::min<qsizetype>(kSegment, stream.size() - at);
    const QByteArray segmentIv =
        fitted(digest(dataMd, data.salt + le32(static_cast<uint32_t>(segment))), data.blockSize);
    const QByteArray plain = aesDecrypt(secret, segmentIv, stream.constData() + at, n);
    if (plain.isEmpty()) damaged(QStringLiteral("EncryptedPackage segment"));
    package += plain;
  }
  package.truncate(size);
  return package;
}

}  // namespace

bool impDecryptPackage(const ImpOle2File& ole, QByteArray& package) {
  const QString infoName = QStringLiteral("EncryptionInfo");
  const QString packageName = QStringLiteral("EncryptedPackage");
  const bool hasInfo = ole.hasStream(infoName), hasPackage = ole.hasStream(packageName);
  if (!hasInfo && !hasPackage) return false;
  // A package kept by rights management has no key of its own.
  if (!hasInfo) unsupported(QStringLiteral("rights management"));
  if (!hasPackage) damaged(QStringLiteral("no EncryptedPackage"));
  QByteArray info, stream;
  ole.readStream(infoName, info);
  ole.readStream(packageName, stream);
  if (info.size() < 4) damaged(QStringLiteral("EncryptionInfo too short"));
  const auto* p = reinterpret_cast<const uchar*>(info.constData());
  const uint16_t major = u16(p), minor = u16(p + 2);
  if (major == 4 && minor == 4)
    package = openAgile(info, stream);
  else if (major >= 2 && major <= 4 && minor == 2)
    package = openStandard(info, stream);
  else if (minor == 3)
    unsupported(QStringLiteral("extensible encryption"));
  else
    unsupported(QStringLiteral("EncryptionInfo %1.%2").arg(major).arg(minor));
  return true;
}
