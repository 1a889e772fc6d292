#pragma once
// The film list's search, marking and export, apart from its window: the search criteria become
// one query whose conditions are fixed texts and whose values are bound parameters.
#include "widgets/GridSummary.h"
#include "widgets/RowsModel.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

struct FilmCriteria {
  enum class Advertisers { Observed, Single, All };
  enum class Tri { Any, Yes, No };
  int periodeMin = 0;
  int periodeMax = 999;
  Advertisers advertisers = Advertisers::Observed;
  std::optional<int> idAnnonceur;  // the advertiser of "Seulement", when one is chosen
  QString codeFilm;
  Tri documente = Tri::Any;
  Tri docSacem = Tri::No;
};

// The columns of the film grid, in order.
std::vector<GridColumn> filmColumns();
// The film grid's footer: the rights summed with two decimals.
std::vector<FooterSum> filmFooterSums();

class FilmSearch {
 public:
  explicit FilmSearch(QSqlDatabase db) : db_(std::move(db)) {}

  // The statement of a search and the values to bind to it, by name.
  static QString statement(const FilmCriteria& c);
  // Runs the search into `model`; on a database error the model is emptied and the error
  // raised (MessageError with the server's text).
  void run(const FilmCriteria& c, RowsModel& model);
  // Sets documented on each film, one statement each, in the order given. An error stops the
  // marking (the films already marked stay so) and is raised.
  void markDocumented(const std::vector<int>& idFilms);
  // Every advertiser, ordered by name: (idannonceur, nom).
  std::vector<std::pair<int, QString>> advertisers();

 private:
  QSqlDatabase db_;
};
