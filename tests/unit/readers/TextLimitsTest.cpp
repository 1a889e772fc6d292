// Text files held whole in a compact store, and the limits on what one file and one line may
// hold: lines read in parts or decoded in chunks, lines known again only while the store is
// unchanged, quoted breaks rewritten in place, refused files and lines, and the memory that a
// large file takes.
#include <gtest/gtest.h>

#include <malloc.h>

#include "ImpInputCache.h"
#include "ImpLimits.h"
#include "ImpLineStore.h"
#include "ImpReaders.h"
#include "ReaderImporterUtil.h"
#include "ReaderTestUtil.h"
#include "TestSupport.h"

namespace {

using implimits::kMaxFieldsPerLine;
using implimits::kMaxLineLength;
using implimits::kMaxTextFileBytes;
using implimits::kMaxTextLines;

QStringList splitWhole(const QString& text) {
  QStringList lines;
  impSplitLines(text, lines);
  return lines;
}

TEST(LineStore, TextGivenInPartsSplitsAsTheWholeText) {
  testsupport::RandomText random(7);
  for (int round = 0; round < 300; ++round) {
    const QString text = random.text(QStringLiteral("ab\r\n\r\n;"), 40);
    SCOPED_TRACE(text.toStdString());
    // Every cut of the text into two parts, CR LF pairs and breaks at the very end included.
    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
      ImpLineStore store;
      store.addLines(QStringView(text).left(cut));
      store.addLines(QStringView(text).mid(cut));
      store.finish();
      ASSERT_EQ(store.toStringList(), splitWhole(text)) << "cut " << cut;
    }
  }
}

TEST(LineStore, NullCharactersLeftOutStillLeaveTheirLine) {
  ImpLineStore store;
  store.addLines(QString::fromLatin1("a\0b\n\0\n\0", 7), true);
  store.finish();
  EXPECT_EQ(store.toStringList(), (QStringList{"ab", "", ""}));
}

// What the store must hold for bytes decoded whole: the decoded text split at CR, LF and CR LF,
// each line without its NULs when they are left out.
QStringList expectedLines(const char* encoding, const QByteArray& bytes, bool removeNulls) {
  QStringDecoder whole(encoding);
  QStringList lines = splitWhole(whole(bytes));
  if (removeNulls)
    for (QString& line : lines) line.remove(QChar(0));
  return lines;
}

TEST(LineStore, BytesDecodedInChunksSplitAsTheWholeText) {
  // Every cut of the bytes into three chunks: a CR LF pair, a character of several bytes (or a
  // surrogate pair) and a run of NULs fall across decoder chunks at some cut, and a store sized
  // for the whole file or not sized at all must hold the same lines.
  static constexpr char16_t kText[] = u"é€;\r\n\r\n\0a\0\rb\n\r😀\r";
  const QString text = QString::fromUtf16(kText, std::size(kText) - 1);
  const QString last = QString::fromUtf8("x\r\né;y");  // a last line without its break
  const struct {
    const char* encoding;
    QString text;
  } cases[] = {
      {"UTF-8", text},
      {"UTF-8", last},
      {"UTF-16LE", text},
      {"UTF-16BE", last},
      {"windows-1252", QString(text).remove(QString::fromUtf8("😀"))},
      {"windows-1252", last},
  };
  for (const auto& c : cases) {
    QStringEncoder encode(c.encoding);
    const QByteArray bytes = encode(c.text);
    ASSERT_FALSE(encode.hasError()) << c.encoding;
    for (bool removeNulls : {false, true}) {
      SCOPED_TRACE(std::string(c.encoding) + (removeNulls ? " without NULs" : ""));
      const QStringList expected = expectedLines(c.encoding, bytes, removeNulls);
      for (qsizetype i = 0; i <= bytes.size(); ++i)
        for (qsizetype j = i; j <= bytes.size(); ++j)
          for (bool sized : {false, true}) {
            ImpLineStore store;
            if (sized) store.reserve(bytes.size() + 1);
            QStringDecoder dec(c.encoding);
            const QByteArrayView all(bytes);
            for (const QByteArrayView chunk : {all.first(i), all.sliced(i, j - i), all.sliced(j)})
              ASSERT_TRUE(store.addDecoded(dec, chunk, removeNulls, false));
            store.finish();
            ASSERT_EQ(store.toStringList(), expected) << "cuts " << i << ", " << j;
            ASSERT_TRUE(store.view(store.size()).isNull());
          }
    }
  }
}

