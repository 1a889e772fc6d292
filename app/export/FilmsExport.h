#pragma once
// The film list as an Excel 97 workbook: a header row "Annonceur", "Film", "Durée", "Droits",
// "CFCV", "Titre diffuseur", then one row per listed row. A sheet holds at most 65,536 rows, so
// a longer list goes on to further sheets, each with its own header row.
#include <QString>
#include <QVariant>

#include <vector>

class Biff8Workbook;

struct FilmExportRow {
  QVariant annonceur;
  QVariant titresacem;
  QVariant duree;
  QVariant depdrm;
  QVariant codefilm;
  QVariant titrefilmdiffuseur;
};

// The name the workbook is written to: "Liste des films" for an empty choice, ".XLS" appended
// when the file's own name has no extension.
QString filmExportFileName(const QString& chosen);

// Rows of data on one sheet, below its header row.
constexpr int kFilmRowsPerSheet = 65535;

void buildFilmWorkbook(const std::vector<FilmExportRow>& rows, Biff8Workbook& book);

// Writes the workbook; false with `error` set when the file cannot be written.
bool exportFilmList(const std::vector<FilmExportRow>& rows, const QString& fileName,
                    QString* error);

// The export of a search result as the list screen does it: `rows` to the file the user chose
// (filmExportFileName). Returns the message the screen shows, "Fichier … créé" or why the file
// could not be written; `ok` tells which.
QString exportFilmRows(const std::vector<FilmExportRow>& rows, const QString& chosen, bool* ok);
