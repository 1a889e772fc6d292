#pragma once
// What the readers keep between two reads of the same line: the last transformed line and the
// fields of the last line split. The results stay exactly those of reading afresh; a line is
// known again by where its characters lie (ImpHeldLine), never by comparing them.
#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

#include "ImpLineStore.h"
#include "ImpRegexCache.h"
#include "ImpTypes.h"

struct ImpInputCache {
  QString fileName;  // of the open text file, for the limit messages

  // Last call of ApplyTransformers: the raw line, header state, output and action.
  ImpHeldLine lastIn;
  bool lastHeadersFound = false;
  QString lastOut;
  impTransformerActions lastAction = itaNone;

  // Fields of the last delimited line read, cut once: header search and field filling ask for
  // every field of a line in turn. A field's text is made on its first request; a typed
  // reader converts a quote-free field where it stands in the line.
  struct Cut {
    qsizetype start = 0;
    qsizetype length = 0;
    bool walked = false;  // held a quote: text is what the walk made of it
    bool made = false;    // text holds the field
    QString text;
  };
  ImpHeldLine splitLine;
  QChar splitDelim, splitQuote;
  std::vector<Cut> cuts;
  qsizetype cutCount = 0;  // cuts in use; the vector keeps its storage from line to line
  QString fieldScratch;
  // icwq(line, n, delim, quote) through the split of the last line; valid until the next call.
  // A line of more fields than a line may hold raises EInputLimit with its number, row + 1.
  const QString& field(const ImpLineText& line, int n, QChar delim, QChar quote, int row);
  const QString& field(const QString& line, int n, QChar delim, QChar quote, int row) {
    return field(ImpLineText::of(line), n, delim, quote, row);
  }
  // The same field as a view into the line, or false where only field() gives icwq's answer
  // (short lines, the error sentinel). Valid until the next call while the line is.
  bool fieldView(const ImpLineText& line, int n, QChar delim, QChar quote, int row,
                 QStringView& out);

 private:
  void split(const ImpLineText& line, QChar delim, QChar quote, int row);
};

// A transformer's replacement: every match of re in text by repl, where $1 or \1 (and ${name})
// stand for a group and $& or \0 for the whole match (the helpers' impRegexReplace reads its
// replacement by rules of its own). A match that needs too much work raises EImpPatternLimit
// with `where` and line.
QString impTransformerReplace(const QString& text, const QRegularExpression& re,
                              const QString& repl, const ImpPatternPlace& where, int line);
