#pragma once
// Digests through OpenSSL and the password bytes they are taken of, for the decryption of the
// workbooks that Excel encrypts with its default password.
#include <openssl/evp.h>

#include <QByteArray>
#include <QString>

namespace impcrypt {

// The digest of data; empty when OpenSSL fails, which no verifier then matches.
inline QByteArray digest(const EVP_MD* md, const QByteArray& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data.constData(), static_cast<size_t>(data.size()), out, &len, md, nullptr) != 1)
    return QByteArray();
  return QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(len));
}

// A password as Office hashes it: UTF-16 little-endian, without a terminator.
inline QByteArray utf16le(const QString& s) {
  QByteArray b;
  b.reserve(s.size() * 2);
  for (QChar c : s) {
    b.append(static_cast<char>(c.unicode() & 0xFF));
    b.append(static_cast<char>(c.unicode() >> 8));
  }
  return b;
}

inline QByteArray le32(uint32_t v) {
  QByteArray b(4, '\0');
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(v >> (8 * i));
  return b;
}

// The password Excel encrypts with when the user gave none.
inline QString defaultPassword() {
  return QStringLiteral("VelvetSweatshop");
}

}  // namespace impcrypt
