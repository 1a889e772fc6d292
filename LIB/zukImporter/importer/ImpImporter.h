#pragma once
// ImpImporter: the engine's side of TImporter, the one kind of importer there is. It owns what the
// engine builds for one import, in parts that keep their state to themselves: what the host
// declared, the filter model the loader builds, the input being read and the run's state. Its own
// operations are the host contract and the steps of the run, which join the parts: the header
// search, the analysis of a line, the filling of a zone's fields and the closing of records. Only
// the importer's own files and the engine's tests include it; hosts see TImporter alone.

#include <QString>

#include "ImpDeclarations.h"
#include "ImpFilterModel.h"
#include "ImpInput.h"
#include "ImpModel.h"
#include "ImpRunState.h"
#include "ImpTypes.h"
#include "ImpValue.h"
#include "TImporter.h"

class ImpPatternPlace;

class ImpImporter final : public TImporter {
 public:
  ImpImporter();
  ~ImpImporter() override;

  // --- Host contract (TImporter.cpp): TImporter's operations of the same names hand over to
  // these; the engine's own code calls them directly.
  TImpLevel* AddLevel(TImpLevel* AParent, const QString& AName) {
    return declarations_.AddLevel(AParent, AName);
  }
  TImpFieldDef* AddFieldDef(TImpLevel* ALevel, const QString& AName, impFieldType AType,
                            ImpValue* ALink, int AMaxLength) {
    return declarations_.AddFieldDef(ALevel, AName, AType, ALink, AMaxLength);
  }
  TImpFieldDef* AddFieldDef(TImpLevel* ALevel, const QString& AName, impFieldType AType,
                            const QString& AFieldName, int AMaxLength) {
    return declarations_.AddFieldDef(ALevel, AName, AType, AFieldName, AMaxLength);
  }
  TImpGlobalField* AddGlobalField(const QString& AName, impFieldType AType, void* ALink,
                                  bool IsVariant) {
    return declarations_.AddGlobalField(AName, AType, ALink, IsVariant);
  }
  void ResetFileNames() { declarations_.ResetFileNames(); }
  void AddFileName(const QString& AFileName) { declarations_.AddFileName(AFileName); }
  void LoadFilter(const QString& AFileName);
  impProcessResultStatus DoImport(bool CheckOnly, int AMaxLigne, TImporterLogCallback AOnLog,
                                  TImporterProgressCallback AOnProgress,
                                  TImporterPostCallback AOnPost,
                                  TImporterReloadCallback AOnReload = nullptr,
                                  TImporterResaveCallback AOnResave = nullptr);
  void DumpZones();

  // --- The parts.
  ImpDeclarations& declarations() { return declarations_; }
  const ImpDeclarations& declarations() const { return declarations_; }
  ImpFilterModel& model() { return model_; }
  const ImpFilterModel& model() const { return model_; }
  ImpInput& input() { return input_; }
  const ImpInput& input() const { return input_; }
  ImpRunState& run() { return run_; }
  const ImpRunState& run() const { return run_; }

  // --- Steps of the run that the tests drive on their own.
  // Tests a regular expression (with the "!" and "/i/" prefixes) against the trimmed text of a
  // cell of the current line, or of a line RowDelta away, after the helpers of one moment.
  // APlace names the pattern in the message of a test that needs too much work.
  bool MatchAtPos(TImpZone* AZone, const QString& APattern, int Start, int Length, int RowDelta,
                  impHelpersWhen AWhen, TImpHelperList* AHelpers, const ImpPatternPlace& APlace);
  // The per-file (ireNewFile) or per-sheet (ireNewTab) reset of zones, fields and levels; a new
  // sheet also re-evaluates the zones' validity and starts the data phase when it can.
  void ResetRunTimeData(impResetEvent AEvent);

 private:
  // The run: the files, the passes of one file, what a pass takes from the open file, one pass.
  impProcessResultStatus RunFiles(bool CheckOnly, int AMaxLigne);
  void RunPasses(bool CheckOnly, int AMaxLigne);
  void PreparePass();
  void ProcessTab(bool CheckOnly);
  void ProcessLine(int ARestartLine);
  void SwitchSheet(int ARestartLine);
  void EndPass();
  void StartReading();
  // Header search and zone validity.
  void SearchHeaders();
  void SearchFieldHeader(TImpZone* AZone, TImpZoneField* AField, int& ALastColumn);
  void CheckZonesValidity();
  void RemoveZone(TImpZone* AZone);
  // Line analysis and the closing of records.
  void AnalyzeLine(TImpZone* AZone);
  void CheckZoneActive(TImpZone* AZone);
  void DetectSubZone();
  bool NewRecordConditionsMet(TImpZone* AZone);
  bool ConditionMet(TImpZone* AZone, const TImpNewrecCondition* ACondition);
  bool FieldActiveForCondition(TImpZone* AZone, TImpZoneField* AField);
  bool ChangeCondition(TImpZone* AZone, TImpZoneField* AField);
  void CloseLevels(TImpLevel* ALevel);
  void CloseLevel(TImpLevel* ALevel, int ADepth);
  // Field filling.
  void FillZoneWithData(TImpZone* AZone, bool BeforeHeaders);
  bool ReadField(TImpZone* AZone, TImpZoneField* AField, bool BeforeHeaders, ImpValue& AValue);
  void StoreField(TImpZone* AZone, TImpZoneField* AField, ImpValue& AValue, bool BeforeHeaders);
  ImpValue ApplyHelpers(TImpZone* AZone, impHelpersWhen AWhen, const TImpHelperList* AHelpers,
                        const ImpValue& AValue);

  ImpDeclarations declarations_;
  ImpFilterModel model_;
  ImpRunState run_;
  ImpInput input_;
};
