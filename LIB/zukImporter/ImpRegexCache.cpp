#include "ImpRegexCache.h"

#include <QHash>

namespace {

struct Key {
  QString pattern;
  int opts;
  bool operator==(const Key& o) const { return opts == o.opts && pattern == o.pattern; }
};

size_t qHash(const Key& k, size_t seed = 0) {
  return qHashMulti(seed, k.pattern, k.opts);
}

// A filter holds a few dozen patterns; past this many (a script building patterns from data)
// the cache starts afresh rather than growing without end. Copies already handed out keep
// their compiled code.
constexpr qsizetype kMaxPatterns = 4096;

struct Cache {
  QHash<Key, QRegularExpression> map;
  long long compiled = 0;
};

Cache& cache() {
  static Cache c;
  return c;
}

}  // namespace

QRegularExpression impRegex(const QString& pattern, QRegularExpression::PatternOptions opts) {
  Cache& c = cache();
  const Key key{pattern, static_cast<int>(opts.toInt())};
  const auto it = c.map.constFind(key);
  if (it != c.map.constEnd()) return *it;
  if (c.map.size() >= kMaxPatterns) c.map.clear();
  QRegularExpression re(pattern, opts);
  re.optimize();  // compile now, once, into the shared data every copy uses
  ++c.compiled;
  c.map.insert(key, re);
  return re;
}

long long impRegexCompileCount() {
  return cache().compiled;
}
int impRegexCacheSize() {
  return static_cast<int>(cache().map.size());
}
void impRegexCacheClear() {
  cache().map.clear();
}
