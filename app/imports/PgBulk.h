#pragma once
// Bulk writing for the imports: rows of one table sent by COPY through libpq on the native
// handle of the QPSQL connection, so that they join the transaction the connection has open.
// Values travel as COPY data, never as SQL text; identifiers are quoted by the driver.

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// Rows in COPY text format, one value after the other.
class PgCopyRows {
 public:
  explicit PgCopyRows(int columns) : columns_(columns) {}
  void addNull();
  void addInt(qint64 v);
  void addDouble(double v);
  void addBool(bool v);
  // The text as it stands: the imports make their texts storable where they read them (a
  // U+0000 left in makes the server refuse the rows).
  void addText(const QString& v);
  void addOptionalInt(const std::optional<int>& v);
  void addOptionalText(const std::optional<QString>& v);
  // Each row must be complete before the next one starts; checked when the rows are sent.
  int rowCount() const { return rows_; }
  const QByteArray& data() const { return data_; }
  int columns() const { return columns_; }
  bool complete() const { return inRow_ == 0; }

 private:
  void beginValue();
  // Ends the row once its last column has its value.
  void endValue();
  int columns_;
  int inRow_ = 0;
  int rows_ = 0;
  QByteArray data_;
};

// Sends the rows into table(columns); a refusal raises SqlRefusedError as every other statement
// does (its SQLSTATE and constraint, the program's words for them). While the
// server works on them, `waiting` is called every few hundredths of a second; when it throws, the
// statement is cancelled and its exception goes on.
void pgCopyIn(QSqlDatabase& db, const QString& table, const QStringList& columns,
              const PgCopyRows& rows, const std::function<void()>& waiting = {});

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
