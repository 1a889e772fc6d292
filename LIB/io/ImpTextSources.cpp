// Text line sources: the encodings of the importer, line splitting, the memory-mapped UTF-8 text
// and the forward-only stream (the lines held whole are in ImpLineStore.cpp).
#include <cstring>

#include "ImpFindChar.h"
#include "ImpLimits.h"
#include "ImpLineStore.h"
#include "ImpReaders.h"
#include "ImpException.h"
#include "Rodod32.h"

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF", 3);
const QByteArray kUtf16LeBom("\xFF\xFE", 2);
const QByteArray kUtf16BeBom("\xFE\xFF", 2);

ImpTextEncoding codePage(int n) {
  switch (n) {
    case 0:
      return {QStringLiteral("windows-1252"), {}};
    case 1200:
      return {QStringLiteral("UTF-16LE"), kUtf16LeBom};
    case 1201:
      return {QStringLiteral("UTF-16BE"), kUtf16BeBom};
    case 65000:
      return {QStringLiteral("UTF-7"), {}};
    case 65001:
      return {QStringLiteral("UTF-8"), kUtf8Bom};
    case 20127:
      return {QStringLiteral("US-ASCII"), {}};
    case 28591:
      return {QStringLiteral("ISO-8859-1"), {}};
    case 932:
      return {QStringLiteral("Shift_JIS"), {}};
    case 936:
      return {QStringLiteral("GBK"), {}};
    case 949:
      return {QStringLiteral("EUC-KR"), {}};
    case 950:
      return {QStringLiteral("Big5"), {}};
    case 10000:
      return {QStringLiteral("macintosh"), {}};
    default:
      break;
  }
  if (n > 28591 && n <= 28606) return {QStringLiteral("ISO-8859-%1").arg(n - 28590), {}};
  for (const QString& pattern :
       {QStringLiteral("windows-%1"), QStringLiteral("cp%1"), QStringLiteral("IBM%1")}) {
    const QString name = pattern.arg(n);
    if (QStringDecoder(name.toLatin1().constData()).isValid()) return {name, {}};
  }
  throw EConvertError(QStringLiteral("Invalid code page"));
}

bool isBreak(char c) {
  return c == '\r' || c == '\n';
}

}  // namespace

ImpTextEncoding impEncodingFor(const QString& name) {
  if (name == QLatin1String("ANSI")) return codePage(0);
  if (name == QLatin1String("ASCII")) return codePage(20127);
  if (name.startsWith(QLatin1String("CP"))) return codePage(StrToIntZero(name.mid(2)));
  if (name.startsWith(QLatin1String("UNICODE"))) return codePage(1200);
  return codePage(65001);
}

