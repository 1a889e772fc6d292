#include "catalogue/ListeFilms.h"

#include "catalogue/FicheFilm.h"
#include "export/FilmsExport.h"
#include "ImpException.h"
#include "common/EditButtons.h"
#include "common/FrenchText.h"
#include "common/Messages.h"
#include "common/PropsStore.h"
#include "common/ShowUniqueForm.h"
#include "common/Skins.h"
#include "widgets/ColumnFit.h"
#include "widgets/GridView.h"
#include "widgets/NumberEntry.h"
#include "widgets/ScreenSupport.h"
#include "common/FrenchLocale.h"
#include "widgets/ColumnSize.h"

#include <QScopeGuard>
#include <QButtonGroup>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <limits>

namespace {
QRadioButton* radio(const QString& name, const QString& caption, QWidget* parent) {
  auto* r = new QRadioButton(caption, parent);
  r->setObjectName(name);
  return r;
}

QSpinBox* periodEdit(const QString& name, int value, QWidget* parent) {
  auto* e = new QSpinBox(parent);
  e->setObjectName(name);
  e->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  e->setAlignment(numberAlignment());
  e->setValue(value);
  return e;
}
// What the marking could not do: the films another user deleted since the search.
QString goneFilmsText(const std::vector<int>& gone) {
  if (gone.empty()) return {};
  QStringList ids;
  for (int id : gone) ids << QString::number(id);
  return gone.size() == 1
             ? QStringLiteral(
                   " ; le film %1 n'existe plus : un autre utilisateur l'a supprimé, il "
                   "n'a pas été marqué.")
                   .arg(ids[0])
             : QStringLiteral(
                   " ; les films %1 n'existent plus : un autre utilisateur les a "
                   "supprimés, ils n'ont pas été marqués.")
                   .arg(frenchList(ids));
}
}  // namespace

TFListeFilms::TFListeFilms(QWidget* parent) : QWidget(parent), search_(screenDb()) {
  setObjectName(QStringLiteral("FListeFilms"));
  setWindowTitle(QStringLiteral("Liste des films"));
  setAttribute(Qt::WA_DeleteOnClose);
  resize(900, 520);
  lcMain = new QTabWidget(this);
  lcMain->setObjectName(QStringLiteral("lcMain"));
  lcMain->addTab(buildSearchTab(), vornelImage(10), QStringLiteral("Recherche"));
  lcMain->addTab(buildFilmsTab(), vornelImage(1), QStringLiteral("Films"));
  lcMain->setTabVisible(kFilmsTab, false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lcMain);
  Props1 = new PropsStore(this);
  FormCreate();
}

TFListeFilms::~TFListeFilms() {
  storeLayout();
}

QSize TFListeFilms::sizeHint() const {
  // The grid's frame, its scroll bar, the tab's and the window's margins.
  constexpr int kAround = 80;
  // Thirteen columns whose advertisers, titles and codes are known only after a search: the
  // window opens as wide as a common screen (where it opens allows no more), never narrower than
  // its captions need.
  constexpr int kWide = 1600;
  const int columns = gFilms->columnFit()->neededWidth() + kAround;
  return defaultWindowSize(this, QWidget::sizeHint(), {std::max(kWide, columns), 560});
}

