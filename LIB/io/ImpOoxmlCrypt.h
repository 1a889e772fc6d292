#pragma once
// Office Open XML workbooks kept encrypted in a compound file (EncryptionInfo and
// EncryptedPackage streams). Excel stores a workbook so when its structure is protected, with its
// default password, and opens it without asking; such a package is decrypted with that password.
// The two schemes are ECMA-376 standard encryption (EncryptionInfo 2.2 to 4.2: AES, SHA-1) and
// agile encryption (4.4: its XML names the cipher, the hash and the spin count).
#include <QByteArray>

class ImpOle2File;

// False when the compound file holds no encrypted package. Otherwise the decrypted package (the
// bytes of the zip archive) in `package`; throws EReadError when the package needs another
// password, is encrypted in a way not read here, or is damaged, each with its own message.
bool impDecryptPackage(const ImpOle2File& ole, QByteArray& package);
