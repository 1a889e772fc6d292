// Opening the input files: file kind and engine, workbooks, text lines, reconciling and the
// automatic delimiter; the transformers applied to every raw line; the forward-only stream.
#include <QFile>
#include <QFileInfo>

#include "ImpInput.h"
#include "ImpInputCache.h"
#include "ImpLimits.h"
#include "ImpLineStore.h"
#include "ImpNames.h"
#include "ImpReaders.h"
#include "ImpPatterns.h"

namespace {

bool isWorkbookEngine(impEngine e) {
  return e == eeXlsRW || e == eeCx || e == eeAuto;
}

[[noreturn]] void cannotOpen(const QString& fileName, const QFile& f) {
  throw EConvertError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString()));
}

// Characters that `bytes` bytes decode to at most, near enough to size the store once: one a byte
// in every encoding read here (one per two bytes in UTF-16), below the decoders' own bound, which
// for the code pages counts two a byte.
qsizetype decodedSizeBound(const QStringDecoder& dec, qint64 bytes) {
  return qsizetype(std::min<qint64>(dec.requiredSpace(qsizetype(bytes)), bytes + 1));
}

// Reads the file from its current position through a decoder into `out`, a chunk at a time,
// so that the bytes and the text are never both held whole. The text is decoded straight into
// the store, sized once from the file's size. False when stopOnError is set and the decoder met
// bytes that are not of its encoding.
bool decodeLines(QFile& f, QStringDecoder& dec, const QByteArray& head, bool removeNulls,
                 bool stopOnError, ImpLineStore& out) {
  constexpr qint64 kChunk = 1 << 20;
  const qint64 bytes = head.size() + std::max<qint64>(0, f.size() - f.pos());
  // With room for the decoder's own bound on a last chunk, on top of what the file foretells.
  if (bytes > 0)
    out.reserve(decodedSizeBound(dec, bytes) + dec.requiredSpace(std::min(bytes, kChunk)));
  if (!out.addDecoded(dec, head, removeNulls, stopOnError)) return false;
  QByteArray chunk(kChunk, Qt::Uninitialized);
  for (;;) {
    const qint64 n = f.read(chunk.data(), kChunk);
    if (n <= 0) break;
    if (!out.addDecoded(dec, QByteArrayView(chunk.constData(), n), removeNulls, stopOnError))
      return false;
  }
  out.finish();
  out.squeeze();
  return true;
}

// The first bytes of a file, with the byte-order mark `bom` left out when the file begins
// with it.
QByteArray headWithoutMark(QFile& f, const QByteArray& bom) {
  QByteArray head = f.read(4);
  if (!bom.isEmpty() && head.startsWith(bom)) head.remove(0, bom.size());
  return head;
}

// The platform's plain loading: a byte-order mark chooses UTF-8 or UTF-16, else the ANSI page.
void plainLoad(QFile& f, ImpLineStore& out) {
  QByteArray head = f.read(4);
  const char* name = "windows-1252";
  if (head.startsWith("\xEF\xBB\xBF")) {
    name = "UTF-8";
    head.remove(0, 3);
  } else if (head.startsWith("\xFF\xFE")) {
    name = "UTF-16LE";
    head.remove(0, 2);
  } else if (head.startsWith("\xFE\xFF")) {
    name = "UTF-16BE";
    head.remove(0, 2);
  }
  QStringDecoder dec(name, QStringConverter::Flag::ConvertInitialBom);
  decodeLines(f, dec, head, false, false, out);
}

