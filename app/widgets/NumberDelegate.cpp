#include "widgets/NumberDelegate.h"

#include "common/Messages.h"
#include "widgets/ColumnSize.h"
#include "widgets/EditTable.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSqlField>
#include <QSqlRecord>
#include <QValidator>

namespace {

const char* const kKindProperty = "numberKind";

// Lets anything be typed (so a wrong text can be seen and corrected) but only a number counts as
// finished input: Qt's item views then refuse to commit the rest on Enter and Tab.
class NumberValidator : public QValidator {
 public:
  NumberValidator(NumberKind kind, QObject* parent) : QValidator(parent), kind_(kind) {}
  State validate(QString& input, int&) const override {
    return readNumberEntry(input, kind_) ? Acceptable : Intermediate;
  }

 private:
  NumberKind kind_;
};

std::optional<NumberKind> editorKind(const QObject* editor) {
  const QVariant k = editor ? editor->property(kKindProperty) : QVariant();
  if (!k.isValid()) return std::nullopt;
  return static_cast<NumberKind>(k.toInt());
}

}  // namespace

NumberDelegate::NumberDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

std::optional<NumberKind> NumberDelegate::numberKind(const QModelIndex& index) {
  const auto* model = qobject_cast<const EditTable*>(index.model());
  if (!model) return std::nullopt;
  return numberKindOf(model->record().field(index.column()).metaType());
}

int NumberDelegate::textSize(const QModelIndex& index) const {
  const auto set = sizes_.constFind(index.column());
  if (set != sizes_.constEnd()) return set.value();
  const auto* model = qobject_cast<const EditTable*>(index.model());
  return model ? ::textSize(model->record().field(index.column())) : 0;
}

bool NumberDelegate::beginEdit(const QModelIndex& index) {
  // The model is the view's; the editor about to open is for its row.
  auto* table = const_cast<EditTable*>(qobject_cast<const EditTable*>(index.model()));
  return !table || table->beginEdit(index.row());
}

void NumberDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
  QStyledItemDelegate::destroyEditor(editor, index);
  if (auto* table = const_cast<EditTable*>(qobject_cast<const EditTable*>(index.model())))
    table->endEdit();
}

QWidget* NumberDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
  if (!beginEdit(index)) return nullptr;
  const std::optional<NumberKind> kind = numberKind(index);
  if (!kind) {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    limitToSize(qobject_cast<QLineEdit*>(editor), textSize(index));
    return editor;
  }
  auto* editor = new QLineEdit(parent);
  editor->setFrame(false);
  editor->setAlignment(numberAlignment());
  editor->setValidator(new NumberValidator(*kind, editor));
  editor->setProperty(kKindProperty, static_cast<int>(*kind));
  return editor;
}

void NumberDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* line = qobject_cast<QLineEdit*>(editor);
  if (!line || !editorKind(editor)) return QStyledItemDelegate::setEditorData(editor, index);
  const QVariant v = index.data(Qt::EditRole);
  line->setText(v.isNull() ? QString() : displayText(v, QLocale()));
}

void NumberDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                  const QModelIndex& index) const {
  auto* line = qobject_cast<QLineEdit*>(editor);
  const std::optional<NumberKind> kind = editorKind(editor);
  if (!line || !kind) return QStyledItemDelegate::setModelData(editor, model, index);
  const std::optional<QVariant> value = readNumberEntry(line->text(), *kind);
  // Reached when the user leaves the cell by other means than Enter or Tab: the value stays as
  // it was.
  if (!value) return refuse(line);
  model->setData(index, *value, Qt::EditRole);
}

QString NumberDelegate::displayText(const QVariant& value, const QLocale& locale) const {
  const std::optional<NumberKind> kind = numberKindOf(value.metaType());
  if (!kind) return QStyledItemDelegate::displayText(value, locale);
  if (value.isNull()) return {};  // Qt's own text would be "0"
  if (kind == NumberKind::Decimal) return decimalEntryText(value.toDouble());
  // Periods and ids read as codes: no group blanks.
  return value.toString();
}

void NumberDelegate::refuse(QLineEdit* editor) const {
  refusing_ = true;
  ShowMessage(refusedNumberMessage(editor->text(), *editorKind(editor)));
  refusing_ = false;
  editor->setFocus();
}

bool NumberDelegate::eventFilter(QObject* object, QEvent* event) {
  auto* line = qobject_cast<QLineEdit*>(object);
  if (!line || !editorKind(line)) return QStyledItemDelegate::eventFilter(object, event);
  // The message box takes the focus: that is no reason to close the editor.
  if (refusing_ && (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide))
    return true;
  if (event->type() == QEvent::KeyPress && !line->hasAcceptableInput()) {
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_Enter:
      case Qt::Key_Return:
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
        refuse(line);
        return true;
      default:
        break;
    }
  }
  return QStyledItemDelegate::eventFilter(object, event);
}
