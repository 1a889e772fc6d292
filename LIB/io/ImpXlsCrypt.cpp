// Decryption of an Excel 97-2003 Workbook stream with Excel's default password. Every record after
// FILEPASS is encrypted but its header, a few records that a reader needs before it knows the
// password, and the stream offset that opens a sheet's BOUNDSHEET record. MD5 and SHA-1 come from
// OpenSSL; RC4 is written here, as OpenSSL 3 keeps it in its legacy provider, which is not loaded
// by default.
#include "ImpXlsCrypt.h"
#include "ImpBytes.h"
#include "ImpDigest.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <utility>

namespace {

const QString kDefaultPassword = impcrypt::defaultPassword();
constexpr uint16_t kFilePass = 0x002F;
constexpr uint16_t kBoundSheet = 0x0085;
constexpr size_t kRc4Block = 1024;

using impbytes::u16;
using impbytes::u32;
using impcrypt::digest;
using impcrypt::le32;
using impcrypt::utf16le;

QByteArray bytes(const uchar* p, size_t n) {
  return QByteArray(reinterpret_cast<const char*>(p), static_cast<qsizetype>(n));
}

// The records a reader needs in the clear: BOF, FILEPASS, the user and lock records of a shared
// workbook (UsrExcl, FileLock, RRDInfo, RRDHead) and InterfaceHdr.
bool inClear(uint16_t type) {
  switch (type) {
    case 0x0809:
    case kFilePass:
    case 0x0194:
    case 0x0195:
    case 0x0196:
    case 0x0138:
    case 0x00E1:
      return true;
    default:
      return false;
  }
}

// Calls crypt(data, position, size, from) for each record from `at` on whose data is encrypted,
// from its byte `from`. A record that runs past the end stops the walk: the reader reports it.
template <class Crypt>
void forEncryptedRecords(QByteArray& stream, size_t at, Crypt crypt) {
  auto* p = reinterpret_cast<uchar*>(stream.data());
  const auto n = static_cast<size_t>(stream.size());
  while (at + 4 <= n) {
    const uint16_t type = u16(p + at);
    const size_t len = u16(p + at + 2);
    const size_t data = at + 4;
    if (data + len > n) break;
    const size_t from = type == kBoundSheet ? 4 : 0;
    if (!inClear(type) && len > from) crypt(p + data, data, len, from);
    at = data + len;
  }
}

// ------------------------------------------------------------------------- XOR obfuscation

// The password as single bytes: of each character its low byte, or its high byte when the low
// one is 0; at most 15.
QByteArray singleBytes(const QString& password) {
  QByteArray b;
  for (QChar c : password.left(15)) {
    const uint16_t u = c.unicode();
    b.append(static_cast<char>((u & 0xFF) ? (u & 0xFF) : (u >> 8)));
  }
  return b;
}

uint16_t rotateLeft16(uint16_t v) {
  return static_cast<uint16_t>((v << 1) | (v >> 15));
}

uint8_t rotateRight8(uint8_t v, int n) {
  return static_cast<uint8_t>((v >> n) | (v << (8 - n)));
}

// The 16-bit key: every bit of the password, its last character first, picks a step of a
// CRC-like sequence; a second sequence, stepped as often, depends on the length alone.
uint16_t xorKey(const QByteArray& pw) {
  uint16_t key = 0, base = 0x8000, last = 0xFFFF;
  for (qsizetype i = pw.size() - 1; i >= 0; --i) {
    const auto ch = static_cast<uint8_t>(pw[i] & 0x7F);
    for (int bit = 0; bit < 8; ++bit) {
      base = rotateLeft16(base);
      if (base & 1) base ^= 0x1020;
      last = rotateLeft16(last);
      if (last & 1) last ^= 0x1020;
      if (ch & (1 << bit)) key ^= base;
    }
  }
  return key ^ last;
}

// The 16-bit verifier of the password that FILEPASS stores beside the key.
uint16_t xorVerifier(const QByteArray& pw) {
  uint16_t v = 0;
  QByteArray all;
  all.append(static_cast<char>(pw.size()));
  all.append(pw);
  for (qsizetype i = all.size() - 1; i >= 0; --i) {
    const uint16_t high = (v & 0x4000) ? 1 : 0;
    v = static_cast<uint16_t>(((v << 1) & 0x7FFF) | high);
    v ^= static_cast<uint8_t>(all[i]);
  }
  return v ^ 0xCE4B;
}

bool openXor(QByteArray& stream, const uchar* fields, size_t after) {
  const QByteArray pw = singleBytes(kDefaultPassword);
  const uint16_t key = xorKey(pw);
  if (u16(fields) != key || u16(fields + 2) != xorVerifier(pw)) return false;
  // The password padded to 16 bytes, each byte mixed with the key's low byte (even places) or
  // high byte (odd places).
  static const uint8_t pad[] = {0xBB, 0xFF, 0xFF, 0xBA, 0xFF, 0xFF, 0xB9, 0x80,
                                0x00, 0xBE, 0x0F, 0x00, 0xBF, 0x0F, 0x00};
  uint8_t array[16];
  for (int i = 0; i < 16; ++i) {
    const auto src = static_cast<uint8_t>(i < pw.size() ? pw[i] : pad[i - pw.size()]);
    const auto k = static_cast<uint8_t>(i % 2 ? key >> 8 : key & 0xFF);
    array[i] = rotateRight8(src ^ k, 1);
  }
  // The place in the array starts anew with each record, from its position and its size.
  forEncryptedRecords(stream, after, [&](uchar* d, size_t pos, size_t len, size_t from) {
    for (size_t i = from; i < len; ++i) d[i] = rotateRight8(d[i] ^ array[(pos + len + i) % 16], 5);
  });
  return true;
}

// ------------------------------------------------------------------------------------- RC4

class Rc4 {
 public:
  void init(QByteArray key) {
    if (key.isEmpty()) key = QByteArray(1, '\0');  // a digest that failed: nothing verifies
    for (int i = 0; i < 256; ++i) s_[i] = static_cast<uint8_t>(i);
    uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
      j = static_cast<uint8_t>(j + s_[i] + static_cast<uint8_t>(key[i % key.size()]));
      std::swap(s_[i], s_[j]);
    }
    i_ = j_ = 0;
  }
  uint8_t next() {
    j_ = static_cast<uint8_t>(j_ + s_[++i_]);
    std::swap(s_[i_], s_[j_]);
    return s_[static_cast<uint8_t>(s_[i_] + s_[j_])];
  }
  void crypt(uchar* p, size_t n) {
    for (size_t k = 0; k < n; ++k) p[k] ^= next();
  }

