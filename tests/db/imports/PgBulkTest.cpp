// Rows sent by COPY against the real server: what the table holds whatever the size of the blocks
// they went in, what the caller hears on the way, and a send stopped half-way.
#include <QSqlQuery>
#include <QVariant>
#include <limits>
#include <stdexcept>

#include "ImportTestFixture.h"
#include "imports/PgBulk.h"

using namespace testsupport;

namespace {

const QStringList kColumns = {"i", "d", "b", "t", "n"};

struct Row {
  int i;
  double d;
  bool b;
  QString t;
  std::optional<int> n;
};

std::vector<Row> awkwardRows() {
  const QStringList texts = {
      QString(),
      QStringLiteral("Tab\there"),
      QStringLiteral("Back\\slash \\N \\."),
      QStringLiteral("Line\nbreak\r"),
      QStringLiteral("Quote ' \" ; DROP TABLE films; --"),
      QStringLiteral("Éléphant & Cie — ©"),
      QString::fromUtf8("Clap \xF0\x9F\x8E\xAC"),
      QString(5000, QChar(u'ü')),  // longer than many blocks
  };
  const double doubles[] = {0.8,
                            0.1 + 0.2,
                            -1.5,
                            1e300,
                            std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::max()};
  std::vector<Row> rows;
  for (int i = 0; i < 40; ++i)
    rows.push_back({i, doubles[i % 6], i % 3 == 0, texts[i % texts.size()],
                    i % 4 == 0 ? std::nullopt : std::optional<int>(-i)});
  return rows;
}

PgCopyRows queue(const std::vector<Row>& rows, qsizetype blockSize) {
  PgCopyRows q(int(kColumns.size()), blockSize);
  for (const Row& r : rows) {
    q.addInt(r.i);
    q.addDouble(r.d);
    q.addBool(r.b);
    q.addText(r.t);
    q.addOptionalInt(r.n);
  }
  return q;
}

}  // namespace

class PgBulkTest : public ImportDbTest {
 protected:
  void SetUp() override {
    ImportDbTest::SetUp();
    if (IsSkipped()) return;
    execSql(db,
            "CREATE TEMP TABLE IF NOT EXISTS copy_probe (i int, d float8, b bool, t text, n int)");
    execSql(db, "TRUNCATE copy_probe");
  }
  std::vector<Row> table() {
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec("SELECT i, d, b, t, n FROM copy_probe ORDER BY i"));
    std::vector<Row> rows;
    while (q.next())
      rows.push_back({q.value(0).toInt(), q.value(1).toDouble(), q.value(2).toBool(),
                      q.value(3).toString(),
                      q.value(4).isNull() ? std::nullopt : std::optional<int>(q.value(4).toInt())});
    return rows;
  }
};

TEST_F(PgBulkTest, RowsSentInBlocksOfAnySizeGiveTheSameTable) {
  const std::vector<Row> rows = awkwardRows();
  for (qsizetype size : {qsizetype(1), qsizetype(100), PgCopyRows::kBlockSize}) {
    SCOPED_TRACE(size);
    execSql(db, "TRUNCATE copy_probe");
    PgCopyRows q = queue(rows, size);
    QList<int> heard;
    pgCopyIn(db, QStringLiteral("copy_probe"), kColumns, q, {[&](int sent) { heard << sent; }, {}});
    EXPECT_EQ(q.rowCount(), 0);
    // Every block is heard, the rows it finished counted once, the last with every row.
    ASSERT_FALSE(heard.isEmpty());
    EXPECT_EQ(heard.last(), int(rows.size()));
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
    if (size == PgCopyRows::kBlockSize)
      EXPECT_EQ(heard.size(), 1);
    else
      EXPECT_GT(heard.size(), 1);
    const std::vector<Row> got = table();
    ASSERT_EQ(got.size(), rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
      SCOPED_TRACE(r);
      EXPECT_EQ(got[r].i, rows[r].i);
      EXPECT_EQ(got[r].d, rows[r].d);  // the very same double
      EXPECT_EQ(got[r].b, rows[r].b);
      EXPECT_EQ(got[r].t, rows[r].t);
      EXPECT_EQ(got[r].n, rows[r].n);
    }
  }
}

TEST_F(PgBulkTest, AStopWhileTheRowsGoOutAbandonsTheStatementAndKeepsTheConnection) {
  PgCopyRows q = queue(awkwardRows(), 100);
  int heard = 0;
  EXPECT_THROW(pgCopyIn(db, QStringLiteral("copy_probe"), kColumns, q,
                        {[&](int) {
                           if (++heard == 3) throw std::runtime_error("stop");
                         },
                         {}}),
               std::runtime_error);
  EXPECT_EQ(heard, 3);
  EXPECT_EQ(q.rowCount(), 0);
  EXPECT_EQ(count(QStringLiteral("copy_probe")), 0);
  // The next statement runs as usual, and so does the next COPY.
  PgCopyRows again = queue(awkwardRows(), PgCopyRows::kBlockSize);
  pgCopyIn(db, QStringLiteral("copy_probe"), kColumns, again);
  EXPECT_EQ(count(QStringLiteral("copy_probe")), 40);
}
