#include "catalogue/MergeBlocker.h"

#include "common/FrenchText.h"
#include "db/SqlError.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace {

struct Held {
  QString nom;
  int id;
  QStringList items;  // periods, or heading codes
};

// For each broadcaster to be deleted that holds rows of `table`: its name, id and the `item` of
// those rows. The table and column are names of our schema.
std::vector<Held> held(QSqlDatabase& db, int keep, const std::vector<int>& ids, const char* table,
                       const char* item) {
  QStringList marks;
  for (size_t i = 0; i < ids.size(); ++i) marks << QStringLiteral("?");
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT d.iddiffuseur, d.nom, string_agg(DISTINCT r.%2::text, ', ') "
                           "FROM %1 r JOIN diffuseurs d USING (iddiffuseur) "
                           "WHERE r.iddiffuseur IN (%3) AND r.iddiffuseur <> ? "
                           "GROUP BY d.iddiffuseur, d.nom ORDER BY d.nom, d.iddiffuseur")
                .arg(QLatin1String(table), QLatin1String(item), marks.join(QLatin1Char(','))));
  for (int id : ids) q.addBindValue(id);
  q.addBindValue(keep);
  q.exec();
  std::vector<Held> out;
  while (q.next())
    out.push_back({q.value(1).toString(), q.value(0).toInt(),
                   q.value(2).toString().split(QStringLiteral(", "))});
  return out;
}

QString nomOf(QSqlDatabase& db, int id) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT nom FROM diffuseurs WHERE iddiffuseur = ?"));
  q.addBindValue(id);
  return q.exec() && q.next() ? q.value(0).toString() : QString();
}

QString named(const QString& nom, int id) {
  return QStringLiteral("« %1 » (n° %2)").arg(nom).arg(id);
}

}  // namespace

QString mergeBlocker(QSqlDatabase db, int keep, const std::vector<int>& ids,
                     const SqlRefusal& refusal) {
  const QString kept = named(nomOf(db, keep), keep);
  QStringList lines;
  if (refusal.is(sqlstate::kForeignKeyViolation, "valeursseconde_iddiffuseur_fkey")) {
    for (const Held& h : held(db, keep, ids, "valeursseconde", "periode"))
      lines << QStringLiteral(
                   "le diffuseur %1 a encore des valeurs à la seconde (%2 %3), que la fusion ne "
                   "déplace pas : dans « Configuration », donnez-les au diffuseur conservé %4 ou "
                   "supprimez-les, puis fusionnez à nouveau.")
                   .arg(named(h.nom, h.id),
                        h.items.size() > 1 ? QStringLiteral("périodes") : QStringLiteral("période"),
                        frenchList(h.items), kept);
  } else if (refusal.is(sqlstate::kForeignKeyViolation,
                        "codesrubriquesdiffuseurs_iddiffuseur_fkey")) {
    for (const Held& h : held(db, keep, ids, "codesrubriquesdiffuseurs", "coderubrique"))
      lines << (h.items.size() > 1
                    ? QStringLiteral("le diffuseur %1 a encore les codes rubriques %2, que la "
                                     "fusion ne déplace pas : il faut d'abord les donner au "
                                     "diffuseur conservé %3.")
                    : QStringLiteral("le diffuseur %1 a encore le code rubrique %2, que la "
                                     "fusion ne déplace pas : il faut d'abord le donner au "
                                     "diffuseur conservé %3."))
                   .arg(named(h.nom, h.id), frenchList(h.items), kept);
  }
  return lines.join(QLatin1Char('\n'));
}
