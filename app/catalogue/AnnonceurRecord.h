#pragma once
// The advertiser record's data: the advertiser and its films.
#include "widgets/RecordWrite.h"
#include "widgets/RowsModel.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlRecord>

struct AnnonceurValues {
  bool found = false;
  int idannonceur = 0;
  QVariant created;
  QVariant idimport;
  QString nomoriginal;
  QString nom;
  bool observe = false;
  QSqlRecord row;  // the advertiser as the base held it
};

std::vector<GridColumn> annonceurFilmColumns();

class AnnonceurRecord {
 public:
  explicit AnnonceurRecord(QSqlDatabase db) : db_(std::move(db)) {}
  // Database errors are raised as MessageError with the server's text.
  AnnonceurValues load(int idAnnonceur);
  void films(int idAnnonceur, RowsModel& model);
  // Writes the name and the observed flag where `wanted` differs from `read`, once the advertiser
  // is found still as `read` holds it (see RecordWriter for the refusals). When another user
  // changed it, `read` becomes the advertiser as it is now before the refusal is raised.
  void save(AnnonceurValues& read, const AnnonceurValues& wanted, const RecordWait& waiting = {});

 private:
  QSqlDatabase db_;
};