QWidget* TFListeFilms::buildSearchTab() {
  auto* tab = new QWidget(this);
  auto* form = new QFormLayout(tab);

  auto* periods = new QHBoxLayout;
  EPeriodeMin = periodEdit(QStringLiteral("EPeriodeMin"), 0, tab);
  EPeriodeMax = periodEdit(QStringLiteral("EPeriodeMax"), 999, tab);
  periods->addWidget(EPeriodeMin);
  periods->addWidget(new QLabel(QStringLiteral("à"), tab));
  periods->addWidget(EPeriodeMax);
  periods->addStretch(1);
  form->addRow(QStringLiteral("Périodes"), periods);

  auto* advertisers = new QGroupBox(QStringLiteral("Annonceur(s)"), tab);
  auto* adv = new QVBoxLayout(advertisers);
  rbAnnonceursObserves =
      radio(QStringLiteral("rbAnnonceursObserves"), QStringLiteral("Annonceurs observés"), tab);
  rbAnnonceursUnSeul =
      radio(QStringLiteral("rbAnnonceursUnSeul"), QStringLiteral("Seulement"), tab);
  rbAnnonceursTous = radio(QStringLiteral("rbAnnonceursTous"), QStringLiteral("Tous"), tab);
  EAnnonceur = new QComboBox(tab);
  EAnnonceur->setObjectName(QStringLiteral("EAnnonceur"));
  EAnnonceur->setEditable(true);
  EAnnonceur->setInsertPolicy(QComboBox::NoInsert);
  EAnnonceur->setMaxVisibleItems(30);
  limitToColumn(EAnnonceur->lineEdit(), QStringLiteral("annonceurs"), QStringLiteral("nom"));
  EAnnonceur->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  EAnnonceur->completer()->setCompletionMode(QCompleter::PopupCompletion);
  EAnnonceur->completer()->setFilterMode(Qt::MatchContains);
  auto* single = new QHBoxLayout;
  single->addWidget(rbAnnonceursUnSeul);
  single->addWidget(EAnnonceur, 1);
  adv->addWidget(rbAnnonceursObserves);
  adv->addLayout(single);
  adv->addWidget(rbAnnonceursTous);
  auto* advGroup = new QButtonGroup(tab);
  for (QRadioButton* r : {rbAnnonceursObserves, rbAnnonceursUnSeul, rbAnnonceursTous}) {
    advGroup->addButton(r);
    connect(r, &QRadioButton::toggled, this, [this] { rbAnnonceursObservesClick(); });
  }
  rbAnnonceursObserves->setChecked(true);
  form->addRow(advertisers);

  ECodeFilm = new QLineEdit(tab);
  ECodeFilm->setObjectName(QStringLiteral("ECodeFilm"));
  // A longer code matches no film: it is not taken either.
  limitToColumn(ECodeFilm, QStringLiteral("codesfilms"), QStringLiteral("code"));
  form->addRow(QStringLiteral("Code film"), ECodeFilm);

  auto tri = [&](const QString& caption, std::array<QRadioButton**, 3> buttons,
                 std::array<QString, 3> names, int chosen) {
    auto* box = new QGroupBox(caption, tab);
    auto* row = new QHBoxLayout(box);
    auto* group = new QButtonGroup(box);
    const QString captions[3] = {QStringLiteral("Peu importe"), QStringLiteral("Oui"),
                                 QStringLiteral("Non")};
    for (int i = 0; i < 3; ++i) {
      *buttons[size_t(i)] = radio(names[size_t(i)], captions[i], box);
      group->addButton(*buttons[size_t(i)]);
      row->addWidget(*buttons[size_t(i)]);
    }
    (*buttons[size_t(chosen)])->setChecked(true);
    form->addRow(box);
  };
  tri(QStringLiteral("Documenté"), {&rbDocumenteAny, &rbDocumenteYes, &rbDocumenteNo},
      {QStringLiteral("rbDocumenteAny"), QStringLiteral("rbDocumenteYes"),
       QStringLiteral("rbDocumenteNo")},
      0);
  tri(QStringLiteral("Documenté SACEM"), {&EDocSacemAny, &EDocSacemYes, &EDocSacemNo},
      {QStringLiteral("EDocSacemAny"), QStringLiteral("EDocSacemYes"),
       QStringLiteral("EDocSacemNo")},
      2);

  BSearch = new QPushButton(vornelImage(10), QStringLiteral("Rechercher"), tab);
  BSearch->setObjectName(QStringLiteral("BSearch"));
  BSearch->setDefault(true);
  form->addRow(BSearch);
  connect(BSearch, &QPushButton::clicked, this, &TFListeFilms::BSearchClick);
  return tab;
}

