#include "export/FilmsExport.h"

#include "Rodod32.h"
#include "export/Biff8Writer.h"

#include <QDir>
#include <QFileInfo>

QString filmExportFileName(const QString& chosen) {
  QString name = chosen.isEmpty() ? QStringLiteral("Liste des films") : chosen;
  // Only the file's own name counts: a dot in a folder's name is no extension.
  if (!HasFileExtension(QFileInfo(name).fileName())) name += QStringLiteral(".XLS");
  return name;
}

void buildFilmWorkbook(const std::vector<FilmExportRow>& rows, Biff8Workbook& book) {
  static const QStringList headers = {"Annonceur", "Film", "Durée",
                                      "Droits",    "CFCV", "Titre diffuseur"};
  const size_t sheets =
      std::max<size_t>(1, (rows.size() + kFilmRowsPerSheet - 1) / kFilmRowsPerSheet);
  for (size_t s = 0; s < sheets; ++s) {
    const QString name = s == 0 ? QStringLiteral("Liste des films")
                                : QStringLiteral("Liste des films (%1)").arg(s + 1);
    const int sheet = book.addSheet(name);
    for (int c = 0; c < headers.size(); ++c) book.setText(sheet, 0, c, headers[c], c < 4);
    const size_t first = s * kFilmRowsPerSheet;
    const size_t last = std::min(rows.size(), first + kFilmRowsPerSheet);
    for (size_t i = first; i < last; ++i) {
      const FilmExportRow& r = rows[i];
      const int row = int(i - first) + 1;
      auto text = [&](int col, const QVariant& v) {
        const QString t = v.isNull() ? QString() : v.toString();
        if (!t.isEmpty()) book.setText(sheet, row, col, t);
      };
      text(0, r.annonceur);
      text(1, r.titresacem);
      text(2, r.duree);
      bool ok = false;
      const double rights = r.depdrm.isNull() ? 0 : r.depdrm.toDouble(&ok);
      if (ok)
        book.setNumber(sheet, row, 3, rights, false, Biff8Workbook::NumberFormat::TwoDecimals);
      text(4, r.codefilm);
      text(5, r.titrefilmdiffuseur);
    }
    for (int c = 0; c < 4; ++c) book.autoFitColumn(sheet, c);
  }
}

bool exportFilmList(const std::vector<FilmExportRow>& rows, const QString& fileName,
                    QString* error) {
  Biff8Workbook book;
  buildFilmWorkbook(rows, book);
  if (book.save(fileName, error)) return true;
  // The system's reason comes in English ("No such file or directory"); a folder removed since
  // it was chosen (or remembered) is the case a user meets.
  const QDir folder = QFileInfo(fileName).absoluteDir();
  if (error && !folder.exists())
    *error = QStringLiteral(
                 "le dossier « %1 » n'existe pas, ou plus. Choisissez un autre dossier, puis "
                 "exportez de nouveau.")
                 .arg(QDir::toNativeSeparators(folder.path()));
  return false;
}

QString exportFilmRows(const std::vector<FilmExportRow>& rows, const QString& chosen, bool* ok) {
  const QString fileName = filmExportFileName(chosen);
  QString error;
  *ok = exportFilmList(rows, fileName, &error);
  if (!*ok) return QStringLiteral("Impossible de créer le fichier %1 : %2").arg(fileName, error);
  return QStringLiteral("Fichier ") + fileName + QStringLiteral(" créé");
}
