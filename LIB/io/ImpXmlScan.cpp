// The forward XML scanner of the workbook readers.
#include "ImpXmlScan.h"

#include "ImpWorkbookLimits.h"
#include "ImpReaders.h"
#include "ImpZip.h"

#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace {

// Character classes of the tag syntax, looked up once a byte.
enum : uint8_t { kSpace = 1, kNameEnd = 2, kAttrNameEnd = 4 };

constexpr std::array<uint8_t, 256> makeClasses() {
  std::array<uint8_t, 256> t{};
  for (unsigned char c : {' ', '\t', '\n', '\r'}) t[c] = kSpace | kNameEnd | kAttrNameEnd;
  for (unsigned char c : {'>', '/'}) t[c] = kNameEnd | kAttrNameEnd;
  t['='] = kAttrNameEnd;
  return t;
}
constexpr std::array<uint8_t, 256> kClass = makeClasses();

inline bool is(char c, uint8_t cls) {
  return kClass[static_cast<unsigned char>(c)] & cls;
}

QByteArrayView localPart(QByteArrayView q) {
  for (qsizetype i = q.size() - 1; i >= 0; --i)
    if (q[i] == ':') return q.sliced(i + 1);
  return q;
}

inline bool same(QByteArrayView a, QByteArrayView b) {
  return a.size() == b.size() &&
         (a.isEmpty() ||
          (a[0] == b[0] && std::memcmp(a.data(), b.data(), static_cast<size_t>(a.size())) == 0));
}

// The first c in [from, end) or null: most runs in a sheet are a few bytes, which a loop finds
// before a call to memchr would have started.
inline const char* findByte(const char* from, const char* end, char c) {
  const char* stop = end - from > 16 ? from + 16 : end;
  for (const char* p = from; p < stop; ++p)
    if (*p == c) return p;
  if (stop == end) return nullptr;
  return static_cast<const char*>(std::memchr(stop, c, static_cast<size_t>(end - stop)));
}

// The first place of a closing mark ("-->", "]]>", ">") in [from, end), or null. One look at
// each byte, whatever the bytes: a comment of gigabytes of dashes is passed over as fast as one
// of blanks.
const char* find(const char* from, const char* end, const char* what) {
  const auto n = static_cast<ptrdiff_t>(std::strlen(what));
  const char last = what[n - 1];
  for (const char* p = from + n - 1; p < end; ++p) {
    if (*p != last) continue;
    ptrdiff_t k = 1;
    while (k < n && p[-k] == what[n - 1 - k]) ++k;
    if (k == n) return p + 1 - n;
  }
  return nullptr;
}

// Tokens read for a reader that only passes over them or gathers their text: nobody holds
// their names or attributes.
class Quiet {
 public:
  explicit Quiet(bool& flag) : flag_(flag), was_(flag) { flag = true; }
  ~Quiet() { flag_ = was_; }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;

 private:
  bool& flag_;
  bool was_;
};

}  // namespace

EXmlTextTooLong::EXmlTextTooLong()
    : EReadError(QStringLiteral("Texte de plus de %1 caractères").arg(implimits::kMaxLineLength)) {}

ImpXmlScanner::ImpXmlScanner(const QByteArray& data) {
  setWhole(data);
}

void ImpXmlScanner::setWhole(const QByteArray& data) {
  // The parts of a workbook are UTF-8; a UTF-16 part is turned into UTF-8 once.
  if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
    QStringDecoder dec(data.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                   : QStringDecoder::Utf16BE);
    data_ = QString(dec(data.mid(2))).toUtf8();
  } else {
    data_ = data;
  }
  source_ = nullptr;
  eof_ = true;
  retired_.clear();
  p_ = keep_ = tokStart_ = data_.constData();
  end_ = p_ + data_.size();
  if (data_.startsWith("\xEF\xBB\xBF")) p_ += 3;
}

ImpXmlScanner::ImpXmlScanner(ImpZipPart& part) : source_(&part), eof_(false) {
  p_ = keep_ = tokStart_ = end_ = data_.constData();
  refill();
  if (data_.startsWith("\xFF\xFE") || data_.startsWith("\xFE\xFF")) {
    // A UTF-16 part (no writer we know makes one) is read whole and turned into UTF-8 once.
    QByteArray whole = data_;
    char buf[65536];
    for (qint64 n; (n = part.read(buf, sizeof buf)) > 0;) {
      if (whole.size() + n > ImpZip::kMaxPart)
        throw EReadError(QStringLiteral("Part %1 of zip archive too large").arg(part.name()));
      whole.append(buf, static_cast<qsizetype>(n));
    }
    setWhole(whole);
    return;
  }
  if (data_.startsWith("\xEF\xBB\xBF")) p_ += 3;
}

