#pragma once
// The per-second values as "Configuration" edits them, apart from its window: the rows of
// `ValeursSeconde` by period then broadcaster, the columns' captions, which of them the user
// writes, the broadcasters' names the broadcaster column shows, and the words of the refusals it
// explains.
#include "widgets/EditTable.h"

#include <QSqlDatabase>
#include <QString>

#include <vector>

struct PendingValeurSeconde;

class ValeursSecondeTable : public EditTable {
 public:
  explicit ValeursSecondeTable(QSqlDatabase db, QObject* parent = nullptr);

  // Reads the rows, then the broadcasters' names; false with `error` (the server's words) when
  // either is refused (the other is read all the same).
  bool open(QString* error);
  // The rows waiting to be written, for the words of a refusal.
  std::vector<PendingValeurSeconde> pendingRows() const;
};
