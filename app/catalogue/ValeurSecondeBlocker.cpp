#include "catalogue/ValeurSecondeBlocker.h"

#include "db/Periodes.h"
#include "db/SqlError.h"

#include <QSqlQuery>

namespace {
// The row other than `row` that holds its broadcaster and period, or null.
QVariant holder(QSqlDatabase& db, const PendingValeurSeconde& row) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral(
      "SELECT idvaleurseconde FROM valeursseconde WHERE periode = ? AND iddiffuseur = ? "
      "AND idvaleurseconde IS DISTINCT FROM ? ORDER BY idvaleurseconde"));
  q.addBindValue(row.periode);
  q.addBindValue(row.iddiffuseur);
  q.addBindValue(row.idvaleurseconde.isNull() ? QVariant(QMetaType::fromType<int>())
                                              : row.idvaleurseconde);
  return q.exec() && q.next() ? q.value(0) : QVariant();
}
}  // namespace

QString valeurSecondeBlocker(QSqlDatabase db, const SqlRefusal& refusal,
                             const std::vector<PendingValeurSeconde>& pending,
                             const std::function<QString(const QVariant& id)>& nomDiffuseur) {
  if (!refusal.is(sqlstate::kUniqueViolation, "ix_vs_unique")) return {};
  for (const PendingValeurSeconde& row : pending) {
    if (row.periode.isNull() || row.iddiffuseur.isNull()) continue;
    const QVariant first = holder(db, row);
    if (first.isNull()) continue;
    const int periode = row.periode.toInt();
    return QStringLiteral(
               "Le diffuseur « %1 » a déjà une valeur à la seconde pour la période %2 (%3), "
               "sur la ligne n° %4 : les droits n'en prennent qu'une par diffuseur et par "
               "période. Corrigez plutôt la ligne n° %4, ou choisissez ici une autre période ou "
               "un autre diffuseur.")
        .arg(nomDiffuseur(row.iddiffuseur))
        .arg(periode)
        .arg(PeriodeToStr(periode))
        .arg(first.toInt());
  }
  return {};
}
