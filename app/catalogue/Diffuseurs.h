#pragma once
// The broadcasters' data: the list, one broadcaster with its labels, and the merge of duplicate
// broadcasters into one.
#include "db/CatalogueLock.h"
#include "widgets/RecordWrite.h"
#include "widgets/RowsModel.h"

#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>

#include <utility>
#include <vector>

std::vector<GridColumn> diffuseurColumns();

struct DiffuseurValues {
  bool found = false;
  int iddiffuseur = 0;
  QString nom;
  QSqlRecord row;  // the broadcaster as the base held it
};

class Diffuseurs {
 public:
  explicit Diffuseurs(QSqlDatabase db) : db_(std::move(db)) {}

  // Database errors are raised as MessageError with the server's text.
  void list(RowsModel& model);
  // A new broadcaster named `nom`; returns its id. A blank name is refused (MessageError): a
  // broadcaster without one would show in the merge and the per-second values with nothing to
  // know it by.
  int create(const QString& nom);
  // Deletes the broadcaster of `row` of the list, once found still as the list shows it (see
  // RecordWriter for the refusals).
  void remove(const RowsModel& list, int row);

  // The merge dialog's rows: iddiffuseur and nom of the candidates.
  void candidates(const std::vector<int>& ids, RowsModel& model);
  // Moves the labels and broadcasts of every candidate to `keep` and deletes the other
  // candidates, in one transaction: on any error nothing remains and the error is raised, after
  // what blocks and what to do when a candidate holds what the merge does not move. While another
  // run holds the catalogue, the merge waits for it, calling `waiting`; once it holds it, a
  // candidate that another user merged or deleted meanwhile stops it with RecordGoneError.
  void merge(int keep, const std::vector<int>& ids, const CatalogueWait& waiting = {});

  // One broadcaster (found false when no row has the id).
  DiffuseurValues load(int idDiffuseur);
  // Writes the name when it differs from the one read, once the broadcaster is found still as
  // `read` holds it (see RecordWriter for the refusals). When another user changed it, `read`
  // becomes the broadcaster as it is now before the refusal is raised.
  void saveName(DiffuseurValues& read, const QString& nom, const RecordWait& waiting = {});

 private:
  QSqlDatabase db_;
};
