/*
 * Keeps one table's rows in memory as Row entries, each holding what the server last returned
 * (read), what the grid shows (values), which cells the user set (typed), and a state of Clean,
 * New, Changed or Deleted. select loads the rows, while setData, insertRows and removeRows only
 * change that in-memory state. post walks the dirty rows and hands each to postRow, which writes
 * it through a RecordWriter and folds the server's answer back in with rebase. A clean row is read
 * again before its first change, and posting_ stops the view's row-change handler from re-entering
 * post or cancel while rows are being dropped.
 */
#include "widgets/EditTable.h"

#include "common/Messages.h"
#include "db/SqlError.h"
#include "widgets/NumberEntry.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScopedValueRollback>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QTableView>

namespace {
// Invalid, null and whitespace-only strings count as blank, so "  " is blank but 0 or false is
// not.
bool blank(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return true;
  return v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty();
}
}  // namespace

// If the connection is down here, fields_ stays empty and select tries to read the columns again.
EditTable::EditTable(QSqlDatabase db, const QString& table, const QString& orderBy, QObject* parent)
    : QAbstractTableModel(parent), db_(std::move(db)), table_(table), orderBy_(orderBy) {
  readFields();
}

void EditTable::readFields() {
  fields_ = db_.record(table_);
  const QSqlIndex key = db_.primaryIndex(table_);
  // Only the first field of the primary index serves as key; without one keyColumn_ stays -1, and
  // beginEdit, rowOfKey and the read before an edit then do nothing.
  if (!key.isEmpty()) keyColumn_ = fields_.indexOf(key.fieldName(0));
}

void EditTable::setReadOnlyFields(const QStringList& fields) {
  readOnly_ = QSet<QString>(fields.begin(), fields.end());
}

void EditTable::setCaption(const QString& field, const QString& caption) {
  // Captions are stored by column number; headerData falls back to the field name for a column
  // that has none.
  captions_[fieldIndex(field)] = caption;
  emit headerDataChanged(Qt::Horizontal, fieldIndex(field), fieldIndex(field));
}

void EditTable::setLookup(const QString& field, QList<QPair<QVariant, QString>> choices) {
  lookupColumn_ = fieldIndex(field);
  choices_ = std::move(choices);
}

void EditTable::setParentRow(const QString& field, const QVariant& value) {
  parentField_ = field;
  parentValue_ = value;
  const int at = fieldIndex(field);
  // New rows already added take the new parent value, so they post under the parent once it has
  // been written.
  for (Row& r : rows_)
    if (r.state == Row::State::New && at >= 0) r.values[at] = value;
}

// Only one required field is kept, and a later call replaces it.
void EditTable::setRequiredText(const QString& field, const QString& refusal) {
  requiredField_ = field;
  requiredRefusal_ = refusal;
}

QStringList EditTable::fieldNames() const {
  QStringList names;
  for (int c = 0; c < fields_.count(); ++c) names << fields_.fieldName(c);
  return names;
}

// The new rows are built in a local vector and swapped in under a model reset, so a failed read
// leaves the grid empty, with every pending change dropped.
bool EditTable::select() {
  // The columns are read again when they could not be read at first (the connection was lost).
  if (fields_.isEmpty()) readFields();
  QSqlQuery q(db_);
  q.setForwardOnly(true);
  const QSqlDriver* driver = db_.driver();
  QStringList names;
  for (const QString& f : fieldNames()) names << driver->escapeIdentifier(f, QSqlDriver::FieldName);
  QString sql = QStringLiteral("SELECT %1 FROM %2")
                    .arg(names.join(QStringLiteral(", ")),
                         driver->escapeIdentifier(table_, QSqlDriver::TableName));
  if (!parentField_.isEmpty())
    sql += QStringLiteral(" WHERE %1 = ?")
               .arg(driver->escapeIdentifier(parentField_, QSqlDriver::FieldName));
  // orderBy_ is appended as given, so it must be a whole clause such as "ORDER BY name".
  if (!orderBy_.isEmpty()) sql += QLatin1Char(' ') + orderBy_;
  std::vector<Row> rows;
  error_ = QSqlError();
  if (!q.prepare(sql)) {
    // Qt refuses a closed connection without an error of its own.
    error_ = q.lastError().isValid() ? q.lastError()
                                     : QSqlError(QString(), QString(), QSqlError::ConnectionError);
  } else {
    if (!parentField_.isEmpty()) q.addBindValue(parentValue_);
    if (!q.exec()) error_ = q.lastError();
    // Reading stops at the first error, and the rows gathered so far are discarded by the reset
    // below.
    while (!error_.isValid() && q.next()) {
      Row row;
      for (int c = 0; c < fields_.count(); ++c) row.read << q.value(c);
      row.values = row.read;
      // No cell of a row that has just been read counts as set by the user.
      row.typed.fill(false, fields_.count());
      rows.push_back(std::move(row));
    }
  }
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
  return !error_.isValid();
}

