#include "widgets/GridView.h"

#include "widgets/ColumnChooser.h"
#include "widgets/ColumnFit.h"
#include "widgets/GridFooter.h"
#include "widgets/GridMenus.h"

#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {
std::vector<ColumnSize> columnSizes(const std::vector<GridColumn>& columns) {
  std::vector<ColumnSize> sizes;
  for (const GridColumn& c : columns) {
    const bool number =
        c.kind == GridColumn::Number || c.kind == GridColumn::Amount || c.kind == GridColumn::Euros;
    const bool boxes = c.kind == GridColumn::Boolean;
    sizes.push_back({0, c.minWidth, !number, RowsModel::widestText(c.kind), boxes});
  }
  return sizes;
}
}  // namespace

GridView::GridView(std::vector<GridColumn> columns, bool multiSelect, QWidget* parent)
    : QWidget(parent), summaries_(columns.size()), texts_(columns.size()) {
  const std::vector<ColumnSize> sizes = columnSizes(columns);
  model_ = new RowsModel(std::move(columns), this);
  proxy_ = new QSortFilterProxyModel(this);
  proxy_->setSourceModel(model_);
  proxy_->setSortRole(Qt::EditRole);
  proxy_->setSortCaseSensitivity(Qt::CaseInsensitive);
  proxy_->setSortLocaleAware(true);  // "Électroménager" before "Voyages", as the base sorts them
  view_ = new QTableView(this);
  view_->setModel(proxy_);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection
                                      : QAbstractItemView::SingleSelection);
  view_->setSortingEnabled(true);
  view_->sortByColumn(-1, Qt::AscendingOrder);  // the query's order until a header is clicked
  view_->verticalHeader()->setDefaultSectionSize(20);
  view_->verticalHeader()->hide();
  fit_ = new ColumnFit(view_, sizes);
  footer_ = new GridFooter(
      view_, [this](int column) { return footerCellText(column); },
      [this](int column) {
        return summaryCaption(summary(column)) + QStringLiteral(" de ") +
               model_->headerData(column, Qt::Horizontal).toString();
      },
      this);
  footer_->hide();
  fit_->setOtherWidths([this](int column) { return footer_->neededWidth(column); });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(view_);
  layout->addWidget(footer_);
  connect(view_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.isValid()) emit rowActivated(proxy_->mapToSource(index).row());
  });
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    refreshFooter();
    emit recordInfoChanged(recordInfo());
  });
  connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { emit recordInfoChanged(recordInfo()); });
}

void GridView::setFooterSums(std::vector<FooterSum> sums) {
  for (ColumnSummary& s : summaries_) s = {};
  for (const FooterSum& s : sums) {
    const int column = model_->fieldColumn(s.field);
    if (column >= 0) summaries_[size_t(column)] = {SummaryKind::Sum, {s.decimals, s.suffix}};
  }
  footer_->setVisible(!sums.empty());
  refreshFooter();
}

void GridView::setSummary(int column, SummaryKind kind) {
  if (column < 0 || size_t(column) >= summaries_.size()) return;
  summaries_[size_t(column)].kind = kind;
  refreshFooter();
}

SummaryKind GridView::summary(int column) const {
  if (column < 0 || size_t(column) >= summaries_.size()) return SummaryKind::None;
  return summaries_[size_t(column)].kind;
}

QString GridView::footerCellText(int column) const {
  if (column < 0 || size_t(column) >= texts_.size()) return {};
  return texts_[size_t(column)];
}

void GridView::refreshFooter() {
  for (size_t c = 0; c < summaries_.size(); ++c)
    texts_[c] = columnSummaryText(*model_, int(c), summaries_[c].kind, summaries_[c].format);
  footer_->update();
}

void GridView::setStandardMenus(bool on) {
  QHeaderView* header = view_->horizontalHeader();
  header->setContextMenuPolicy(on ? Qt::CustomContextMenu : Qt::DefaultContextMenu);
  disconnect(header, &QWidget::customContextMenuRequested, this, nullptr);
  disconnect(footer_, &GridFooter::menuRequested, this, nullptr);
  if (!on) return;
  connect(header, &QWidget::customContextMenuRequested, this, [this, header](const QPoint& p) {
    const int column = header->logicalIndexAt(p);
    if (column < 0) return;
    QMenu* menu = headerMenu(column);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(header->mapToGlobal(p));
  });
  connect(footer_, &GridFooter::menuRequested, this, [this](int column, const QPoint& at) {
    QMenu* menu = footerMenu(column);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(at);
  });
}

QMenu* GridView::headerMenu(int column) {
  return makeHeaderMenu(*this, column);
}

QMenu* GridView::footerMenu(int column) {
  return makeFooterMenu(*this, column);
}

