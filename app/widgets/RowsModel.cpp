/*
 * Feeds a table view from a RowStore built for the GridColumn list given at construction. load()
 * and setRows() fill a fresh store row by row, then hand it to setStore(), which swaps it in
 * within one model reset; clear() does the same with an empty store. data() gives the stored value
 * unchanged for the edit role. For display, check state and alignment it works from the column's
 * kind.
 */
#include "widgets/RowsModel.h"

#include "widgets/NumberEntry.h"
#include "widgets/ScreenSupport.h"

#include <QDateTime>
#include <QSqlRecord>

namespace {
const QString kDateTimeFormat = QStringLiteral("dd/MM/yyyy HH:mm:ss");
}  // namespace

RowsModel::RowsModel(std::vector<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)), rows_(int(columns_.size())) {}

QString RowsModel::widestText(GridColumn::Kind kind) {
  // Every date and time has the same number of digits; eights are as wide as any.
  if (kind == GridColumn::DateTime)
    return QDateTime(QDate(2888, 8, 28), QTime(18, 58, 58)).toString(kDateTimeFormat);
  return {};
}

void RowsModel::load(QSqlQuery& query) {
  const QSqlRecord rec = query.record();
  std::vector<int> at;
  // indexOf gives -1 for a field the query does not return.
  for (const GridColumn& c : columns_) at.push_back(rec.indexOf(c.field));
  RowStore rows(int(columns_.size()));
  while (query.next()) {
    for (size_t c = 0; c < at.size(); ++c) {
      // A field the query lacks gets an untyped null on every row, so each column still receives
      // one value per row.
      if (at[c] >= 0)
        rows.append(int(c), query.value(at[c]));
      else
        rows.appendNull(int(c), QMetaType());
    }
    rows.endRow();
  }
  setStore(std::move(rows));
}

void RowsModel::setRows(std::vector<std::vector<QVariant>> rows) {
  RowStore store(int(columns_.size()));
  for (const std::vector<QVariant>& row : rows) {
    for (size_t c = 0; c < columns_.size(); ++c) {
      // A short row is padded with untyped nulls; values beyond the last column are ignored.
      if (c < row.size())
        store.append(int(c), row[c]);
      else
        store.appendNull(int(c), QMetaType());
    }
    store.endRow();
  }
  setStore(std::move(store));
}

void RowsModel::setStore(RowStore store) {
  // The store is finished and filled before the reset begins, so views see a single reset with the
  // rows already in place.
  store.finish();
  beginResetModel();
  rows_ = std::move(store);
  endResetModel();
}

void RowsModel::clear() {
  beginResetModel();
  rows_ = RowStore(int(columns_.size()));
  endResetModel();
}

int RowsModel::fieldColumn(const QString& field) const {
  // The first column with this field wins.
  for (size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i].field == field) return int(i);
  return -1;
}

QVariant RowsModel::value(int row, const QString& field) const {
  const int col = fieldColumn(field);
  // An unknown field or a row out of range gives an invalid QVariant.
  if (row < 0 || row >= rows_.rowCount() || col < 0) return {};
  return rows_.value(row, col);
}

int RowsModel::rowCount(const QModelIndex& parent) const {
  // The table is flat: a valid parent has no children.
  return parent.isValid() ? 0 : rows_.rowCount();
}
int RowsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(columns_.size());
}

QVariant RowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.rowCount()) return {};
  const GridColumn& c = columns_[size_t(index.column())];
  const QVariant v = rows_.value(index.row(), index.column());
  switch (role) {
    case Qt::EditRole:
      return v;
    case Qt::DisplayRole:
      // A null shows as empty text.
      if (v.isNull()) return {};
      switch (c.kind) {
        case GridColumn::Amount:
          return formatAmount(v);
        case GridColumn::Euros:
          return formatAmount(v, 2, QStringLiteral("€"));
        case GridColumn::Boolean:
          // A Boolean cell shows only its check box, given by CheckStateRole.
          return {};
        case GridColumn::DateTime:
          return v.toDateTime().toString(kDateTimeFormat);
        default:
          return v;
      }
    case Qt::CheckStateRole:
      // A null converts to false, so it shows unchecked.
      if (c.kind == GridColumn::Boolean) return v.toBool() ? Qt::Checked : Qt::Unchecked;
      return {};
    case Qt::TextAlignmentRole:
      // Only the three numeric kinds take numberAlignment(); text and the other kinds keep the
      // view's default.
      if (c.kind == GridColumn::Number || c.kind == GridColumn::Amount ||
          c.kind == GridColumn::Euros)
        return int(numberAlignment());
      return {};
    default:
      return {};
  }
}

QVariant RowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Vertical headers and other roles fall back to the base class.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= int(columns_.size()))
    return QAbstractTableModel::headerData(section, orientation, role);
  const GridColumn& c = columns_[size_t(section)];
  // An empty caption falls back to the field name.
  return c.caption.isEmpty() ? c.field : c.caption;
}