// One match of a transformer's find, as its replacement text gives it.
void appendTransformerReplacement(QString& out, const QRegularExpressionMatch& m,
                                  const QString& repl, int groupCount) {
  for (qsizetype i = 0; i < repl.size(); ++i) {
    const QChar c = repl[i];
    const bool lead = (c == QLatin1Char('$') || c == QLatin1Char('\\')) && i + 1 < repl.size();
    if (!lead) {
      out += c;
      continue;
    }
    const QChar n = repl[i + 1];
    if (n.isDigit()) {
      qsizetype j = i + 1;
      int group = 0;
      while (j < repl.size() && repl[j].isDigit() &&
             group * 10 + repl[j].digitValue() <= groupCount) {
        group = group * 10 + repl[j].digitValue();
        ++j;
      }
      if (j == i + 1) {  // a group number the pattern does not have
        out += c;
        continue;
      }
      out += m.captured(group);
      i = j - 1;
    } else if (n == QLatin1Char('&')) {
      out += m.captured(0);
      ++i;
    } else if ((n == QLatin1Char('{') || n == QLatin1Char('<')) &&
               repl.indexOf(n == QLatin1Char('{') ? QLatin1Char('}') : QLatin1Char('>'), i + 2) >
                   0) {
      const qsizetype end =
          repl.indexOf(n == QLatin1Char('{') ? QLatin1Char('}') : QLatin1Char('>'), i + 2);
      const QString name = repl.mid(i + 2, end - i - 2);
      bool isNumber = false;
      const int g = name.toInt(&isNumber);
      out += isNumber ? m.captured(g) : m.captured(name);
      i = end;
    } else if (n == c) {
      out += c;  // "$$" and "\\" stand for the character itself
      ++i;
    } else {
      out += c;
    }
  }
}

}  // namespace

QString impTransformerReplace(const QString& text, const QRegularExpression& re,
                              const QString& repl, const ImpPatternPlace& where, int line) {
  const int groupCount = re.captureCount();
  return impReplaceMatches(re, text, where, line,
                           [&](QString& out, const QRegularExpressionMatch& m) {
                             appendTransformerReplacement(out, m, repl, groupCount);
                           });
}

namespace {}  // namespace

ImpInput::ImpInput(const ImpFilterModel& AModel, ImpRunState& ARun)
    : model_(AModel), run_(ARun), cache_(std::make_unique<ImpInputCache>()) {}

ImpInput::~ImpInput() = default;

// The kind the file is read as and the engine that reads it: a workbook given to a text filter
// is read as a workbook, and each kind keeps to the engines that can read it.
impEngine ImpInput::ChooseEngine(const QString& AFileName) {
  const ImpReaderSettings& filter = model_.settings();
  cache_->lastIn.forget();
  const QString ext = impAsciiUpper(QFileInfo(AFileName).suffix());
  RealFileType_ = filter.FileType;
  impEngine engine = filter.Engine;
  if (filter.FileType != ftExcel) {
    // An Excel binary workbook goes to the workbook readers too, which refuse it for what it
    // is rather than have its bytes read as lines of text.
    if (ext == QLatin1String("XLSX") || ext == QLatin1String("XLS") ||
        ext == QLatin1String("XLTX") || ext == QLatin1String("XLSB")) {
      RealFileType_ = ftExcel;
      engine = filter.xlsEngine;
    } else if (ext == QLatin1String("ODS")) {
      RealFileType_ = ftExcel;
      engine = eeCx;
    }
  }
  if (RealFileType_ == ftExcel && !isWorkbookEngine(engine)) engine = eeCx;
  if (RealFileType_ != ftExcel && isWorkbookEngine(engine)) engine = eeFileRead;
  Engine_ = engine;
  return engine;
}

void ImpInput::UseWorkbook(std::unique_ptr<ImpWorkbook> ABook, impEngine AEngine) {
  RealFileType_ = ftExcel;
  Engine_ = AEngine;
  (AEngine == eeXlsRW ? rwxls_ : dxxls_) = std::move(ABook);
  const ImpWorkbook& book = *(AEngine == eeXlsRW ? rwxls_ : dxxls_);
  MaxSheetIndex_ = book.sheetCount() - 1;
}

