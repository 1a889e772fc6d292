#include "imports/UnimportBlocker.h"

#include "common/FrenchText.h"
#include "db/SqlError.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace {

// A reference that stops a delete of the un-import: the rows of `table` whose `column` names a
// row of `parent` that the import created. Names of our schema, never text from outside.
struct Reference {
  const char* constraint;
  const char* table;
  const char* column;
  const char* parent;
  const char* what;  // the import's rows, as the message names them
};

const Reference kReferences[] = {
    {"diffusions_idfilm_fkey", "diffusions", "idfilm", "films", "des films"},
    {"codesfilms_idfilm_fkey", "codesfilms", "idfilm", "films", "des films"},
    {"diffusions_iddiffuseur_fkey", "diffusions", "iddiffuseur", "diffuseurs", "des diffuseurs"},
    {"valeursseconde_iddiffuseur_fkey", "valeursseconde", "iddiffuseur", "diffuseurs",
     "des diffuseurs"},
    {"codesrubriquesdiffuseurs_iddiffuseur_fkey", "codesrubriquesdiffuseurs", "iddiffuseur",
     "diffuseurs", "des diffuseurs"},
    {"films_idannonceur_fkey", "films", "idannonceur", "annonceurs", "des annonceurs"},
    {"diffusions_idannonceur_fkey", "diffusions", "idannonceur", "annonceurs", "des annonceurs"},
};

// The referring rows of import `idImport`'s rows; `tail` may bind the import once more.
QSqlQuery referring(QSqlDatabase& db, const Reference& r, const QString& select, int idImport,
                    const QString& tail) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT %1 FROM %2 r JOIN %3 p ON p.%4 = r.%4 WHERE p.idimport = :n %5")
                .arg(select, QLatin1String(r.table), QLatin1String(r.parent),
                     QLatin1String(r.column), tail));
  q.bindValue(QStringLiteral(":n"), idImport);
  q.exec();
  return q;
}

// The other imports whose rows refer: "l'import 12 utilise encore des films de cet import".
QString byImports(QSqlDatabase& db, const Reference& r, int idImport) {
  // The import's own rows are back once the un-import is rolled back: only the others count.
  QSqlQuery q = referring(db, r, QStringLiteral("DISTINCT r.idimport"), idImport,
                          QStringLiteral("AND r.idimport <> :n ORDER BY 1"));
  QStringList ids;
  while (q.next()) ids << q.value(0).toString();
  if (ids.isEmpty()) return {};
  const QString uses = QLatin1String(r.what) + QStringLiteral(" de cet import");
  if (ids.size() == 1)
    return QStringLiteral("l'import %1 utilise encore %2 : désimportez-le d'abord.")
        .arg(ids[0], uses);
  return QStringLiteral("les imports %1 utilisent encore %2 : désimportez-les d'abord.")
      .arg(frenchList(ids), uses);
}

// Per-second values typed in "Configuration", which belong to no import.
QString byTypedValues(QSqlDatabase& db, const Reference& r, int idImport) {
  QSqlQuery q = referring(db, r, QStringLiteral("DISTINCT p.nom, r.periode"), idImport,
                          QStringLiteral("AND r.idimport IS NULL ORDER BY 1, 2"));
  QStringList rows;
  while (q.next())
    rows << QStringLiteral("« %1 » en %2").arg(q.value(0).toString(), q.value(1).toString());
  if (rows.isEmpty()) return {};
  return QStringLiteral(
             "des valeurs à la seconde saisies dans « Configuration » utilisent encore des "
             "diffuseurs de cet import (%1) : supprimez-les ou donnez-les à un autre diffuseur "
             "d'abord.")
      .arg(frenchList(rows));
}

QString byHeadingCodes(QSqlDatabase& db, const Reference& r, int idImport) {
  QSqlQuery q = referring(db, r, QStringLiteral("DISTINCT r.coderubrique"), idImport,
                          QStringLiteral("ORDER BY 1"));
  QStringList codes;
  while (q.next()) codes << q.value(0).toString();
  if (codes.size() == 1)
    return QStringLiteral(
               "le code rubrique %1 désigne encore un diffuseur de cet import : il faut d'abord "
               "le retirer ou le donner à un autre diffuseur.")
        .arg(codes[0]);
  return QStringLiteral(
             "les codes rubriques %1 désignent encore des diffuseurs de cet import : il faut "
             "d'abord les retirer ou les donner à un autre diffuseur.")
      .arg(frenchList(codes));
}

}  // namespace

QString unimportBlocker(QSqlDatabase db, int idImport, const SqlRefusal& refusal) {
  if (refusal.sqlState != QLatin1String(sqlstate::kForeignKeyViolation)) return {};
  for (const Reference& r : kReferences) {
    if (!refusal.is(sqlstate::kForeignKeyViolation, r.constraint)) continue;
    if (QLatin1String(r.table) == QLatin1String("codesrubriquesdiffuseurs"))
      return byHeadingCodes(db, r, idImport);
    QStringList parts{byImports(db, r, idImport)};
    if (QLatin1String(r.table) == QLatin1String("valeursseconde"))
      parts << byTypedValues(db, r, idImport);
    parts.removeAll(QString());
    if (!parts.isEmpty()) return parts.join(QLatin1Char('\n'));
    break;
  }
  return QStringLiteral(
      "d'autres données utilisent encore des lignes de cet import : rien n'a été désimporté.");
}