 private:
  uint8_t s_[256] = {};
  uint8_t i_ = 0, j_ = 0;
};

// The stream in blocks of 1024 bytes, each with a key of its own; the keystream runs over every
// byte of a block, those left in the clear too.
class BlockRc4 {
 public:
  using KeyOf = std::function<QByteArray(uint32_t block)>;
  explicit BlockRc4(KeyOf keyOf) : keyOf_(std::move(keyOf)) {}

  // Whether the encrypted verifier and its hash, under the key of block 0, match.
  bool verifies(const uchar* verifier, const uchar* hash, size_t hashSize, const EVP_MD* md) const {
    Rc4 rc4;
    rc4.init(keyOf_(0));
    QByteArray v = bytes(verifier, 16), h = bytes(hash, hashSize);
    rc4.crypt(reinterpret_cast<uchar*>(v.data()), 16);
    rc4.crypt(reinterpret_cast<uchar*>(h.data()), hashSize);
    const QByteArray want = digest(md, v);
    return !want.isEmpty() && h.startsWith(want);
  }

  void crypt(uchar* p, size_t at, size_t n) {
    for (size_t k = 0; k < n; ++k) {
      const size_t x = at + k;
      if (x / kRc4Block != block_ || x < pos_) {
        block_ = x / kRc4Block;
        rc4_.init(keyOf_(static_cast<uint32_t>(block_)));
        pos_ = block_ * kRc4Block;
      }
      for (; pos_ < x; ++pos_) rc4_.next();
      p[k] ^= rc4_.next();
      ++pos_;
    }
  }

 private:
  KeyOf keyOf_;
  Rc4 rc4_;
  size_t block_ = SIZE_MAX;
  size_t pos_ = 0;
};

void decryptRc4(QByteArray& stream, size_t after, BlockRc4& rc4) {
  forEncryptedRecords(stream, after, [&](uchar* d, size_t pos, size_t len, size_t from) {
    rc4.crypt(d + from, pos + from, len - from);
  });
}

