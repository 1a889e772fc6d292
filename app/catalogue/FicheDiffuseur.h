#pragma once
// "Fiche diffuseur": one broadcaster's name and its label variants (the names the SACEM
// statements use for it). The name is written by "Enregistrer"; a label is written when its row
// is posted (on leaving it, or by "Enregistrer"), and "Annuler" drops what was not posted.
#include "catalogue/Diffuseurs.h"
#include "common/Template.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTabWidget;
class EditTable;

class TFFicheDiffuseur : public TFTemplate {
  Q_OBJECT

 public:
  // The broadcaster is named by its id, bound as a parameter of the record's query; kNew opens a
  // broadcaster that exists only once it is saved with a name.
  TFFicheDiffuseur(QWidget* parent, int AIdDiffuseur);
  static constexpr int kNew = 0;
  QSize sizeHint() const override { return {560, 380}; }

  int IdDiffuseur;
  QTabWidget* lgTabs;
  QLineEdit* ENom;
  EditTable* qLibellesDiffuseur;
  QTableView* GLibelles;
  QPushButton* BAddLibelle;
  QPushButton* BDeleteLibelle;
  QLabel* LIdDiffuseur;
  QLabel* LStatus;
  QPushButton* BCancel;
  QPushButton* BSave;

  // A change of the name or of a label waits for "Enregistrer".
  bool editing() const;
  void BSaveClick();
  void BCancelClick();
  // A new row at the end of the labels, its editor open for the user to type into.
  void addLabel();
  void deleteFocusedLabel();

 signals:
  // The broadcaster was written (created, when it was new): the list that opened it reads it
  // again.
  void saved(int idDiffuseur);

 private:
  void FormCreate();
  bool postLabels();
  Diffuseurs data_;
  DiffuseurValues values_;
  bool modified_ = false;
};
