#pragma once
// A read-only grid model over the rows of one query: the columns name the query's fields, the
// values are kept as read (so sorting compares numbers as numbers), in a compact store that
// gives each back as a QVariant when asked, and shown with the column's format.
#include "widgets/RowStore.h"

#include <QAbstractTableModel>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <vector>

struct GridColumn {
  enum Kind { Text, Number, Amount, Euros, Boolean, DateTime };
  QString name;     // the column's component name ("vFilmsidfilm")
  QString field;    // the query's field
  QString caption;  // the header; the field's name when empty
  Kind kind = Text;
  int minWidth = 0;
};

class RowsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit RowsModel(std::vector<GridColumn> columns, QObject* parent = nullptr);

  // A text as wide as every value of the kind shows, where the kind fixes it (a date and time);
  // empty for the others. Lets a grid make room for its values before it has any row.
  static QString widestText(GridColumn::Kind kind);

  // Replaces the rows with those of an executed query; fields are found by name.
  void load(QSqlQuery& query);
  // Replaces the rows with these, each a value per column in the columns' order.
  void setRows(std::vector<std::vector<QVariant>> rows);
  // Replaces the rows with those of a store built for these columns, a store column a column.
  void setStore(RowStore store);
  void clear();

  const std::vector<GridColumn>& columns() const { return columns_; }
  int fieldColumn(const QString& field) const;
  // The value of a field in a row as read (null when the query gave none).
  QVariant value(int row, const QString& field) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  std::vector<GridColumn> columns_;
  RowStore rows_;
};
