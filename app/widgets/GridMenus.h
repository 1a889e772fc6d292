#pragma once
// The grids' standard menus. The header menu of a column: "Tri croissant", "Tri décroissant",
// "Effacer le tri", "Masquer cette colonne", "Sélecteur de colonnes", "Ajuster la largeur",
// "Ajuster toutes les colonnes". The footer menu of a column: its summary, one of "Somme",
// "Minimum", "Maximum", "Nombre", "Moyenne", "Aucun" (those that mean nothing for the column's
// values are disabled).
class GridView;
class QMenu;

// Built anew for a column, parented by the grid; the caller shows and frees it.
QMenu* makeHeaderMenu(GridView& grid, int column);
QMenu* makeFooterMenu(GridView& grid, int column);