TEST(LineStore, BytesNotOfTheEncodingAddNothingWhenStrict) {
  ImpLineStore store;
  QStringDecoder dec("UTF-8");
  ASSERT_TRUE(store.addDecoded(dec, "a;b\nc", false, true));
  EXPECT_FALSE(store.addDecoded(dec, "\xE9;d\n", false, true));
  store.finish();
  EXPECT_EQ(store.toStringList(), (QStringList{"a;b", "c"}));
}

// A cache keeps a line by where it lies and the store's stamp: after any change of the store a
// line in the same place, of the same length, is another line and is split again.
TEST(LineStore, ALineHeldBeforeAChangeIsNotTakenForTheLineAfterIt) {
  const QString before = QStringLiteral("ab;c\nd;e\n");
  const struct {
    const char* change;
    void (*apply)(ImpLineStore&);
    QString field;  // field 1 of line 0 afterwards
  } cases[] = {
      {"read only",
       [](ImpLineStore& s) {
         (void)s.toStringList();
         (void)s.longestLine();
         ImpTextSink sink;
         s.feedTo(sink);
       },
       "ab"},
      {"loaded again with other text",
       [](ImpLineStore& s) {
         s.clear();
         s.addLines(QStringLiteral("x;yz\nd;e\n"));
         s.finish();
       },
       "x"},
      {"a line added", [](ImpLineStore& s) { s.addLines(QStringLiteral("f\n")); }, "ab"},
      {"reserved", [](ImpLineStore& s) { s.reserve(1 << 16); }, "ab"},
      {"squeezed", [](ImpLineStore& s) { s.squeeze(); }, "ab"},
      {"rewritten in place",
       [](ImpLineStore& s) {
         ImpLineStoreWriter writer(s);
         ImpCsvReconciler<ImpLineStoreWriter> r(writer);
         s.feedTo(r);
       },
       "ab"},
      {"replaced by another store",
       [](ImpLineStore& s) {
         ImpLineStore other;
         other.addLines(QStringLiteral("x;yz\nd;e\n"));
         other.finish();
         s = std::move(other);
       },
       "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    ImpLineStore store;
    store.addLines(before);
    store.finish();
    ImpInputCache cache;
    ASSERT_EQ(cache.field(ImpLineText::of(store, 0), 1, QLatin1Char(';'), QLatin1Char('"'), 0),
              "ab");
    ImpHeldLine held;
    held.hold(ImpLineText::of(store, 0));
    c.apply(store);
    EXPECT_EQ(held.holds(ImpLineText::of(store, 0)), QLatin1String(c.change) == "read only");
    EXPECT_EQ(cache.field(ImpLineText::of(store, 0), 1, QLatin1Char(';'), QLatin1Char('"'), 0),
              c.field);
  }
}

// Lines of a file with quotes, delimiters, NULs and every kind of break, drawn at random.
QByteArray randomStatement(testsupport::RandomText& random, int lines) {
  QByteArray bytes;
  const char* breaks[] = {"\r\n", "\n", "\r", "\r\n\r\n"};
  for (int i = 0; i < lines; ++i) {
    bytes += random.text(QStringLiteral("ab\"\";;x"), 12).toLatin1();
    if (random.next() % 7 == 0) bytes += '\0';
    bytes += breaks[random.next() % 4];
  }
  if (random.next() % 2) bytes += "tail\"";  // a last line without a break, quote open
  return bytes;
}

TEST(Reconcile, LinesRewrittenInPlaceMatchTheJoinedText) {
  testsupport::RandomText random(11);
  TempFiles files;
  for (int round = 0; round < 200; ++round) {
    const QByteArray bytes = randomStatement(random, 1 + int(random.next() % 30));
    SCOPED_TRACE(bytes.toStdString());
    for (impFileType type : {ftCSV, ftFix}) {
      ImpImporter imp;
      readWith(imp, [&](ImpReaderSettings& r) {
        r.FileType = type;
        r.csvDelim = QLatin1Char(';');
        r.ReconcileLines = true;
      });
      imp.input().OpenFile(files.write(QStringLiteral("r.txt"), bytes));
      QString joined;
      for (const QString& line : splitWhole(QString::fromLatin1(bytes)))
        joined += line + QStringLiteral("\r\n");
      const QString reconciled =
          type == ftCSV ? ImpInput::ReconcileCsvLines(joined) : ImpInput::ReconcileFixLines(joined);
      ASSERT_EQ(imp.input().sl().toStringList(), splitWhole(reconciled))
          << (type == ftCSV ? "csv" : "fix");
    }
  }
}

const impEngine kTextEngines[] = {eeFileRead, eeMemoryMap, eeStreamReader};

const char* engineName(impEngine e) {
  return e == eeFileRead ? "eeFileRead" : e == eeMemoryMap ? "eeMemoryMap" : "eeStreamReader";
}

TEST(TextLimits, AFileLargerThanAnyStatementIsRefusedUnread) {
  TempFiles files;
  const QString path = files.path(QStringLiteral("huge.txt"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(kMaxTextFileBytes + 1));  // sparse: nothing is written
  }
  for (impEngine engine : kTextEngines) {
    SCOPED_TRACE(engineName(engine));
    ImpImporter imp;
    openDelimited(imp, path, engine);
    EXPECT_EQ(imp.status_lastresult, prsFileLoadError);
    EXPECT_EQ(imp.status_lasterror,
              QStringLiteral("Fichier %1 : 1073741825 octets, plus que les 1073741824 qu'un "
                             "fichier texte peut avoir")
                  .arg(path));
  }
}

TEST(TextLimits, LinesBeyondTheLimitRefuseTheFile) {
  TempFiles files;
  const QString atLimit = files.write(QStringLiteral("at.txt"), QByteArray(kMaxTextLines, '\n'));
  const QString beyond =
      files.write(QStringLiteral("beyond.txt"), QByteArray(kMaxTextLines, '\n') + "x");
  for (impEngine engine : {eeFileRead, eeMemoryMap}) {
    SCOPED_TRACE(engineName(engine));
    ImpImporter ok;
    readWith(ok, [&](ImpReaderSettings& r) {
      r.FileType = ftFix;
      r.Engine = engine;
    });
    ok.input().OpenFile(atLimit);
    EXPECT_EQ(ok.status_lastresult, prsOk);
    EXPECT_EQ(ok.input().TextLineCount(), kMaxTextLines);
    ImpImporter refused;
    readWith(refused, [&](ImpReaderSettings& r) {
      r.FileType = ftFix;
      r.Engine = engine;
    });
    refused.input().OpenFile(beyond);
    EXPECT_EQ(refused.status_lastresult, prsFileLoadError);
    EXPECT_EQ(refused.status_lasterror,
              QStringLiteral("Fichier %1 : plus de 10000000 lignes, lecture arrêtée à la ligne "
                             "10000001")
                  .arg(beyond));
    EXPECT_EQ(refused.input().TextLineCount(), 0);
  }
}

TEST(TextLimits, ALineLongerThanTheLimitIsRefusedWithItsNumber) {
  TempFiles files;
  const QByteArray longest(kMaxLineLength, 'x');
  const QString path = files.write(QStringLiteral("l.txt"), "a\n" + longest + "\n" + longest + "y");
  const QString message =
      QStringLiteral("Fichier %1, ligne 3 : plus de 1048576 caractères").arg(path);
  for (impEngine engine : kTextEngines) {
    SCOPED_TRACE(engineName(engine));
    ImpImporter imp;
    openDelimited(imp, path, engine);
    if (engine == eeStreamReader) {
      // The stream is read only as the run goes: the line is refused when it is reached.
      EXPECT_EQ(imp.input().StreamGetLine(0), "a");
      EXPECT_EQ(imp.input().StreamGetLine(1).size(), kMaxLineLength);
      try {
        imp.input().StreamGetLine(2);
        ADD_FAILURE() << "read";
      } catch (const EInputLimit& e) {
        EXPECT_EQ(e.message(), message);
      }
      continue;
    }
    EXPECT_EQ(imp.status_lastresult, prsFileLoadError);
    EXPECT_EQ(imp.status_lasterror, message);
  }
  ImpImporter reconciled;  // quoted breaks make one line of three
  readWith(reconciled, [&](ImpReaderSettings& r) { r.ReconcileLines = true; });
  openDelimited(reconciled,
                files.write(QStringLiteral("q.csv"), "\"" + longest.left(kMaxLineLength / 2) +
                                                         "\n\n" + longest.left(kMaxLineLength / 2)),
                eeFileRead);
  EXPECT_EQ(reconciled.status_lasterror,
            QStringLiteral("Fichier %1, ligne 1 : plus de 1048576 caractères")
                .arg(files.path(QStringLiteral("q.csv"))));
}

TEST(TextLimits, ALineOfMoreFieldsThanTheLimitIsRefusedWithItsNumber) {
  TempFiles files;
  // Line 2 holds the most fields a line may, line 3 one more.
  const QByteArray most(kMaxFieldsPerLine - 1, ';');
  const QString path = files.write(QStringLiteral("f.csv"), "a;b\n" + most + "\n" + most + ";\n");
  for (impEngine engine : kTextEngines) {
    SCOPED_TRACE(engineName(engine));
    ImpImporter imp;
    openDelimited(imp, path, engine);
    ASSERT_EQ(imp.input().TextLineCount(), 3);
    for (int row = 0; row < 2; ++row) {
      imp.currligne = row;
      EXPECT_EQ(imp.input().GetStringAtPos(2, 0, 0, false).text(), row == 0 ? "b" : "");
    }
    imp.currligne = 2;
    try {
      imp.input().GetStringAtPos(2, 0, 0, false);
      ADD_FAILURE() << "read";
    } catch (const EInputLimit& e) {
      EXPECT_EQ(e.message(),
                QStringLiteral("Fichier %1, ligne 3 : plus de 100000 champs").arg(path));
    }
  }
}

#if !defined(__SANITIZE_ADDRESS__)
// Heap in use, in bytes (the sanitizers' allocator keeps no such count).
size_t heapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

TEST(TextLimits, A100MegabyteFileOfAnyShapeIsHeldInThreeTimesItsSizeOrRefused) {
  constexpr qsizetype kSize = 100 << 20;
  const struct {
    const char* shape;
    QByteArray (*make)();
    bool refused;
  } cases[] = {
      {"one line of semicolons", [] { return QByteArray(kSize, ';'); }, true},
      {"lines of a hundred characters",
       [] { return (QByteArray(99, 'x') + '\n').repeated(kSize / 100); }, false},
      {"short quoted lines", [] { return QByteArray("\"a\";\"b\"\n").repeated(kSize / 8); }, true},
      {"empty lines", [] { return QByteArray(kSize, '\n'); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    TempFiles files;
    const QString path = files.write(QStringLiteral("big.txt"), c.make());
    const size_t before = heapInUse();
    ImpImporter imp;
    readWith(imp, [&](ImpReaderSettings& r) {
      r.FileType = ftCSV;
      r.csvDelim = QLatin1Char(';');
      r.ReconcileLines = true;
    });
    imp.input().OpenFile(path);
    const size_t held = heapInUse() - before;
    EXPECT_EQ(imp.status_lastresult, c.refused ? prsFileLoadError : prsOk);
    EXPECT_LT(held, size_t(3) * size_t(kSize)) << held;
  }
}
#endif

}  // namespace
