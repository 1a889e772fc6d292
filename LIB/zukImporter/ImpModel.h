#pragma once
// The filter model: record levels, field definitions, global fields, options, lookup tables,
// subzones, line transformers, zones with their fields, helpers and new-record conditions, and
// the in-memory tables of table zones, with the run-time state the engine hangs on them.

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "ImpOwningList.h"
#include "ImpTypes.h"
#include "ImpValue.h"

class ImpImporter;
class TImpLevel;
class TImpZone;
class TImpZoneField;
class TImpLookupTable;
class TImpSubZone;
class TImpTable;

class TImpLevel {
 public:
  TImpLevel();
  void ResetRunTimeData(impResetEvent ire);

  QString fname;
  TImpLevel* fParent = nullptr;
  int Serial = 0;
  int LastSerialPosted = 0;
  int LastLineSerialWasIncremented = -1;
  bool AtLeastOneZoneForThisLevel = false;
  bool AtLeastOneZoneOk = false;
  bool MustBeClosed = false;
};

// Zones of the level "none" are not records of the host (sheet switches, tables, type none); a
// zone without a level counts as one of them.
inline bool isNoneLevel(const TImpLevel* level) {
  return level == nullptr || level->fname == QLatin1String("none");
}

class TImpGlobalField {
 public:
  QString fname;
  impFieldType ftype = iftString;
  // The host's variable: an ImpValue when IsVariant, otherwise a plain QString, int32_t, double
  // or bool according to ftype (a date is a double).
  void* fValuePtr = nullptr;
  bool IsVariant = false;
};

class TImpFieldDef {
 public:
  void Assign(const TImpFieldDef* Source);

  QString fname;
  impFieldType ftype = iftString;
  TImpLevel* flevel = nullptr;
  ImpValue* fFieldLink = nullptr;
  QString fFieldName;
  int fMaxLength = 0;
};

class TImpOption {
 public:
  QString fname;
  impFieldType ftype = iftString;
  bool required = false;
  QString checkregex;
  ImpValue defaultvalue;
  ImpValue value;
  QString desc;
  QString hint;
  QString desc_en;
  QString hint_en;
};

// Keys compare without regard to letter case, accented letters included; kept in the order
// they were first stored.
class TImpLookupTable {
 public:
  void Clear();
  int GetCount() const { return static_cast<int>(FList.size()); }
  int IndexOf(const QString& Name) const;
  ImpValue GetValue(const QString& AName) const;
  void SetValue(const QString& AName, const ImpValue& AValue);

  struct Entry {
    QString key;
    ImpValue value;
  };
  QString FName;
  impFieldType fValueType = iftString;
  std::vector<Entry> FList;
};

class TImpSubZone {
 public:
  QString fname;
  int fCol = 0;
  QString fRegex;
  bool fSkipLine = false;
};

class TImpTransformer {
 public:
  impSectionType ASection = istHeadersOrBody;
  QString AFind;
  QString AReplace;
  QString AReplaceAll;
  impTransformerActions Action = itaNone;
};

// The in-memory table of a table zone: one column per field of the zone, named after the
// field's definition; text columns hold up to 200 characters.
class ImpMemTable {
 public:
  struct Column {
    QString name;
    impFieldType type = iftString;
    int size = 0;  // characters a text column holds; 0 for the other types
  };
  int FindColumn(const QString& name) const;  // letter case ignored; -1 when absent
  void ClearRows() { Rows.clear(); }

  std::vector<Column> Columns;
  std::vector<std::vector<ImpValue>> Rows;
};

class TImpTable {
 public:
  QString fname;
  std::unique_ptr<ImpMemTable> vt;
};

class TImpHelper {
 public:
  TImpZoneField* fParentZoneField = nullptr;
  impHelpersWhen fWhen = hwNone;
  impHelpersType fType = htRegex;
  QString fFind;
  QString fReplace;
  QString fReplaceElse;
  QString fSplitChars;
  QString fSplitCount;
  bool fSplitDefaultTo1 = false;
  QChar fPadChar = QChar(0);
  int fPadLength = 0;
  QString fUDName;
  bool fKeepIfLookupFail = false;
  QString fTable;
  QString fKeyField;
  QString fValueField;
  QString fLogPrefix;
  TImpLookupTable* fLookup = nullptr;
  TImpZoneField* fSecondZoneField = nullptr;
  TPSScript* OnHlpProg = nullptr;
};

using TImpHelperList = ImpOwningList<TImpHelper>;

class TImpNewrecCondition {
 public:
  TImpZoneField* fField = nullptr;
  impNewrecConditionType fType = nrctRegex;
  QString fregex;
  int NthLineModulo = 0;
};

