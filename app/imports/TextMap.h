#pragma once
// The imports' caches of names and codes, looked up once or more for each record: a million
// times for a large statement. Qt's QHash hashes a text with SipHash and compares the whole text
// at every slot it probes; this map hashes it with a seeded multiply-xor over its UTF-16 units
// and compares texts byte for byte, only those whose hash falls in the same bucket. Texts match
// exactly, case and spaces included.
#include <QString>
#include <QStringView>
#include <cstring>
#include <unordered_map>

// Not declared noexcept on purpose: the standard library then keeps each key's hash in its node,
// so that a probe compares hashes before texts and never hashes a stored key again to find where
// its bucket ends; with tens of thousands of codes the stored texts are out of the processor's
// caches, and reading them dominated a large statement's lookups.
struct TextHash {
  size_t operator()(QStringView text) const;
};

struct TextEqual {
  bool operator()(QStringView a, QStringView b) const noexcept {
    // An empty text may have no storage at all: memcmp must not see its null pointer.
    return a.size() == b.size() &&
           (a.isEmpty() || std::memcmp(a.data(), b.data(), size_t(a.size()) * sizeof(QChar)) == 0);
  }
};

template <class T>
using TextMap = std::unordered_map<QString, T, TextHash, TextEqual>;