// The workbook of one of the two spreadsheet engines.
void ImpInput::OpenWorkbook(impEngine AEngine, const QString& AFileName) {
  (AEngine == eeXlsRW ? rwsheet_ : dxsheet_) = nullptr;
  (AEngine == eeXlsRW ? rwxls_ : dxxls_).reset();
  std::unique_ptr<ImpWorkbook> book;
  try {
    book = ImpWorkbook::load(AFileName);
  } catch (const EReadError& e) {
    run_.NoteLoadError(e.message());
    MaxSheetIndex_ = 0;
    throw;
  }
  UseWorkbook(std::move(book), AEngine);
}

// The automatic engine: the second spreadsheet engine, then the first. Both stand on the same
// reader: a file the first cannot read, the second cannot either, so the fallback reports the
// one message twice instead of parsing twice.
void ImpInput::OpenWorkbookEitherWay(const QString& AFileName) {
  dxsheet_ = nullptr;
  dxxls_.reset();
  std::unique_ptr<ImpWorkbook> book;
  try {
    book = ImpWorkbook::load(AFileName);
  } catch (const EReadError& e) {
    run_.NoteLoadError(e.message());
    Engine_ = eeXlsRW;
    throw EImporterException(QStringLiteral("XLS readfile : no filter suitable : cx=%1, "
                                            "xlsrw=%2. \nTry opening the file in Excel "
                                            "and save it from there")
                                 .arg(e.message(), e.message()));
  }
  UseWorkbook(std::move(book), eeCx);
}

// Records broken over several lines joined again ("reconcile"). In a delimited file a quoted
// break becomes one character in place of the line's separator, so the lines are rewritten
// where they stand.
void ImpInput::ReconcileLoadedLines(const QString& AFileName) {
  if (model_.settings().FileType == ftCSV) {
    ImpLineStoreWriter writer(sl_);
    ImpCsvReconciler<ImpLineStoreWriter> r(writer);
    sl_.feedTo(r);
    return;
  }
  ImpLineStore joined;
  joined.setFileName(AFileName);
  ImpLineSink sink{joined};
  ImpFixReconciler<ImpLineSink> r(sink, sl_.longestLine());
  sl_.feedTo(r);
  sl_ = std::move(joined);
}

// The file reader: every line of the file into sl, reconciled when the filter asks for it. False
// (with the load error noted) when the file cannot be opened again for the plain reading.
bool ImpInput::LoadLines(const QString& AFileName) {
  const ImpReaderSettings& filter = model_.settings();
  const ImpTextEncoding enc = impEncodingFor(filter.Encoding);
  QFile f(AFileName);
  if (!f.open(QIODevice::ReadOnly)) cannotOpen(AFileName, f);
  sl_.clear();
  sl_.setFileName(AFileName);
  {
    QStringDecoder dec(enc.icuName.toLatin1().constData(),
                       QStringConverter::Flag::ConvertInitialBom);
    // A UTF-8 file with bytes that are not UTF-8 "decodes to nothing": the plain loading
    // below then reads it in the ANSI code page.
    const bool strict = enc.icuName == QLatin1String("UTF-8");
    if (!decodeLines(f, dec, headWithoutMark(f, enc.bom), filter.RemoveNulls, strict, sl_))
      sl_.clear();
  }
  if (sl_.isEmpty()) {
    f.close();
    QFile again(AFileName);
    if (!again.open(QIODevice::ReadOnly)) {
      run_.NoteLoadError(
          QStringLiteral("Cannot open file \"%1\". %2").arg(AFileName, again.errorString()));
      return false;
    }
    plainLoad(again, sl_);
  }
  if (filter.ReconcileLines) ReconcileLoadedLines(AFileName);
  return true;
}

