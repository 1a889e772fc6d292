#include "catalogue/Configuration.h"

#include "catalogue/ValeursSecondeTable.h"
#include "db/SqlError.h"
#include "common/Messages.h"
#include "common/PropsStore.h"
#include "widgets/ColumnFit.h"
#include "widgets/EditTable.h"
#include "widgets/NumberDelegate.h"
#include "widgets/RecordFooter.h"
#include "widgets/ScreenSupport.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

namespace {

// The broadcaster column's editor: the broadcasters by name, and an empty choice for none. The
// period and the amounts have the number editors.
class LookupDelegate : public NumberDelegate {
 public:
  LookupDelegate(EditTable* model, QObject* parent) : NumberDelegate(parent), Model(model) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    if (index.column() != Model->lookupColumn())
      return NumberDelegate::createEditor(parent, option, index);
    if (!beginEdit(index)) return nullptr;
    auto* combo = new QComboBox(parent);
    combo->addItem(QString(), QVariant());
    for (const auto& [id, name] : Model->lookup()) combo->addItem(name, id);
    return combo;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (!combo || index.column() != Model->lookupColumn())
      return NumberDelegate::setEditorData(editor, index);
    const QVariant key = index.data(Qt::EditRole);
    combo->setCurrentIndex(key.isNull() ? 0 : std::max(0, combo->findData(key)));
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override {
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (!combo || index.column() != Model->lookupColumn())
      return NumberDelegate::setModelData(editor, model, index);
    model->setData(index, combo->currentData(), Qt::EditRole);
  }

 private:
  EditTable* Model;
};

QToolButton* navButton(QWidget* parent, const QString& text, const QString& hint) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setToolTip(hint);
  return b;
}

}  // namespace

TFConfiguration::TFConfiguration(QWidget* parent) : TFTemplate(parent) {
  setObjectName(QStringLiteral("FConfiguration"));
  setWindowTitle(QStringLiteral("Configuration"));
  qValeursSeconde = new ValeursSecondeTable(screenDb(), this);
  cxGrid1DBTableView1 = new QTableView(this);
  cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
  cxGrid1DBTableView1->setModel(qValeursSeconde);
  cxGrid1DBTableView1->setItemDelegate(new LookupDelegate(qValeursSeconde, cxGrid1DBTableView1));
  cxGrid1DBTableView1->setTabKeyNavigation(true);
  cxGrid1DBTableView1->verticalHeader()->hide();
  new ColumnFit(cxGrid1DBTableView1);

  BInsert = navButton(this, QStringLiteral("+"), QStringLiteral("Insérer"));
  BDelete = navButton(this, QStringLiteral("−"), QStringLiteral("Supprimer"));
  BPost = navButton(this, QStringLiteral("✓"), QStringLiteral("Valider"));
  BNavCancel = navButton(this, QStringLiteral("✗"), QStringLiteral("Annuler"));
  BCancel = new QPushButton(vornelImage(7), QStringLiteral("Annuler"), this);
  BCancel->setObjectName(QStringLiteral("BCancel"));
  BSave = new QPushButton(vornelImage(6), QStringLiteral("Enregistrer"), this);
  BSave->setObjectName(QStringLiteral("BSave"));
  auto* bottom = new QHBoxLayout;
  for (QToolButton* b : {BInsert, BDelete, BPost, BNavCancel}) bottom->addWidget(b);
  bottom->addStretch(1);
  bottom->addWidget(BCancel);
  bottom->addWidget(BSave);
  dxLayoutControl1->addWidget(cxGrid1DBTableView1, 1);
  LStatus = makeGridStatus(this, qValeursSeconde);
  dxLayoutControl1->addWidget(LStatus);
  dxLayoutControl1->addLayout(bottom);

  connect(BInsert, &QToolButton::clicked, this, &TFConfiguration::insertRow);
  connect(BDelete, &QToolButton::clicked, this, &TFConfiguration::deleteFocusedRow);
  connect(BPost, &QToolButton::clicked, this, &TFConfiguration::post);
  connect(BNavCancel, &QToolButton::clicked, this, [this] { qValeursSeconde->cancel(); });
  connect(BSave, &QPushButton::clicked, this, &TFConfiguration::BSaveClick);
  connect(BCancel, &QPushButton::clicked, this, &TFConfiguration::BCancelClick);
  FormCreate();
}

TFConfiguration::~TFConfiguration() {
  // Closing by the frame leaves the row being edited as leaving it would: posted.
  QString error;
  if (!closing_ && qValeursSeconde->editing() && !qValeursSeconde->post(&error)) ShowError(error);
}

void TFConfiguration::FormCreate() {
  QString error;
  if (!qValeursSeconde->open(&error)) ShowError(error);
  showFields(cxGrid1DBTableView1, qValeursSeconde,
             {"idvaleurseconde", "periode", "iddiffuseur", "dep", "drm"});
  postOnRowChange(cxGrid1DBTableView1, qValeursSeconde);
  Props1->setStorageName(PropsStore::settingsPrefix() + objectName());
  Props1->RestoreFrom();
}

bool TFConfiguration::post() {
  QString error;
  if (qValeursSeconde->post(&error)) return true;
  ShowError(error);
  return false;
}

void TFConfiguration::insertRow() {
  QString error;
  if (!qValeursSeconde->appendRow(&error)) {
    ShowError(error);
    return;
  }
  const int row = qValeursSeconde->rowCount() - 1;
  cxGrid1DBTableView1->setCurrentIndex(
      qValeursSeconde->index(row, qValeursSeconde->fieldIndex("periode")));
}

void TFConfiguration::deleteFocusedRow() {
  const QModelIndex current = cxGrid1DBTableView1->currentIndex();
  if (!current.isValid()) return;
  if (!Confirm(QStringLiteral("Supprimer l'enregistrement ?"))) return;
  qValeursSeconde->removeRow(current.row());
  if (!post()) qValeursSeconde->cancel();
}

void TFConfiguration::BSaveClick() {
  if (qValeursSeconde->editing() && !post()) return;
  closing_ = true;
  closeScreen(this);
}

void TFConfiguration::BCancelClick() {
  qValeursSeconde->cancel();
  closing_ = true;
  closeScreen(this);
}
