#pragma once
// "Liste des annonceurs": every advertiser in an editable grid. "Observé" and "Nom" are edited in
// place and written when the row is left; Insert adds a row, Delete removes one after asking.
#include <QWidget>

class QLabel;
class QTableView;
class EditTable;
class PropsStore;

class TFListeAnnonceurs : public QWidget {
  Q_OBJECT

 public:
  explicit TFListeAnnonceurs(QWidget* parent = nullptr);
  ~TFListeAnnonceurs() override;
  QSize sizeHint() const override { return {760, 460}; }

  EditTable* qAnnonceurs;
  QTableView* VAnnonceurs;
  QLabel* LStatus;
  PropsStore* Props1;

  void VAnnonceursDblClick();
  void insertRow();
  void deleteFocusedRow();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
};
