#pragma once
// ImpImporter: the engine's side of TImporter, the one kind of importer there is. It holds what
// the engine builds for one import (the filter model, the readers and lines of the open file,
// the run state) and the steps of the loader, the run and the scripts. Only the engine's own
// sources and tests include it; hosts see TImporter alone.

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "ImpLineStore.h"
#include "ImpModel.h"
#include "ImpTypes.h"
#include "ImpValue.h"
#include "TImporter.h"

class ImpWorkbook;
class ImpSheet;
class ImpMappedText;
class ImpStreamReader;
class TPSScript;
class QDomElement;
class ImpZoneElementIndex;
class ImpPatternPlace;

class ImpImporter final : public TImporter {
 public:
  ImpImporter();
  ~ImpImporter() override;

  // --- Host contract (TImporter.cpp): TImporter's operations of the same names hand over to
  // these; the engine's own code calls them directly ---
  TImpLevel* AddLevel(TImpLevel* AParent, const QString& AName);
  TImpFieldDef* AddFieldDef(TImpLevel* ALevel, const QString& AName, impFieldType AType,
                            ImpValue* ALink, int AMaxLength);
  TImpFieldDef* AddFieldDef(TImpLevel* ALevel, const QString& AName, impFieldType AType,
                            const QString& AFieldName, int AMaxLength);
  TImpGlobalField* AddGlobalField(const QString& AName, impFieldType AType, void* ALink,
                                  bool IsVariant);
  void ResetFileNames();
  void AddFileName(const QString& AFileName);

  // What the host declared: levels, field definitions, global fields and input files.
  TImpFieldDefList FieldDefs;
  TImpLevelList Levels;
  TImpGlobalFieldList GlobalFields;
  QStringList FFilenames;

  // --- Filter loader (ImpLoader*.cpp) ---
  void LoadFilter(const QString& AFileName);

 private:
  // Each step reads one kind of element below the document element, in the fixed order of
  // LoadFilter; each raises EImporterException at the first fault and leaves what it read.
  void LoadLookups(const QDomElement& ARoot);
  void LoadSubZones(const QDomElement& ARoot);
  void LoadOptions(const QDomElement& ARoot);
  void LoadTransformers(const QDomElement& ARoot);
  void LoadReaderSettings(const QDomElement& ARoot);
  void LoadZones(const QDomElement& ARoot);
  void LoadZone(const ImpZoneElementIndex& AIndex, const QDomElement& AZoneElement);
  void LoadZoneHeader(TImpZone* AZone, const QDomElement& AZoneElement);
  void LoadZoneField(TImpZone* AZone, const QDomElement& AFieldElement);
  TImpZoneField* NewZoneField(TImpZone* AZone, const QDomElement& AFieldElement,
                              const QString& AFieldName);
  void LoadFieldAttributes(TImpZoneField* AField, const QDomElement& AFieldElement);
  void LoadNewrec(TImpZone* AZone, const QDomElement& ANewrecElement);
  void LoadHelper(TImpZoneField* AField, const QDomElement& AHelperElement);
  void LoadZoneScripts(const ImpZoneElementIndex& AIndex, const QDomElement& AZoneElement,
                       TImpZone* AZone);
  void LoadFileScripts(const QDomElement& ARoot);
  void PostProcessZones();
  // A zone or helper script: kept in CompiledScripts, shared by clones.
  TPSScript* CompileSharedScript(const QString& AName, const QString& AText);

 public:
  // The filter's model and settings, as LoadFilter reads them (OpenFile picks each file's own
  // engine from Engine and xlsEngine).
  TImpZoneList Zones;
  TImpSubZoneList SubZones;
  TImpTransformerList Transformers;
  TImpTableList Tables;
  TImpLookupTablesList LookupTables;
  TImpOptionList Options;
  impFileType FileType = ftExcel;
  impEngine Engine = eeFileRead;
  impEngine xlsEngine = eeCx;
  QString Encoding = QStringLiteral("UTF8");
  QChar csvDelim = QChar(0);
  QString PossibleDelim;
  QChar strsep = QChar(0);
  bool ReconcileLines = false;
  bool RemoveNulls = false;
  bool Unquote = false;
  bool FirstMatchingZoneOnly = false;
  int MaxHeader = 20;
  std::unique_ptr<TPSScript> OnBOFProg;
  std::unique_ptr<TPSScript> OnEOFProg;
  // Every compiled zone and helper script of the filter: shared by zones and their clones,
  // released with the importer.
  std::vector<std::unique_ptr<TPSScript>> CompiledScripts;

  // end of loader section

