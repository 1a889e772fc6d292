// The queued rows as the bytes COPY receives: each value's text, byte for byte, and the same text
// however it is cut into blocks.
#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

#include "imports/PgCopyRows.h"

namespace {

QByteArray oneText(const QString& v) {
  PgCopyRows rows(1);
  rows.addText(v);
  return rows.toByteArray();
}

// What COPY's text format must receive for a text: its UTF-8 with backslash, tab, line feed and
// carriage return escaped.
QByteArray expectedText(const QString& v) {
  QByteArray out;
  for (char c : v.toUtf8()) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out + '\n';
}

// Rows of every kind of value, some texts long enough to fill a small block alone.
PgCopyRows sampleRows(qsizetype blockSize) {
  PgCopyRows rows(5, blockSize);
  for (int i = 0; i < 50; ++i) {
    rows.addInt(i * 7919);
    rows.addDouble(i / 8.0);
    rows.addBool(i % 2 == 0);
    rows.addText(QString(i % 13, QChar(u'é')) + QStringLiteral("\t%1\\").arg(i));
    if (i % 3 == 0)
      rows.addNull();
    else
      rows.addOptionalInt(i);
  }
  return rows;
}

}  // namespace

TEST(PgCopyRows, TextsAreTheirUtf8WithCopysFourSpecialCharactersEscaped) {
  struct Case {
    QString value;
    QByteArray text;
  };
  const std::vector<Case> cases = {
      {QStringLiteral("ACME"), "ACME\n"},
      {QString(), "\n"},  // an empty text, not a NULL
      {QStringLiteral("a\tb"), "a\\tb\n"},
      {QStringLiteral("back\\slash"), "back\\\\slash\n"},
      {QStringLiteral("\\N"), "\\\\N\n"},  // the text, not the NULL marker
      {QStringLiteral("\\."), "\\\\.\n"},  // not the end-of-data marker
      {QStringLiteral("line\nbreak\r\n"), "line\\nbreak\\r\\n\n"},
      {QStringLiteral("Éléphant & Cie — ©"),
       "\xC3\x89l\xC3\xA9phant & Cie \xE2\x80\x94 \xC2\xA9\n"},
      {QString::fromUtf8("Film \xF0\x9F\x8E\xAC"), "Film \xF0\x9F\x8E\xAC\n"},  // a pair
      {QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y") + QChar(0xDC00), "x?y?\n"},
      {QStringLiteral("quote ' \" ; --"), "quote ' \" ; --\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.toStdString());
    EXPECT_EQ(oneText(c.value), c.text);
    EXPECT_EQ(oneText(c.value), expectedText(c.value));
  }
}

TEST(PgCopyRows, EveryCharacterIsWrittenAsQtWritesItsUtf8) {
  // Every UTF-16 unit alone (lone surrogates included), then every high surrogate with a low one.
  QString units;
  for (int u = 1; u <= 0xFFFF; ++u) units.append(QChar(char16_t(u)));
  EXPECT_EQ(oneText(units), expectedText(units));
  QString pairs;
  for (int hi = 0xD800; hi <= 0xDBFF; ++hi) {
    pairs.append(QChar(char16_t(hi)));
    pairs.append(QChar(char16_t(0xDC00 + (hi & 0x3FF))));
  }
  EXPECT_EQ(oneText(pairs), expectedText(pairs));
}

TEST(PgCopyRows, NumbersBooleansAndNullsAsTheServerReadsThemBack) {
  PgCopyRows rows(1);
  rows.addInt(0);
  rows.addInt(-42);
  rows.addInt(std::numeric_limits<qint64>::min());
  rows.addInt(std::numeric_limits<qint64>::max());
  // The shortest text that reads back as the same double, not 17 digits for every value.
  rows.addDouble(0.8);
  rows.addDouble(1.5);
  rows.addDouble(0.1 + 0.2);
  rows.addDouble(-0.0);
  rows.addDouble(1e300);
  rows.addDouble(5e-324);
  rows.addBool(true);
  rows.addBool(false);
  rows.addNull();
  rows.addOptionalInt(7);
  rows.addOptionalInt(std::nullopt);
  EXPECT_EQ(rows.toByteArray(),
            "0\n-42\n-9223372036854775808\n9223372036854775807\n0.8\n1.5\n0.30000000000000004\n"
            "-0\n1e+300\n5e-324\nt\nf\n\\N\n7\n\\N\n");
  EXPECT_EQ(rows.rowCount(), 15);
  EXPECT_EQ(rows.byteCount(), rows.toByteArray().size());
}

TEST(PgCopyRows, ValuesAreSeparatedByTabsAndRowsEndWithTheirLastColumn) {
  PgCopyRows rows(3);
  EXPECT_TRUE(rows.complete());
  rows.addInt(1);
  rows.addNull();
  EXPECT_FALSE(rows.complete());
  EXPECT_EQ(rows.rowCount(), 0);
  rows.addText(QStringLiteral("a b"));
  rows.addInt(2);
  rows.addText(QString());
  rows.addBool(true);
  EXPECT_TRUE(rows.complete());
  EXPECT_EQ(rows.rowCount(), 2);
  EXPECT_EQ(rows.toByteArray(), "1\t\\N\ta b\n2\t\tt\n");
  rows.clear();
  EXPECT_EQ(rows.rowCount(), 0);
  EXPECT_EQ(rows.byteCount(), 0);
  EXPECT_EQ(rows.toByteArray(), "");
}

TEST(PgCopyRows, BlocksOfAnySizeHoldTheSameTextAndCountEveryRowOnce) {
  const QByteArray whole = sampleRows(PgCopyRows::kBlockSize).toByteArray();
  for (qsizetype size : {qsizetype(1), qsizetype(7), qsizetype(64), qsizetype(1000)}) {
    SCOPED_TRACE(size);
    PgCopyRows rows = sampleRows(size);
    EXPECT_EQ(rows.toByteArray(), whole);
    QByteArray sent;
    int rowsEnded = 0, blocks = 0;
    rows.drain([&](QByteArrayView text, int ended) {
      // A value is never cut: a block starts a row or the tab before a value.
      EXPECT_TRUE(sent.isEmpty() || sent.endsWith('\n') || text.startsWith('\t'))
          << text.toByteArray().toStdString();
      sent += text.toByteArray();
      rowsEnded += ended;
      ++blocks;
      // Rows the block finishes have all their text up to here.
      EXPECT_EQ(sent.count('\n'), rowsEnded);
    });
    EXPECT_EQ(sent, whole);
    EXPECT_EQ(rowsEnded, 50);
    if (size < 64) {
      EXPECT_GT(blocks, 50);
    }
    // Drained: nothing left to send twice.
    EXPECT_EQ(rows.rowCount(), 0);
    EXPECT_EQ(rows.toByteArray(), "");
  }
}

TEST(PgCopyRows, AFailedSendDropsEveryRowLeft) {
  PgCopyRows rows = sampleRows(16);
  int calls = 0;
  EXPECT_THROW(rows.drain([&](QByteArrayView, int) {
    if (++calls == 3) throw std::runtime_error("connexion perdue");
  }),
               std::runtime_error);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(rows.rowCount(), 0);
  EXPECT_EQ(rows.byteCount(), 0);
  int after = 0;
  rows.drain([&](QByteArrayView, int) { ++after; });
  EXPECT_EQ(after, 0);
}

TEST(PgCopyRows, FullBlocksWaitCompressedAndGoOutAsTheirText) {
  // Broadcasts of a statement: names and titles come back line after line.
  const auto broadcasts = [](qsizetype blockSize) {
    PgCopyRows rows(6, blockSize);
    for (int i = 0; i < 20000; ++i) {
      rows.addInt(i % 40);
      rows.addInt(100000 + i % 997);
      rows.addDouble(i % 4 ? 1.5 : 0.8);
      rows.addText(QStringLiteral("Produit %1").arg(i % 50));
      rows.addText(QStringLiteral("FILM %1").arg(i % 5000));
      rows.addText(QStringLiteral("Chaîne %1").arg(i % 40));
    }
    return rows;
  };
  // One block of the whole text is never full, so never packed: the text as written.
  const QByteArray text = broadcasts(qsizetype(1) << 30).toByteArray();
  PgCopyRows rows = broadcasts(16 * 1024);
  EXPECT_EQ(rows.byteCount(), text.size());
  EXPECT_LT(rows.heldBytes(), text.size() / 2);
  EXPECT_EQ(rows.toByteArray(), text);
  QByteArray sent;
  int ended = 0;
  rows.drain([&](QByteArrayView block, int n) {
    sent += block.toByteArray();
    ended += n;
  });
  EXPECT_EQ(sent, text);
  EXPECT_EQ(ended, 20000);
}

TEST(PgCopyRows, ABlockAfterALongTextHoldsABlockOfTextInTheRoomLeftByTheOnePacked) {
  // Each block packed leaves its room to the next; one made for a text longer than a block leaves
  // a larger room, which the next block must not fill beyond a block's text.
  const auto rowsOf = [](qsizetype blockSize) {
    PgCopyRows rows(2, blockSize);
    for (int i = 0; i < 3000; ++i) {
      rows.addInt(i % 40);
      rows.addText(i == 100 ? QString(5000, QLatin1Char('x'))
                            : QStringLiteral("Chaîne %1").arg(i % 7));
    }
    return rows;
  };
  const QByteArray text = rowsOf(qsizetype(1) << 30).toByteArray();
  PgCopyRows rows = rowsOf(1024);
  EXPECT_EQ(rows.toByteArray(), text);
  QByteArray sent;
  std::vector<qsizetype> sizes;
  rows.drain([&](QByteArrayView block, int) {
    sent += block.toByteArray();
    sizes.push_back(block.size());
  });
  EXPECT_EQ(sent, text);
  // The long text's block, and every other within a block.
  EXPECT_EQ(std::count_if(sizes.begin(), sizes.end(), [](qsizetype s) { return s > 1024; }), 1);
}
