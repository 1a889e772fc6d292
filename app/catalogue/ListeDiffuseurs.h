#pragma once
// "Liste des diffuseurs": every broadcaster in a read-only grid where several rows can be
// selected; it opens a broadcaster's record and merges duplicate broadcasters into one.
#include "catalogue/Diffuseurs.h"

#include <QWidget>

#include <functional>

class QToolButton;
class TFMerge;
class GridView;
class PropsStore;

class TFListeDiffuseurs : public QWidget {
  Q_OBJECT

 public:
  explicit TFListeDiffuseurs(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {640, 420}; }

  GridView* VDiffuseurs;
  // The navigator: insert, delete, post, cancel, then the merge button (index 16).
  QToolButton* BInsert;
  QToolButton* BDelete;
  QToolButton* BPost;
  QToolButton* BCancel;
  QToolButton* BMerge;
  PropsStore* Props1;
  static constexpr int kMergeButton = 16;

  void VDiffuseursDblClick();
  void VDiffuseursNavigatorButtonsButtonClick(int index);
  // Reads the list again, keeping the focused and selected broadcasters.
  void refresh();

  // Shows the merge dialog and answers whether the user chose "Fusionner" (tests replace it).
  std::function<bool(TFMerge&)> runMergeDialog;

 private:
  void merge();
  void insertDiffuseur();
  void deleteFocused();
  void openRecord(int idDiffuseur);
  Diffuseurs data_;
};
