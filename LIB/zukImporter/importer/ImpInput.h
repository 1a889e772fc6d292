#pragma once
// The input of the run: the file open now, read by the engine that suits it (a workbook and its
// sheet, or the lines of a text file held whole, mapped or streamed), the transformers applied to
// each raw line of text, and the cells of the current line as each field type reads them. How a
// file is read comes from the filter model's reader settings; the line read is the run's.

#include <QChar>
#include <QString>
#include <QStringView>
#include <memory>

#include "ImpFilterModel.h"
#include "ImpLineStore.h"
#include "ImpRunState.h"
#include "ImpTypes.h"
#include "ImpValue.h"

class ImpWorkbook;
class ImpSheet;
class ImpMappedText;
class ImpStreamReader;
class ImpPatternPlace;
struct ImpInputCache;

// Index of the last row of a sheet that holds data (the spreadsheet-component engines), or -1.
int dxGetLastRowIndex(const ImpSheet& sheet);

class ImpInput {
 public:
  ImpInput(const ImpFilterModel& AModel, ImpRunState& ARun);
  ~ImpInput();
  ImpInput(const ImpInput&) = delete;
  ImpInput& operator=(const ImpInput&) = delete;

  // --- The open file.
  // Prepares one input file: its kind, its engine, its readers and lines. A file that cannot be
  // read is noted in the run's statuses (prsFileLoadError); a workbook that cannot be read also
  // raises the reader's error.
  void OpenFile(const QString& AFileName);
  // A workbook already read, as the file: sheets are then selected in it (OpenFile's last step;
  // tests build one cell by cell).
  void UseWorkbook(std::unique_ptr<ImpWorkbook> ABook, impEngine AEngine);
  // What the file is read as: a workbook given to a text filter is a workbook.
  impFileType RealFileType() const { return RealFileType_; }
  // The engine reading the open file, which may not be the one the filter names.
  impEngine Engine() const { return Engine_; }
  int MaxSheetIndex() const { return MaxSheetIndex_; }
  // The delimiter of a delimited file: the filter's, or the one its first file showed.
  QChar csvDelim() const {
    const QChar filter = model_.settings().csvDelim;
    return filter != QChar(0) ? filter : detectedDelim_;
  }
  // Makes sheet AIndex of the open workbook the current one; null when there is no such sheet.
  ImpSheet* SelectSheet(int AIndex);
  ImpSheet* CurrentSheet() const { return Engine_ == eeXlsRW ? rwsheet_ : dxsheet_; }
  // The lines of a text file held whole (the file reader), as the reader made them.
  const ImpLineStore& sl() const { return sl_; }
  // A mapped file is released once its passes are done.
  void ReleaseMappedText();

  // --- Lines of a text file.
  // Raw line i of the open text file (the empty text past the last line); the line is where its
  // source holds it, never copied: valid until the next line is read or the file changes.
  ImpLineText RawLine(int ALineNumber);
  // Line i as the cells see it: the raw line through the transformers (which set
  // TransformerAction). Valid until the next line is read. Every cell read asks for it: a file
  // held whole without transformers, the usual case, is answered here without a call.
  ImpLineText TextLine(int ALineNumber) {
    if (Engine_ != eeFileRead || model_.Transformers().Count() > 0)
      return SourceTextLine(ALineNumber);
    TransformerAction_ = itaNone;
    return ImpLineText::of(sl_, ALineNumber);
  }
  // The number of lines; the stream source counts them by reading it and goes back to its start.
  int TextLineCount();
  // Line n of the stream source, which only moves forward: the line held, or the next one.
  const QString& StreamGetLine(int ALineNumber);
  // Index of the stream's last line fetched; -1 before the first, after a count and a reset.
  int zsr_lastlinenumber() const { return zsr_lastlinenumber_; }
  void ForgetStreamLine() { zsr_lastlinenumber_ = -1; }
  // After a sheet switch the stream goes back to its start; false for the other sources.
  bool RewindStream();
  // ALineNumber (from 0, -1 when unknown) only names the line in the message of a transformer
  // pattern that needs too much work.
  QString ApplyTransformers(const QString& ALine, int ALineNumber = -1);
  // The same for a line of a source: a line given again (the same characters in the same place)
  // gives its transformed text without the transformers running again. Valid until the next call.
  const QString& ApplyTransformers(const ImpLineText& ALine, int ALineNumber = -1);
  // What the transformers chose for the current raw line.
  impTransformerActions TransformerAction() const { return TransformerAction_; }
  void ClearTransformerAction() { TransformerAction_ = itaNone; }
  static QString ReconcileCsvLines(const QString& AText);
  static QString ReconcileFixLines(const QString& AText);
  static QChar DetectCsvDelimiter(const QString& ALine, const QString& ACandidates);

  // --- Cells of the current line.
  ImpValue GetStringAtPos(int Start, int Length, int RowDelta, bool KeepCRLF);
  ImpValue GetFloatAtPos(int Start, int Length);
  ImpValue GetIntegerAtPos(int Start, int Length);
  ImpValue GetDateAtPos(int Start, int Length);
  ImpValue GetBooleanAtPos(int Start, int Length);
  // The typed value a field takes from the current line (its forced value first).
  ImpValue ValueForZoneField(TImpZoneField* AField);
  int LastColumn();
  QString UnquoteCell(const QString& AText) const;
  // The text GetStringAtPos(Start, 0, 0, false) gives for a delimited file, as a view into the
  // current line (valid until the next line is read), so a typed reader converts it without a
  // copy; false where only GetStringAtPos can give it (other file kinds, a debug log...).
  bool CsvCellView(int Start, QStringView& AView);
  int CountCsvFields(QStringView ALine) const;

 private:
  // TextLine of the other sources, and of lines that go through transformers.
  ImpLineText SourceTextLine(int ALineNumber);
  impEngine ChooseEngine(const QString& AFileName);
  void OpenWorkbook(impEngine AEngine, const QString& AFileName);
  void OpenWorkbookEitherWay(const QString& AFileName);
  bool OpenText(impEngine AEngine, const QString& AFileName);
  bool LoadLines(const QString& AFileName);
  void ReconcileLoadedLines(const QString& AFileName);
  void DetectDelimiter(impEngine AEngine);

  const ImpFilterModel& model_;
  ImpRunState& run_;
  impFileType RealFileType_ = ftExcel;
  impEngine Engine_ = eeFileRead;
  int MaxSheetIndex_ = 0;
  QChar detectedDelim_ = QChar(0);
  std::unique_ptr<ImpWorkbook> rwxls_;
  ImpSheet* rwsheet_ = nullptr;
  std::unique_ptr<ImpWorkbook> dxxls_;
  ImpSheet* dxsheet_ = nullptr;
  std::unique_ptr<ImpMappedText> mmt_;
  ImpLineStore sl_;
  std::unique_ptr<ImpStreamReader> zsr_;
  int zsr_lastlinenumber_ = -1;
  QString zsr_lastline_;
  impTransformerActions TransformerAction_ = itaNone;
  // Lines already transformed and cut, so that a cell read again costs no work.
  std::unique_ptr<ImpInputCache> cache_;
};
