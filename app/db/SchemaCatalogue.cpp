#include "db/SchemaCatalogue.h"

#include "ImpException.h"
#include "db/PgNative.h"
#include "db/SqlError.h"

#include <libpq-fe.h>

#include <memory>

namespace {
// Tables and columns as information_schema shows them to the role that reads, indexes by name in
// pg_class: the sources the steps' existence tests always had, in one round trip. The two views
// are read from the catalogue they are made of, with their own conditions (the role owns the
// table or has a privilege on it, or on the column; no other session's temporary schema): built
// for every use, the views cost a new session's server tens of milliseconds to plan and fill.
constexpr char kCatalogueQuery[] =
    "SELECT 't', c.relname::text, NULL FROM pg_class c JOIN pg_namespace n ON n.oid = "
    "c.relnamespace WHERE n.nspname ILIKE $1 AND c.relkind IN ('r', 'p') "
    "AND n.oid <> pg_my_temp_schema() AND NOT pg_is_other_temp_schema(n.oid) "
    "AND (pg_has_role(c.relowner, 'USAGE') OR has_table_privilege(c.oid, 'SELECT, INSERT, "
    "UPDATE, DELETE, TRUNCATE, REFERENCES, TRIGGER') OR has_any_column_privilege(c.oid, "
    "'SELECT, INSERT, UPDATE, REFERENCES')) "
    "UNION ALL SELECT 'c', c.relname::text, a.attname::text FROM pg_attribute a JOIN pg_class c "
    "ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname ILIKE "
    "$1 AND c.relkind IN ('r', 'v', 'f', 'p') AND a.attnum > 0 AND NOT a.attisdropped "
    "AND NOT pg_is_other_temp_schema(n.oid) "
    "AND (pg_has_role(c.relowner, 'USAGE') OR has_column_privilege(c.oid, a.attnum, 'SELECT, "
    "INSERT, UPDATE, REFERENCES')) "
    "UNION ALL SELECT 'i', c.relname::text, NULL FROM pg_class c JOIN pg_namespace n ON n.oid = "
    "c.relnamespace WHERE c.relkind = 'i' AND n.nspname ILIKE $1";

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};

bool matchesFrom(const QString& pattern, qsizetype p, const QString& name, qsizetype n) {
  while (p < pattern.size()) {
    const QChar c = pattern[p];
    if (c == QLatin1Char('%')) {
      while (p < pattern.size() && pattern[p] == QLatin1Char('%')) ++p;
      if (p == pattern.size()) return true;
      for (qsizetype from = n; from <= name.size(); ++from)
        if (matchesFrom(pattern, p, name, from)) return true;
      return false;
    }
    if (n == name.size()) return false;
    if (c == QLatin1Char('\\') && p + 1 < pattern.size()) {
      ++p;
      if (pattern[p].toCaseFolded() != name[n].toCaseFolded()) return false;
    } else if (c != QLatin1Char('_') && c.toCaseFolded() != name[n].toCaseFolded()) {
      return false;
    }
    ++p;
    ++n;
  }
  return n == name.size();
}
}  // namespace

bool SchemaCatalogue::likeMatches(const QString& pattern, const QString& name) {
  return matchesFrom(pattern, 0, name, 0);
}

void SchemaCatalogue::read(QSqlDatabase& db, const QString& schema) {
  PGconn* conn = pgNativeHandle(db);
  if (!conn) throw MessageError(sqlServerText(db.lastError()));
  const QByteArray schemaUtf8 = schema.toUtf8();
  const char* values[] = {schemaUtf8.constData()};
  const std::unique_ptr<PGresult, ResultDeleter> result(
      PQexecParams(conn, kCatalogueQuery, 1, nullptr, values, nullptr, nullptr, 0));
  if (!result) throw MessageError(sqlServerText(pgConnectionError(conn)));
  if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
    throw MessageError(sqlServerText(pgResultError(result.get())));
  tables_.clear();
  columns_.clear();
  indexes_.clear();
  for (int row = 0; row < PQntuples(result.get()); ++row) {
    const char kind = *PQgetvalue(result.get(), row, 0);
    const QString name = QString::fromUtf8(PQgetvalue(result.get(), row, 1));
    if (kind == 't')
      tables_ << name;
    else if (kind == 'c')
      columns_.append({name, QString::fromUtf8(PQgetvalue(result.get(), row, 2))});
    else
      indexes_ << name;
  }
}

bool SchemaCatalogue::hasTable(const QString& table) const {
  for (const QString& t : tables_)
    if (likeMatches(table, t)) return true;
  return false;
}

bool SchemaCatalogue::hasColumn(const QString& table, const QString& column) const {
  for (const auto& [t, c] : columns_)
    if (likeMatches(table, t) && likeMatches(column, c)) return true;
  return false;
}

bool SchemaCatalogue::hasIndex(const QString& name) const {
  for (const QString& i : indexes_)
    if (likeMatches(name, i)) return true;
  return false;
}
