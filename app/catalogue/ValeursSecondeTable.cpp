#include "catalogue/ValeursSecondeTable.h"

#include "catalogue/ValeurSecondeBlocker.h"
#include "db/SqlError.h"

#include <QSqlQuery>

ValeursSecondeTable::ValeursSecondeTable(QSqlDatabase db, QObject* parent)
    : EditTable(db, QStringLiteral("valeursseconde"),
                QStringLiteral("ORDER BY periode,iddiffuseur"), parent) {
  setReadOnlyFields({"idvaleurseconde", "created", "idimport", "coderubrique"});
  setCaption("idvaleurseconde", QStringLiteral("N°"));
  setCaption("periode", QStringLiteral("Période"));
  setCaption("iddiffuseur", QStringLiteral("Diffuseur"));
  setCaption("dep", QStringLiteral("DEP"));
  setCaption("drm", QStringLiteral("DRM"));
  setNoun({QStringLiteral("cette valeur à la seconde"), true, true});
  setRefusalExplainer([this](const SqlRefusal& refusal) {
    return valeurSecondeBlocker(database(), refusal, pendingRows(), [this](const QVariant& id) {
      for (const auto& [key, nom] : lookup())
        if (key == id) return nom;
      return QStringLiteral("n° %1").arg(id.toString());
    });
  });
}

bool ValeursSecondeTable::open(QString* error) {
  QString failed;
  if (!select()) failed = sqlErrorText(lastError());
  QList<QPair<QVariant, QString>> choices;
  QSqlQuery q(database());
  if (q.exec(QStringLiteral("SELECT iddiffuseur,nom FROM diffuseurs ORDER BY nom")))
    while (q.next()) choices.append({q.value(0), q.value(1).toString()});
  else if (failed.isEmpty())
    failed = sqlErrorText(q.lastError());
  setLookup(QStringLiteral("iddiffuseur"), choices);
  if (error) *error = failed;
  return failed.isEmpty();
}

std::vector<PendingValeurSeconde> ValeursSecondeTable::pendingRows() const {
  std::vector<PendingValeurSeconde> rows;
  const auto value = [this](int row, const char* field) {
    return data(index(row, fieldIndex(field)), Qt::EditRole);
  };
  for (int r = 0; r < rowCount(); ++r)
    if (isDirtyRow(r))
      rows.push_back({value(r, "idvaleurseconde"), value(r, "periode"), value(r, "iddiffuseur")});
  return rows;
}
