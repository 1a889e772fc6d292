#include "imports/ListeImports.h"

#include "ImpException.h"
#include "db/SqlError.h"
#include "imports/Unimport.h"
#include "common/Messages.h"
#include "common/PropsStore.h"
#include "common/zukInfo.h"
#include "widgets/ColumnFit.h"
#include "widgets/EditTable.h"
#include "widgets/RecordWrite.h"
#include "widgets/NumberDelegate.h"
#include "widgets/RecordFooter.h"
#include "widgets/ScreenSupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QHeaderView>
#include <QSqlError>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <memory>

TFListeImports::TFListeImports(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FListeImports"));
  setWindowTitle(QStringLiteral("Liste des imports"));
  setAttribute(Qt::WA_DeleteOnClose);
  dxBarManager1Bar1 = new QToolBar(QStringLiteral("Imports"), this);
  BUnimport = dxBarManager1Bar1->addAction(QStringLiteral("Désimporter"));
  BUnimport->setObjectName(QStringLiteral("BUnimport"));
  BUnimport->setToolTip(QStringLiteral("Désimporter"));
  qImports = new EditTable(screenDb(), QStringLiteral("imports"),
                           QStringLiteral("ORDER BY idimport DESC"), this);
  qImports->setReadOnlyFields({"idimport", "created", "fichier"});
  qImports->setCaption("idimport", QStringLiteral("Id"));
  qImports->setCaption("nom", QStringLiteral("Nom"));
  qImports->setCaption("fichier", QStringLiteral("Fichier"));
  qImports->setCaption("created", QStringLiteral("Créé"));
  qImports->setNoun({QStringLiteral("cet import"), false, true});
  VImports = new QTableView(this);
  VImports->setObjectName(QStringLiteral("VImports"));
  VImports->setModel(qImports);
  VImports->setItemDelegate(new NumberDelegate(VImports));
  VImports->setSelectionBehavior(QAbstractItemView::SelectRows);
  VImports->setSelectionMode(QAbstractItemView::SingleSelection);
  VImports->setTabKeyNavigation(true);
  VImports->verticalHeader()->hide();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(dxBarManager1Bar1);
  layout->addWidget(VImports);
  LStatus = makeGridStatus(this, qImports);
  layout->addWidget(LStatus);
  connect(BUnimport, &QAction::triggered, this, &TFListeImports::BUnimportClick);
  Props1 = new PropsStore(this);
  FormCreate();
}

TFListeImports::~TFListeImports() {
  QString error;
  if (qImports->editing() && !qImports->post(&error)) ShowError(error);
}

void TFListeImports::FormCreate() {
  if (!qImports->select()) ShowError(sqlErrorText(qImports->lastError()));
  showFields(VImports, qImports, {"idimport", "nom", "fichier", "created"});
  auto* fit = new ColumnFit(VImports);
  fit->setSize(qImports->fieldIndex("idimport"), {60, 60});
  fit->setSize(qImports->fieldIndex("nom"), {142, 0});
  fit->setSize(qImports->fieldIndex("fichier"), {299, 0});
  fit->setSize(qImports->fieldIndex("created"), {120, 120});
  postOnRowChange(VImports, qImports);
  Props1->setStorageName(PropsStore::settingsPrefix() + objectName());
  Props1->RestoreFrom();
}

void TFListeImports::BUnimportClick() {
  if (qImports->rowCount() == 0) return;
  const QModelIndex current = VImports->currentIndex();
  const int row = current.isValid() ? current.row() : 0;
  const QVariant id =
      qImports->data(qImports->index(row, qImports->fieldIndex("idimport")), Qt::EditRole);
  if (id.isNull()) return;  // a row not written yet
  const int n = id.toInt();
  if (!Confirm(unimportQuestion(n), ConfirmButtons::YesCancel)) return;
  // A renamed row still waiting is written first, so the reread after the un-import keeps it.
  QString error;
  if (qImports->editing() && !qImports->post(&error)) {
    ShowError(error);
    return;
  }
  WaitCursor wait;
  auto info = std::make_unique<TFInfo>(this);
  info_ = info.get();
  info->show();
  try {
    unimport(
        screenDb(), n, [&info](const QString& line) { info->NewInfo(line); },
        [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    info->close();
    qImports->select();
  } catch (const RecordGoneError& e) {
    // The list still shows what is gone.
    info->close();
    ShowError(QStringLiteral("Erreur : ") + e.message());
    qImports->select();
  } catch (const CommitUnknownError& e) {
    // The list read again shows whether the import is still there.
    info->close();
    ShowError(QStringLiteral("Erreur : ") + e.message());
    qImports->select();
  } catch (const std::exception& e) {
    ShowError(QStringLiteral("Erreur : ") + exceptionText(e));
  }
  info_ = nullptr;
}