void impSplitLines(const QString& text, QStringList& out) {
  const QChar* p = text.constData();
  const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
  const qsizetype n = text.size();
  qsizetype start = 0;
  for (qsizetype i = impFindEither(units, 0, n, u'\r', u'\n'); i < n;
       i = impFindEither(units, i + 1, n, u'\r', u'\n')) {
    out.append(QString(p + start, i - start));
    if (units[i] == u'\r' && i + 1 < n && units[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < n) out.append(QString(p + start, n - start));
}

// ---------------------------------------------------------------- memory-mapped text

ImpMappedText::~ImpMappedText() {
  if (data_) file_.unmap(reinterpret_cast<uchar*>(const_cast<char*>(data_)));
}

bool ImpMappedText::open(const QString& fileName) {
  file_.setFileName(fileName);
  if (!file_.open(QIODevice::ReadOnly)) return false;
  size_ = file_.size();
  if (size_ == 0) return true;
  uchar* m = file_.map(0, size_);
  if (!m) {
    size_ = 0;
    return false;
  }
  data_ = reinterpret_cast<const char*>(m);
  qint64 pos = size_ >= 3 && std::memcmp(data_, kUtf8Bom.constData(), 3) == 0 ? 3 : 0;
  // The next CR and the next LF at or after pos, each searched again only once pos has passed
  // it: a file whose lines end in one kind of break is scanned once for the other kind.
  qint64 nextCr = -1, nextLf = -1;
  const auto nextOf = [this](char c, qint64 from, qint64& cached) {
    if (cached < from) {
      const void* hit = std::memchr(data_ + from, c, static_cast<size_t>(size_ - from));
      cached = hit ? static_cast<const char*>(hit) - data_ : size_;
    }
    return cached;
  };
  while (pos < size_) {
    if (lineCount() >= implimits::kMaxTextLines) {
      starts_.clear();
      throw EInputLimit(impTooManyLinesMessage(fileName));
    }
    starts_.push_back(pos);
    const qint64 brk = std::min(nextOf('\r', pos, nextCr), nextOf('\n', pos, nextLf));
    if (brk - pos > implimits::kMaxLineLength) {
      const int line = lineCount();
      starts_.clear();
      throw EInputLimit(impLineTooLongMessage(fileName, line));
    }
    if (brk >= size_) break;
    pos = brk + 1;
    if (data_[brk] == '\r' && pos < size_ && data_[pos] == '\n') ++pos;
  }
  return true;
}

const QString& ImpMappedText::line(int i) const {
  static const QString none;
  if (i < 0 || i >= lineCount()) return none;
  if (i == cachedIndex_) return cachedLine_;
  const qint64 start = starts_[i];
  qint64 end = start;
  while (end < size_ && !isBreak(data_[end]) && data_[end] != '\0') ++end;
  cachedLine_ = QString::fromUtf8(data_ + start, end - start);
  cachedIndex_ = i;
  return cachedLine_;
}

// ---------------------------------------------------------------- forward-only stream

ImpStreamReader::ImpStreamReader(const QString& fileName, const ImpTextEncoding& enc,
                                 int bufferSize)
    : file_(fileName), enc_(enc), bufferSize_(bufferSize) {
  if (!file_.open(QIODevice::ReadOnly))
    throw EConvertError(
        QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file_.errorString()));
  rewind();
}

void ImpStreamReader::rewind() {
  file_.seek(0);
  decoder_.emplace(enc_.icuName.toLatin1().constData(), QStringConverter::Flag::ConvertInitialBom);
  buf_.clear();
  pos_ = 0;
  scan_ = 0;
  lines_ = 0;
  atStart_ = true;
  eof_ = false;
  skipLF_ = false;
}

bool ImpStreamReader::fill() {
  if (eof_) return false;
  QByteArray chunk = file_.read(bufferSize_);
  if (chunk.isEmpty()) {
    eof_ = true;
    return false;
  }
  if (atStart_) {
    atStart_ = false;
    if (!enc_.bom.isEmpty() && chunk.startsWith(enc_.bom)) chunk.remove(0, enc_.bom.size());
  }
  buf_.remove(0, pos_);
  scan_ -= pos_;
  pos_ = 0;
  buf_ += (*decoder_)(chunk);
  return true;
}

void ImpStreamReader::takeLine(QString& line, qsizetype end) {
  // A line that fills most of the buffer is handed over whole rather than copied: a line of
  // many megabytes would otherwise be held twice.
  if (pos_ == 0 && end > 4 * qsizetype(bufferSize_)) {
    QString rest = buf_.mid(end);
    buf_.truncate(end);
    line = std::move(buf_);
    buf_ = std::move(rest);
    pos_ = 0;
    scan_ = 0;
    return;
  }
  line = buf_.mid(pos_, end - pos_);
  pos_ = end;
  scan_ = end;
}

bool ImpStreamReader::readLine(QString& line) {
  for (;;) {
    if (skipLF_ && pos_ < buf_.size()) {
      if (buf_[pos_] == QLatin1Char('\n')) ++pos_;
      skipLF_ = false;
    }
    // The search goes on where the last one stopped: a line longer than the buffer is scanned
    // once, not again from its start after every refill.
    const auto* units = reinterpret_cast<const char16_t*>(buf_.utf16());
    const qsizetype n = buf_.size();
    const qsizetype i = impFindEither(units, std::max(pos_, scan_), n, u'\r', u'\n');
    if (i - pos_ > implimits::kMaxLineLength)
      throw EInputLimit(impLineTooLongMessage(file_.fileName(), lines_ + 1));
    if (i < n) {
      const bool cr = units[i] == u'\r';
      takeLine(line, i);
      ++pos_;  // past the break
      scan_ = pos_;
      skipLF_ = cr;
      ++lines_;
      return true;
    }
    scan_ = n;
    if (!fill()) {
      skipLF_ = false;
      if (pos_ >= buf_.size()) return false;
      takeLine(line, buf_.size());
      ++lines_;
      return true;
    }
  }
}

int ImpStreamReader::countLinesAndRewind() {
  int n = 0;
  QString line;
  while (readLine(line)) ++n;
  rewind();
  return n;
}