QWidget* TFListeFilms::buildFilmsTab() {
  auto* tab = new QWidget(this);
  auto* layout = new QVBoxLayout(tab);
  gFilms = new GridView(filmColumns(), true, tab);
  gFilms->setObjectName(QStringLiteral("gFilms"));
  gFilms->setFooterSums(filmFooterSums());
  gFilms->setStandardMenus(true);
  layout->addWidget(gFilms, 1);

  auto* navigator = new QHBoxLayout;
  LNavigator = new QLabel(gFilms->recordInfo(), tab);
  LNavigator->setObjectName(QStringLiteral("LNavigator"));
  BColumns = new QToolButton(tab);
  BColumns->setObjectName(QStringLiteral("BColumns"));
  BColumns->setIcon(vornelImage(13));
  BColumns->setText(QStringLiteral("…"));
  BColumns->setToolTip(QStringLiteral("Configurer les colonnes"));
  navigator->addWidget(LNavigator);
  navigator->addWidget(BColumns);
  navigator->addStretch(1);
  layout->addLayout(navigator);

  BExporterListe = new QPushButton(vornelImage(12), QStringLiteral("Exporter la liste"), tab);
  BExporterListe->setObjectName(QStringLiteral("BExporterListe"));
  layout->addWidget(BExporterListe, 0, Qt::AlignLeft);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  Dfinircommedocument1 = PopupMenu1->addAction(QStringLiteral("Définir comme \"documenté\""));
  Dfinircommedocument1->setObjectName(QStringLiteral("Dfinircommedocument1"));
  QTableView* view = gFilms->view();
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(view, &QWidget::customContextMenuRequested, this,
          [this, view](const QPoint& p) { PopupMenu1->popup(view->viewport()->mapToGlobal(p)); });
  connect(Dfinircommedocument1, &QAction::triggered, this,
          &TFListeFilms::Dfinircommedocument1Click);
  connect(gFilms, &GridView::recordInfoChanged, LNavigator, &QLabel::setText);
  connect(gFilms, &GridView::rowActivated, this, [this] { vFilmsDblClick(); });
  connect(BColumns, &QToolButton::clicked, this, &TFListeFilms::vFilmsNavigatorButtonsButtonClick);
  connect(BExporterListe, &QPushButton::clicked, this, &TFListeFilms::BExporterListeClick);
  return tab;
}

void TFListeFilms::FormCreate() {
  try {
    for (const auto& [id, name] : search_.advertisers()) EAnnonceur->addItem(name, id);
  } catch (const std::exception& e) {
    ShowError(exceptionText(e));
  }
  EAnnonceur->setCurrentIndex(-1);
  restoreLayout();
  Props1->setStorageName(PropsStore::settingsPrefix() + objectName());
  Props1->RestoreFrom();
  AddEditButton(EAnnonceur->lineEdit(), bkGlyph, 112,
                QStringLiteral("Effacer l'annonceur sélectionné"), true, 19,
                [this](QObject*, int) { ClearAnnonceurClick(); });
  rbAnnonceursObservesClick();
}

void TFListeFilms::restoreLayout() {
  QSettings s = vornelSettings();
  gFilms->restoreLayout(s, layoutGroup());
}

void TFListeFilms::storeLayout() {
  QSettings s = vornelSettings();
  gFilms->storeLayout(s, layoutGroup());
}

FilmCriteria TFListeFilms::criteria() const {
  FilmCriteria c;
  c.periodeMin = EPeriodeMin->value();
  c.periodeMax = EPeriodeMax->value();
  if (rbAnnonceursUnSeul->isChecked())
    c.advertisers = FilmCriteria::Advertisers::Single;
  else if (rbAnnonceursObserves->isChecked())
    c.advertisers = FilmCriteria::Advertisers::Observed;
  else
    c.advertisers = FilmCriteria::Advertisers::All;
  // A typed text that names no advertiser chooses none.
  const int index = EAnnonceur->findText(EAnnonceur->currentText(), Qt::MatchExactly);
  if (!EAnnonceur->currentText().isEmpty() && index >= 0)
    c.idAnnonceur = EAnnonceur->itemData(index).toInt();
  c.codeFilm = ECodeFilm->text();
  c.documente = rbDocumenteYes->isChecked()  ? FilmCriteria::YesNoAny::Yes
                : rbDocumenteNo->isChecked() ? FilmCriteria::YesNoAny::No
                                             : FilmCriteria::YesNoAny::Any;
  c.docSacem = EDocSacemYes->isChecked()  ? FilmCriteria::YesNoAny::Yes
               : EDocSacemNo->isChecked() ? FilmCriteria::YesNoAny::No
                                          : FilmCriteria::YesNoAny::Any;
  return c;
}

