#pragma once
// The film list's search, marking and export, apart from its window: the search criteria become
// one query whose conditions are fixed texts and whose values are bound parameters.
#include "catalogue/FilmColumns.h"

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

struct FilmCriteria {
  enum class Advertisers { Observed, Single, All };
  // A condition on a flag of the film: none ("Peu importe"), set ("Oui") or not set ("Non").
  enum class YesNoAny { Any, Yes, No };
  int periodeMin = 0;
  int periodeMax = 999;
  Advertisers advertisers = Advertisers::Observed;
  std::optional<int> idAnnonceur;  // the advertiser of "Seulement", when one is chosen
  QString codeFilm;
  YesNoAny documente = YesNoAny::Any;
  YesNoAny docSacem = YesNoAny::No;
};

class FilmSearch {
 public:
  explicit FilmSearch(QSqlDatabase db) : db_(std::move(db)) {}

  // A search as the server receives it: the statement, and the value of each of its parameters
  // by name (":periodemin"), decided together so that each condition comes with its value.
  struct Query {
    QString statement;
    std::vector<std::pair<QString, QVariant>> values;
  };
  static Query query(const FilmCriteria& c);
  // The same as libpq receives it: each parameter written $1, $2... in the order of the values,
  // the values as texts.
  struct Positional {
    QByteArray statement;
    QList<QByteArray> params;
  };
  static Positional positional(const Query& search);
  // Runs the search into `model`; on a database error the model is emptied and the error
  // raised (MessageError with the server's text).
  void run(const FilmCriteria& c, RowsModel& model);
  // Sets documented on each film, one statement each, in the order given. An error stops the
  // marking (the films already marked stay so) and is raised. Returns the films that no row names
  // any more (another user deleted them since the search), each once.
  std::vector<int> markDocumented(const std::vector<int>& idFilms);
  // Every advertiser, ordered by name: (idannonceur, nom).
  std::vector<std::pair<int, QString>> advertisers();

 private:
  QSqlDatabase db_;
};