class TImpZoneField {
 public:
  TImpZoneField();
  ~TImpZoneField();
  void Reset();

  TImpFieldDef* fFieldDef = nullptr;
  TImpZone* fZone = nullptr;
  int fOriginalStart = 0;
  int fLength = 0;
  QString fCol;
  QString fghregex;
  impCheckType fCheckType = ctNone;
  QString fCheckRegex;
  QString fSaveRegex;
  impFailAction fOnFail = faNull;
  QString fOnFailMessage;
  QString fIsActiveCol;
  QString fIsActiveRegex;
  int fIsActiveStart = 0;
  int fIsActiveLength = 0;
  int fIsActiveRowDelta = 0;
  bool fIsSticky = false;
  bool fExcludeZone = false;
  ImpValue forcedvalue = ImpValue::null();
  ImpValue defaultvalue = ImpValue::null();
  std::unique_ptr<TImpHelperList> fHelpers;
  bool ReadAsString = false;
  bool Optional = false;
  bool keepcrlf = false;
  bool FillBeforeHeadersFound = false;
  impKeyType KeyType = ktNone;
  bool AllowEmptyPKey = false;
  QString fCodeType;
  TImpSubZone* fSubZone = nullptr;
  bool ghfound = false;
  int fStart = 0;
  ImpValue Value;
  ImpValue OldValue;
  ImpValue LastLineValue;
  ImpValue LastNonEmptyValue;
  bool IsPostable = false;
  bool WasOnceValid = false;
  bool fWasDisabled = false;
};

class TImpZoneFieldList : public ImpOwningList<TImpZoneField> {
 public:
  TImpZoneField* FallBackField = nullptr;
};

class TImpZone {
 public:
  TImpZone();
  ~TImpZone();

  TImpZoneField* FindField(const QString& name) const;
  TImpZoneField* FindFieldUp(const QString& name) const;
  void Reset(impResetEvent ire);
  void CloneFrom(const TImpZone* source, bool withHelpers);
  void CloseRecord(bool abandon);
  // Whether the zone can be read on the current sheet; it reads its importer's abort flags, so it
  // is defined with the zone-validity pass of the run.
  void Validate();

  QString fname;
  TImpLevel* fLevel = nullptr;
  int fStart = 0;
  QString fCol;
  QString fghregex;
  std::unique_ptr<TImpZoneFieldList> fFields;
  impNewrecOperator fNewrecOperator = nroAnd;
  ImpOwningList<TImpNewrecCondition> fNewrecConditions;
  impZoneType fZoneType = ztNone;
  TImpZone* fParent = nullptr;
  TPSScript* OnOpenProg = nullptr;
  TPSScript* OnPostProg = nullptr;
  QString fIsActiveCol;
  int fIsActiveRowDelta = 0;
  QString fIsActiveRegex;
  int fIsActiveStart = 0;
  int fIsActiveLength = 0;
  bool fHasStorableFields = false;
  TImpSubZone* fSubZone = nullptr;
  bool fIsClone = false;
  QString fZoneGroupIdentifier;
  ImpImporter* fImporter = nullptr;
  bool ghfound = false;
  bool isvalid = false;
  bool isopen = false;
  bool IgnoreCurrentRec = false;
  bool ZoneIsActive = false;
  bool ZoneIsExcluded = false;
  QString fActiveZoneGroupIdentifier;
  TImpTable* fImpTable = nullptr;
  // The line (from 0) on which the zone's current record opened, its first value stored there:
  // where a host says a record it posts was read. -1 until a record opens on the sheet.
  int RecordLine = -1;
};

class TImpLevelList : public ImpOwningList<TImpLevel> {
 public:
  TImpLevel* FindLevel(const QString& LevelName) const;
};
class TImpGlobalFieldList : public ImpOwningList<TImpGlobalField> {
 public:
  TImpGlobalField* findByName(const QString& AName) const;
};
class TImpOptionList : public ImpOwningList<TImpOption> {
 public:
  TImpOption* findByName(const QString& AName) const;
};
using TImpFieldDefList = ImpOwningList<TImpFieldDef>;
using TImpLookupTablesList = ImpOwningList<TImpLookupTable>;
class TImpSubZoneList : public ImpOwningList<TImpSubZone> {
 public:
  TImpSubZone* FindsubZoneByName(const QString& AName) const;
};
using TImpTransformerList = ImpOwningList<TImpTransformer>;
class TImpZoneList : public ImpOwningList<TImpZone> {
 public:
  TImpZone* FindZoneByName(const QString& AName) const;
  TImpZone* FallBackField = nullptr;
};
class TImpTableList : public ImpOwningList<TImpTable> {
 public:
  TImpTable* FindTableByName(const QString& AName) const;
};
