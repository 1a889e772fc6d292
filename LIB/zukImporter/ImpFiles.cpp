// Opening the input files: file kind and engine, workbooks, text lines, reconciling and the
// automatic delimiter; the transformers applied to every raw line; the forward-only stream.
#include <QFile>
#include <QFileInfo>

#include "ImpImporter.h"
#include "ImpInputCache.h"
#include "ImpLimits.h"
#include "ImpLineStore.h"
#include "ImpNames.h"
#include "ImpReaders.h"
#include "ImpRunUtil.h"

namespace {

ImpInputCache& cacheOf(ImpImporter& imp) {
  if (!imp.InputCache) imp.InputCache = std::make_shared<ImpInputCache>();
  return *imp.InputCache;
}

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

namespace {

// The kind the file is read as and the engine that reads it: a workbook given to a text filter
// is read as a workbook, and each kind keeps to the engines that can read it.
impEngine chooseEngine(ImpImporter& imp, ImpInputCache& cache, const QString& fileName) {
  // Engine holds the previous file's engine unless the filter set it anew since.
  const impEngine filterEngine =
      cache.opened && imp.Engine == cache.fileEngine ? cache.filterEngine : imp.Engine;
  cache.opened = true;
  cache.filterEngine = filterEngine;
  cache.lastIn.forget();

  const QString ext = impAsciiUpper(QFileInfo(fileName).suffix());
  imp.RealFileType = imp.FileType;
  impEngine engine = filterEngine;
  if (imp.FileType != ftExcel) {
    if (ext == QLatin1String("XLSX") || ext == QLatin1String("XLS") ||
        ext == QLatin1String("XLTX")) {
      imp.RealFileType = ftExcel;
      engine = imp.xlsEngine;
    } else if (ext == QLatin1String("ODS")) {
      imp.RealFileType = ftExcel;
      engine = eeCx;
    }
  }
  if (imp.RealFileType == ftExcel && !isWorkbookEngine(engine)) engine = eeCx;
  if (imp.RealFileType != ftExcel && isWorkbookEngine(engine)) engine = eeFileRead;
  imp.Engine = engine;
  cache.fileEngine = engine;
  return engine;
}

void noteLoadError(ImpImporter& imp, const QString& message) {
  imp.status_lastresult = prsFileLoadError;
  imp.status_lasterror = message;
}

// The workbook of one of the two spreadsheet engines.
void openWorkbook(ImpImporter& imp, impEngine engine, const QString& fileName) {
  auto& book = engine == eeXlsRW ? imp.rwxls : imp.dxxls;
  (engine == eeXlsRW ? imp.rwsheet : imp.dxsheet) = nullptr;
  book.reset();
  try {
    book = ImpWorkbook::load(fileName);
  } catch (const EReadError& e) {
    noteLoadError(imp, e.message());
    imp.MaxSheetIndex = 0;
    throw;
  }
  imp.MaxSheetIndex = book->sheetCount() - 1;
}

// The automatic engine: the second spreadsheet engine, then the first. Both stand on the same
// reader: a file the first cannot read, the second cannot either, so the fallback reports the
// one message twice instead of parsing twice.
void openWorkbookEitherWay(ImpImporter& imp, ImpInputCache& cache, const QString& fileName) {
  imp.dxsheet = nullptr;
  imp.dxxls.reset();
  try {
    imp.dxxls = ImpWorkbook::load(fileName);
    imp.MaxSheetIndex = imp.dxxls->sheetCount() - 1;
    imp.Engine = cache.fileEngine = eeCx;
  } catch (const EReadError& e) {
    noteLoadError(imp, e.message());
    imp.Engine = cache.fileEngine = eeXlsRW;
    throw EImporterException(QStringLiteral("XLS readfile : no filter suitable : cx=%1, "
                                            "xlsrw=%2. \nTry opening the file in Excel "
                                            "and save it from there")
                                 .arg(e.message(), e.message()));
  }
}

// Records broken over several lines joined again ("reconcile"). In a delimited file a quoted
// break becomes one character in place of the line's separator, so the lines are rewritten
// where they stand.
void reconcileLines(ImpImporter& imp, const QString& fileName) {
  ImpLineStore& sl = imp.sl;
  if (imp.FileType == ftCSV) {
    ImpLineStoreWriter writer(sl);
    ImpCsvReconciler<ImpLineStoreWriter> r(writer);
    sl.feedTo(r);
    return;
  }
  ImpLineStore joined;
  joined.setFileName(fileName);
  ImpLineSink sink{joined};
  ImpFixReconciler<ImpLineSink> r(sink, sl.longestLine());
  sl.feedTo(r);
  sl = std::move(joined);
}

// The file reader: every line of the file into sl, reconciled when the filter asks for it. False
// (with the load error noted) when the file cannot be opened again for the plain reading.
bool loadLines(ImpImporter& imp, const QString& fileName) {
  ImpLineStore& sl = imp.sl;
  const ImpTextEncoding enc = impEncodingFor(imp.Encoding);
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) cannotOpen(fileName, f);
  sl.clear();
  sl.setFileName(fileName);
  {
    QStringDecoder dec(enc.icuName.toLatin1().constData(),
                       QStringConverter::Flag::ConvertInitialBom);
    // A UTF-8 file with bytes that are not UTF-8 "decodes to nothing": the plain loading
    // below then reads it in the ANSI code page.
    const bool strict = enc.icuName == QLatin1String("UTF-8");
    if (!decodeLines(f, dec, headWithoutMark(f, enc.bom), imp.RemoveNulls, strict, sl)) sl.clear();
  }
  if (sl.isEmpty()) {
    f.close();
    QFile again(fileName);
    if (!again.open(QIODevice::ReadOnly)) {
      noteLoadError(
          imp, QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, again.errorString()));
      return false;
    }
    plainLoad(again, sl);
  }
  if (imp.ReconcileLines) reconcileLines(imp, fileName);
  return true;
}

