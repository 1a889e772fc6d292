#include "widgets/ColumnSize.h"

#include "widgets/ScreenSupport.h"

#include "ImpTextCut.h"

#include <QLineEdit>
#include <QValidator>
#include <QSqlDatabase>
#include <QSqlField>
#include <QSqlRecord>

namespace {
// QLineEdit's own limit cuts what is typed or pasted between the halves of a character outside
// the first plane; this one cuts it the way the engine's fields are cut, keeping whole characters.
class WholeCharacterLimit : public QValidator {
 public:
  WholeCharacterLimit(int size, QObject* parent) : QValidator(parent), size_(size) {}

  State validate(QString& input, int& pos) const override {
    const qsizetype excess = input.size() - size_;
    if (excess <= 0) return Acceptable;
    // What was just typed or pasted ends at the cursor: its end is what does not fit.
    const qsizetype end = qBound<qsizetype>(excess, pos, input.size());
    const qsizetype cut = wholeCharacterCut(input, end - excess);
    input.remove(cut, end - cut);
    pos = int(cut);
    return Acceptable;
  }

 private:
  int size_;
};
}  // namespace

int textSize(const QSqlField& field) {
  if (field.metaType().id() != QMetaType::QString) return 0;
  // The driver gives -1 for a type without a declared size.
  return field.length() > 0 ? field.length() : 0;
}

int columnSize(const QSqlDatabase& db, const QString& table, const QString& column) {
  if (!db.isOpen()) return 0;
  return textSize(db.record(table).field(column));
}

void limitToColumn(QLineEdit* editor, const QString& table, const QString& column) {
  limitToSize(editor, columnSize(screenDb(), table, column));
}

void limitToSize(QLineEdit* editor, int size) {
  // Counted in UTF-16 units where the base counts characters: a text of letters outside the
  // first plane stops short of the column, never past it.
  if (editor && size > 0) editor->setValidator(new WholeCharacterLimit(size, editor));
}