int EditTable::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}
int EditTable::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : fields_.count();
}

bool EditTable::isBoolean(int column) const {
  return fields_.field(column).metaType().id() == QMetaType::Bool;
}

// Blank input becomes a null of the column's type for non-text columns, so clearing a number cell
// stores NULL rather than ""; other input is converted to the column's type when Qt can, otherwise
// it is kept as given.
QVariant EditTable::typed(int column, const QVariant& value) const {
  const QMetaType type = fields_.field(column).metaType();
  if (blank(value) && type.id() != QMetaType::QString) return QVariant(type);
  QVariant v = value;
  if (v.metaType() != type && v.canConvert(type)) v.convert(type);
  return v;
}

bool EditTable::editing() const {
  for (const Row& r : rows_)
    if (r.state != Row::State::Clean) return true;
  return false;
}

bool EditTable::isDirtyRow(int row) const {
  return row >= 0 && row < rowCount() && rows_[size_t(row)].state != Row::State::Clean;
}

// The parent value that insertRows fills in is not marked as typed, so it does not make a new row
// count as filled.
bool EditTable::isEmptyNewRow(int row) const {
  if (row < 0 || row >= rowCount()) return false;
  const Row& r = rows_[size_t(row)];
  if (r.state != Row::State::New) return false;
  for (int c = 0; c < fields_.count(); ++c)
    if (r.typed[c] && !blank(r.values[c])) return false;
  return true;
}

// Matches against read rather than values, so a row whose key the user is editing is still found
// by its stored key; new rows have no stored key and are skipped.
int EditTable::rowOfKey(const QVariant& key) const {
  if (keyColumn_ < 0 || blank(key)) return -1;
  for (size_t r = 0; r < rows_.size(); ++r)
    if (rows_[r].state != Row::State::New && sameRecordValue(rows_[r].read[keyColumn_], key))
      return int(r);
  return -1;
}

Qt::ItemFlags EditTable::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  if (readOnly_.contains(fields_.fieldName(index.column()))) return f;
  // A boolean column is user-checkable so the view draws a check box and sends clicks as
  // CheckStateRole.
  if (isBoolean(index.column())) return f | Qt::ItemIsEditable | Qt::ItemIsUserCheckable;
  return f | Qt::ItemIsEditable;
}

QVariant EditTable::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const QVariant& v = rows_[size_t(index.row())].values[index.column()];
  if (isBoolean(index.column())) {
    if (role == Qt::CheckStateRole) return v.toBool() ? Qt::Checked : Qt::Unchecked;
    // The display text is emptied so no "true" or "false" appears beside the box.
    if (role == Qt::DisplayRole) return {};
  }
  // Numbers stand right; a key shown by its name is a text.
  if (role == Qt::TextAlignmentRole) {
    if (index.column() != lookupColumn_ && numberKindOf(fields_.field(index.column()).metaType()))
      return int(numberAlignment());
    return {};
  }
  // The lookup column shows the name of the matching id, or the raw value when no choice matches;
  // EditRole still returns the id through the last branch.
  if (index.column() == lookupColumn_ && role == Qt::DisplayRole) {
    if (v.isNull()) return {};
    for (const auto& [id, name] : choices_)
      if (sameRecordValue(id, v)) return name;
    return v;
  }
  if (role == Qt::DisplayRole || role == Qt::EditRole) return v;
  return {};
}

QVariant EditTable::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
      section < fields_.count())
    return captions_.value(section, fields_.fieldName(section));
  return QAbstractTableModel::headerData(section, orientation, role);
}