namespace {

// Bytes read from a streamed part at a time, and what a window must hold after its current
// token so that the short look-aheads of the tag syntax never meet its end.
constexpr qsizetype kDefaultChunk = qsizetype(1) << 20;
constexpr qsizetype kLookahead = 16;
qsizetype gChunk = kDefaultChunk;
// A text or CDATA section that the window holds no end of is handed out in pieces of at least
// this size (smaller ones wait for more of the part, so that a usual text comes whole).
constexpr qsizetype kTextPiece = qsizetype(64) << 10;

}  // namespace

void ImpXmlScanner::setChunkSize(qsizetype bytes) {
  gChunk = bytes > 0 ? bytes : kDefaultChunk;
}

void ImpXmlScanner::refill() {
  if (eof_) return;
  // Only the token being read moves on to the next window. What lies before it is either held
  // by views given since the last release (the window is kept whole in retired_) or nobody's
  // (its buffer serves again).
  const qsizetype kept = end_ - tokStart_;
  if (kept > implimits::kMaxXmlTagBytes) {
    fail("element too large");
    return;
  }
  // A window that must keep much grows by as much again, so that copying it stays linear.
  const qsizetype want = kept + std::max({gChunk, kept, kLookahead});
  QByteArray next;
  if (spare_.capacity() >= want) next.swap(spare_);
  next.resize(want);
  if (kept > 0) std::memcpy(next.data(), tokStart_, static_cast<size_t>(kept));
  qsizetype got = kept;
  while (got < want) {
    const qint64 n = source_->read(next.data() + got, want - got);
    if (n == 0) {
      eof_ = true;
      break;
    }
    got += static_cast<qsizetype>(n);
  }
  next.truncate(got);
  const ptrdiff_t shift = next.constData() - tokStart_;
  p_ += shift;
  tokStart_ += shift;
  keep_ = next.constData();
  end_ = next.constData() + next.size();
  if (viewsHeld_ && !data_.isEmpty())
    retired_.push_back(std::move(data_));
  else if (data_.capacity() > spare_.capacity())
    spare_ = std::move(data_);
  data_ = std::move(next);
  viewsHeld_ = false;
}

ImpXmlScanner::Token ImpXmlScanner::fail(const char* why) {
  error_ = QString::fromLatin1(why);
  p_ = end_;
  eof_ = true;
  return token_ = Error;
}

ImpXmlScanner::Token ImpXmlScanner::next() {
  if (token_ == Error) return Error;
  if (pendingEnd_) {
    pendingEnd_ = false;
    return token_ = End;
  }
  cdata_ = false;
  partial_ = false;
  for (;;) {
    tokStart_ = p_;
    if (!eof_ && end_ - p_ < kLookahead) refill();
    if (token_ == Error) return Error;
    Token t = Eof;
    if (scan(t) == Scan::Done) {
      if (!quiet_ && (t == Start || t == End)) viewsHeld_ = true;
      return token_ = t;
    }
    // The token runs past the window: scanned again from its start once more is read.
    p_ = tokStart_;
    refill();
    if (token_ == Error) return Error;
  }
}

// One token from p_, comments and declarations passed over; More when the window ends inside
// it and more of the part is still to come.
ImpXmlScanner::Scan ImpXmlScanner::scan(Token& t) {
  for (;;) {
    tokStart_ = p_;
    if (open_ != Open::None) {
      const Scan s = scanOpen(t);
      if (s == Scan::Skipped) continue;
      return s;
    }
    if (p_ >= end_) {
      if (!eof_) return Scan::More;
      t = Eof;
      return Scan::Done;
    }
    if (*p_ != '<') return scanText(t);
    if (end_ - p_ < kLookahead && !eof_) return Scan::More;
    if (end_ - p_ >= 2 && (p_[1] == '?' || p_[1] == '!')) {
      if (end_ - p_ >= 4 && std::memcmp(p_, "<!--", 4) == 0) {
        open_ = Open::Comment;
        p_ += 4;
      } else if (end_ - p_ >= 9 && std::memcmp(p_, "<![CDATA[", 9) == 0) {
        open_ = Open::Cdata;
        p_ += 9;
      } else {
        open_ = Open::Declaration;
        p_ += 2;
      }
      continue;
    }
    return scanTag(t);
  }
}

