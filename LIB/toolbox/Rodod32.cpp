// Toolbox: tokens and delimited fields, prefix tests, number reading that never fails, padding,
// list joining and path tests, and the integer map.

#include "Rodod32.h"

#include "ImpFindChar.h"

#include "ImpNumberText.h"
#include "ImpException.h"

namespace {

QString tokenOf(const QString& S, int N, const QString& seps) {
  QString result;
  if (S.isEmpty() || N < 1) return result;
  int token = 1;
  bool escaped = false;
  for (const QChar ch : S) {
    const bool isSep = seps.contains(ch);
    if (escaped) {
      escaped = false;
      if (token != N) continue;
      if (!isSep) result += QLatin1Char('\\');
      result += ch;
    } else if (ch == QLatin1Char('\\')) {
      escaped = true;
    } else if (isSep) {
      ++token;
    } else if (token == N) {
      result += ch;
    }
  }
  return result;
}

}  // namespace

QString GetToken(const QString& S, int N, QChar Sep) {
  return tokenOf(S, N, QString(Sep));
}

QString GetTokenMulti(const QString& S, int N, const QString& Seps) {
  QString seps = Seps;
  // "$09", "$3B": one separator given by its code.
  if (Seps.size() == 3 && Seps.at(0) == QLatin1Char('$')) {
    const int code = StrToIntZero(Seps);
    if (code > 0) seps = QString(QChar(static_cast<char16_t>(code)));
  }
  return tokenOf(S, N, seps);
}

namespace {

// One field of icwq's walk that holds a quote, from `i` to its end: quotes open and close, a
// doubled quote stands for one, a quote inside unquoted text is kept. Leaves `i` on the
// delimiter that ends the field (or on the end of the line).
QString quotedField(QStringView S, qsizetype& i, QChar Delim, QChar Quote) {
  const qsizetype len = S.size();
  QString current;
  qsizetype runStart = -1;
  auto keep = [&runStart](qsizetype at) {
    if (runStart < 0) runStart = at;
  };
  auto drop = [&](qsizetype at) {
    if (runStart >= 0) current.append(S.constData() + runStart, at - runStart);
    runStart = -1;
  };
  int taken = 0;
  bool inQuotes = false;
  bool skipNext = false;
  for (; i < len; ++i) {
    if (skipNext) {
      drop(i);
      skipNext = false;
      continue;
    }
    const QChar ch = S.at(i);
    const bool nextIsQuote = i + 1 < len && S.at(i + 1) == Quote;
    if (ch != Quote) {
      if (ch == Delim && !inQuotes) break;
      keep(i);
      ++taken;
    } else if (inQuotes) {
      if (nextIsQuote) {
        keep(i);
        ++taken;
        skipNext = true;
      } else {
        drop(i);
        inQuotes = false;
      }
    } else if (taken > 0) {
      keep(i);
      ++taken;
      if (nextIsQuote) skipNext = true;
    } else {
      drop(i);
      inQuotes = true;
    }
  }
  drop(i);
  return current;
}

}  // namespace

bool icwqNextField(QStringView S, qsizetype& i, QChar Delim, QChar Quote, QString& Text) {
  // The walk never depends on the field asked for, so one pass cuts every field. A field
  // without a quote is a plain cut of the line; only a field with one needs the full walk.
  const char16_t* p = S.utf16();
  const char16_t delim = Delim.unicode();
  const char16_t quote = Quote.unicode();
  const qsizetype len = S.size();
  const qsizetype start = i;
  i = impFindEither(p, i, len, delim, quote);
  if (i < len && p[i] == quote) {
    i = start;
    Text = quotedField(S, i, Delim, Quote);
    return false;
  }
  return true;
}

void icwqSplit(const QString& S, QChar Delim, QChar Quote, QStringList& Fields) {
  Fields.clear();
  qsizetype i = 0;
  for (;;) {
    const qsizetype start = i;
    QString walked;
    if (icwqNextField(S, i, Delim, Quote, walked))
      Fields.append(S.mid(start, i - start));
    else
      Fields.append(std::move(walked));
    if (i >= S.size()) return;
    ++i;  // past the delimiter
  }
}

