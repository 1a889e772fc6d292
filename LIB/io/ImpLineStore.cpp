// The lines of a text file held whole: building them from decoded text (in place, where the
// decoder wrote it), the limit messages, and the in-place rewrite of reconciled lines.
#include "ImpLineStore.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "ImpFindChar.h"
#include "ImpLimits.h"

namespace {

const QChar kSeparator = QLatin1Char('\n');

// Stamps are never 0, and never given twice in a process: a store rebuilt at the address of
// another, or the same store after a change, is told apart from the text a cache last saw.
std::atomic<quint64> lastStamp{0};

// The text of a large file is written once, front to back, right after it is reserved. Asked
// in huge pages (Linux' transparent huge pages, where the kernel grants them on request), its
// buffer takes one page fault per 2 MiB instead of one per 4 KiB: on a virtual machine with
// shadow page tables a fault costs over ten microseconds, a large share of the load. Only the
// whole huge pages inside the buffer are asked for; a kernel that refuses leaves it as it was.
constexpr qsizetype kHugePagesFrom = qsizetype(4) << 20;  // characters

void askHugePages(const QChar* data, qsizetype characters) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kHuge = uintptr_t(2) << 20;
  const auto begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const auto end = reinterpret_cast<uintptr_t>(data + characters) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  Q_UNUSED(data);
  Q_UNUSED(characters);
#endif
}

}  // namespace

QString impFileTooLargeMessage(const QString& fileName, qint64 bytes) {
  return QStringLiteral("Fichier %1 : %2 octets, plus que les %3 qu'un fichier texte peut avoir")
      .arg(fileName)
      .arg(bytes)
      .arg(implimits::kMaxTextFileBytes);
}

QString impTooManyLinesMessage(const QString& fileName) {
  return QStringLiteral("Fichier %1 : plus de %2 lignes, lecture arrêtée à la ligne %3")
      .arg(fileName)
      .arg(implimits::kMaxTextLines)
      .arg(qint64(implimits::kMaxTextLines) + 1);
}

QString impLineTooLongMessage(const QString& fileName, qint64 lineNumber) {
  return QStringLiteral("Fichier %1, ligne %2 : plus de %3 caractères")
      .arg(fileName)
      .arg(lineNumber)
      .arg(implimits::kMaxLineLength);
}

QString impTooManyFieldsMessage(const QString& fileName, qint64 lineNumber) {
  return QStringLiteral("Fichier %1, ligne %2 : plus de %3 champs")
      .arg(fileName)
      .arg(lineNumber)
      .arg(implimits::kMaxFieldsPerLine);
}

ImpLineStore& ImpLineStore::operator=(ImpLineStore&& o) noexcept {
  if (this == &o) return *this;
  text_ = std::move(o.text_);
  starts_ = std::move(o.starts_);
  lineOpen_ = o.lineOpen_;
  pendingLF_ = o.pendingLF_;
  fileName_ = std::move(o.fileName_);
  stamp_ = o.stamp_;  // the characters moved with their stamp: views of them stay good
  o.text_ = QString();
  o.starts_.clear();
  o.lineOpen_ = o.pendingLF_ = false;
  o.stamp_ = 0;
  return *this;
}

quint64 ImpLineStore::freshStamp() const {
  stamp_ = lastStamp.fetch_add(1, std::memory_order_relaxed) + 1;
  return stamp_;
}

void ImpLineStore::clear() {
  changed();
  text_ = QString();
  std::vector<uint32_t>().swap(starts_);
  lineOpen_ = false;
  pendingLF_ = false;
}

qsizetype ImpLineStore::longestLine() const {
  qsizetype longest = 0;
  for (qsizetype i = 0; i < size(); ++i)
    longest = std::max(longest, endOf(i) - qsizetype(starts_[size_t(i)]));
  return longest;
}

void ImpLineStore::reserve(qsizetype characters) {
  changed();
  text_.reserve(characters);
  if (characters >= kHugePagesFrom) askHugePages(text_.constData(), text_.capacity());
}

void ImpLineStore::openLine(qsizetype at) {
  if (lineOpen_) return;
  if (size() >= implimits::kMaxTextLines) throw EInputLimit(impTooManyLinesMessage(fileName_));
  // Positions are 32-bit: the file size limit keeps the text far below 2^32 characters.
  starts_.push_back(uint32_t(at));
  lineOpen_ = true;
}

void ImpLineStore::addText(QStringView part) {
  changed();
  openLine(text_.size());
  if (text_.size() - qsizetype(starts_.back()) + part.size() > implimits::kMaxLineLength)
    throw EInputLimit(impLineTooLongMessage(fileName_, size()));
  text_ += part;
}

void ImpLineStore::endLine() {
  changed();
  openLine(text_.size());
  text_ += kSeparator;
  lineOpen_ = false;
}

void ImpLineStore::finish() {
  if (lineOpen_) endLine();
  pendingLF_ = false;
}

void ImpLineStore::squeeze() {
  changed();
  text_.squeeze();
}

