// Levels, definitions, lookup tables and the find operations of the model's lists.

#include "ImpModel.h"

#include "ImpNames.h"

namespace {

// Letters a to z folded to capitals, every other character compared as it is: filter authors
// write zone and table names in ASCII, and accented names must stay distinct.
bool sameAsciiNoCase(const QString& a, const QString& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    char16_t x = a.at(i).unicode();
    char16_t y = b.at(i).unicode();
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

TImpLevel::TImpLevel() {
  ResetRunTimeData(ireNewFile);
}

void TImpLevel::ResetRunTimeData(impResetEvent) {
  AtLeastOneZoneOk = false;
}

void TImpFieldDef::Assign(const TImpFieldDef* Source) {
  if (!Source) return;
  fname = Source->fname;
  ftype = Source->ftype;
  flevel = Source->flevel;
  fFieldLink = Source->fFieldLink;
  fMaxLength = Source->fMaxLength;
}

void TImpLookupTable::Clear() {
  while (!FList.empty()) FList.pop_back();
}

int TImpLookupTable::IndexOf(const QString& Name) const {
  for (size_t i = 0; i < FList.size(); ++i)
    if (QString::compare(FList[i].key, Name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  return -1;
}

ImpValue TImpLookupTable::GetValue(const QString& AName) const {
  const int i = IndexOf(AName);
  return i < 0 ? ImpValue::null() : FList[static_cast<size_t>(i)].value;
}

void TImpLookupTable::SetValue(const QString& AName, const ImpValue& AValue) {
  const int i = IndexOf(AName);
  if (i >= 0)
    FList[static_cast<size_t>(i)].value = AValue;
  else
    FList.push_back(Entry{AName, AValue});
}

int TImpMemTable::FindColumn(const QString& name) const {
  for (size_t i = 0; i < Columns.size(); ++i)
    if (QString::compare(Columns[i].name, name, Qt::CaseInsensitive) == 0)
      return static_cast<int>(i);
  return -1;
}

TImpLevel* TImpLevelList::FindLevel(const QString& LevelName) const {
  for (const auto& l : *this)
    if (l->fname == LevelName) return l.get();
  return nullptr;
}

TImpGlobalField* TImpGlobalFieldList::findByName(const QString& AName) const {
  const QString sought = impAsciiLower(AName);
  for (const auto& g : *this)
    if (g->fname == sought) return g.get();
  return nullptr;
}

TImpOption* TImpOptionList::findByName(const QString& AName) const {
  const QString sought = impAsciiLower(AName);
  for (const auto& o : *this)
    if (o->fname == sought) return o.get();
  return nullptr;
}

TImpSubZone* TImpSubZoneList::FindsubZoneByName(const QString& AName) const {
  for (const auto& s : *this)
    if (sameAsciiNoCase(s->fname, AName)) return s.get();
  return nullptr;
}

TImpZone* TImpZoneList::FindZoneByName(const QString& AName) const {
  for (const auto& z : *this)
    if (sameAsciiNoCase(z->fname, AName)) return z.get();
  return nullptr;
}

TImpTable* TImpTableList::FindTableByName(const QString& AName) const {
  for (const auto& t : *this)
    if (sameAsciiNoCase(t->fname, AName)) return t.get();
  return nullptr;
}

bool impSameAsciiNoCase(const QString& a, const QString& b) {
  return sameAsciiNoCase(a, b);
}

QString impAsciiLower(const QString& s) {
  QString r = s;
  for (qsizetype i = 0; i < r.size(); ++i) {
    const char16_t c = r.at(i).unicode();
    if (c >= u'A' && c <= u'Z') r[i] = QChar(static_cast<char16_t>(c + 32));
  }
  return r;
}

QString impAsciiUpper(const QString& s) {
  QString r = s;
  for (qsizetype i = 0; i < r.size(); ++i) {
    const char16_t c = r.at(i).unicode();
    if (c >= u'a' && c <= u'z') r[i] = QChar(static_cast<char16_t>(c - 32));
  }
  return r;
}
