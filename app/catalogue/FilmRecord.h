#pragma once
// The film record's data: the film, its SACEM codes and its broadcasts with their rights.
#include "widgets/RecordWrite.h"
#include "widgets/RowsModel.h"

#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

struct FilmValues {
  bool found = false;
  int idfilm = 0;
  QString titresacem;
  QVariant duree;
  bool documented = false;
  bool documentesacem = false;
  QSqlRecord row;  // the film as the base held it
};

// The broadcasts grid's columns (idimport and iddiffusion first, hidden by the screen).
std::vector<GridColumn> filmBroadcastColumns();

class FilmRecord {
 public:
  explicit FilmRecord(QSqlDatabase db) : db_(std::move(db)) {}
  // Database errors are raised as MessageError with the server's text.
  FilmValues load(int idFilm);
  QStringList sacemCodes(int idFilm);
  // Broadcasts of the film between the two periods that have a broadcaster.
  void broadcasts(int idFilm, int periodeMin, int periodeMax, RowsModel& model);
  // Writes the fields of `wanted` that differ from `read` (the duration is not one), once the film
  // is found still as `read` holds it (see RecordWriter for the refusals). When another user
  // changed it, `read` becomes the film as it is now before the refusal is raised. A film that no
  // row names is gone: nothing is written.
  void save(FilmValues& read, const FilmValues& wanted, const RecordWait& waiting = {});

 private:
  QSqlDatabase db_;
};
