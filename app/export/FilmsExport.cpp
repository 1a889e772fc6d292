/*
 * Writes a film list as an Excel 97 workbook through Biff8StreamWriter. exportFilmRows picks the
 * file name and builds the message shown to the user. exportFilmList opens the writer, lets
 * writeFilmSheets stream the rows sheet by sheet, then calls finish to put the file in place.
 * writeFilmSheets reads each row once, in order, and must add cells in row order because the
 * writer refuses a cell placed before the last one it wrote.
 */
#include "export/FilmsExport.h"

#include "Rodod32.h"
#include "export/Biff8Writer.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

QString filmExportFileName(const QString& chosen) {
  QString name = chosen.isEmpty() ? QStringLiteral("Liste des films") : chosen;
  // Only the file's own name counts: a dot in a folder's name is no extension.
  if (!HasFileExtension(QFileInfo(name).fileName())) name += QStringLiteral(".XLS");
  return name;
}

void writeFilmSheets(size_t count, const FilmExportRows& row, Biff8StreamWriter& out) {
  static const QStringList headers = {"Annonceur", "Film", "Durée",
                                      "Droits",    "CFCV", "Titre diffuseur"};
  // Rounds up and keeps at least one sheet: 0 rows give 1 sheet with only its header row, 65535
  // give 1, and 65536 give 2. The 65535 data rows plus the header fill the writer's 65536-row
  // limit.
  const size_t sheets = std::max<size_t>(1, (count + kFilmRowsPerSheet - 1) / kFilmRowsPerSheet);
  for (size_t s = 0; s < sheets; ++s) {
    out.addSheet(s == 0 ? QStringLiteral("Liste des films")
                        : QStringLiteral("Liste des films (%1)").arg(s + 1));
    // Only the first four headings are bold.
    for (int c = 0; c < headers.size(); ++c) out.setText(0, c, headers[c], c < 4);
    const size_t first = s * kFilmRowsPerSheet;
    const size_t last = std::min(count, first + kFilmRowsPerSheet);
    for (size_t i = first; i < last; ++i) {
      const FilmExportRow r = row(i);
      // Row 0 of each sheet holds the header, so the first row of the second sheet (i = 65535)
      // lands on sheet row 1.
      const int sheetRow = int(i - first) + 1;
      auto text = [&](int col, const QVariant& v) {
        const QString t = v.isNull() ? QString() : v.toString();
        // A null or empty value writes no cell, so the cell stays blank.
        if (!t.isEmpty()) out.setText(sheetRow, col, t);
      };
      text(0, r.annonceur);
      text(1, r.titresacem);
      text(2, r.duree);
      bool ok = false;
      // A null value leaves ok false, as does text that is not a number, so the Droits cell is
      // left blank instead of showing 0.
      const double rights = r.depdrm.isNull() ? 0 : r.depdrm.toDouble(&ok);
      if (ok)
        out.setNumber(sheetRow, 3, rights, false, Biff8StreamWriter::NumberFormat::TwoDecimals);
      text(4, r.codefilm);
      text(5, r.titrefilmdiffuseur);
    }
    // Fitted once all rows are written, to the longest cell of each of the four columns.
    for (int c = 0; c < 4; ++c) out.autoFitColumn(c);
  }
}

bool exportFilmList(size_t count, const FilmExportRows& row, const QString& fileName,
                    QString* error) {
  Biff8StreamWriter out(fileName);
  if (out.open(error)) {
    writeFilmSheets(count, row, out);
    if (out.finish(error)) return true;
  }
  // The system's reason comes in English ("No such file or directory"); a folder removed since
  // it was chosen (or remembered) is the case a user meets.
  const QDir folder = QFileInfo(fileName).absoluteDir();
  // The writer's own reason is replaced only when the folder is gone; any other failure keeps it.
  if (error && !folder.exists())
    *error = QStringLiteral(
                 "le dossier « %1 » n'existe pas, ou plus. Choisissez un autre dossier, puis "
                 "exportez de nouveau.")
                 .arg(QDir::toNativeSeparators(folder.path()));
  return false;
}

bool exportFilmList(const std::vector<FilmExportRow>& rows, const QString& fileName,
                    QString* error) {
  return exportFilmList(
      rows.size(), [&](size_t i) { return rows[i]; }, fileName, error);
}

QString exportFilmRows(size_t count, const FilmExportRows& row, const QString& chosen, bool* ok) {
  const QString fileName = filmExportFileName(chosen);
  QString error;
  *ok = exportFilmList(count, row, fileName, &error);
  if (!*ok) return QStringLiteral("Impossible de créer le fichier %1 : %2").arg(fileName, error);
  return QStringLiteral("Fichier ") + fileName + QStringLiteral(" créé");
}