  // --- Import run: files, sheets, lines, header search, field filling, posting (ImpRun*.cpp) ---
  impProcessResultStatus DoImport(bool CheckOnly, int AMaxLigne, TImporterLogCallback AOnLog,
                                  TImporterProgressCallback AOnProgress,
                                  TImporterPostCallback AOnPost,
                                  TImporterReloadCallback AOnReload = nullptr,
                                  TImporterResaveCallback AOnResave = nullptr);
  void DumpZones();
  // One pass over the current sheet or text file, from line StartAtLine + 1.
  void ProcessTab(bool CheckOnly);
  void ResetRunTimeData(impResetEvent AEvent);
  void StartReading();
  void SearchHeaders();
  void CheckZonesValidity();
  void RemoveZone(TImpZone* AZone);
  void FillZoneWithData(TImpZone* AZone, bool BeforeHeaders);
  ImpValue ValueForZoneField(TImpZoneField* AField);
  void AnalyzeLine(TImpZone* AZone);
  void CheckZoneActive(TImpZone* AZone);
  void DetectSubZone();
  void CloseLevels(TImpLevel* ALevel);
  void CloseLevel(TImpLevel* ALevel, int ADepth);
  // The run's own steps: the file loop, the passes of one file, and what a pass takes from the
  // open file (its sheet, last line index and name).
  impProcessResultStatus RunFiles(bool CheckOnly, int AMaxLigne);
  void RunPasses(bool CheckOnly, int AMaxLigne);
  void PreparePass();

  // The run's state: DoImport's callbacks, the run's and the pass's flags, the sheet being read
  // and where the next pass starts.
  TImporterLogCallback OnLog;
  TImporterProgressCallback OnProgress;
  TImporterPostCallback OnPost;
  TImporterReloadCallback OnReload;
  TImporterResaveCallback OnResave;

  bool SomeheadersFound = false;
  bool SomeDataPosted = false;
  bool FatalError = false;
  int SheetIndex = 0;
  int SubSheetIndex = 0;
  int StartAtLine = -1;
  int FirstLineNumberAfterHeaders = -1;
  bool AllGlobalHeadersFound = false;
  bool AbortTab = false;
  bool AbortFile = false;
  bool SheetSwitchTriggered = false;
  TImpSubZone* CurrentSubZone = nullptr;
  bool SubZoneFoundStopProcessingLine = false;

  // end of run section

  // --- Input files, line sources and cell reading (io/, ImpCells*.cpp) ---
  // Prepares one input file: its kind, engine, readers and lines (ImpFiles.cpp).
  void OpenFile(const QString& AFileName);
  // ALineNumber (from 0, -1 when unknown) only names the line in the message of a transformer
  // pattern that needs too much work.
  QString ApplyTransformers(const QString& ALine, int ALineNumber = -1);
  // The same for a line of a source: a line given again (the same characters in the same place)
  // gives its transformed text without the transformers running again. Valid until the next call.
  const QString& ApplyTransformers(const ImpLineText& ALine, int ALineNumber = -1);
  const QString& StreamGetLine(int ALineNumber);
  // Raw line i of the open text file (the empty text past the last line) and the number of its
  // lines; for the stream source counting rewinds the stream to its start. The line is where its
  // source holds it, never copied: valid until the next line is read or the file changes.
  ImpLineText RawLine(int ALineNumber);
  // Line i as the cells see it: the raw line through the transformers (which set
  // TransformerAction). Valid until the next line is read. Every cell read asks for it: a file
  // held whole without transformers, the usual case, is answered here without a call.
  ImpLineText TextLine(int ALineNumber) {
    if (Engine != eeFileRead || Transformers.Count() > 0) return SourceTextLine(ALineNumber);
    TransformerAction = itaNone;
    return ImpLineText::of(sl, ALineNumber);
  }
  // TextLine of the other sources, and of lines that go through transformers.
  ImpLineText SourceTextLine(int ALineNumber);
  int TextLineCount();
  // Makes sheet AIndex of the open workbook the current one (rwsheet or dxsheet, by engine);
  // null when there is no such sheet. ImpSheet gives its name() and lastRow().
  ImpSheet* SelectSheet(int AIndex);
  static QString ReconcileCsvLines(const QString& AText);
  static QString ReconcileFixLines(const QString& AText);
  static QChar DetectCsvDelimiter(const QString& ALine, const QString& ACandidates);
  static void DeleteNullChars(QString& ALine);
  // Cells of the current line (ImpCells*.cpp).
  ImpValue GetStringAtPos(int Start, int Length, int RowDelta, bool KeepCRLF);
  ImpValue GetFloatAtPos(int Start, int Length);
  ImpValue GetIntegerAtPos(int Start, int Length);
  ImpValue GetDateAtPos(int Start, int Length);
  ImpValue GetBooleanAtPos(int Start, int Length);
  // APlace names the pattern in the message of a test that needs too much work.
  bool MatchAtPos(TImpZone* AZone, const QString& APattern, int Start, int Length, int RowDelta,
                  impHelpersWhen AWhen, TImpHelperList* AHelpers, const ImpPatternPlace& APlace);
  int LastColumn();
  QString UnquoteCell(const QString& AText) const;
  // The text GetStringAtPos(Start, 0, 0, false) gives for a delimited file, as a view into the
  // current line (valid until the next line is read), so a typed reader converts it without a
  // copy; false where only GetStringAtPos can give it (other file kinds, a debug log...).
  bool CsvCellView(int Start, QStringView& AView);
  int CountCsvFields(QStringView ALine) const;
  // Lines already transformed and compiled patterns, so that a cell read again costs no work
  // (shared_ptr: the type stays private to the readers).
  std::shared_ptr<struct ImpInputCache> InputCache;

