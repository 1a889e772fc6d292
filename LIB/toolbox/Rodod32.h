#pragma once
// Toolbox: small string, number and path routines shared by the engine and the application.
// Positions count UTF-16 units from 1.

#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <vector>

QString GetToken(const QString& S, int N, QChar Sep);
QString GetTokenMulti(const QString& S, int N, const QString& Seps);
// Throws EConvertError("Erreur !!! icwq(...)") for the sentinel field.
QString icwq(const QString& S, int N, QChar Delim, QChar Quote);
// Every field of a delimited line as icwq cuts them (field N of icwq is element N - 1), without
// icwq's sentinel test and its one-character rule.
QStringList icwqFields(const QString& S, QChar Delim, QChar Quote);
// The same into a list kept by the caller, whose storage is reused line after line.
void icwqSplit(const QString& S, QChar Delim, QChar Quote, QStringList& Fields);
// One field of that split, from i (where a field starts) to the delimiter that ends it (or the
// end of S), where i is left. True when the field holds no quote: it is then the plain cut from
// the start to i. False when it does: Text is then what the walk of its quotes makes of it.
bool icwqNextField(QStringView S, qsizetype& i, QChar Delim, QChar Quote, QString& Text);
QString StrAfterNth(const QString& S, int N, QChar C);
bool StartsWithStr(const QString& S, const QString& Prefix);
QString RepeatChar(QChar C, int N);
QString TwoDigits(int V);
int StrToIntZero(const QString& S);
double StrToFloatZero(const QString& S);
QString PadLeft(const QString& S, QChar C, int N);
QString PadRight(const QString& S, QChar C, int N);
void AppendSep(QString& List, const QString& Sep, const QString& Item);
QString DirWithBackslash(const QString& S);
bool HasFileExtension(const QString& S);
// Currency values are signed counts of ten-thousandths.
int64_t RoundCurrency2(int64_t V);
int64_t RoundTo8(double X);

// Folder of the rounding log "ArrondisLog.txt": the program's folder unless a host or a test
// sets another one.
QString RoundingLogFolder();
void SetRoundingLogFolder(const QString& folder);

// A small map from text keys (letter case ignored) to integers, in insertion order.
class tIntegerHash {
 public:
  struct Entry {
    QString key;
    int value = 0;
  };
  int IndexOf(const QString& Name) const;
  int GetValue(const QString& AName) const;
  void SetValue(const QString& AName, int AValue);
  int GetCount() const { return static_cast<int>(FList.size()); }
  int Count() const { return GetCount(); }
  int GetIndexed(int AIndex, QString& Key) const;
  void Clear() { FList.clear(); }

  std::vector<Entry> FList;
};
