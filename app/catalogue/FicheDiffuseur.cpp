#include "catalogue/FicheDiffuseur.h"

#include "ImpException.h"
#include "common/Messages.h"
#include "common/PropsStore.h"
#include "db/SqlError.h"
#include "widgets/ColumnFit.h"
#include "widgets/ColumnSize.h"
#include "widgets/EditTable.h"
#include "widgets/NumberDelegate.h"
#include "widgets/RecordFooter.h"
#include "widgets/ScreenSupport.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

TFFicheDiffuseur::TFFicheDiffuseur(QWidget* parent, int AIdDiffuseur)
    : TFTemplate(parent), IdDiffuseur(AIdDiffuseur), data_(screenDb()) {
  setObjectName(QStringLiteral("FFicheDiffuseur"));
  setWindowTitle(QStringLiteral("Fiche diffuseur"));
  Props1->setStorageName(PropsStore::settingsPrefix() + objectName());
  Props1->RestoreFrom();

  lgTabs = new QTabWidget(this);
  auto* general = new QWidget(lgTabs);
  auto* form = new QFormLayout(general);
  ENom = new QLineEdit(general);
  ENom->setObjectName(QStringLiteral("ENom"));
  limitToColumn(ENom, QStringLiteral("diffuseurs"), QStringLiteral("nom"));
  form->addRow(QStringLiteral("Nom"), ENom);
  lgTabs->addTab(general, QStringLiteral("Généralités"));

  auto* labels = new QWidget(lgTabs);
  auto* labelsLayout = new QVBoxLayout(labels);
  qLibellesDiffuseur = new EditTable(screenDb(), QStringLiteral("libellesdiffuseurs"),
                                     QStringLiteral("ORDER BY idlibellediffuseur"), this);
  qLibellesDiffuseur->setNoun({QStringLiteral("ce libellé"), false, true});
  qLibellesDiffuseur->setReadOnlyFields({"idlibellediffuseur", "created", "iddiffuseur"});
  qLibellesDiffuseur->setCaption(QStringLiteral("libelle"), QStringLiteral("Libellé"));
  qLibellesDiffuseur->setRequiredText(
      QStringLiteral("libelle"),
      QStringLiteral("Un libellé vide ne désigne aucun diffuseur : saisissez-le, ou supprimez la "
                     "ligne."));
  // A new broadcaster's labels wait for it to be saved.
  qLibellesDiffuseur->setParentRow(QStringLiteral("iddiffuseur"),
                                   IdDiffuseur == kNew ? QVariant() : QVariant(IdDiffuseur));
  GLibelles = new QTableView(labels);
  GLibelles->setObjectName(QStringLiteral("GLibelles"));
  GLibelles->setModel(qLibellesDiffuseur);
  GLibelles->setItemDelegate(new NumberDelegate(GLibelles));
  GLibelles->setSelectionMode(QAbstractItemView::SingleSelection);
  GLibelles->verticalHeader()->hide();
  showFields(GLibelles, qLibellesDiffuseur, {QStringLiteral("libelle")});
  new ColumnFit(GLibelles);
  BAddLibelle = new QPushButton(QStringLiteral("Ajouter un libellé"), labels);
  BAddLibelle->setObjectName(QStringLiteral("BAddLibelle"));
  BDeleteLibelle = new QPushButton(QStringLiteral("Supprimer le libellé"), labels);
  BDeleteLibelle->setObjectName(QStringLiteral("BDeleteLibelle"));
  auto* labelButtons = new QHBoxLayout;
  labelButtons->addWidget(BAddLibelle);
  labelButtons->addWidget(BDeleteLibelle);
  labelButtons->addStretch(1);
  labelsLayout->addWidget(GLibelles);
  labelsLayout->addLayout(labelButtons);
  lgTabs->addTab(labels, QStringLiteral("Libellés"));
  dxLayoutControl1->addWidget(lgTabs, 1);

  RecordFooter footer = makeRecordFooter(this);
  LIdDiffuseur = footer.id;
  LStatus = footer.status;
  BCancel = footer.BCancel;
  BSave = footer.BSave;
  dxLayoutControl1->addLayout(footer.layout);
  qLibellesDiffuseur->setWaiting(statusWait(LStatus));
  postOnRowChange(GLibelles, qLibellesDiffuseur);

  connect(ENom, &QLineEdit::textEdited, this, [this] { modified_ = true; });
  connect(BAddLibelle, &QPushButton::clicked, this, &TFFicheDiffuseur::addLabel);
  connect(BDeleteLibelle, &QPushButton::clicked, this, &TFFicheDiffuseur::deleteFocusedLabel);
  connect(BSave, &QPushButton::clicked, this, &TFFicheDiffuseur::BSaveClick);
  connect(BCancel, &QPushButton::clicked, this, &TFFicheDiffuseur::BCancelClick);
  FormCreate();
}

