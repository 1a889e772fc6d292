#pragma once
// "Fiche film": one film with its SACEM codes and its broadcasts between two periods, each with
// the rights it earned.
#include "catalogue/FilmRecord.h"
#include "common/Template.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class GridView;

class TFFicheFilm : public TFTemplate {
  Q_OBJECT

 public:
  // The designed size, which the MDI frame takes when it opens the window.
  QSize sizeHint() const override { return {760, 440}; }
  TFFicheFilm(QWidget* parent, int AIdFilm, int Aperiodemin, int Aperiodemax);

  int IdFilm;
  int PeriodeMin;
  int PeriodeMax;

  QTabWidget* lgTabs;
  QLineEdit* ETitreSacem;
  QLineEdit* EDuree;
  QCheckBox* CBDocumente;
  QCheckBox* CBDocumenteSacem;
  QListWidget* GCodes;
  GridView* GDiffusions;
  QLabel* LPeriodes;
  QLabel* LIdFilm;
  QLabel* LStatus;
  QPushButton* BCancel;
  QPushButton* BSave;

  // True while a change waits for "Enregistrer".
  bool editing() const { return modified_; }
  void BSaveClick();
  void BCancelClick();

 signals:
  // The film was written: the window that opened this one reads it again.
  void saved(int idFilm);

 private:
  void FormCreate();
  FilmValues shownValues() const;
  FilmRecord record_;
  FilmValues values_;
  bool modified_ = false;
};
