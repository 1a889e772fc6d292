#pragma once
// Why broadcasters cannot be merged, in words the user can act on: what the broadcasters to be
// deleted still hold that the merge does not move.
#include <QSqlDatabase>
#include <QString>

#include <vector>

struct SqlRefusal;

// What blocks the merge of `ids` into `keep` and what to do, for a refusal of the server; empty
// when the refusal is none of those. Asked once the merge's transaction is rolled back.
QString mergeBlocker(QSqlDatabase db, int keep, const std::vector<int>& ids,
                     const SqlRefusal& refusal);
