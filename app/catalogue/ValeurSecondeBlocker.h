#pragma once
// Why the per-second values editor cannot write a row, in words the user can act on.
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

struct SqlRefusal;

// A row of the editor waiting to be written: its number (null for a new row), its period and its
// broadcaster.
struct PendingValeurSeconde {
  QVariant idvaleurseconde;
  QVariant periode;
  QVariant iddiffuseur;
};

// For a second value of one broadcaster and period: which broadcaster and period, the row that
// already holds them and what to do; empty for any other refusal. `nomDiffuseur` names a
// broadcaster by its id.
QString valeurSecondeBlocker(QSqlDatabase db, const SqlRefusal& refusal,
                             const std::vector<PendingValeurSeconde>& pending,
                             const std::function<QString(const QVariant& id)>& nomDiffuseur);
