#include "catalogue/ListeDiffuseurs.h"

#include "catalogue/FicheDiffuseur.h"
#include "catalogue/Fusionner.h"
#include "ImpException.h"
#include "common/Messages.h"
#include "common/PropsStore.h"
#include "common/ShowUniqueForm.h"
#include "common/zukInfo.h"
#include "db/SqlError.h"
#include "widgets/GridView.h"
#include "widgets/ScreenSupport.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {
QToolButton* navButton(QWidget* parent, const QString& name, const QString& hint, QIcon icon,
                       const QString& text) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setToolTip(hint);
  b->setIcon(icon);
  b->setText(text);
  return b;
}
}  // namespace

TFListeDiffuseurs::TFListeDiffuseurs(QWidget* parent) : QWidget(parent), data_(screenDb()) {
  setObjectName(QStringLiteral("FListeDiffuseurs"));
  setWindowTitle(QStringLiteral("Liste des diffuseurs"));
  setAttribute(Qt::WA_DeleteOnClose);
  VDiffuseurs = new GridView(diffuseurColumns(), true, this);
  VDiffuseurs->setObjectName(QStringLiteral("VDiffuseurs"));
  BInsert = navButton(this, "BInsert", QStringLiteral("Insérer"), {}, QStringLiteral("+"));
  BDelete = navButton(this, "BDelete", QStringLiteral("Supprimer"), {}, QStringLiteral("−"));
  BPost = navButton(this, "BPost", QStringLiteral("Valider"), {}, QStringLiteral("✓"));
  BCancel = navButton(this, "BCancel", QStringLiteral("Annuler"), {}, QStringLiteral("✗"));
  BMerge = navButton(this, "BMerge", QStringLiteral("Fusionner"), vornelImage(8),
                     QStringLiteral("Fusionner"));
  BMerge->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // No cell is edited in this grid, so nothing ever waits to be posted or cancelled.
  BPost->setEnabled(false);
  BCancel->setEnabled(false);
  auto* navigator = new QHBoxLayout;
  for (QToolButton* b : {BInsert, BDelete, BPost, BCancel, BMerge}) navigator->addWidget(b);
  navigator->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(VDiffuseurs, 1);
  layout->addLayout(navigator);
  connect(BInsert, &QToolButton::clicked, this,
          [this] { VDiffuseursNavigatorButtonsButtonClick(6); });
  connect(BDelete, &QToolButton::clicked, this,
          [this] { VDiffuseursNavigatorButtonsButtonClick(7); });
  connect(BMerge, &QToolButton::clicked, this,
          [this] { VDiffuseursNavigatorButtonsButtonClick(kMergeButton); });
  connect(VDiffuseurs, &GridView::rowActivated, this, [this] { VDiffuseursDblClick(); });
  runMergeDialog = [](TFMerge& dialog) { return dialog.exec(); };
  refresh();
  Props1 = new PropsStore(this);
  Props1->setStorageName(PropsStore::settingsPrefix() + objectName());
  Props1->RestoreFrom();
}

void TFListeDiffuseurs::refresh() {
  try {
    VDiffuseurs->reloadKeeping({QStringLiteral("iddiffuseur")},
                               [this] { data_.list(*VDiffuseurs->model()); });
  } catch (const std::exception& e) {
    ShowError(exceptionText(e));
  }
}

void TFListeDiffuseurs::openRecord(int idDiffuseur) {
  auto* record = new TFFicheDiffuseur(nullptr, idDiffuseur);
  connect(record, &TFFicheDiffuseur::saved, this, &TFListeDiffuseurs::refresh);
  addScreen(record, this);
}

void TFListeDiffuseurs::VDiffuseursDblClick() {
  const int row = VDiffuseurs->focusedRow();
  if (row < 0) return;
  openRecord(VDiffuseurs->model()->value(row, QStringLiteral("iddiffuseur")).toInt());
}

void TFListeDiffuseurs::VDiffuseursNavigatorButtonsButtonClick(int index) {
  switch (index) {
    case 6:
      insertDiffuseur();
      break;
    case 7:
      deleteFocused();
      break;
    case kMergeButton:
      merge();
      break;
    default:
      break;
  }
}

void TFListeDiffuseurs::insertDiffuseur() {
  // Written only when the record is saved with a name.
  openRecord(TFFicheDiffuseur::kNew);
}

void TFListeDiffuseurs::deleteFocused() {
  const int row = VDiffuseurs->focusedRow();
  if (row < 0) return;
  if (!Confirm(QStringLiteral("Supprimer l'enregistrement ?"))) return;
  try {
    WaitCursor wait;
    data_.remove(*VDiffuseurs->model(), row);
  } catch (const std::exception& e) {
    ShowError(exceptionText(e));
  }
  refresh();
}

void TFListeDiffuseurs::merge() {
  const std::vector<int> rows = VDiffuseurs->selectedRows();
  if (rows.size() < 2) {
    ShowMessage(QStringLiteral("Vous devez sélectionner au moins 2 diffuseurs (avec Ctrl + clic)"));
    return;
  }
  std::vector<int> ids;
  for (int r : rows)
    ids.push_back(VDiffuseurs->model()->value(r, QStringLiteral("iddiffuseur")).toInt());
  TFMerge dialog(this);
  dialog.Label1->setText(QStringLiteral(
      "Fusionner les libellés utilisés par la SACEM. Veuillez sélectionner celui que vous "
      "souhaitez conserver."));
  try {
    data_.candidates(ids, *dialog.GMerge->model());
  } catch (const std::exception& e) {
    ShowError(exceptionText(e));
    return;
  }
  if (!runMergeDialog(dialog)) return;
  const int keep =
      dialog.GMerge->model()->value(dialog.chosenRow(), QStringLiteral("iddiffuseur")).toInt();
  // While another run holds the catalogue, a window says why nothing happens yet.
  std::unique_ptr<TFInfo> info;
  const auto waiting = [this, &info](bool starting) {
    if (starting) {
      info = std::make_unique<TFInfo>(this);
      info->show();
      info->NewInfo(catalogueWaitText());
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return true;
  };
  try {
    WaitCursor wait;
    data_.merge(keep, ids, waiting);
  } catch (const RecordGoneError& e) {
    // The list still shows what another user merged away.
    ShowError(QStringLiteral("Erreur: ") + e.message());
    refresh();
    return;
  } catch (const CommitUnknownError& e) {
    // The list read again shows whether the merge was kept.
    ShowError(QStringLiteral("Erreur: ") + e.message());
    refresh();
    return;
  } catch (const std::exception& e) {
    ShowError(QStringLiteral("Erreur: ") + exceptionText(e));
    return;
  }
  refresh();
}
