#pragma once
// The filter model the loader builds from one filter file: its zones (with their fields, helpers
// and conditions), subzones, line transformers, lookup tables, options, the in-memory tables of
// its table zones, how its files are read (the reader settings of its "filter" element), its BOF
// and EOF scripts and every script its zones and helpers share. The loader adds to it; the run
// reads it and changes the run-time members of the objects it holds, never the lists themselves.

#include <QChar>
#include <QString>
#include <memory>
#include <vector>

#include "ImpModel.h"
#include "ImpTypes.h"

class ImpImporter;
class TPSScript;

// What the "filter" element says about reading the filter's files and searching their headers.
struct ImpReaderSettings {
  impFileType FileType = ftExcel;
  // The engine the filter names; each file may be read by another (ImpInput::Engine).
  impEngine Engine = eeFileRead;
  // For a workbook given to a text filter.
  impEngine xlsEngine = eeCx;
  QString Encoding = QStringLiteral("UTF8");
  // #0: detected from the first lines of the first file (among PossibleDelim).
  QChar csvDelim = QChar(0);
  QString PossibleDelim;
  QChar strsep = QChar(0);
  bool ReconcileLines = false;
  bool RemoveNulls = false;
  bool Unquote = false;
  bool FirstMatchingZoneOnly = false;
  int MaxHeader = 20;
};

class ImpFilterModel {
 public:
  // The zones it makes belong to AOwner (TImpZone::fImporter).
  explicit ImpFilterModel(ImpImporter& AOwner);
  ~ImpFilterModel();
  ImpFilterModel(const ImpFilterModel&) = delete;
  ImpFilterModel& operator=(const ImpFilterModel&) = delete;

  // Each appends a new, empty object to its list and returns it.
  TImpZone* AddZone();
  TImpSubZone* AddSubZone();
  TImpTransformer* AddTransformer();
  TImpLookupTable* AddLookupTable();
  TImpOption* AddOption();
  TImpTable* AddTable(std::unique_ptr<TImpTable> ATable);
  void SetReaderSettings(const ImpReaderSettings& ASettings) { settings_ = ASettings; }
  void SetOnBOFProg(std::unique_ptr<TPSScript> AScript);
  void SetOnEOFProg(std::unique_ptr<TPSScript> AScript);
  // A zone's or helper's script, shared by the zone's clones: kept until the model goes.
  TPSScript* KeepScript(std::unique_ptr<TPSScript> AScript);

  const TImpZoneList& Zones() const { return Zones_; }
  const TImpSubZoneList& SubZones() const { return SubZones_; }
  const TImpTransformerList& Transformers() const { return Transformers_; }
  const TImpTableList& Tables() const { return Tables_; }
  const TImpLookupTablesList& LookupTables() const { return LookupTables_; }
  const TImpOptionList& Options() const { return Options_; }
  const ImpReaderSettings& settings() const { return settings_; }
  TPSScript* OnBOFProg() const { return OnBOFProg_.get(); }
  TPSScript* OnEOFProg() const { return OnEOFProg_.get(); }
  const std::vector<std::unique_ptr<TPSScript>>& CompiledScripts() const {
    return CompiledScripts_;
  }

  // The field of a level: the first zone of the level, in filter order, that holds it, else the
  // parents of the level's last zone (the scripts' "#level.field").
  TImpZoneField* FindFieldOfLevel(TImpLevel* ALevel, const QString& AFieldName) const;
  // Drops the current records of a zone and of the zones below it (AbortThisLine).
  void IgnoreZoneRecords(TImpZone* AZone) const;

 private:
  ImpImporter& owner_;
  // Declared first, so that they go last: zones and helpers point at them.
  std::vector<std::unique_ptr<TPSScript>> CompiledScripts_;
  std::unique_ptr<TPSScript> OnEOFProg_;
  std::unique_ptr<TPSScript> OnBOFProg_;
  TImpLookupTablesList LookupTables_;
  TImpTableList Tables_;
  TImpZoneList Zones_;
  TImpSubZoneList SubZones_;
  TImpTransformerList Transformers_;
  TImpOptionList Options_;
  ImpReaderSettings settings_;
};
