#include "ImpRegexCache.h"

#include <QHash>
#include <iterator>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

struct ImpPcreCode {
  pcre2_code_16* code = nullptr;
  ~ImpPcreCode() { pcre2_code_free_16(code); }
};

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
  QHash<Key, ImpRegexEntry> map;
  long long compiled = 0;
};

Cache& cache() {
  static Cache c;
  return c;
}

uint32_t pcreOptions(QRegularExpression::PatternOptions o) {
  uint32_t r = PCRE2_UTF;  // Qt compiles every pattern for UTF-16 text
  if (o & QRegularExpression::CaseInsensitiveOption) r |= PCRE2_CASELESS;
  if (o & QRegularExpression::DotMatchesEverythingOption) r |= PCRE2_DOTALL;
  if (o & QRegularExpression::MultilineOption) r |= PCRE2_MULTILINE;
  if (o & QRegularExpression::ExtendedPatternSyntaxOption) r |= PCRE2_EXTENDED;
  if (o & QRegularExpression::InvertedGreedinessOption) r |= PCRE2_UNGREEDY;
  if (o & QRegularExpression::DontCaptureOption) r |= PCRE2_NO_AUTO_CAPTURE;
  if (o & QRegularExpression::UseUnicodePropertiesOption) r |= PCRE2_UCP;
  return r;
}

// Qt's own switch for its JIT ("0" turns it off): the tests follow Qt's matches there too.
bool jitWanted() {
  bool set = false;
  const int value = qEnvironmentVariableIntValue("QT_ENABLE_REGEXP_JIT", &set);
  return !set || value != 0;
}

std::shared_ptr<ImpPcreCode> compileForTests(const QString& pattern,
                                             QRegularExpression::PatternOptions opts) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  auto c = std::make_shared<ImpPcreCode>();
  c->code = pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(pattern.utf16()),
                             static_cast<PCRE2_SIZE>(pattern.size()), pcreOptions(opts), &error,
                             &offset, nullptr);
  if (!c->code) return nullptr;
  if (jitWanted()) pcre2_jit_compile_16(c->code, PCRE2_JIT_COMPLETE);
  return c;
}

// What each thread reuses from one match to the next. The JIT stack starts at PCRE2's own 32K
// and is replaced by one that may grow to 512K the first time a match runs out, as Qt does.
struct MatchState {
  pcre2_match_data_16* data = pcre2_match_data_create_16(1, nullptr);
  pcre2_match_context_16* context = pcre2_match_context_create_16(nullptr);
  pcre2_jit_stack_16* stack = nullptr;
  MatchState() {
    pcre2_set_match_limit_16(context, kImpRegexMatchLimit);
    pcre2_set_depth_limit_16(context, kImpRegexDepthLimit);
  }
  ~MatchState() {
    pcre2_match_data_free_16(data);
    pcre2_match_context_free_16(context);
    pcre2_jit_stack_free_16(stack);
  }
};

MatchState& matchState() {
  thread_local MatchState s;
  return s;
}

pcre2_jit_stack_16* givenStack(void* state) {
  return static_cast<MatchState*>(state)->stack;
}

// The ends of a match that say nothing of its answer: the work or the memory it would need.
bool isLimitError(int rc) {
  switch (rc) {
    case PCRE2_ERROR_MATCHLIMIT:
    case PCRE2_ERROR_DEPTHLIMIT:
    case PCRE2_ERROR_HEAPLIMIT:
    case PCRE2_ERROR_JIT_STACKLIMIT:
    case PCRE2_ERROR_NOMEMORY:
      return true;
    default:
      return false;
  }
}

QString pcreErrorText(int rc) {
  PCRE2_UCHAR16 text[256];
  const int n = pcre2_get_error_message_16(rc, text, std::size(text));
  if (n <= 0) return QString::number(rc);
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), n);
}

}  // namespace

