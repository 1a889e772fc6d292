#include "widgets/PgRows.h"

#include "db/SqlError.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// The server's type numbers (pg_type.oid) that the driver reads as other than text.
enum : Oid {
  kBool = 16,
  kInt8 = 20,
  kInt2 = 21,
  kInt4 = 23,
  kFloat4 = 700,
  kFloat8 = 701,
  kNumeric = 1700,
};

enum class Cell { Text, Int, Int64, Double, Bool };

Cell cellOf(Oid type) {
  switch (type) {
    case kBool:
      return Cell::Bool;
    case kInt8:
      return Cell::Int64;
    case kInt2:
    case kInt4:
      return Cell::Int;
    case kFloat4:
    case kFloat8:
    case kNumeric:
      return Cell::Double;
    default:
      return Cell::Text;
  }
}

QMetaType metaTypeOf(Cell cell) {
  switch (cell) {
    case Cell::Bool:
      return QMetaType::fromType<bool>();
    case Cell::Int64:
      return QMetaType::fromType<qlonglong>();
    case Cell::Int:
      return QMetaType::fromType<int>();
    case Cell::Double:
      return QMetaType::fromType<double>();
    case Cell::Text:
      break;
  }
  return QMetaType::fromType<QString>();
}

struct Source {
  int field = -1;  // the result's column, -1 when the statement does not select it
  Cell cell = Cell::Text;
};

std::vector<Source> sourcesOf(const PGresult* res, const QStringList& fields) {
  std::vector<Source> out;
  const int n = PQnfields(res);
  for (const QString& name : fields) {
    const QByteArray wanted = name.toUtf8();
    Source s;
    for (int i = 0; i < n && s.field < 0; ++i)
      if (qstricmp(PQfname(res, i), wanted.constData()) == 0) s = {i, cellOf(PQftype(res, i))};
    out.push_back(s);
  }
  return out;
}

void appendCell(RowStore& rows, int column, const Source& s, const PGresult* res) {
  if (s.field < 0) {
    rows.appendNull(column, QMetaType());
    return;
  }
  if (PQgetisnull(res, 0, s.field)) {
    rows.appendNull(column, metaTypeOf(s.cell));
    return;
  }
  const char* v = PQgetvalue(res, 0, s.field);
  const size_t len = size_t(PQgetlength(res, 0, s.field));
  switch (s.cell) {
    case Cell::Text:
      rows.appendUtf8(column, std::string_view(v, len));
      return;
    case Cell::Int:
      rows.appendInt(column, std::atoi(v));
      return;
    case Cell::Int64:
      rows.appendInt64(column, std::strtoll(v, nullptr, 10));
      return;
    case Cell::Bool:
      rows.appendBool(column, v[0] == 't');
      return;
    case Cell::Double: {
      // The shortest text that reads back, correctly rounded, as the driver reads it; "NaN",
      // "Infinity" and "-Infinity" too.
      double d = 0;
      const std::from_chars_result r = std::from_chars(v, v + len, d);
      if (r.ec != std::errc())
        rows.appendNull(column, QMetaType());  // the driver gives no value
      else
        rows.appendDouble(column, d);
      return;
    }
  }
}

struct ResultFree {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

}  // namespace

QSqlError readRows(pg_conn* conn, const QByteArray& statement, const QList<QByteArray>& params,
                   const QStringList& fields, RowStore& rows) {
  rows = RowStore(int(fields.size()));
  std::vector<const char*> values;
  for (const QByteArray& p : params) values.push_back(p.constData());
  if (!PQsendQueryParams(conn, statement.constData(), int(values.size()), nullptr, values.data(),
                         nullptr, nullptr, 0))
    return pgConnectionError(conn);
  // A row at a time: libpq holds one row, never the whole list.
  PQsetSingleRowMode(conn);
  QSqlError error;
  bool any = false;
  std::vector<Source> sources;
  while (Result res{PQgetResult(conn)}) {
    any = true;
    if (error.isValid()) continue;  // the rest of the results, so that the connection is free
    const ExecStatusType status = PQresultStatus(res.get());
    if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
      error = pgResultError(res.get());
      rows = RowStore(int(fields.size()));
      continue;
    }
    if (PQntuples(res.get()) == 0) continue;
    if (sources.empty()) sources = sourcesOf(res.get(), fields);
    for (size_t c = 0; c < sources.size(); ++c) appendCell(rows, int(c), sources[c], res.get());
    rows.endRow();
  }
  if (!any) return pgConnectionError(conn);  // no result at all: the connection is gone
  return error;
}
