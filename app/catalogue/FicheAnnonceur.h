#pragma once
// "Fiche annonceur": one advertiser, its name and observed flag, and its films.
#include "catalogue/AnnonceurRecord.h"
#include "common/Template.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class GridView;

class TFFicheAnnonceur : public TFTemplate {
  Q_OBJECT

 public:
  TFFicheAnnonceur(QWidget* parent, int AIdAnnonceur);
  QSize sizeHint() const override { return {640, 400}; }

  int IdAnnonceur;
  QTabWidget* lgTabs;
  QLineEdit* ENom;
  QLineEdit* ECreated;
  QLineEdit* ENomOriginal;
  QCheckBox* CBObserve;
  GridView* VFilmsAnnonceur;
  QLabel* LIdAnnonceur;
  QLabel* LStatus;
  QPushButton* BCancel;
  QPushButton* BSave;

  bool editing() const { return modified_; }
  void BSaveClick();
  void BCancelClick();
  void VFilmsAnnonceurDblClick();

 signals:
  // The advertiser was written: the window that opened this one reads it again.
  void saved(int idAnnonceur);

 private:
  void FormCreate();
  void readFilms();
  AnnonceurRecord record_;
  AnnonceurValues values_;
  bool modified_ = false;
};