// A fresh writer is built on each call; its value text names a lookup value by its choice's name,
// e.g. « Paris » rather than the id, and gives other fields no text.
RecordWriter EditTable::writer() const {
  RecordWriter w(db_, table_, keyColumn_ >= 0 ? fields_.fieldName(keyColumn_) : QString(), noun_);
  w.setValueText([this](const QString& field, const QVariant& value) {
    if (fieldIndex(field) != lookupColumn_ || lookupColumn_ < 0 || value.isNull()) return QString();
    for (const auto& [id, name] : choices_)
      if (sameRecordValue(id, value)) return QStringLiteral("« %1 »").arg(name);
    return QString();
  });
  return w;
}

// Each field is paired with its caption, its value as read and its value as shown, which lets the
// writer compare the row with what the server holds now.
std::vector<RecordField> EditTable::recordFields(const Row& row) const {
  std::vector<RecordField> out;
  for (int c = 0; c < fields_.count(); ++c)
    out.push_back({fields_.fieldName(c), headerData(c, Qt::Horizontal).toString(), row.read[c],
                   row.values[c]});
  return out;
}

// A cell the user did not change (shown equals read) takes the server's value, while a changed one
// is kept; read always takes the server's value. With read 5, shown 7 and server 6, the cell keeps
// 7 and read becomes 6; with read 5, shown 5 and server 6, both become 6.
void EditTable::rebase(int row, const QSqlRecord& now) {
  Row& r = rows_[size_t(row)];
  bool changed = false;
  for (int c = 0; c < fields_.count(); ++c) {
    const int at = now.indexOf(fields_.fieldName(c));
    if (at < 0) continue;
    const QVariant value = now.value(at);
    if (r.state == Row::State::Clean || sameRecordValue(r.values[c], r.read[c]))
      r.values[c] = value;
    r.read[c] = value;
    if (!sameRecordValue(r.values[c], r.read[c])) changed = true;
  }
  // A Changed row whose every value now equals the server's has nothing left to write and becomes
  // Clean.
  if (r.state == Row::State::Changed && !changed) r.state = Row::State::Clean;
  emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void EditTable::dropRow(int row) {
  beginRemoveRows({}, row, row);
  rows_.erase(rows_.begin() + row);
  endRemoveRows();
}

// When the read itself fails, the edit goes ahead. For a row that is gone, the removal is queued
// because the view is still inside the edit that asked; the queued call finds the row again by
// key, since indices may have shifted, and drops it only if it is still clean.
bool EditTable::refreshBeforeEdit(int row) {
  const QVariant key = rows_[size_t(row)].read[keyColumn_];
  QSqlRecord now;
  bool found = true;
  try {
    found = writer().read(key, fieldNames(), &now);
  } catch (const std::exception&) {
    // The base cannot be read: the post will say why, with the user's change still there.
    return true;
  }
  if (found) {
    rebase(row, now);
    return true;
  }
  // The edit that asked is under way in the view: the row leaves once it has ended.
  const QString text = writer().goneText(false);
  QMetaObject::invokeMethod(
      this,
      [this, key, text] {
        const int r = rowOfKey(key);
        if (r >= 0 && rows_[size_t(r)].state == Row::State::Clean) dropRow(r);
        emit told(text);
      },
      Qt::QueuedConnection);
  return false;
}

bool EditTable::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.row() >= rowCount()) return false;
  const int column = index.column();
  if (readOnly_.contains(fields_.fieldName(column))) return false;
  QVariant v;
  // A check-box click is turned into a bool, typed text is converted to the column's type, and any
  // other role is refused.
  if (role == Qt::CheckStateRole && isBoolean(column))
    v = value.toInt() == Qt::Checked;
  else if (role == Qt::EditRole)
    v = typed(column, value);
  else
    return false;
  Row& r = rows_[size_t(index.row())];
  if (r.state == Row::State::Deleted) return false;
  if (r.state == Row::State::Clean) {
    // A change made without an editor (a box ticked) reads the row again now; one typed into an
    // editor was made on what was read as it opened, and what changed since is for the post to
    // tell.
    const bool readAsEditorOpened =
        editedKey_.isValid() && sameRecordValue(editedKey_, r.read[keyColumn_]);
    if (keyColumn_ >= 0 && !readAsEditorOpened && !refreshBeforeEdit(index.row())) return false;
    // Setting a clean cell to the value it already holds, with the same type, is accepted without
    // marking the row Changed.
    if (sameRecordValue(r.values[column], v) && r.values[column].typeId() == v.typeId())
      return true;
    r.state = Row::State::Changed;
  }
  r.values[column] = v;
  // typed decides which cells a new row's insert sends.
  r.typed[column] = true;
  emit dataChanged(index, index);
  return true;
}