// The source of a text file's lines, by engine. False, with the status set, when the file was
// refused or could not be loaded.
bool ImpInput::OpenText(impEngine AEngine, const QString& AFileName) {
  cache_->fileName = AFileName;
  try {
    const qint64 bytes = QFileInfo(AFileName).size();
    if (bytes > implimits::kMaxTextFileBytes)
      throw EInputLimit(impFileTooLargeMessage(AFileName, bytes));
    if (AEngine == eeMemoryMap) {
      mmt_ = std::make_unique<ImpMappedText>();
      mmt_->open(AFileName);
      return true;
    }
    if (AEngine == eeStreamReader) {
      zsr_.reset();
      zsr_ = std::make_unique<ImpStreamReader>(AFileName,
                                               impEncodingFor(model_.settings().Encoding), 4096);
      return true;
    }
    return LoadLines(AFileName);
  } catch (const EInputLimit& e) {
    // Refused like a file that cannot be read: the run logs why and goes to the next file.
    mmt_.reset();
    sl_.clear();
    run_.NoteLoadError(e.message());
    return false;
  }
}

// A delimited filter without a delimiter takes the first candidate that the first six lines
// show.
void ImpInput::DetectDelimiter(impEngine AEngine) {
  if (model_.settings().FileType != ftCSV || csvDelim() != QChar(0)) return;
  for (int i = 0; i <= 5 && detectedDelim_ == QChar(0); ++i) {
    QString line;
    if (AEngine == eeStreamReader)
      zsr_->readLine(line);
    else
      line = RawLine(i).toString();
    detectedDelim_ = DetectCsvDelimiter(line, model_.settings().PossibleDelim);
  }
  if (AEngine == eeStreamReader) zsr_->rewind();
  if (detectedDelim_ != QChar(0) && run_.LogsDebug())
    run_.Log(QStringLiteral("Delim=auto => Delim sélectionné = %1").arg(detectedDelim_), true, 0);
}

void ImpInput::OpenFile(const QString& AFileName) {
  const impEngine engine = ChooseEngine(AFileName);
  if (RealFileType_ == ftExcel) {
    if (engine == eeAuto)
      OpenWorkbookEitherWay(AFileName);
    else
      OpenWorkbook(engine, AFileName);
    return;
  }
  if (!OpenText(engine, AFileName)) return;
  DetectDelimiter(engine);
  MaxSheetIndex_ = 0;
}

void ImpInput::ReleaseMappedText() {
  mmt_.reset();
}

ImpLineText ImpInput::RawLine(int ALineNumber) {
  static const QString none;
  switch (Engine_) {
    case eeFileRead:
      return ImpLineText::of(sl_, ALineNumber);
    case eeMemoryMap:
      return ImpLineText::of(mmt_ ? mmt_->line(ALineNumber) : none);
    case eeStreamReader:
      return ImpLineText::of(StreamGetLine(ALineNumber));
    default:
      return ImpLineText::of(none);
  }
}

ImpLineText ImpInput::SourceTextLine(int ALineNumber) {
  const ImpLineText raw = RawLine(ALineNumber);
  if (model_.Transformers().Count() == 0) {
    TransformerAction_ = itaNone;
    return raw;
  }
  return ImpLineText::of(ApplyTransformers(raw, ALineNumber));
}

int ImpInput::TextLineCount() {
  switch (Engine_) {
    case eeFileRead:
      return static_cast<int>(sl_.size());
    case eeMemoryMap:
      return mmt_ ? mmt_->lineCount() : 0;
    case eeStreamReader:
      // Back at its start, the stream holds no line.
      zsr_lastlinenumber_ = -1;
      return zsr_ ? zsr_->countLinesAndRewind() : 0;
    default:
      return 0;
  }
}

bool ImpInput::RewindStream() {
  if (Engine_ != eeStreamReader || !zsr_) return false;
  zsr_->rewind();
  return true;
}

ImpSheet* ImpInput::SelectSheet(int AIndex) {
  if (Engine_ == eeXlsRW) return rwsheet_ = rwxls_ ? rwxls_->sheet(AIndex) : nullptr;
  if (Engine_ == eeCx) return dxsheet_ = dxxls_ ? dxxls_->sheet(AIndex) : nullptr;
  return nullptr;
}