// RC4 with MD5 keys: salt (16), encrypted verifier (16) and its encrypted MD5 (16).
bool openRc4(QByteArray& stream, const uchar* f, size_t len, size_t after) {
  if (len < 48) return false;
  const QByteArray salt = bytes(f, 16);
  const QByteArray h0 = digest(EVP_md5(), utf16le(kDefaultPassword)).left(5);
  QByteArray buffer;
  for (int i = 0; i < 16; ++i) buffer += h0 + salt;
  const QByteArray h1 = digest(EVP_md5(), buffer).left(5);
  BlockRc4 rc4([h1](uint32_t block) { return digest(EVP_md5(), h1 + le32(block)); });
  if (!rc4.verifies(f + 16, f + 32, 16, EVP_md5())) return false;
  decryptRc4(stream, after, rc4);
  return true;
}

// RC4 with SHA-1 keys, as CryptoAPI makes them: flags (4), the header's size (4), the header
// (flags, extra size, algorithm, hash algorithm, key size in bits, provider, two reserved words,
// provider name), then the verifier: salt size (4), salt (16), encrypted verifier (16), hash size
// (4), encrypted SHA-1 (20).
bool openCryptoApi(QByteArray& stream, const uchar* f, size_t len, size_t after) {
  if (len < 8) return false;
  const size_t headerSize = u32(f + 4);
  if (headerSize < 32 || headerSize > len || len - headerSize < 8 + 60) return false;
  const uchar* header = f + 8;
  const uint32_t algorithm = u32(header + 8), hash = u32(header + 12);
  uint32_t keyBits = u32(header + 16);
  if (keyBits == 0) keyBits = 40;
  if ((algorithm != 0 && algorithm != 0x6801) || (hash != 0 && hash != 0x8004) || keyBits < 40 ||
      keyBits > 128 || keyBits % 8 != 0)
    return false;
  const uchar* verifier = header + headerSize;
  const uint32_t hashSize = u32(verifier + 36);
  if (u32(verifier) != 16 || hashSize != 20) return false;
  const QByteArray h0 = digest(EVP_sha1(), bytes(verifier + 4, 16) + utf16le(kDefaultPassword));
  // A 40-bit key is used as 128 bits, the last 88 of them zero.
  const qsizetype keyBytes = keyBits / 8;
  BlockRc4 rc4([h0, keyBytes](uint32_t block) {
    QByteArray key = digest(EVP_sha1(), h0 + le32(block)).left(keyBytes);
    if (keyBytes == 5) key.append(11, '\0');
    return key;
  });
  if (!rc4.verifies(verifier + 20, verifier + 40, hashSize, EVP_sha1())) return false;
  decryptRc4(stream, after, rc4);
  return true;
}

// FILEPASS: in BIFF5 the XOR key and verifier alone; in BIFF8 the scheme first (0 XOR, 1 RC4),
// and for RC4 a version: 1.1 RC4, 2.2 to 4.2 RC4 CryptoAPI.
bool openFilePass(QByteArray& stream, size_t at) {
  const auto* p = reinterpret_cast<const uchar*>(stream.constData());
  const size_t len = u16(p + at + 2);
  const uchar* f = p + at + 4;
  const size_t after = at + 4 + len;
  if (len == 4) return openXor(stream, f, after);
  if (len < 6) return false;
  if (u16(f) == 0) return openXor(stream, f + 2, after);
  if (u16(f) != 1) return false;
  const uint16_t major = u16(f + 2), minor = u16(f + 4);
  if (major == 1 && minor == 1) return openRc4(stream, f + 6, len - 6, after);
  if (major >= 2 && major <= 4 && minor == 2) return openCryptoApi(stream, f + 6, len - 6, after);
  return false;
}

}  // namespace

bool impDecryptXlsStream(QByteArray& stream) {
  const auto* p = reinterpret_cast<const uchar*>(stream.constData());
  const auto n = static_cast<size_t>(stream.size());
  // Record headers are never encrypted: the globals can be walked up to their EOF.
  size_t at = 0;
  while (at + 4 <= n) {
    const uint16_t type = u16(p + at);
    const size_t len = u16(p + at + 2);
    if (at + 4 + len > n || type == 0x000A) return true;
    if (type == kFilePass) return openFilePass(stream, at);
    at += 4 + len;
  }
  return true;
}
