#pragma once
// Bulk writing for the imports: rows of one table sent by COPY through libpq on the native
// handle of the QPSQL connection, so that they join the transaction the connection has open.
// Values travel as COPY data, never as SQL text; identifiers are quoted by the driver.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "imports/PgCopyRows.h"

// What the caller hears while its rows go out: after each block, the rows sent so far; once all
// are sent, every few hundredths of a second until the server has checked them (the references of
// a table's rows are checked once all are in: the longest wait). An exception from either
// abandons the statement and goes on.
struct PgCopyListener {
  std::function<void(int rowsSent)> sent;
  std::function<void()> waiting;
};

// Sends the rows into table(columns), block by block, each block freed once sent: the rows are
// empty afterwards, whatever the outcome. A refusal raises SqlRefusedError as every other statement
// does (its SQLSTATE and constraint, the program's words for them).
void pgCopyIn(QSqlDatabase& db, const QString& table, const QStringList& columns, PgCopyRows& rows,
              const PgCopyListener& listener = {});

// Keys for new rows, taken from the table's own sequence ahead of the writes so that later rows
// can refer to them; fetched in growing blocks to keep round trips few.
class PgKeyPool {
 public:
  // maxBlock 1 for tables that get one row per run (no key wasted).
  PgKeyPool(QString table, QString column, int maxBlock = 4096)
      : table_(std::move(table)), column_(std::move(column)), maxBlock_(maxBlock) {}
  int next(QSqlDatabase& db);
  void clear() { keys_.clear(), pos_ = 0; }

 private:
  QString table_;
  QString column_;
  std::vector<int> keys_;
  size_t pos_ = 0;
  int maxBlock_;
  int block_ = 8;
};