qsizetype ImpLineStore::keepLineText(qsizetype begin, qsizetype end, qsizetype to,
                                     bool removeNulls) {
  openLine(to);
  QChar* const p = text_.data();
  qsizetype kept = end - begin;
  if (removeNulls && std::find(p + begin, p + end, QChar(0)) != p + end) {
    // Left out as the characters move down: `to` never passes the character being read.
    qsizetype w = to;
    for (qsizetype r = begin; r < end; ++r)
      if (p[r] != QChar(0)) p[w++] = p[r];
    kept = w - to;
  } else if (to != begin) {
    std::memmove(p + to, p + begin, size_t(kept) * sizeof(QChar));
  }
  if (to + kept - qsizetype(starts_.back()) > implimits::kMaxLineLength)
    throw EInputLimit(impLineTooLongMessage(fileName_, size()));
  return to + kept;
}

void ImpLineStore::splitFrom(qsizetype from, bool removeNulls) {
  changed();
  const qsizetype n = text_.size();
  // Each break becomes one separator and the characters of a line move down over the units
  // that breaks and NULs gave up, so the text is split where the decoder wrote it. Nothing is
  // written past the unit being read: a file whose lines end in LF alone moves nothing.
  // data(): the buffer is the store's own from here, so the units stay where they are.
  const auto* units = reinterpret_cast<const char16_t*>(text_.data());
  qsizetype w = from;  // end of what is kept
  qsizetype start = from;
  try {
    if (pendingLF_ && n > from) {
      pendingLF_ = false;
      if (units[from] == u'\n') start = from + 1;
    }
    for (qsizetype i = impFindEither(units, start, n, u'\r', u'\n'); i < n;
         i = impFindEither(units, i + 1, n, u'\r', u'\n')) {
      const bool cr = units[i] == u'\r';
      if (i > start) w = keepLineText(start, i, w, removeNulls);
      openLine(w);
      text_.data()[w++] = kSeparator;
      lineOpen_ = false;
      if (cr) {
        if (i + 1 == n)
          pendingLF_ = true;
        else if (units[i + 1] == u'\n')
          ++i;
      }
      start = i + 1;
    }
    if (start < n) w = keepLineText(start, n, w, removeNulls);
  } catch (...) {
    text_.truncate(w);  // the buffer ends where the kept text does
    throw;
  }
  text_.truncate(w);
}

void ImpLineStore::addLines(QStringView text, bool removeNulls) {
  const qsizetype from = text_.size();
  text_ += text;
  splitFrom(from, removeNulls);
}

bool ImpLineStore::addDecoded(QStringDecoder& decoder, QByteArrayView bytes, bool removeNulls,
                              bool strict) {
  if (bytes.isEmpty()) return true;
  changed();
  const qsizetype from = text_.size();
  // Room for the most the bytes can give; the store was sized for the whole file, so this
  // moves the buffer only when the file gave more than its size foretold.
  text_.resize(from + decoder.requiredSpace(bytes.size()));
  QChar* const base = text_.data();
  const QChar* end = decoder.appendToBuffer(base + from, bytes);
  text_.truncate(end - base);
  if (strict && decoder.hasError()) {
    text_.truncate(from);
    return false;
  }
  splitFrom(from, removeNulls);
  return true;
}

bool ImpLineStore::operator==(const QStringList& lines) const {
  if (lines.size() != size()) return false;
  for (qsizetype i = 0; i < size(); ++i)
    if (view(i) != lines.at(i)) return false;
  return true;
}

QStringList ImpLineStore::toStringList() const {
  QStringList out;
  out.reserve(size());
  for (qsizetype i = 0; i < size(); ++i) out << view(i).toString();
  return out;
}

ImpLineStoreWriter::ImpLineStoreWriter(ImpLineStore& s) : s_(s) {
  s_.changed();
}

void ImpLineStoreWriter::put(QChar c) {
  const bool brk = c == QLatin1Char('\r') || c == QLatin1Char('\n');
  if (c == QLatin1Char('\n') && afterCR_) {
    afterCR_ = false;
    return;
  }
  afterCR_ = c == QLatin1Char('\r');
  if (!open_) {
    s_.starts_[size_t(lines_)] = uint32_t(w_);
    lineStart_ = w_;
    open_ = true;
  }
  if (!brk) {
    // Joined lines are held to the same length as read ones.
    if (w_ - lineStart_ >= implimits::kMaxLineLength)
      throw EInputLimit(impLineTooLongMessage(s_.fileName_, lines_ + 1));
    s_.text_.data()[w_++] = c;
    return;
  }
  s_.text_.data()[w_++] = kSeparator;
  ++lines_;
  open_ = false;
}

void ImpLineStoreWriter::finish() {
  if (open_) {
    // A last line without a break: its separator may need the one unit past the old text.
    if (w_ < s_.text_.size())
      s_.text_.data()[w_] = kSeparator;
    else
      s_.text_ += kSeparator;
    ++w_;
    ++lines_;
    open_ = false;
  }
  s_.text_.truncate(w_);
  s_.starts_.resize(size_t(lines_));
  s_.lineOpen_ = false;
  s_.changed();
}
