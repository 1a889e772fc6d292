#pragma once
// The lines of a text file held whole: every character in one buffer, each line followed by
// one separator unit, and where each line starts. About two bytes a character and six a line,
// where a list of strings takes some sixty bytes a line besides its characters. The cells are
// read from views of the buffer: a line is never copied to be read.
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <vector>

#include "ImpException.h"

// A text file beyond what one file may hold (ImpLimits.h): the message names the file and,
// where a line crossed the limit, the line.
class EInputLimit : public MessageError {
 public:
  using MessageError::MessageError;
};

// The messages of the limits on text files.
QString impFileTooLargeMessage(const QString& fileName, qint64 bytes);
QString impTooManyLinesMessage(const QString& fileName);
QString impTooManyFieldsMessage(const QString& fileName, qint64 lineNumber);
QString impLineTooLongMessage(const QString& fileName, qint64 lineNumber);

class ImpLineStore {
 public:
  ImpLineStore() = default;
  // A copy shares the characters until one of the two changes; a moved-from store is empty.
  ImpLineStore(const ImpLineStore&) = default;
  ImpLineStore& operator=(const ImpLineStore&) = default;
  ImpLineStore(ImpLineStore&& o) noexcept { *this = std::move(o); }
  ImpLineStore& operator=(ImpLineStore&& o) noexcept;

  qsizetype size() const { return qsizetype(starts_.size()); }
  bool isEmpty() const { return starts_.empty(); }
  // Forgets every line and gives the memory back.
  void clear();

  // Line i where it stands in the store, the empty view past the last line. The view stays
  // valid while stamp() stays the same: any change of the store may move or rewrite it.
  QStringView view(qsizetype i) const {
    if (i < 0 || i >= size()) return {};
    const qsizetype start = starts_[size_t(i)];
    return QStringView(text_.constData() + start, endOf(i) - start);
  }
  // Line i as a string of its own.
  QString at(qsizetype i) const { return view(i).toString(); }
  // Names the store's present text: it changes with every change of the store, and no other
  // store's text (even one built later at the same address) is given the same number. A cache
  // that keeps a view keeps the stamp with it and trusts the view only while the two agree.
  quint64 stamp() const { return stamp_ != 0 ? stamp_ : freshStamp(); }
  // The longest line, in characters.
  qsizetype longestLine() const;

  // Building: room for this many characters of text, so that the lines added within it never
  // move the buffer (the loader sizes it from the file once).
  void reserve(qsizetype characters);
  // The characters of the line being read, in parts, then its end. finish() ends a
  // last line that has no break after it.
  void addText(QStringView part);
  void endLine();
  void finish();
  // Gives back the room that reserve() left unused.
  void squeeze();
  // Every line of a text split at CR, LF and CR LF (a break at the very end adds no line).
  // The text may come in parts: a CR at the end of one part and an LF at the start of the
  // next are one break. With removeNulls the characters 0 are left out of every line.
  void addLines(QStringView text, bool removeNulls = false);
  // The same for the text that `bytes` decode to, decoded straight into the store's buffer and
  // split where it lies. With `strict`, bytes that are not of the decoder's encoding add nothing
  // and give false.
  bool addDecoded(QStringDecoder& decoder, QByteArrayView bytes, bool removeNulls, bool strict);

  // Passes the lines, with CR LF after each, to a reconciler (put(QChar), finish()). The
  // reconciler may write back into this store through an ImpLineStoreWriter when what it
  // emits for a line never takes more room than the line and its separator.
  template <class Reconciler>
  void feedTo(Reconciler& r) const;

  // The file name that the limit messages give.
  void setFileName(const QString& name) { fileName_ = name; }

  bool operator==(const QStringList& lines) const;
  QStringList toStringList() const;

 private:
  friend class ImpLineStoreWriter;
  qsizetype endOf(qsizetype i) const {
    return i + 1 < size() ? qsizetype(starts_[size_t(i + 1)]) - 1 : text_.size() - 1;
  }
  quint64 freshStamp() const;
  void changed() { stamp_ = 0; }
  // Starts a line at `at` unless one is open.
  void openLine(qsizetype at);
  // Splits text_[from, end) into lines where it lies; the buffer ends where the last kept
  // character does.
  void splitFrom(qsizetype from, bool removeNulls);
  // Keeps text_[begin, end), one line's characters, at `to` (never after begin); returns where
  // they end.
  qsizetype keepLineText(qsizetype begin, qsizetype end, qsizetype to, bool removeNulls);

  QString text_;
  std::vector<uint32_t> starts_;
  bool lineOpen_ = false;   // addText since the last endLine
  bool pendingLF_ = false;  // a CR ended the last part added; an LF that follows is its pair
  QString fileName_;
  mutable quint64 stamp_ = 0;  // 0: changed since the last stamp() was given
};

// A line as a line source hands it to the cell readers: its characters, and what tells a cache
// that a later line is the same one without comparing them. A line held in a string names that
// string (while a copy of it is kept, its characters cannot change); a line of a store carries
// the store's stamp.
struct ImpLineText {
  QStringView text;
  const QString* string = nullptr;
  quint64 stamp = 0;

  static ImpLineText of(const QString& s) { return {QStringView(s), &s, 0}; }
  static ImpLineText of(QString&&) = delete;  // the line must outlive its use
  static ImpLineText of(const ImpLineStore& store, qsizetype i) {
    return {store.view(i), nullptr, store.stamp()};
  }
  QString toString() const { return string ? *string : text.toString(); }
};