const QString& ImpInput::StreamGetLine(int ALineNumber) {
  if (ALineNumber == zsr_lastlinenumber_) return zsr_lastline_;
  if (ALineNumber == zsr_lastlinenumber_ + 1) {
    QString line;
    if (!zsr_ || !zsr_->readLine(line)) line.clear();
    zsr_lastline_ = line;
    zsr_lastlinenumber_ = ALineNumber;
    return zsr_lastline_;
  }
  impShowMessage(QStringLiteral("StreamGetLine problem: zsr_lastlinenumber=%1, ALineNumber=%2")
                     .arg(zsr_lastlinenumber_)
                     .arg(ALineNumber));
  return zsr_lastline_;
}

QString ImpInput::ApplyTransformers(const QString& ALine, int ALineNumber) {
  if (model_.Transformers().Count() == 0) {
    TransformerAction_ = itaNone;
    return ALine;
  }
  return ApplyTransformers(ImpLineText::of(ALine), ALineNumber);
}

const QString& ImpInput::ApplyTransformers(const ImpLineText& ALine, int ALineNumber) {
  TransformerAction_ = itaNone;
  ImpInputCache& cache = *cache_;
  const bool headersFound = run_.AllGlobalHeadersFound();
  // Header search and field filling read the same line again and again.
  if (cache.lastIn.holds(ALine) && cache.lastHeadersFound == headersFound) {
    TransformerAction_ = cache.lastAction;
    return cache.lastOut;
  }
  QString line = ALine.toString();
  int number = 0;
  for (const auto& t : model_.Transformers()) {
    ++number;
    const bool takesPart = headersFound ? t->ASection != istHeaders : t->ASection != istBody;
    if (!takesPart || t->AFind.isEmpty()) continue;
    const auto where = [number] { return QStringLiteral("transformer n°%1, find").arg(number); };
    const imppattern::ImpTestPattern find = imppattern::testPatternOf(t->AFind);
    const ImpRegexEntry& entry = impRegexEntry(find.pattern, find.options());
    if (entry.hasMatch(line, where, ALineNumber) == find.reverse) continue;
    const QRegularExpression re = entry.re;
    if (t->Action != itaNone)
      TransformerAction_ = t->Action;
    else if (!t->AReplace.isEmpty())
      line = impTransformerReplace(line, re, t->AReplace, where, ALineNumber);
    else if (!t->AReplaceAll.isEmpty())
      line = t->AReplaceAll;
  }
  cache.lastIn.hold(ALine);
  cache.lastHeadersFound = headersFound;
  cache.lastOut = std::move(line);
  cache.lastAction = TransformerAction_;
  return cache.lastOut;
}

QChar ImpInput::DetectCsvDelimiter(const QString& ALine, const QString& ACandidates) {
  QString cands = ACandidates.isEmpty() ? QStringLiteral(",;\t;|") : ACandidates;
  cands.replace(QLatin1String("tab"), QLatin1String("\t"), Qt::CaseInsensitive);
  cands.replace(QLatin1String("$09"), QLatin1String("\t"));
  cands.truncate(50);  // the detection looks at 50 candidates at most
  QChar best(0);
  qsizetype bestCount = 0;
  for (QChar c : cands) {
    const qsizetype n = ALine.count(c);
    if (n > bestCount) {
      best = c;
      bestCount = n;
    }
  }
  return best;
}

QString ImpInput::ReconcileCsvLines(const QString& AText) {
  ImpTextSink out;
  out.text.reserve(AText.size());
  ImpCsvReconciler<ImpTextSink> r(out);
  for (const QChar c : AText) r.put(c);
  r.finish();
  return out.text;
}

QString ImpInput::ReconcileFixLines(const QString& AText) {
  qsizetype longest = 0;
  qsizetype run = 0;
  for (QChar c : AText) {
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      longest = std::max(longest, run);
      run = 0;
    } else {
      ++run;
    }
  }
  ImpTextSink out;
  out.text.reserve(AText.size());
  ImpFixReconciler<ImpTextSink> r(out, longest);
  for (const QChar c : AText) r.put(c);
  r.finish();
  return out.text;
}