bool EditTable::beginEdit(int row) {
  // Cleared first, so a refused beginEdit leaves no key from an earlier editor.
  editedKey_ = QVariant();
  if (row < 0 || row >= rowCount() || keyColumn_ < 0) return false;
  // A row that already has pending changes opens without being read again.
  if (rows_[size_t(row)].state != Row::State::Clean) return true;
  if (!refreshBeforeEdit(row)) return false;
  editedKey_ = rows_[size_t(row)].read[keyColumn_];
  return true;
}

// Each new row starts with a null of each column's type and the parent value, with read equal to
// values and no cell typed.
bool EditTable::insertRows(int row, int count, const QModelIndex& parent) {
  if (parent.isValid() || row < 0 || row > rowCount() || count < 1) return false;
  beginInsertRows({}, row, row + count - 1);
  for (int i = 0; i < count; ++i) {
    Row r;
    r.state = Row::State::New;
    for (int c = 0; c < fields_.count(); ++c) r.values << QVariant(fields_.field(c).metaType());
    const int at = fieldIndex(parentField_);
    if (at >= 0) r.values[at] = parentValue_;
    r.read = r.values;
    r.typed.fill(false, fields_.count());
    rows_.insert(rows_.begin() + row + i, std::move(r));
  }
  endInsertRows();
  return true;
}

bool EditTable::removeRows(int row, int count, const QModelIndex& parent) {
  if (parent.isValid() || row < 0 || row + count > rowCount() || count < 1) return false;
  // Walks from the last row back so dropping a new row does not shift the rows still to visit;
  // rows read from the server are only marked Deleted and stay shown until the post.
  for (int r = row + count - 1; r >= row; --r) {
    if (rows_[size_t(r)].state == Row::State::New) {
      dropRow(r);
      continue;
    }
    rows_[size_t(r)].state = Row::State::Deleted;
    emit dataChanged(index(r, 0), index(r, columnCount() - 1));
  }
  return true;
}

// The required-text check is skipped for deletes. A new row inserts only its typed cells plus the
// parent field, so untouched columns get the server's defaults. A changed row updates by its
// stored key and is rebased on what the server returns.
bool EditTable::postRow(int row, QString* error) {
  Row& r = rows_[size_t(row)];
  const int required = fieldIndex(requiredField_);
  if (r.state != Row::State::Deleted && required >= 0 && blank(r.values[required])) {
    if (error) *error = requiredRefusal_;
    return false;
  }
  try {
    RecordWriter w = writer();
    switch (r.state) {
      case Row::State::New: {
        std::vector<std::pair<QString, QVariant>> values;
        for (int c = 0; c < fields_.count(); ++c)
          if (r.typed[c] || fields_.fieldName(c) == parentField_)
            values.emplace_back(fields_.fieldName(c), r.values[c]);
        const QSqlRecord written = w.insert(values, fieldNames());
        // The written record is taken by position, in the fieldNames() order it was asked for.
        for (int c = 0; c < fields_.count(); ++c) r.values[c] = written.value(c);
        r.read = r.values;
        r.typed.fill(false);
        r.state = Row::State::Clean;
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        break;
      }
      case Row::State::Changed: {
        const QSqlRecord written = w.update(r.read[keyColumn_], recordFields(r), waiting_);
        r.state = Row::State::Clean;
        r.typed.fill(false);
        rebase(row, written);
        break;
      }
      case Row::State::Deleted: {
        // The values are set back to what was read, so the delete compares only what was read with
        // the server's row.
        Row asRead = r;
        asRead.values = r.read;
        w.remove(r.read[keyColumn_], recordFields(asRead), waiting_);
        dropRow(row);
        break;
      }
      case Row::State::Clean:
        break;
    }
    return true;
  } catch (const RecordChangedError& e) {
    // A delete refused because the row changed is undone, and the row shows the server's current
    // values.
    if (r.state == Row::State::Deleted) r.state = Row::State::Clean;
    rebase(row, e.current());
    if (error) *error = e.message();
  } catch (const RecordGoneError& e) {
    dropRow(row);
    if (error) *error = e.message();
  } catch (const RecordBusyError& e) {
    if (error) *error = e.message();
  } catch (const SqlRefusedError& e) {
    // The explainer is asked while the refused row is still pending, and its words come before the
    // server's message.
    const QString explanation = explain_ ? explain_(e.refusal()) : QString();
    if (error) *error = explainedSqlError(explanation, e.message());
  } catch (const std::exception& e) {
    if (error) *error = exceptionText(e);
  }
  return false;
}