ImpXmlScanner::Scan ImpXmlScanner::scanText(Token& t) {
  const char* lt = findByte(p_, end_, '<');
  if (!lt && !eof_) {
    if (end_ - p_ <= kTextPiece) return Scan::More;
    // A long text comes in pieces; its last byte waits for the next window, so that a piece
    // is always followed by more of its text.
    text_ = QByteArrayView(p_, end_ - 1 - p_);
    p_ = end_ - 1;
    partial_ = true;
    t = Text;
    return Scan::Done;
  }
  const char* stop = lt ? lt : end_;
  text_ = QByteArrayView(p_, stop - p_);
  p_ = stop;
  t = Text;
  return Scan::Done;
}

// Inside a comment, a declaration or a CDATA section that the window did not hold to its end:
// the first two are passed over as they stream, the third is handed out in pieces.
ImpXmlScanner::Scan ImpXmlScanner::scanOpen(Token& t) {
  const bool cdata = open_ == Open::Cdata;
  const char* close = cdata ? "]]>" : open_ == Open::Comment ? "-->" : ">";
  const auto closeLength = static_cast<qsizetype>(std::strlen(close));
  const char* e = find(p_, end_, close);
  if (e) {
    open_ = Open::None;
    if (!cdata) {
      p_ = e + closeLength;
      return Scan::Skipped;
    }
    text_ = QByteArrayView(p_, e - p_);
    p_ = e + closeLength;
    cdata_ = true;
    t = Text;
    return Scan::Done;
  }
  if (eof_) {
    t = fail(cdata                    ? "unterminated CDATA section"
             : open_ == Open::Comment ? "unterminated comment"
                                      : "unterminated declaration");
    return Scan::Done;
  }
  // What may begin the closing mark stays for the next window.
  const char* stop = std::max(p_, end_ - (closeLength - 1));
  if (!cdata) {
    tokStart_ = p_ = stop;
    return Scan::More;
  }
  if (stop - p_ <= kTextPiece) return Scan::More;
  text_ = QByteArrayView(p_, stop - p_);
  p_ = stop;
  cdata_ = true;
  partial_ = true;
  t = Text;
  return Scan::Done;
}

ImpXmlScanner::Scan ImpXmlScanner::scanTag(Token& t) {
  // Each failure at the window's end is only a want of bytes while more of the part is to come.
  const auto failed = [&](const char* why) {
    if (!eof_) return Scan::More;
    t = fail(why);
    return Scan::Done;
  };
  const bool closing = end_ - p_ >= 2 && p_[1] == '/';
  const char* q = p_ + (closing ? 2 : 1);
  const char* nameStart = q;
  const char* local = q;  // after the last ':' of the name
  while (q < end_ && !is(*q, kNameEnd)) {
    if (*q == ':') local = q + 1;
    ++q;
  }
  if (q >= end_) return failed("unterminated tag");
  if (q == nameStart) {
    t = fail("tag without a name");
    return Scan::Done;
  }
  name_ = QByteArrayView(local, q - local);
  prefixSize_ = local - nameStart;
  if (closing) {
    const char* e = *q == '>' ? q : findByte(q, end_, '>');
    if (!e) return failed("unterminated end tag");
    p_ = e + 1;
    t = End;
    return Scan::Done;
  }
  attrs_.clear();
  for (;;) {
    while (q < end_ && is(*q, kSpace)) ++q;
    if (q >= end_) return failed("unterminated tag");
    if (*q == '>') {
      p_ = q + 1;
      t = Start;
      return Scan::Done;
    }
    if (*q == '/') {
      if (q + 1 >= end_) return failed("bad self-closing tag");
      if (q[1] != '>') {
        t = fail("bad self-closing tag");
        return Scan::Done;
      }
      p_ = q + 2;
      pendingEnd_ = true;
      t = Start;
      return Scan::Done;
    }
    const char* an = q;
    while (q < end_ && !is(*q, kAttrNameEnd)) ++q;
    const QByteArrayView attrName(an, q - an);
    while (q < end_ && is(*q, kSpace)) ++q;
    if (q >= end_) return failed("attribute without a value");
    if (*q != '=') {
      t = fail("attribute without a value");
      return Scan::Done;
    }
    ++q;
    while (q < end_ && is(*q, kSpace)) ++q;
    if (q >= end_) return failed("attribute value without quotes");
    if (*q != '"' && *q != '\'') {
      t = fail("attribute value without quotes");
      return Scan::Done;
    }
    const char quote = *q++;
    const char* ve = findByte(q, end_, quote);
    if (!ve) return failed("unterminated attribute value");
    attrs_.push_back({attrName, QByteArrayView(q, ve - q)});
    q = ve + 1;
  }
}

