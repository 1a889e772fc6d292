#include "catalogue/FilmColumns.h"

std::vector<GridColumn> filmColumns() {
  using K = GridColumn;
  struct Column {
    const char* field;
    const char* caption;
    GridColumn::Kind kind;
    int minWidth;
  };
  namespace f = filmfield;
  static const Column columns[] = {
      {f::idfilm, "Id", K::Number, 60},
      {f::periode, "Période", K::Number, 40},
      {f::annonceur, "Annonceur", K::Text, 0},
      {f::titresacem, "Titre SACEM", K::Text, 0},
      {f::duree, "Durée", K::Number, 40},
      {f::documented, "", K::Boolean, 0},
      {f::documentesacem, "", K::Boolean, 0},
      {f::depdrm, "Droits", K::Amount, 100},
      {f::titreproduitdiffuseur, "Titre produit diffuseur", K::Text, 0},
      {f::titrefilmdiffuseur, "Titre film diffuseur", K::Text, 0},
      {f::nomdiffuseur, "Diffuseur", K::Text, 80},
      {f::codefilm, "CFCV", K::Text, 0},
      {f::created, "Créé", K::DateTime, 120},
  };
  std::vector<GridColumn> out;
  for (const Column& c : columns) {
    const QString field = QString::fromLatin1(c.field);
    // Each column's component name is the view's ("vFilms") followed by its field.
    out.push_back({QStringLiteral("vFilms") + field, field, QString::fromUtf8(c.caption), c.kind,
                   c.minWidth});
  }
  return out;
}

std::vector<FooterSum> filmFooterSums() {
  return {{filmfield::depdrm, 2, {}}};
}

FilmExportRow filmExportRow(const RowsModel& model, int row) {
  namespace f = filmfield;
  // Made once: the export asks for every row.
  static const QString annonceur = f::annonceur, titresacem = f::titresacem, duree = f::duree,
                       depdrm = f::depdrm, codefilm = f::codefilm,
                       titrefilmdiffuseur = f::titrefilmdiffuseur;
  return {model.value(row, annonceur), model.value(row, titresacem),
          model.value(row, duree),     model.value(row, depdrm),
          model.value(row, codefilm),  model.value(row, titrefilmdiffuseur)};
}
