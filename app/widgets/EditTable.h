#pragma once
// An editable grid over one table (or over the rows of one parent in it): changes wait in the
// model until the row is posted (on leaving it, or explicitly), and a refused post keeps them so
// the user can correct the row. Other users edit the same rows: a row is read again from the
// server just before it is edited, and every write goes through RecordWriter, so that a row
// changed or deleted by someone else since it was read is told, never overwritten or taken for
// saved. Boolean columns show as check boxes; some columns can be made read-only; the order is the
// screen's.
#include "widgets/RecordWrite.h"

#include <QAbstractTableModel>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>
#include <QString>
#include <QVector>

#include <functional>
#include <vector>

class QTableView;
struct SqlRefusal;

class EditTable : public QAbstractTableModel {
  Q_OBJECT

 public:
  EditTable(QSqlDatabase db, const QString& table, const QString& orderBy,
            QObject* parent = nullptr);

  void setReadOnlyFields(const QStringList& fields);
  void setCaption(const QString& field, const QString& caption);
  // A key field shown by the name its key has in `choices` (id, name); its edit value stays the
  // key.
  void setLookup(const QString& field, QList<QPair<QVariant, QString>> choices);
  const QList<QPair<QVariant, QString>>& lookup() const { return choices_; }
  int lookupColumn() const { return lookupColumn_; }
  int fieldIndex(const QString& field) const { return fields_.indexOf(field); }
  // The table's fields (names, types, sizes), in the columns' order.
  const QSqlRecord& record() const { return fields_; }
  QSqlDatabase database() const { return db_; }

  // How the messages name one row ("cette valeur à la seconde").
  void setNoun(RecordNoun noun) { noun_ = std::move(noun); }
  // Only the rows whose `field` holds `value` (a bound value); a new row takes it. While the value
  // is null (the parent is not written yet), new rows wait: posting writes nothing.
  void setParentRow(const QString& field, const QVariant& value);
  // A text no row may be posted without: such a row is refused with `refusal`, and a new row with
  // nothing but blanks is dropped.
  void setRequiredText(const QString& field, const QString& refusal);
  // Said while a write waits behind another user's lock.
  void setWaiting(RecordWait waiting) { waiting_ = std::move(waiting); }

  // Reads the rows; pending changes are dropped. False, with lastError(), when the server refuses.
  bool select();
  QSqlError lastError() const { return error_; }

  // Writes the pending changes; false with `error` set (the words the user reads) when refused.
  // New rows left blank are dropped first.
  bool post(QString* error = nullptr);
  // The screen's own words before the server's for the refusals it knows (empty for the others),
  // asked while the refused changes are still pending.
  using RefusalExplainer = std::function<QString(const SqlRefusal& refusal)>;
  void setRefusalExplainer(RefusalExplainer explain) { explain_ = std::move(explain); }
  // Drops the pending changes.
  void cancel();
  bool editing() const;
  // A row with a change not written yet (new, changed or deleted).
  bool isDirtyRow(int row) const;
  // A row added and given no value yet (blanks count for none).
  bool isEmptyNewRow(int row) const;
  // While changes are written or dropped: the view's row moves then are no reason to post.
  bool posting() const { return posting_; }
  // Adds a blank row at the end, after writing the pending changes; false (with `error` set) when
  // they are refused, and then no row is added.
  bool appendRow(QString* error = nullptr);

  // An editor opens on `row`: a row read from the base is read again first, so that the user edits
  // what it holds now; false (the editor does not open) when the row is gone. Until the editor
  // closes (endEdit), its change is made on what was read then.
  bool beginEdit(int row);
  void endEdit() { editedKey_ = QVariant(); }

  // The row that shows `key` (-1 for none).
  int rowOfKey(const QVariant& key) const;
  // Reads the row of `key` again (another window wrote it): it takes the base's values, except
  // those the user changed here and has not posted. A row gone leaves the grid, and false comes
  // back.
  bool reread(const QVariant& key);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  // New rows wait for the post; rows read from the base are deleted by it.
  bool insertRows(int row, int count, const QModelIndex& parent = {}) override;
  bool removeRows(int row, int count, const QModelIndex& parent = {}) override;

 signals:
  // A row found changed or gone by another user on the way to an edit: the words the user reads.
  void told(const QString& text);

 private:
  // The table's columns and key, as the base declares them.
  void readFields();
  struct Row {
    enum class State { Clean, New, Changed, Deleted };
    State state = State::Clean;
    QVector<QVariant> read;    // as the base held it when last read
    QVector<QVariant> values;  // as the grid shows it
    QVector<bool> typed;       // set by the user
  };
  bool isBoolean(int column) const;
  QVariant typed(int column, const QVariant& value) const;
  QStringList fieldNames() const;
  RecordWriter writer() const;
  std::vector<RecordField> recordFields(const Row& row) const;
  // The row takes `now` as what the base holds, keeping the values the user changed.
  void rebase(int row, const QSqlRecord& now);
  void dropRow(int row);
  // Before the first change of a row read from the base: false when it is gone.
  bool refreshBeforeEdit(int row);
  bool postRow(int row, QString* error);

  QSqlDatabase db_;
  QString table_;
  QString orderBy_;
  QSqlRecord fields_;
  int keyColumn_ = -1;
  QHash<int, QString> captions_;
  QSet<QString> readOnly_;
  int lookupColumn_ = -1;
  QList<QPair<QVariant, QString>> choices_;
  QString parentField_;
  QVariant parentValue_;
  QString requiredField_;
  QString requiredRefusal_;
  RecordNoun noun_{QStringLiteral("cette ligne"), true, true};
  RecordWait waiting_;
  std::vector<Row> rows_;
  QSqlError error_;
  bool posting_ = false;
  RefusalExplainer explain_;
  QVariant editedKey_;  // the row whose editor is open, read again as it opened
};

// Shows `fields` of the model in the view in that order and hides the others.
void showFields(QTableView* view, const EditTable* model, const QStringList& fields);

// Posts the model's pending changes whenever the view's current row changes; a refused post
// shows its words in the application's standard error message, as do the rows found changed or
// gone before an edit.
void postOnRowChange(QTableView* view, EditTable* model);
