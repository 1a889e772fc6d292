#pragma once
// The cell editors of a table over the database. A decimal column reads "0,5" and "0.5" alike
// and shows "0,5"; an integer column (periods, ids) takes digits only. A text that is not a
// number is refused with a message and the editor stays open on it; it is never written as 0.
// A text column's editor takes no more than the column holds; other columns keep Qt's own
// editors.
#include "widgets/NumberEntry.h"

#include <QHash>
#include <QStyledItemDelegate>

#include <optional>

class QLineEdit;

class NumberDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit NumberDelegate(QObject* parent = nullptr);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;
  QString displayText(const QVariant& value, const QLocale& locale) const override;
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

  // The kind of number the column of `index` holds, from its field's type; none for text, dates
  // and the like.
  static std::optional<NumberKind> numberKind(const QModelIndex& index);
  // The characters the text column of `index` holds: the size set for its column, else its
  // field's size when the model is over the database; 0 for no bound.
  int textSize(const QModelIndex& index) const;
  // For a table whose model does not know the base: the size of the text of `column`.
  void setTextSize(int column, int size) { sizes_[column] = size; }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;
  // Before an editor opens over a table of the base: its row read again (see
  // EditTable::beginEdit); false when the row is gone and no editor may open.
  static bool beginEdit(const QModelIndex& index);

 private:
  // Shows the refusal of the editor's text; the editor keeps its text and stays open.
  void refuse(QLineEdit* editor) const;
  mutable bool refusing_ = false;
  QHash<int, int> sizes_;
};