QByteArrayView ImpXmlScanner::rawLocalAttribute(QByteArrayView localName) const {
  for (const Attr& a : attrs_)
    if (same(localPart(a.name), localName))
      return a.value.isNull() ? QByteArrayView("", 0) : a.value;
  return {};
}

bool ImpXmlScanner::skipElement() {
  const Quiet quiet(quiet_);
  int depth = 1;
  while (depth > 0) {
    switch (next()) {
      case Start:
        ++depth;
        break;
      case End:
        --depth;
        break;
      case Text:
        break;
      default:
        return false;
    }
  }
  return true;
}

QString ImpXmlScanner::elementText(qsizetype maxChars) {
  const Quiet quiet(quiet_);
  QString out;
  QByteArray piece;  // the text being joined, as UTF-8
  qsizetype pieceUnits = 0;
  ImpXmlTextPieces pieces;
  int depth = 1;
  while (depth > 0) {
    switch (next()) {
      case Start:
        ++depth;
        break;
      case End:
        --depth;
        break;
      case Text: {
        const qsizetype before = piece.size();
        const bool whole = pieces.take(*this, piece);
        pieceUnits += impUtf16Length(QByteArrayView(piece).sliced(before));
        if (out.size() + pieceUnits > maxChars || piece.size() > 3 * maxChars)
          throw EXmlTextTooLong();
        if (whole) {
          out += QString::fromUtf8(piece);
          piece.truncate(0);
          pieceUnits = 0;
          if (out.size() > maxChars) throw EXmlTextTooLong();
        }
        break;
      }
      default:
        return out;
    }
  }
  return out;
}

void ImpXmlScanner::elementBytes(QByteArray& out, qsizetype maxChars) {
  const Quiet quiet(quiet_);
  out.truncate(0);  // keeps its buffer for the next cell
  qsizetype units = 0;
  ImpXmlTextPieces pieces;
  int depth = 1;
  while (depth > 0) {
    switch (next()) {
      case Start:
        ++depth;
        break;
      case End:
        --depth;
        break;
      case Text: {
        const qsizetype before = out.size();
        pieces.take(*this, out);
        units += impUtf16Length(QByteArrayView(out).sliced(before));
        if (units > maxChars || out.size() > 3 * maxChars) throw EXmlTextTooLong();
        break;
      }
      default:
        return;
    }
  }
}

bool ImpXmlTextPieces::take(const ImpXmlScanner& x, QByteArray& out) {
  const QByteArrayView piece = x.rawText();
  const bool last = !x.isPartial();
  if (x.isCdata() || (carry_.isEmpty() && !piece.contains('&') && !piece.contains('\r'))) {
    out.append(piece.data(), piece.size());
    return last;
  }
  carry_.append(piece.data(), piece.size());
  const qsizetype stop = ImpXmlScanner::decodeBytes(carry_, out, last);
  carry_.remove(0, stop);
  return last;
}

QString ImpXmlScanner::decode(QByteArrayView raw) {
  if (raw.isNull()) return QString();
  if (!raw.contains('&') && !raw.contains('\r')) return QString::fromUtf8(raw);
  QByteArray out;
  decodeBytes(raw, out);
  return QString::fromUtf8(out);
}

