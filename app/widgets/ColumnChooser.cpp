#include "widgets/ColumnChooser.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

ColumnChooser::ColumnChooser(QTableView* view, QWidget* parent) : QDialog(parent), view_(view) {
  setObjectName(QStringLiteral("FColumnChooser"));
  setWindowTitle(QStringLiteral("Configurer les colonnes"));
  list_ = new QListWidget(this);
  QAbstractItemModel* model = view->model();
  for (int c = 0; c < model->columnCount(); ++c) {
    auto* item = new QListWidgetItem(model->headerData(c, Qt::Horizontal).toString(), list_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setData(Qt::UserRole, c);
  }
  showStates();
  connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    const int column = item->data(Qt::UserRole).toInt();
    const bool hide = item->checkState() != Qt::Checked;
    const QHeaderView* header = view_->horizontalHeader();
    // The last column shown stays: a grid without columns could not offer its menus again.
    if (hide && header->count() - header->hiddenSectionCount() <= 1) {
      showStates();
      return;
    }
    view_->setColumnHidden(column, hide);
  });
  connect(view_->horizontalHeader(), &QHeaderView::sectionResized, this,
          &ColumnChooser::showStates);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Fermer"));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addWidget(buttons);
}

void ColumnChooser::showStates() {
  const QSignalBlocker quiet(list_);
  for (int i = 0; i < list_->count(); ++i) {
    QListWidgetItem* item = list_->item(i);
    const int column = item->data(Qt::UserRole).toInt();
    item->setCheckState(view_->isColumnHidden(column) ? Qt::Unchecked : Qt::Checked);
  }
}
