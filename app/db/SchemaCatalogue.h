#pragma once
// What the schema steps need to know of the database, read in one statement at the start of the
// steps: the base tables of the program's schema, the columns of its tables and the names of its
// indexes. The steps decide from it, comparing names as ILIKE compares them, so that "Imports"
// finds imports; it is read again only after a statement of the steps changed the schema.
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <utility>

class SchemaCatalogue {
 public:
  // Reads the catalogue of the schemas whose names match `schema` as ILIKE matches them; raises
  // MessageError with the server's text when the statement fails.
  void read(QSqlDatabase& db, const QString& schema);

  bool hasTable(const QString& table) const;
  bool hasColumn(const QString& table, const QString& column) const;
  bool hasIndex(const QString& name) const;

  // ILIKE's match: '%' any run of characters, '_' any one, '\' takes the next one as it stands,
  // letters in either case.
  static bool likeMatches(const QString& pattern, const QString& name);

 private:
  QStringList tables_;
  QList<std::pair<QString, QString>> columns_;
  QStringList indexes_;
};