ColumnChooser* GridView::columnChooser() const {
  return static_cast<ColumnChooser*>(chooser_.data());
}

void GridView::showColumnChooser() {
  if (!chooser_) {
    chooser_ = new ColumnChooser(view_, this);
    chooser_->setAttribute(Qt::WA_DeleteOnClose);
  }
  chooser_->show();
  chooser_->raise();
  chooser_->activateWindow();
}

QStringList GridView::fieldNames() const {
  QStringList names;
  for (const GridColumn& c : model_->columns()) names << c.field;
  return names;
}

void GridView::storeLayout(QSettings& settings, const QString& group) const {
  settings.remove(group);
  settings.beginGroup(group);
  settings.setValue(QStringLiteral("Header"), fit_->saveState());
  settings.setValue(QStringLiteral("Columns"), fieldNames());
  std::vector<SummaryKind> kinds;
  for (const ColumnSummary& s : summaries_) kinds.push_back(s.kind);
  settings.setValue(QStringLiteral("Footer"), summaryState(*model_, kinds));
  settings.endGroup();
}

bool GridView::restoreLayout(QSettings& settings, const QString& group) {
  settings.beginGroup(group);
  const QByteArray header = settings.value(QStringLiteral("Header")).toByteArray();
  const QStringList columns = settings.value(QStringLiteral("Columns")).toStringList();
  const bool hasFooter = settings.contains(QStringLiteral("Footer"));
  const QStringList footer = settings.value(QStringLiteral("Footer")).toStringList();
  settings.endGroup();
  if (hasFooter) {
    const std::vector<SummaryKind> kinds = summariesFromState(*model_, footer);
    for (size_t c = 0; c < kinds.size(); ++c) summaries_[c].kind = kinds[c];
    refreshFooter();
  }
  // A layout of other columns would put widths and captions out of step.
  if (columns != fieldNames() || !fit_->restoreState(header)) return false;
  const QHeaderView* h = view_->horizontalHeader();
  view_->sortByColumn(h->sortIndicatorSection(), h->sortIndicatorOrder());
  return true;
}

int GridView::focusedRow() const {
  const QModelIndex current = view_->selectionModel()->currentIndex();
  if (!current.isValid()) return -1;
  return proxy_->mapToSource(current).row();
}

std::vector<int> GridView::selectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& i : view_->selectionModel()->selectedRows())
    rows.push_back(proxy_->mapToSource(i).row());
  return rows;
}

std::vector<int> GridView::rowsInViewOrder() const {
  std::vector<int> rows;
  for (int r = 0; r < proxy_->rowCount(); ++r)
    rows.push_back(proxy_->mapToSource(proxy_->index(r, 0)).row());
  return rows;
}

void GridView::selectRows(const std::vector<int>& rows) {
  QItemSelectionModel* sel = view_->selectionModel();
  sel->clearSelection();
  bool first = true;
  for (int r : rows) {
    const QModelIndex i = proxy_->mapFromSource(model_->index(r, 0));
    if (!i.isValid()) continue;
    sel->select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (first) sel->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
    first = false;
  }
}

void GridView::reloadKeeping(const QStringList& keys, const std::function<void()>& reload) {
  const auto identity = [this, &keys](int row) {
    QStringList values;
    for (const QString& k : keys) {
      const QVariant v = model_->value(row, k);
      values << (v.isNull() ? QStringLiteral("\x01") : v.toString());
    }
    return values.join(QChar(0x1f));
  };
  const int focused = focusedRow();
  const QString focusedKey = focused >= 0 ? identity(focused) : QString();
  QStringList selectedKeys;
  for (int r : selectedRows()) selectedKeys << identity(r);
  reload();
  QHash<QString, int> rowOf;
  for (int r = model_->rowCount() - 1; r >= 0; --r) rowOf.insert(identity(r), r);
  QItemSelectionModel* sel = view_->selectionModel();
  for (const QString& key : selectedKeys) {
    const auto found = rowOf.constFind(key);
    if (found == rowOf.constEnd()) continue;
    sel->select(proxy_->mapFromSource(model_->index(found.value(), 0)),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  const auto current = focused >= 0 ? rowOf.constFind(focusedKey) : rowOf.constEnd();
  if (current != rowOf.constEnd())
    sel->setCurrentIndex(proxy_->mapFromSource(model_->index(current.value(), 0)),
                         QItemSelectionModel::NoUpdate);
}

QString GridView::recordInfo() const {
  const QModelIndex current = view_->selectionModel()->currentIndex();
  const int index = current.isValid() ? current.row() + 1 : 0;
  return QStringLiteral("%1 / %2").arg(index).arg(proxy_->rowCount());
}