void TFListeFilms::rbAnnonceursObservesClick() {
  EAnnonceur->setEnabled(rbAnnonceursUnSeul->isChecked());
}

void TFListeFilms::ClearAnnonceurClick() {
  EAnnonceur->setCurrentIndex(-1);
  EAnnonceur->clearEditText();
}

void TFListeFilms::search() {
  WaitCursor wait;
  searched_ = criteria();
  search_.run(searched_, *gFilms->model());
}

void TFListeFilms::readAgain() {
  // The rows of the search the list shows, whatever the controls say since; a row is one film's
  // for one broadcaster, period and pair of broadcaster titles.
  try {
    WaitCursor wait;
    gFilms->reloadKeeping({filmfield::idfilm, filmfield::periode, filmfield::nomdiffuseur,
                           filmfield::titreproduitdiffuseur, filmfield::titrefilmdiffuseur},
                          [this] { search_.run(searched_, *gFilms->model()); });
  } catch (const std::exception& e) {
    ShowError(exceptionText(e));
  }
}

void TFListeFilms::BSearchClick() {
  try {
    search();
  } catch (const std::exception& e) {
    ShowError(exceptionText(e));
    return;
  }
  lcMain->setTabVisible(kFilmsTab, true);
  lcMain->setCurrentIndex(kFilmsTab);
}

void TFListeFilms::vFilmsDblClick() {
  const int row = gFilms->focusedRow();
  if (row < 0) return;
  const int id = gFilms->model()->value(row, filmfield::idfilm).toInt();
  auto* film = new TFFicheFilm(nullptr, id, EPeriodeMin->value(), EPeriodeMax->value());
  connect(film, &TFFicheFilm::saved, this, &TFListeFilms::readAgain);
  addScreen(film, this);
}

void TFListeFilms::Dfinircommedocument1Click() {
  const std::vector<int> rows = gFilms->selectedRows();
  if (rows.empty()) return;
  std::vector<int> ids;
  for (int r : rows) ids.push_back(gFilms->model()->value(r, filmfield::idfilm).toInt());
  QTableView* view = gFilms->view();
  view->setUpdatesEnabled(false);
  try {
    const std::vector<int> gone = search_.markDocumented(ids);
    search();
    ShowMessage(QStringLiteral("Traitement terminé") + goneFilmsText(gone));
  } catch (const std::exception& e) {
    ShowError(exceptionText(e));
  }
  view->setUpdatesEnabled(true);
}

void TFListeFilms::BExporterListeClick() {
  if (gFilms->model()->rowCount() == 0) return;
  QFileDialog od(this, QStringLiteral("Fichier à créer"));
  frenchFileDialog(od);
  od.setObjectName(QStringLiteral("od"));
  od.setAcceptMode(QFileDialog::AcceptSave);
  od.setDefaultSuffix(QStringLiteral("xls"));
  od.setNameFilters({QStringLiteral("Classeur Excel 97 (*.xls)"), QStringLiteral("Tous (*)")});
  od.setDirectory(dialogFolder(FileKind::FilmExport));
  if (od.exec() != QDialog::Accepted) return;
  const QStringList files = od.selectedFiles();
  const QString chosen = files.isEmpty() ? QString() : files.first();
  rememberFolder(FileKind::FilmExport, chosen);
  exportTo(chosen);
}

void TFListeFilms::exportTo(const QString& chosen) {
  const RowsModel* m = gFilms->model();
  if (m->rowCount() == 0) return;
  bool ok = false;
  const std::vector<int> order = gFilms->rowsInViewOrder();
  QString message;
  {
    // The grid paints nothing while its rows are read for the workbook, and again before the
    // result is shown.
    QTableView* view = gFilms->view();
    view->setUpdatesEnabled(false);
    const auto paintAgain = qScopeGuard([view] { view->setUpdatesEnabled(true); });
    message = exportFilmRows(
        order.size(), [&](size_t i) { return filmExportRow(*m, order[i]); }, chosen, &ok);
  }
  if (ok)
    ShowMessage(message);
  else
    ShowError(message);
}

void TFListeFilms::vFilmsNavigatorButtonsButtonClick() {
  gFilms->showColumnChooser();
}
