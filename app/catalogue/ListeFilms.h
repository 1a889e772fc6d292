#pragma once
// "Liste des films": searches films by periods, advertisers, film code and documented states,
// lists the rights each earned per broadcaster and period, marks films as documented and exports
// the list to an Excel 97 workbook.
#include "catalogue/FilmSearch.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class GridView;
class PropsStore;

class TFListeFilms : public QWidget {
  Q_OBJECT

 public:
  // The designed size, wide enough for every column's caption where the window opens; the MDI
  // frame takes it when it opens the window.
  QSize sizeHint() const override;
  explicit TFListeFilms(QWidget* parent = nullptr);
  ~TFListeFilms() override;

  QTabWidget* lcMain;
  QSpinBox* EPeriodeMin;
  QSpinBox* EPeriodeMax;
  QRadioButton* rbAnnonceursObserves;
  QRadioButton* rbAnnonceursUnSeul;
  QRadioButton* rbAnnonceursTous;
  QComboBox* EAnnonceur;
  QLineEdit* ECodeFilm;
  QRadioButton* rbDocumenteAny;
  QRadioButton* rbDocumenteYes;
  QRadioButton* rbDocumenteNo;
  QRadioButton* EDocSacemAny;
  QRadioButton* EDocSacemYes;
  QRadioButton* EDocSacemNo;
  QPushButton* BSearch;
  GridView* gFilms;
  QLabel* LNavigator;
  QToolButton* BColumns;
  QMenu* PopupMenu1;
  QAction* Dfinircommedocument1;
  QPushButton* BExporterListe;
  PropsStore* Props1;

  // The criteria the controls show.
  FilmCriteria criteria() const;
  // Index of the "Films" tab.
  static constexpr int kFilmsTab = 1;

  void BSearchClick();
  void rbAnnonceursObservesClick();
  void ClearAnnonceurClick();
  void vFilmsDblClick();
  void Dfinircommedocument1Click();
  // Asks for the file, then exports.
  void BExporterListeClick();
  // The export once the file is chosen (the dialog's answer, possibly empty).
  void exportTo(const QString& chosen);
  void vFilmsNavigatorButtonsButtonClick();

  // The grid's layout settings group.
  static QString layoutGroup() { return QStringLiteral("ListeFilms/Main"); }

 private:
  QWidget* buildSearchTab();
  QWidget* buildFilmsTab();
  void FormCreate();
  void restoreLayout();
  void storeLayout();
  void search();
  // Runs the search the list shows once more (a film of it was saved), keeping the focused and
  // selected rows.
  void readAgain();
  FilmSearch search_;
  FilmCriteria searched_;
};