QStringList icwqFields(const QString& S, QChar Delim, QChar Quote) {
  QStringList fields;
  icwqSplit(S, Delim, Quote, fields);
  return fields;
}

QString icwq(const QString& S, int N, QChar Delim, QChar Quote) {
  if (S.isEmpty()) return QString();
  if (S.size() == 1) return S;
  const QStringList fields = icwqFields(S, Delim, Quote);
  if (N < 1 || N > fields.size()) return QString();
  const QString& result = fields.at(N - 1);
  // The walk stops as soon as it passes field N: only a last field reaches the sentinel test.
  if (N == fields.size() && result == QStringLiteral("§§ERROR§§"))
    throw EConvertError(QStringLiteral("Erreur !!! icwq(%1,%2,%3,%4)")
                            .arg(S, QString::number(N), QString(Delim), QString(Quote)));
  return result;
}

QString StrAfterNth(const QString& S, int N, QChar C) {
  if (N <= 0) return QString();
  int seen = 0;
  for (qsizetype i = 0; i < S.size(); ++i) {
    if (S.at(i) != C) continue;
    if (++seen == N) return S.mid(i + 1);
  }
  return QString();
}

bool StartsWithStr(const QString& S, const QString& Prefix) {
  return S.startsWith(Prefix, Qt::CaseSensitive);
}

QString RepeatChar(QChar C, int N) {
  return N <= 0 ? QString() : QString(N, C);
}

QString TwoDigits(int V) {
  if (V >= 100) return QStringLiteral("++");
  return QStringLiteral("%1").arg(V, 2, 10, QLatin1Char('0'));
}

int StrToIntZero(const QString& S) {
  int32_t v = 0;
  return impReadInt32(S, v) ? v : 0;
}

double StrToFloatZero(const QString& S) {
  QString t = S;
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  qsizetype i = 0;
  while (i < t.size() && t.at(i) == QLatin1Char(' ')) ++i;
  double v = 0;
  return impReadDecimal(QStringView(t).mid(i), v) ? v : 0.0;
}

QString PadLeft(const QString& S, QChar C, int N) {
  if (N <= 0) return QString();
  if (S.size() >= N) return S.left(N);
  return QString(N - S.size(), C) + S;
}

QString PadRight(const QString& S, QChar C, int N) {
  if (N <= 0) return QString();
  if (S.size() >= N) return S.left(N);
  return S + QString(N - S.size(), C);
}

void AppendSep(QString& List, const QString& Sep, const QString& Item) {
  if (List.isEmpty())
    List = Item;
  else
    List += Sep + Item;
}

QString DirWithBackslash(const QString& S) {
  if (S.isEmpty()) return QStringLiteral(".\\");
  if (S.endsWith(QLatin1Char(':'))) return S + QStringLiteral(".\\");
  if (S.endsWith(QLatin1Char('\\'))) return S;
  return S + QLatin1Char('\\');
}

bool HasFileExtension(const QString& S) {
  for (qsizetype i = S.size() - 1; i >= 0; --i) {
    if (S.at(i) == QLatin1Char('.')) return true;
    if (S.at(i) == QLatin1Char('\\')) return false;
  }
  return false;
}

int tIntegerHash::IndexOf(const QString& Name) const {
  for (size_t i = 0; i < FList.size(); ++i)
    if (QString::compare(FList[i].key, Name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  return -1;
}

int tIntegerHash::GetValue(const QString& AName) const {
  const int i = IndexOf(AName);
  return i < 0 ? 0 : FList[static_cast<size_t>(i)].value;
}

void tIntegerHash::SetValue(const QString& AName, int AValue) {
  const int i = IndexOf(AName);
  if (i >= 0)
    FList[static_cast<size_t>(i)].value = AValue;
  else
    FList.push_back(Entry{AName, AValue});
}

int tIntegerHash::GetIndexed(int AIndex, QString& Key) const {
  if (AIndex < 0 || AIndex >= GetCount()) return 0;
  Key = FList[static_cast<size_t>(AIndex)].key;
  return FList[static_cast<size_t>(AIndex)].value;
}
