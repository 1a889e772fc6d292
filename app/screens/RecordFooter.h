#pragma once
// The bottom line of the record windows: the record's id in a read-only label at the left, the
// buttons "Annuler" and "Enregistrer" at the right.
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

struct TRecordFooter {
  QLabel* id = nullptr;
  QPushButton* BCancel = nullptr;
  QPushButton* BSave = nullptr;
  QHBoxLayout* layout = nullptr;
};

TRecordFooter makeRecordFooter(QWidget* owner);