void TFFicheDiffuseur::FormCreate() {
  if (IdDiffuseur == kNew) return;
  LIdDiffuseur->setText(QString::number(IdDiffuseur));
  try {
    values_ = data_.load(IdDiffuseur);
    ENom->setText(values_.nom);
  } catch (const std::exception& e) {
    ShowError(exceptionText(e));
  }
  if (!qLibellesDiffuseur->select()) ShowError(sqlErrorText(qLibellesDiffuseur->lastError()));
  BAddLibelle->setEnabled(values_.found);
  BDeleteLibelle->setEnabled(values_.found);
}

bool TFFicheDiffuseur::editing() const {
  return modified_ || qLibellesDiffuseur->editing();
}

void TFFicheDiffuseur::addLabel() {
  QString error;
  if (!qLibellesDiffuseur->appendRow(&error)) {
    ShowError(error);
    return;
  }
  const QModelIndex cell = qLibellesDiffuseur->index(qLibellesDiffuseur->rowCount() - 1,
                                                     qLibellesDiffuseur->fieldIndex("libelle"));
  lgTabs->setCurrentWidget(GLibelles->parentWidget());
  GLibelles->setCurrentIndex(cell);
  // The keys go to the new label, not to the button (a space would add one more).
  GLibelles->setFocus();
  GLibelles->edit(cell);
}

void TFFicheDiffuseur::deleteFocusedLabel() {
  const QModelIndex current = GLibelles->currentIndex();
  if (!current.isValid()) return;
  if (!Confirm(QStringLiteral("Supprimer l'enregistrement ?"))) return;
  qLibellesDiffuseur->removeRow(current.row());
  if (postLabels()) return;
  qLibellesDiffuseur->cancel();
}

bool TFFicheDiffuseur::postLabels() {
  QString error;
  if (!qLibellesDiffuseur->editing() || qLibellesDiffuseur->post(&error)) return true;
  ShowError(error);
  return false;
}

void TFFicheDiffuseur::BSaveClick() {
  if (IdDiffuseur != kNew) {
    if (!postLabels()) return;
    saveRecordAndClose(this, LStatus, modified_, [this](const RecordWait& waiting) {
      const DiffuseurValues read = values_;
      const QString wanted = ENom->text();
      try {
        data_.saveName(values_, wanted, waiting);
      } catch (const RecordChangedError&) {
        if (wanted == read.nom) ENom->setText(values_.nom);
        throw;
      }
      emit saved(IdDiffuseur);
    });
    return;
  }
  // Nothing of a new broadcaster exists before this: its name first, then its labels.
  if (editing()) {
    try {
      WaitCursor wait;
      IdDiffuseur = data_.create(ENom->text());
      values_ = data_.load(IdDiffuseur);
    } catch (const std::exception& e) {
      ShowError(exceptionText(e));
      return;
    }
    modified_ = false;
    LIdDiffuseur->setText(QString::number(IdDiffuseur));
    qLibellesDiffuseur->setParentRow(QStringLiteral("iddiffuseur"), IdDiffuseur);
    emit saved(IdDiffuseur);
    // A label refused now stays in the window, which holds the broadcaster just written.
    if (!postLabels()) return;
  }
  closeScreen(this);
}

void TFFicheDiffuseur::BCancelClick() {
  qLibellesDiffuseur->cancel();
  modified_ = false;
  closeScreen(this);
}
