#pragma once
// The film list as an Excel 97 workbook: a header row "Annonceur", "Film", "Durée", "Droits",
// "CFCV", "Titre diffuseur", then one row per listed row. A sheet holds at most 65,536 rows, so
// a longer list goes on to further sheets, each with its own header row.
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

class Biff8StreamWriter;

struct FilmExportRow {
  QVariant annonceur;
  QVariant titresacem;
  QVariant duree;
  QVariant depdrm;
  QVariant codefilm;
  QVariant titrefilmdiffuseur;
};

// The row at `index` of the list, in the list's order; the export asks for each row once, in
// order, and keeps none.
using FilmExportRows = std::function<FilmExportRow(size_t index)>;

// The name the workbook is written to: "Liste des films" for an empty choice, ".XLS" appended
// when the file's own name has no extension.
QString filmExportFileName(const QString& chosen);

// Rows of data on one sheet, below its header row.
constexpr int kFilmRowsPerSheet = 65535;

// The sheets of the `count` rows, each header row then its rows, written as the rows are read.
void writeFilmSheets(size_t count, const FilmExportRows& row, Biff8StreamWriter& out);

// Writes the workbook; false with `error` set when the file cannot be written, which is then left
// as it was.
bool exportFilmList(size_t count, const FilmExportRows& row, const QString& fileName,
                    QString* error);
bool exportFilmList(const std::vector<FilmExportRow>& rows, const QString& fileName,
                    QString* error);

// The export of a search result as the list screen does it: the `count` rows to the file the
// user chose (filmExportFileName). Returns the message the screen shows, "Fichier … créé" or why
// the file could not be written; `ok` tells which.
QString exportFilmRows(size_t count, const FilmExportRows& row, const QString& chosen, bool* ok);