// Returns true at once when a post or cancel is already under way.
bool EditTable::post(QString* error) {
  if (posting_) return true;
  const QScopedValueRollback<bool> posting(posting_, true);
  // A row added and left blank is no row: it goes without a word instead of reaching the server.
  // Dropping it moves the view's current row, which must not post again meanwhile.
  for (int r = rowCount() - 1; r >= 0; --r)
    if (isEmptyNewRow(r)) dropRow(r);
  // The rows of a parent not written yet wait for it.
  if (!parentField_.isEmpty() && blank(parentValue_)) return true;
  for (int r = 0; r < rowCount();) {
    // Taken before postRow, because a posted delete removes the row and the same index then names
    // the next one.
    const bool deleting = rows_[size_t(r)].state == Row::State::Deleted;
    if (!isDirtyRow(r)) {
      ++r;
      continue;
    }
    // Stops at the first refusal, leaving that row and every later one pending.
    if (!postRow(r, error)) return false;
    if (!deleting) ++r;
  }
  return true;
}

void EditTable::cancel() {
  // Dropping a new row moves the view's current row, which must not post what is being dropped.
  const QScopedValueRollback<bool> dropping(posting_, true);
  // Walks backward so dropping new rows does not shift the rows still to visit; the other rows are
  // restored from what was read.
  for (int r = rowCount() - 1; r >= 0; --r) {
    Row& row = rows_[size_t(r)];
    if (row.state == Row::State::New) {
      dropRow(r);
      continue;
    }
    if (row.state == Row::State::Clean) continue;
    row.values = row.read;
    row.typed.fill(false);
    row.state = Row::State::Clean;
    emit dataChanged(index(r, 0), index(r, columnCount() - 1));
  }
}

bool EditTable::appendRow(QString* error) {
  if (!post(error)) return false;
  return insertRows(rowCount(), 1);
}

bool EditTable::reread(const QVariant& key) {
  const int row = rowOfKey(key);
  if (row < 0) return false;
  QSqlRecord now;
  if (!writer().read(key, fieldNames(), &now)) {
    dropRow(row);
    return false;
  }
  rebase(row, now);
  return true;
}

// Columns not listed are hidden first; then each listed field that the model has is moved in turn
// to visual position i.
void showFields(QTableView* view, const EditTable* model, const QStringList& fields) {
  QHeaderView* header = view->horizontalHeader();
  for (int c = 0; c < model->columnCount(); ++c)
    view->setColumnHidden(c, !fields.contains(model->record().fieldName(c)));
  for (int i = 0; i < fields.size(); ++i) {
    const int logical = model->fieldIndex(fields[i]);
    if (logical >= 0) header->moveSection(header->visualIndex(logical), i);
  }
}

// The handler ignores the first current row, moves within one row, moves with nothing pending, and
// moves caused by a post or cancel dropping rows.
void postOnRowChange(QTableView* view, EditTable* model) {
  QObject::connect(model, &EditTable::told, view, [](const QString& text) { ShowError(text); });
  QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, model,
                   [model](const QModelIndex& current, const QModelIndex& previous) {
                     if (!previous.isValid() || current.row() == previous.row()) return;
                     if (!model->editing() || model->posting()) return;
                     // Entering a row just added: nothing is typed in it yet, and the rows
                     // before were written when it was added.
                     if (model->isEmptyNewRow(current.row())) return;
                     QString error;
                     if (!model->post(&error)) ShowError(error);
                   });
}