bool ImpRegexEntry::hasMatch(const QString& subject, const ImpPatternPlace& where, int line) const {
  if (!code) {
    if (!re.isValid()) return false;
    const QRegularExpressionMatch m = re.match(subject);
    impRequireQtMatch(re, m.isValid(), subject, where, line);
    return m.hasMatch();
  }
  MatchState& s = matchState();
  auto run = [&] {
    return pcre2_match_16(code->code, reinterpret_cast<PCRE2_SPTR16>(subject.utf16()),
                          static_cast<PCRE2_SIZE>(subject.size()), 0, 0, s.data, s.context);
  };
  int rc = run();
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT && !s.stack) {
    s.stack = pcre2_jit_stack_create_16(32 * 1024, 512 * 1024, nullptr);
    pcre2_jit_stack_assign_16(s.context, &givenStack, &s);
    rc = run();
  }
  if (rc >= 0) return true;
  // Besides its limits, PCRE2 ends a match on an error only for a subject that is not valid
  // UTF-16, which Qt reads as no match too.
  if (!isLimitError(rc)) return false;
  throw EImpPatternLimit(
      impRegexLimitText(re.pattern(), where.text(), line, subject.size(), pcreErrorText(rc)));
}

const ImpRegexEntry& impRegexEntry(const QString& pattern,
                                   QRegularExpression::PatternOptions opts) {
  Cache& c = cache();
  const Key key{pattern, static_cast<int>(opts.toInt())};
  const auto it = c.map.constFind(key);
  if (it != c.map.constEnd()) return *it;
  if (c.map.size() >= kMaxPatterns) c.map.clear();
  ImpRegexEntry e;
  e.re = QRegularExpression(pattern, opts);
  e.re.optimize();  // compile now, once, into the shared data every copy uses
  if (e.re.isValid()) e.code = compileForTests(pattern, opts);
  ++c.compiled;
  return *c.map.insert(key, std::move(e));
}

QString impRegexErrorText(const QString& pattern, const QString& where,
                          const QRegularExpression& re) {
  return QStringLiteral("Expression régulière incorrecte \"%1\" (%2) : %3, position %4")
      .arg(pattern, where, re.errorString(), QString::number(re.patternErrorOffset()));
}

QString impRegexLimitText(const QString& pattern, const QString& where, int line,
                          qsizetype valueLength, const QString& reason) {
  QString place = where;
  if (line >= 0) {
    if (!place.isEmpty()) place += QStringLiteral(", ");
    place += QStringLiteral("ligne ") + QString::number(line + 1);
  }
  if (!place.isEmpty()) place = QStringLiteral(" (") + place + u')';
  const QString why = reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + u')';
  return QStringLiteral(
             "Expression régulière trop coûteuse \"%1\"%2 : elle demande trop de travail sur une "
             "valeur de %3 caractères%4 ; simplifiez-la")
      .arg(pattern, place, QString::number(valueLength), why);
}

void impRequireQtMatch(const QRegularExpression& re, bool matchValid, const QString& subject,
                       const ImpPatternPlace& where, int line) {
  if (matchValid || !re.isValid() || !subject.isValidUtf16()) return;
  throw EImpPatternLimit(impRegexLimitText(re.pattern(), where.text(), line, subject.size()));
}

const ImpRegexEntry& impCheckedRegexEntry(const QString& pattern,
                                          QRegularExpression::PatternOptions opts,
                                          const QString& where) {
  const ImpRegexEntry& e = impRegexEntry(pattern, opts);
  if (!e.re.isValid()) throw EImpPatternError(impRegexErrorText(pattern, where, e.re));
  return e;
}

QRegularExpression impRegex(const QString& pattern, QRegularExpression::PatternOptions opts) {
  return impRegexEntry(pattern, opts).re;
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
                        const QString& replacement, const ImpPatternPlace& where, int line) {
  const int groupCount = re.captureCount();
  return impReplaceMatches(re, subject, where, line,
                           [&](QString& out, const QRegularExpressionMatch& m) {
                             expand(out, m, subject, replacement, groupCount);
                           });
}
