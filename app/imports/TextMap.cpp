#include "imports/TextMap.h"

#include <QHashFunctions>

size_t TextHash::operator()(QStringView text) const {
  // FNV-1a over the units, from the process's own seed, then a final mix that spreads every
  // bit over the low ones the buckets are chosen by.
  static const quint64 seed = QHashSeed::globalSeed();
  quint64 h = 0xcbf29ce484222325ull ^ seed;
  for (QChar c : text) {
    h ^= c.unicode();
    h *= 0x100000001b3ull;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return size_t(h);
}