namespace {

void appendUtf8(QByteArray& out, char32_t cp) {
  char b[4];
  int n;
  if (cp < 0x80) {
    b[0] = static_cast<char>(cp);
    n = 1;
  } else if (cp < 0x800) {
    b[0] = static_cast<char>(0xC0 | (cp >> 6));
    b[1] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 2;
  } else if (cp < 0x10000) {
    b[0] = static_cast<char>(0xE0 | (cp >> 12));
    b[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    b[2] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 3;
  } else {
    b[0] = static_cast<char>(0xF0 | (cp >> 18));
    b[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    b[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    b[3] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 4;
  }
  out.append(b, n);
}

}  // namespace

qsizetype ImpXmlScanner::decodeBytes(QByteArrayView raw, QByteArray& out, bool final) {
  out.reserve(out.size() + raw.size());
  // A reference is "&" and at most eleven characters before its ";".
  constexpr qsizetype kLongestReference = 12;
  for (qsizetype i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\r') {  // XML line ends read as LF
      if (i + 1 == raw.size() && !final) return i;
      out += '\n';
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
      continue;
    }
    if (c != '&') {
      out += c;
      continue;
    }
    const qsizetype after = std::min(kLongestReference, raw.size() - i - 1);
    const qsizetype found = raw.sliced(i + 1, after).indexOf(';');
    if (found < 0 && after < kLongestReference && !final) return i;
    const qsizetype semi = found < 0 ? -1 : i + 1 + found;
    if (semi < 0) {
      out += c;
      continue;
    }
    const QByteArrayView ent = raw.sliced(i + 1, semi - i - 1);
    uint code = 0;
    bool ok = true;
    if (ent == "lt")
      code = '<';
    else if (ent == "gt")
      code = '>';
    else if (ent == "amp")
      code = '&';
    else if (ent == "quot")
      code = '"';
    else if (ent == "apos")
      code = '\'';
    else if (ent.startsWith("#x") || ent.startsWith("#X"))
      code = ent.sliced(2).toUInt(&ok, 16);
    else if (ent.startsWith("#"))
      code = ent.sliced(1).toUInt(&ok, 10);
    else
      ok = false;
    if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      out += c;
      continue;
    }
    // A reference to U+FEFF reads as nothing: it is taken for a byte-order mark, as it always was.
    if (code != 0xFEFF) appendUtf8(out, code);
    i = semi;
  }
  return raw.size();
}

namespace {

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A plain decimal ("-12.25"): its digits as an integer below 2^53 and at most 22 decimals. Both
// that integer and the power of ten are exact doubles, so their quotient is the correctly rounded
// value, the same one Qt's conversion gives; anything else is left to Qt.
bool plainDecimal(QByteArrayView raw, double& out) {
  const char* p = raw.data();
  const char* const end = p + raw.size();
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  uint64_t mantissa = 0;
  int digits = 0;
  int decimals = 0;
  bool dot = false;
  for (; p < end; ++p) {
    const unsigned d = static_cast<unsigned char>(*p) - unsigned('0');
    if (d <= 9) {
      if (++digits > 19) return false;
      mantissa = mantissa * 10 + d;
      decimals += dot;
    } else if (*p == '.' && !dot) {
      dot = true;
    } else {
      return false;
    }
  }
  if (digits == 0 || mantissa > (uint64_t(1) << 53) || decimals > 22) return false;
  double v = static_cast<double>(mantissa);
  if (decimals > 0) v /= kPow10[decimals];
  out = negative ? -v : v;
  return true;
}

// Up to nine plain digits; false for anything else.
bool plainDigits(QByteArrayView raw, int& out) {
  if (raw.isEmpty() || raw.size() > 9) return false;
  int v = 0;
  for (const char c : raw) {
    const unsigned d = static_cast<unsigned char>(c) - unsigned('0');
    if (d > 9) return false;
    v = v * 10 + static_cast<int>(d);
  }
  out = v;
  return true;
}

}  // namespace

int ImpXmlScanner::toInt(QByteArrayView raw, int fallback) {
  if (raw.isEmpty()) return fallback;  // mostly an absent attribute
  int v = 0;
  if (plainDigits(raw, v)) return v;
  bool ok = false;
  v = raw.trimmed().toInt(&ok);
  return ok ? v : fallback;
}

uint ImpXmlScanner::toUInt(QByteArrayView raw, bool* ok) {
  int v = 0;
  if (plainDigits(raw, v)) {
    if (ok) *ok = true;
    return static_cast<uint>(v);
  }
  return raw.toUInt(ok);
}

double ImpXmlScanner::toDouble(QByteArrayView raw, bool* ok) {
  double v = 0;
  if (plainDecimal(raw, v)) {
    if (ok) *ok = true;
    return v;
  }
  return raw.trimmed().toDouble(ok);
}
