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

namespace {

bool isDigit(QChar c) {
  return c.unicode() >= '0' && c.unicode() <= '9';
}

// Appends the expansion of replacement for one match.
void expand(QString& out, const QRegularExpressionMatch& m, const QString& subject,
            const QString& replacement, int groupCount) {
  const qsizetype n = replacement.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = replacement[i];
    const QChar next = i + 1 < n ? replacement[i + 1] : QChar(0);
    if (c == u'\\' && i + 1 < n) {
      if (isDigit(next)) {
        out += m.captured(next.unicode() - '0');
        ++i;
        continue;
      }
      if (next == u'\\') {
        out += u'\\';
        ++i;
        continue;
      }
    } else if (c == u'$' && i + 1 < n) {
      if (isDigit(next)) {
        int group = next.unicode() - '0';
        qsizetype used = 1;
        if (i + 2 < n && isDigit(replacement[i + 2])) {
          const int two = group * 10 + (replacement[i + 2].unicode() - '0');
          if (two <= groupCount) {
            group = two;
            used = 2;
          }
        }
        out += m.captured(group);
        i += used;
        continue;
      }
      if (next == u'{') {
        const qsizetype close = replacement.indexOf(u'}', i + 2);
        if (close > i + 2) {
          const QString name = replacement.mid(i + 2, close - i - 2);
          bool numeric = false;
          const int group = name.toInt(&numeric);
          out += numeric ? m.captured(group) : m.captured(name);
          i = close;
          continue;
        }
      }
      if (next == u'&') {
        out += m.captured(0);
        ++i;
        continue;
      }
      if (next == u'`') {
        out += subject.left(m.capturedStart(0));
        ++i;
        continue;
      }
      if (next == u'\'') {
        out += subject.mid(m.capturedEnd(0));
        ++i;
        continue;
      }
      if (next == u'_') {
        out += subject;
        ++i;
        continue;
      }
    }
    out += c;
  }
}

}  // namespace

QString impRegexReplace(const QRegularExpression& re, const QString& subject,
                        const QString& replacement) {
  if (!re.isValid()) return subject;
  QRegularExpressionMatchIterator it = re.globalMatch(subject);
  if (!it.hasNext()) return subject;
  const int groupCount = re.captureCount();
  QString out;
  qsizetype last = 0;
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    out += QStringView(subject).mid(last, m.capturedStart(0) - last);
    expand(out, m, subject, replacement, groupCount);
    last = m.capturedEnd(0);
  }
  out += QStringView(subject).mid(last);
  return out;
}
