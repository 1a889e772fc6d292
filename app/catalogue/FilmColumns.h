#pragma once
// The film grid's columns: the one place that names the fields of a film row. The search's
// statement selects its columns under these names (its tests hold the two together); the grid,
// its footer, the export and the screen read a row by them.
#include "export/FilmsExport.h"
#include "widgets/GridSummary.h"
#include "widgets/RowsModel.h"

#include <vector>

namespace filmfield {
inline constexpr char idfilm[] = "idfilm";
inline constexpr char periode[] = "periode";
inline constexpr char annonceur[] = "annonceur";
inline constexpr char titresacem[] = "titresacem";
inline constexpr char duree[] = "duree";
inline constexpr char documented[] = "documented";
inline constexpr char documentesacem[] = "documentesacem";
inline constexpr char depdrm[] = "depdrm";
inline constexpr char titreproduitdiffuseur[] = "titreproduitdiffuseur";
inline constexpr char titrefilmdiffuseur[] = "titrefilmdiffuseur";
inline constexpr char nomdiffuseur[] = "nomdiffuseur";
inline constexpr char codefilm[] = "codefilm";
inline constexpr char created[] = "created";
}  // namespace filmfield

// The columns of the film grid, in order.
std::vector<GridColumn> filmColumns();

// The film grid's footer: the rights summed with two decimals.
std::vector<FooterSum> filmFooterSums();

// The export's row for row `row` of `model` (a film grid's).
FilmExportRow filmExportRow(const RowsModel& model, int row);
