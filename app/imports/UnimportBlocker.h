#pragma once
// Why an import cannot be undone, in words the user can act on: the rows of other imports (or
// typed in the screens) that still refer to what this import created.
#include <QSqlDatabase>
#include <QString>

struct SqlRefusal;

// What blocks the un-import of `idImport` and what to do, for a refusal of the server; empty when
// the refusal is none of those. Asked once the un-import's transaction is rolled back.
QString unimportBlocker(QSqlDatabase db, int idImport, const SqlRefusal& refusal);