// The line a cache last worked on, known again by where its characters lie: a string line is
// kept (shared, so never changed and never freed while held), a store line by its stamp.
class ImpHeldLine {
 public:
  bool holds(const ImpLineText& line) const {
    if (!held_ || line.text.data() != view_.data() || line.text.size() != view_.size())
      return false;
    return line.string ? stamp_ == 0 : line.stamp != 0 && line.stamp == stamp_;
  }
  void hold(const ImpLineText& line) {
    held_ = true;
    if (line.string) {
      string_ = *line.string;
      view_ = string_;
      stamp_ = 0;
    } else {
      string_ = QString();
      view_ = line.text;
      stamp_ = line.stamp;
    }
  }
  void forget() {
    held_ = false;
    string_ = QString();
    view_ = QStringView();
    stamp_ = 0;
  }
  QStringView view() const { return view_; }

 private:
  bool held_ = false;
  QStringView view_;
  QString string_;
  quint64 stamp_ = 0;
};

// Writes reconciled characters back into a store's buffer, splitting them into lines at CR, LF
// and CR LF as it goes.
class ImpLineStoreWriter {
 public:
  explicit ImpLineStoreWriter(ImpLineStore& s);
  void put(QChar c);
  // Ends the rewrite: the last line without a break after it is kept when it holds anything.
  void finish();

 private:
  ImpLineStore& s_;
  qsizetype w_ = 0;          // next unit of the buffer to write
  qsizetype lines_ = 0;      // lines written
  bool open_ = false;        // characters written since the last break
  qsizetype lineStart_ = 0;  // where the line being written starts
  bool afterCR_ = false;     // the last unit emitted was a CR
};

// Joins the lines of a quoted field that spans line breaks: inside quotes a break becomes the
// character 1 (a CR LF pair one character), and a double quote closes the field unless a
// second one follows it. A quote is held back until the next character tells which it is.
template <class Sink>
class ImpCsvReconciler {
 public:
  explicit ImpCsvReconciler(Sink& out) : out_(out) {}
  void put(QChar c) {
    if (pendingQuote_) {
      pendingQuote_ = false;
      if (c == QLatin1Char('"')) {
        out_.put(c);
        out_.put(c);
        prev_ = c;
        return;
      }
      out_.put(QLatin1Char('"'));
      inQuotes_ = false;
    }
    if (!inQuotes_) {
      out_.put(c);
      if (c == QLatin1Char('"')) inQuotes_ = true;
    } else if (c == QLatin1Char('"')) {
      pendingQuote_ = true;
    } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      const bool pairEnd = (c == QLatin1Char('\r') && prev_ == QLatin1Char('\n')) ||
                           (c == QLatin1Char('\n') && prev_ == QLatin1Char('\r'));
      if (!pairEnd) out_.put(QChar(1));
    } else {
      out_.put(c);
    }
    prev_ = c;
  }
  void finish() {
    if (pendingQuote_) out_.put(QLatin1Char('"'));
    pendingQuote_ = false;
    out_.finish();
  }

 private:
  Sink& out_;
  bool inQuotes_ = false;
  bool pendingQuote_ = false;
  QChar prev_ = QChar(0);
};

// Rejoins fixed-width records broken into shorter lines: a line shorter than `longest` goes on
// with the following lines, one space standing for each whole run of breaks.
template <class Sink>
class ImpFixReconciler {
 public:
  ImpFixReconciler(Sink& out, qsizetype longest) : out_(out), longest_(longest) {}
  void put(QChar c) {
    if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) {
      out_.put(c);
      ++k_;
      replaced_ = false;
    } else if (k_ > 0 && k_ < longest_) {
      if (!replaced_) {
        out_.put(QLatin1Char(' '));
        ++k_;
        replaced_ = true;
      }
    } else {
      out_.put(c);
      k_ = 0;
      replaced_ = false;
    }
  }
  void finish() { out_.finish(); }

 private:
  Sink& out_;
  qsizetype longest_;
  qsizetype k_ = 0;
  bool replaced_ = false;
};

// The output of a reconciler as one text.
struct ImpTextSink {
  QString text;
  void put(QChar c) { text += c; }
  void finish() {}
};

// The output of a reconciler as the lines of a fresh store.
struct ImpLineSink {
  ImpLineStore& lines;
  bool afterCR = false;
  void put(QChar c) {
    const bool brk = c == QLatin1Char('\r') || c == QLatin1Char('\n');
    if (c == QLatin1Char('\n') && afterCR) {
      afterCR = false;
      return;
    }
    afterCR = c == QLatin1Char('\r');
    if (brk)
      lines.endLine();
    else
      lines.addText(QStringView(&c, 1));
  }
  void finish() { lines.finish(); }
};

template <class Reconciler>
void ImpLineStore::feedTo(Reconciler& r) const {
  // Each line's bounds are read before any of its characters is passed on: when the
  // reconciler writes into this same store, it overwrites only entries already read.
  const QChar* text = text_.constData();
  qsizetype start = 0;
  for (qsizetype i = 0; i < size(); ++i) {
    const qsizetype end = endOf(i);
    for (qsizetype k = start; k < end; ++k) r.put(text[k]);
    r.put(QLatin1Char('\r'));
    r.put(QLatin1Char('\n'));
    start = end + 1;
  }
  r.finish();
}
