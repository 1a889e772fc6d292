#include "catalogue/ListeAnnonceurs.h"

#include "ImpException.h"
#include "catalogue/FicheAnnonceur.h"
#include "db/SqlError.h"
#include "common/Messages.h"
#include "common/PropsStore.h"
#include "common/ShowUniqueForm.h"
#include "widgets/ColumnFit.h"
#include "widgets/EditTable.h"
#include "widgets/NumberDelegate.h"
#include "widgets/RecordFooter.h"
#include "widgets/ScreenSupport.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QSqlError>
#include <QTableView>
#include <QVBoxLayout>

TFListeAnnonceurs::TFListeAnnonceurs(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FListeAnnonceurs"));
  setWindowTitle(QStringLiteral("Liste des annonceurs"));
  setAttribute(Qt::WA_DeleteOnClose);
  qAnnonceurs =
      new EditTable(screenDb(), QStringLiteral("annonceurs"), QStringLiteral("ORDER BY nom"), this);
  qAnnonceurs->setReadOnlyFields({"idannonceur", "nomoriginal", "created", "idimport"});
  qAnnonceurs->setCaption("idannonceur", QStringLiteral("Id"));
  qAnnonceurs->setCaption("observe", QStringLiteral("Observé"));
  qAnnonceurs->setCaption("nom", QStringLiteral("Nom"));
  qAnnonceurs->setCaption("nomoriginal", QStringLiteral("Nom original"));
  qAnnonceurs->setCaption("created", QStringLiteral("Créé"));
  qAnnonceurs->setCaption("idimport", QStringLiteral("N° import"));
  qAnnonceurs->setNoun({QStringLiteral("cet annonceur"), false, true});
  VAnnonceurs = new QTableView(this);
  VAnnonceurs->setObjectName(QStringLiteral("VAnnonceurs"));
  VAnnonceurs->setModel(qAnnonceurs);
  VAnnonceurs->setItemDelegate(new NumberDelegate(VAnnonceurs));
  VAnnonceurs->setSelectionBehavior(QAbstractItemView::SelectRows);
  VAnnonceurs->setSelectionMode(QAbstractItemView::SingleSelection);
  // A double click opens the record; typing or F2 edits the cell.
  VAnnonceurs->setEditTriggers(QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed |
                               QAbstractItemView::SelectedClicked);
  VAnnonceurs->verticalHeader()->hide();
  VAnnonceurs->installEventFilter(this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(VAnnonceurs);
  LStatus = makeGridStatus(this, qAnnonceurs);
  layout->addWidget(LStatus);
  connect(VAnnonceurs, &QAbstractItemView::doubleClicked, this, [this] { VAnnonceursDblClick(); });
  Props1 = new PropsStore(this);
  FormCreate();
}

TFListeAnnonceurs::~TFListeAnnonceurs() {
  // A row still being edited is written as when it is left.
  QString error;
  if (qAnnonceurs->editing() && !qAnnonceurs->post(&error)) ShowError(error);
}

void TFListeAnnonceurs::FormCreate() {
  if (!qAnnonceurs->select()) ShowError(sqlErrorText(qAnnonceurs->lastError()));
  showFields(VAnnonceurs, qAnnonceurs,
             {"idannonceur", "observe", "nom", "nomoriginal", "created", "idimport"});
  auto* fit = new ColumnFit(VAnnonceurs);
  fit->setSize(qAnnonceurs->fieldIndex("idannonceur"), {0, 60});
  fit->setSize(qAnnonceurs->fieldIndex("observe"), {0, 50});
  fit->setSize(qAnnonceurs->fieldIndex("created"), {0, 120});
  fit->setSize(qAnnonceurs->fieldIndex("idimport"), {0, 60});
  postOnRowChange(VAnnonceurs, qAnnonceurs);
  Props1->setStorageName(PropsStore::settingsPrefix() + objectName());
  Props1->RestoreFrom();
}

void TFListeAnnonceurs::VAnnonceursDblClick() {
  const QModelIndex current = VAnnonceurs->currentIndex();
  if (!current.isValid()) return;
  const QVariant id = qAnnonceurs->data(
      qAnnonceurs->index(current.row(), qAnnonceurs->fieldIndex("idannonceur")), Qt::EditRole);
  if (id.isNull()) return;  // a row not written yet has no record
  auto* record = new TFFicheAnnonceur(nullptr, id.toInt());
  connect(record, &TFFicheAnnonceur::saved, this, [this](int idAnnonceur) {
    try {
      qAnnonceurs->reread(idAnnonceur);
    } catch (const std::exception& e) {
      ShowError(exceptionText(e));
    }
  });
  addScreen(record, this);
}

void TFListeAnnonceurs::insertRow() {
  QString error;
  if (!qAnnonceurs->appendRow(&error)) {
    ShowError(error);
    return;
  }
  const int row = qAnnonceurs->rowCount() - 1;
  VAnnonceurs->setCurrentIndex(qAnnonceurs->index(row, qAnnonceurs->fieldIndex("nom")));
}

void TFListeAnnonceurs::deleteFocusedRow() {
  const QModelIndex current = VAnnonceurs->currentIndex();
  if (!current.isValid()) return;
  if (!Confirm(QStringLiteral("Supprimer l'enregistrement ?"))) return;
  qAnnonceurs->removeRow(current.row());
  QString error;
  if (!qAnnonceurs->post(&error)) {
    ShowError(error);
    qAnnonceurs->cancel();
  }
}

bool TFListeAnnonceurs::eventFilter(QObject* watched, QEvent* event) {
  // While a cell is edited its editor has the keys, so these reach the grid only between edits.
  if (watched == VAnnonceurs && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Insert) {
      insertRow();
      return true;
    }
    if (key == Qt::Key_Delete) {
      deleteFocusedRow();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
