#include "catalogue/Configuration.h"

#include "catalogue/ValeurSecondeBlocker.h"
#include "db/SqlError.h"
#include "common/Messages.h"
#include "common/PropsStore.h"
#include "widgets/ColumnFit.h"
#include "widgets/EditTable.h"
#include "widgets/NumberDelegate.h"
#include "widgets/ScreenSupport.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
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
  qValeursSeconde = new EditTable(screenDb(), QStringLiteral("valeursseconde"),
                                  QStringLiteral("ORDER BY periode,iddiffuseur"), this);
  qValeursSeconde->setReadOnlyFields({"idvaleurseconde", "created", "idimport", "coderubrique"});
  qValeursSeconde->setCaption("idvaleurseconde", QStringLiteral("N°"));
  qValeursSeconde->setCaption("periode", QStringLiteral("Période"));
  qValeursSeconde->setCaption("iddiffuseur", QStringLiteral("Diffuseur"));
  qValeursSeconde->setCaption("dep", QStringLiteral("DEP"));
  qValeursSeconde->setCaption("drm", QStringLiteral("DRM"));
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
  if (!qValeursSeconde->select()) ShowError(sqlErrorText(qValeursSeconde->lastError()));
  QList<QPair<QVariant, QString>> choices;
  QSqlQuery q(screenDb());
  if (q.exec(QStringLiteral("SELECT iddiffuseur,nom FROM diffuseurs ORDER BY nom")))
    while (q.next()) choices.append({q.value(0), q.value(1).toString()});
  else
    ShowError(sqlErrorText(q.lastError()));
  qValeursSeconde->setLookup(QStringLiteral("iddiffuseur"), choices);
  qValeursSeconde->setRefusalExplainer([this](const SqlRefusal& refusal) {
    return valeurSecondeBlocker(screenDb(), refusal, pendingRows(), [this](const QVariant& id) {
      for (const auto& [key, nom] : qValeursSeconde->lookup())
        if (key == id) return nom;
      return QStringLiteral("n° %1").arg(id.toString());
    });
  });
  showFields(cxGrid1DBTableView1, qValeursSeconde,
             {"idvaleurseconde", "periode", "iddiffuseur", "dep", "drm"});
  postOnRowChange(cxGrid1DBTableView1, qValeursSeconde);
  Props1->setStorageName(PropsStore::settingsPrefix() + objectName());
  Props1->RestoreFrom();
}

std::vector<PendingValeurSeconde> TFConfiguration::pendingRows() const {
  std::vector<PendingValeurSeconde> rows;
  const auto value = [this](int row, const char* field) {
    return qValeursSeconde->data(qValeursSeconde->index(row, qValeursSeconde->fieldIndex(field)),
                                 Qt::EditRole);
  };
  for (int r = 0; r < qValeursSeconde->rowCount(); ++r)
    if (qValeursSeconde->isDirtyRow(r))
      rows.push_back({value(r, "idvaleurseconde"), value(r, "periode"), value(r, "iddiffuseur")});
  return rows;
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