  // The open file: its kind, its readers and lines, the stream's last line, what the
  // transformers chose for the current raw line.
  impFileType RealFileType = ftExcel;
  int MaxSheetIndex = 0;
  std::unique_ptr<ImpWorkbook> rwxls;
  ImpSheet* rwsheet = nullptr;
  std::unique_ptr<ImpWorkbook> dxxls;
  ImpSheet* dxsheet = nullptr;
  std::unique_ptr<ImpMappedText> mmt;
  ImpLineStore sl;
  std::unique_ptr<ImpStreamReader> zsr;
  int zsr_lastlinenumber = -1;
  QString zsr_lastline;
  impTransformerActions TransformerAction = itaNone;
  // end of input section

  // --- Value helpers (ImpHelpers.cpp) ---
  // Runs, in list order, the helpers of AHelpers whose moment is AWhen on a copy of AValue and
  // returns the result, converted back to the entry kind for float, integer and Boolean values.
  // AZone is the zone of the helpers' field. Raises EImporterException for an "eval" or
  // "regexeval" error and for a pattern the regular-expression library rejects, EConvertError
  // when "concat" mixes a number with a text that is not one.
  ImpValue ApplyHelpers(TImpZone* AZone, impHelpersWhen AWhen, const TImpHelperList* AHelpers,
                        const ImpValue& AValue);
  // The "code" helper: its script transforms the value (RunHelperScript).
  ImpValue RunCodeHelper(const TImpHelper& AHelper, const ImpValue& AValue);
  // The "tablelookup" helper: the value of the row of AHelper's table whose key is AValue.
  ImpValue TableLookup(TImpZone* AZone, const TImpHelper& AHelper, const ImpValue& AValue);
  // end of helpers section

  // --- Filter scripts (ImpScripts*.cpp) ---
  // Compiles a filter script; AName names it in the error "Erreur de compilation pour %s...".
  std::unique_ptr<TPSScript> CompileScript(const QString& AName, const QString& AText);
  // The compile hook: date and time routines, the 32 functions, one variable per field
  // definition, "value", then the host's OnAddCode.
  void OnScriptCompile(ImpImporter* Sender, TPSScript* Script);
  // OnPost scripts: the current zone's values go into the field variables and come back.
  void OnPostScriptExecute(ImpImporter* Sender, TPSScript* Script);
  void OnPostScriptAfterExecute(ImpImporter* Sender, TPSScript* Script);
  // Code helpers: HelperValue goes into "value" and comes back.
  void OnHelperScriptExecute(ImpImporter* Sender, TPSScript* Script);
  void OnHelperScriptAfterExecute(ImpImporter* Sender, TPSScript* Script);
  // Executes a script; a failed run sends one log line ("<error> at <proc>.<position>") and
  // returns false. Errors of the hooks leave as exceptions.
  bool ExecuteScript(TPSScript* AScript);
  // The runs of each kind, with the current zone and the hooks of the kind: a BOF or EOF
  // script (no current zone), a zone's OnOpen or OnPost script, a code helper's script
  // (returns the transformed value; the value unchanged when there is no script).
  void RunFileScript(TPSScript* AScript);
  void RunZoneOpenScript(TImpZone* AZone);
  void RunZonePostScript(TImpZone* AZone);
  ImpValue RunHelperScript(TPSScript* AScript, const ImpValue& AValue);
  // The field of a level: the first zone of the level, in filter order, that holds it.
  TImpZoneField* FindFieldOfLevel(TImpLevel* ALevel, const QString& AFieldName) const;
  // Drops the current records of a zone and of the zones below it (AbortThisLine).
  void IgnoreZoneRecords(TImpZone* AZone);
  // end of scripts section

  // --- Logging: sends a line to the log callback when one is set ---
  void Log(const QString& AMessage, bool IsDebug = true, int AIndent = 0);
  // Whether a debug line would reach the callback: callers test it before formatting one.
  bool LogsDebug() const { return OnLog && LogDebugLines; }
};