// The source of a text file's lines, by engine. False, with the status set, when the file was
// refused or could not be loaded.
bool openText(ImpImporter& imp, impEngine engine, const QString& fileName) {
  cacheOf(imp).fileName = fileName;
  try {
    const qint64 bytes = QFileInfo(fileName).size();
    if (bytes > implimits::kMaxTextFileBytes)
      throw EInputLimit(impFileTooLargeMessage(fileName, bytes));
    if (engine == eeMemoryMap) {
      imp.mmt = std::make_unique<ImpMappedText>();
      imp.mmt->open(fileName);
      return true;
    }
    if (engine == eeStreamReader) {
      imp.zsr.reset();
      imp.zsr = std::make_unique<ImpStreamReader>(fileName, impEncodingFor(imp.Encoding), 4096);
      return true;
    }
    return loadLines(imp, fileName);
  } catch (const EInputLimit& e) {
    // Refused like a file that cannot be read: the run logs why and goes to the next file.
    imp.mmt.reset();
    imp.sl.clear();
    noteLoadError(imp, e.message());
    return false;
  }
}

// A delimited filter without a delimiter takes the first candidate that the first six lines
// show.
void detectDelimiter(ImpImporter& imp, impEngine engine) {
  if (imp.FileType != ftCSV || imp.csvDelim != QChar(0)) return;
  for (int i = 0; i <= 5 && imp.csvDelim == QChar(0); ++i) {
    QString line;
    if (engine == eeStreamReader)
      imp.zsr->readLine(line);
    else
      line = imp.RawLine(i).toString();
    imp.csvDelim = ImpImporter::DetectCsvDelimiter(line, imp.PossibleDelim);
  }
  if (engine == eeStreamReader) imp.zsr->rewind();
  if (imp.csvDelim != QChar(0) && imp.LogsDebug())
    imp.Log(QStringLiteral("Delim=auto => Delim sélectionné = %1").arg(imp.csvDelim), true, 0);
}

}  // namespace

void ImpImporter::OpenFile(const QString& AFileName) {
  ImpInputCache& cache = cacheOf(*this);
  const impEngine engine = chooseEngine(*this, cache, AFileName);
  if (RealFileType == ftExcel) {
    if (engine == eeAuto)
      openWorkbookEitherWay(*this, cache, AFileName);
    else
      openWorkbook(*this, engine, AFileName);
    return;
  }
  if (!openText(*this, engine, AFileName)) return;
  detectDelimiter(*this, engine);
  MaxSheetIndex = 0;
}

ImpLineText ImpImporter::RawLine(int ALineNumber) {
  static const QString none;
  switch (Engine) {
    case eeFileRead:
      return ImpLineText::of(sl, ALineNumber);
    case eeMemoryMap:
      return ImpLineText::of(mmt ? mmt->line(ALineNumber) : none);
    case eeStreamReader:
      return ImpLineText::of(StreamGetLine(ALineNumber));
    default:
      return ImpLineText::of(none);
  }
}

