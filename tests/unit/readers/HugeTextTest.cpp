// Text files of extreme shapes under the three line sources: very long lines, lines ended by
// CR alone, and the time each source (and the cells of a wide line) takes as the input grows.
#include <gtest/gtest.h>

#include <map>

#include "ImpReaders.h"
#include "ReaderImporterUtil.h"
#include "ReaderTestUtil.h"
#include "ScalingCheck.h"

namespace {

using testsupport::kLinearRatioLimit;
using testsupport::quadrupledTimeRatio;

// One line of `length` characters "a;" repeated, then a short line.
QByteArray oneLongLine(qsizetype length) {
  QByteArray bytes(length, 'a');
  for (qsizetype i = 1; i < length; i += 2) bytes[i] = ';';
  return bytes + "\r\nend\n";
}

TEST(StreamReader, ALongLineIsReadWhole) {
  const QByteArray bytes = oneLongLine(100'000);
  TempFiles files;
  ImpStreamReader r(files.write(QStringLiteral("l.txt"), bytes),
                    impEncodingFor(QStringLiteral("UTF8")), 4096);
  QString line;
  ASSERT_TRUE(r.readLine(line));
  EXPECT_EQ(line, QString::fromLatin1(bytes.left(100'000)));
  ASSERT_TRUE(r.readLine(line));
  EXPECT_EQ(line, QStringLiteral("end"));
  EXPECT_FALSE(r.readLine(line));
}

// The files of a scaling test, written before anything is timed: one for each size.
class SizedFiles {
 public:
  template <class Make>
  SizedFiles(long long n, Make make) : n(n) {
    for (long long size : {n, 4 * n})
      paths_[size] = files_.write(QStringLiteral("f%1.txt").arg(size), make(size));
  }
  QString operator[](long long size) const { return paths_.at(size); }
  const long long n;

 private:
  TempFiles files_;
  std::map<long long, QString> paths_;
};

TEST(StreamReader, TimeGrowsLinearlyWithTheLengthOfALine) {
  // Eight lines each, the larger as long as a line may be: enough work that a busy machine's
  // moments weigh little on either measure.
  constexpr int kLines = 8;
  const SizedFiles files(250'000, [](qsizetype length) {
    QByteArray bytes;
    const QByteArray line = oneLongLine(length).chopped(4);  // without its short last line
    for (int i = 0; i < kLines; ++i) bytes += line;
    return bytes + "end\n";
  });
  const double ratio = quadrupledTimeRatio(
      [&files](long long n) {
        ImpImporter imp;
        openDelimited(imp, files[n], eeStreamReader);
        ASSERT_EQ(imp.input().TextLineCount(), kLines + 1);
        ASSERT_EQ(imp.input().StreamGetLine(0).size(), n);
      },
      files.n, 5);
  EXPECT_LT(ratio, kLinearRatioLimit);
}

TEST(FileRead, TimeGrowsLinearlyWithTheCellsReadFromALine) {
  // Every cell of one wide line read in turn, as header search and field filling read them: the
  // line is cut once and each cell is a view of it, so a line four times wider takes four times
  // as long. A cell that copied or cut the line again would take sixteen.
  const SizedFiles files(20'000, [](long long fields) {
    QByteArray line;
    for (long long k = 0; k < fields; ++k) line += QByteArray::number(k % 1000) + ';';
    return line + "end\n";
  });
  const double ratio = quadrupledTimeRatio(
      [&files](long long n) {
        ImpImporter imp;
        openDelimited(imp, files[n], eeFileRead);
        imp.currligne = 0;
        for (int k = 1; k <= n; ++k) {
          ASSERT_EQ(imp.input().GetIntegerAtPos(k, 0).intValue(), (k - 1) % 1000);
          ASSERT_EQ(imp.input().GetStringAtPos(k, 0, 0, false).text(),
                    QString::number((k - 1) % 1000));
        }
      },
      files.n, 5);
  EXPECT_LT(ratio, kLinearRatioLimit);
}

// `lines` lines of a few characters, every one ended by `brk`.
QByteArray shortLines(int lines, const char* brk) {
  QByteArray bytes;
  for (int i = 0; i < lines; ++i) bytes += "l" + QByteArray::number(i % 1000) + ";x" + brk;
  return bytes;
}

TEST(MemoryMap, EveryKindOfLineEndGivesTheSameLines) {
  TempFiles files;
  QStringList expected;
  for (int i = 0; i < 50; ++i) expected << QStringLiteral("l%1;x").arg(i);
  for (const char* brk : {"\r", "\n", "\r\n"}) {
    SCOPED_TRACE(QByteArray(brk).toHex().toStdString());
    ImpImporter imp;
    readWith(imp, [&](ImpReaderSettings& r) {
      r.FileType = ftFix;
      r.Engine = eeMemoryMap;
    });
    imp.input().OpenFile(files.write(QStringLiteral("m.txt"), shortLines(50, brk)));
    EXPECT_EQ(allLines(imp), expected);
  }
}

TEST(MemoryMap, TimeGrowsLinearlyWithTheLinesOfAFileEndedByCarriageReturns) {
  // Lines long enough that the time goes to reading the file, not to the table of lines.
  const SizedFiles files(
      5'000, [](long long n) { return (QByteArray(200, 'x') + '\r').repeated(qsizetype(n)); });
  const double ratio = quadrupledTimeRatio(
      [&files](long long n) {
        ImpImporter imp;
        readWith(imp, [&](ImpReaderSettings& r) {
          r.FileType = ftFix;
          r.Engine = eeMemoryMap;
        });
        imp.input().OpenFile(files[n]);
        ASSERT_EQ(imp.input().TextLineCount(), n);
      },
      files.n, 5);
  EXPECT_LT(ratio, kLinearRatioLimit);
}

}  // namespace
