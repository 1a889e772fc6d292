#pragma once
// The catalogue (advertisers, films and their codes, broadcasters, broadcasts, per-second values)
// is read and rewritten by the two imports, the un-import and the broadcaster merge. Each decides
// what is new, or what may go, from what it reads in its transaction: two of them at once on one
// database would each miss the other's rows and write every advertiser, film and code twice. So
// each holds the catalogue for its whole transaction, through one lock of the server taken first
// in the transaction, before anything is read: a second one waits for the first, then reads its
// rows.
#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

#include "db/ServerWait.h"

#include <functional>

// The key of the server's advisory lock that stands for the catalogue ("Vornel" in ASCII): the
// only one the program takes.
inline constexpr qint64 kCatalogueLockKey = 0x566F726E656CLL;

// What a waiting run says while another holds the catalogue.
QString catalogueWaitText();

// Called while the lock is awaited: with `starting` true when the wait begins, then about every
// 100 ms; false gives the wait up.
using CatalogueWait = ServerWait;

// In the transaction open on db, takes the lock, waiting as long as another session holds it.
// True once it is held (it goes with the transaction); false when `waiting` gave the wait up: the
// transaction is aborted then and must be rolled back. A refusal of the server (a lock timeout, a
// lost connection) raises SqlRefusedError.
bool lockCatalogue(QSqlDatabase& db, const CatalogueWait& waiting = {});

// The windows of one program share one connection, hence one transaction and one lock: a second
// holder on the same connection (an un-import started from the list while an import runs) would
// commit or roll back the first one's work, and could not wait for it. A claim, made before the
// transaction opens and kept until it ends, refuses it (raises MessageError) while another claim
// stands on the same connection.
class CatalogueClaim {
 public:
  // Whether a claim stands on db's connection: a run holds its transaction.
  static bool standsOn(const QSqlDatabase& db);

  explicit CatalogueClaim(const QSqlDatabase& db);
  ~CatalogueClaim();
  CatalogueClaim(const CatalogueClaim&) = delete;
  CatalogueClaim& operator=(const CatalogueClaim&) = delete;

 private:
  QString connection_;
};

// The text that refuses a screen's write while a run holds the connection's transaction.
QString writeDuringRunText();
// A screen's write (a record saved, a row of a list) while a run holds the connection's
// transaction would go into it: kept only if the run is, lost without a word if it fails. Raises
// MessageError with writeDuringRunText() then; the screen keeps what the user typed.
void refuseWritesDuringRun(const QSqlDatabase& db);