ImpLineText ImpImporter::SourceTextLine(int ALineNumber) {
  const ImpLineText raw = RawLine(ALineNumber);
  if (Transformers.Count() == 0) {
    TransformerAction = itaNone;
    return raw;
  }
  return ImpLineText::of(ApplyTransformers(raw, ALineNumber));
}

int ImpImporter::TextLineCount() {
  switch (Engine) {
    case eeFileRead:
      return static_cast<int>(sl.size());
    case eeMemoryMap:
      return mmt ? mmt->lineCount() : 0;
    case eeStreamReader:
      return zsr ? zsr->countLinesAndRewind() : 0;
    default:
      return 0;
  }
}

ImpSheet* ImpImporter::SelectSheet(int AIndex) {
  if (Engine == eeXlsRW) return rwsheet = rwxls ? rwxls->sheet(AIndex) : nullptr;
  if (Engine == eeCx) return dxsheet = dxxls ? dxxls->sheet(AIndex) : nullptr;
  return nullptr;
}

const QString& ImpImporter::StreamGetLine(int ALineNumber) {
  if (ALineNumber == zsr_lastlinenumber) return zsr_lastline;
  if (ALineNumber == zsr_lastlinenumber + 1) {
    QString line;
    if (!zsr || !zsr->readLine(line)) line.clear();
    zsr_lastline = line;
    zsr_lastlinenumber = ALineNumber;
    return zsr_lastline;
  }
  impShowMessage(QStringLiteral("StreamGetLine problem: zsr_lastlinenumber=%1, ALineNumber=%2")
                     .arg(zsr_lastlinenumber)
                     .arg(ALineNumber));
  return zsr_lastline;
}

QString ImpImporter::ApplyTransformers(const QString& ALine, int ALineNumber) {
  if (Transformers.Count() == 0) {
    TransformerAction = itaNone;
    return ALine;
  }
  return ApplyTransformers(ImpLineText::of(ALine), ALineNumber);
}

const QString& ImpImporter::ApplyTransformers(const ImpLineText& ALine, int ALineNumber) {
  TransformerAction = itaNone;
  ImpInputCache& cache = cacheOf(*this);
  // Header search and field filling read the same line again and again.
  if (cache.lastIn.holds(ALine) && cache.lastHeadersFound == AllGlobalHeadersFound) {
    TransformerAction = cache.lastAction;
    return cache.lastOut;
  }
  QString line = ALine.toString();
  int number = 0;
  for (const auto& t : Transformers) {
    ++number;
    const bool takesPart =
        AllGlobalHeadersFound ? t->ASection != istHeaders : t->ASection != istBody;
    if (!takesPart || t->AFind.isEmpty()) continue;
    const auto where = [number] { return QStringLiteral("transformer n°%1, find").arg(number); };
    const imprun::ImpTestPattern find = imprun::testPatternOf(t->AFind);
    const ImpRegexEntry& entry = impRegexEntry(find.pattern, find.options());
    if (entry.hasMatch(line, where, ALineNumber) == find.reverse) continue;
    const QRegularExpression re = entry.re;
    if (t->Action != itaNone)
      TransformerAction = t->Action;
    else if (!t->AReplace.isEmpty())
      line = impTransformerReplace(line, re, t->AReplace, where, ALineNumber);
    else if (!t->AReplaceAll.isEmpty())
      line = t->AReplaceAll;
  }
  cache.lastIn.hold(ALine);
  cache.lastHeadersFound = AllGlobalHeadersFound;
  cache.lastOut = std::move(line);
  cache.lastAction = TransformerAction;
  return cache.lastOut;
}

QChar ImpImporter::DetectCsvDelimiter(const QString& ALine, const QString& ACandidates) {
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

void ImpImporter::DeleteNullChars(QString& ALine) {
  ALine.remove(QChar(0));
}

QString ImpImporter::ReconcileCsvLines(const QString& AText) {
  ImpTextSink out;
  out.text.reserve(AText.size());
  ImpCsvReconciler<ImpTextSink> r(out);
  for (const QChar c : AText) r.put(c);
  r.finish();
  return out.text;
}

QString ImpImporter::ReconcileFixLines(const QString& AText) {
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
