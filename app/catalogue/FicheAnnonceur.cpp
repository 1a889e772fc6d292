#include "catalogue/FicheAnnonceur.h"

#include "catalogue/FicheFilm.h"
#include "ImpException.h"
#include "common/Messages.h"
#include "common/PropsStore.h"
#include "common/ShowUniqueForm.h"
#include "widgets/GridView.h"
#include "widgets/RecordFooter.h"
#include "widgets/ScreenSupport.h"
#include "widgets/ColumnSize.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

TFFicheAnnonceur::TFFicheAnnonceur(QWidget* parent, int AIdAnnonceur)
    : TFTemplate(parent), IdAnnonceur(AIdAnnonceur), record_(screenDb()) {
  setObjectName(QStringLiteral("FFicheAnnonceur"));
  setWindowTitle(QStringLiteral("Fiche annonceur"));
  Props1->setStorageName(PropsStore::settingsPrefix() + objectName());
  Props1->RestoreFrom();

  lgTabs = new QTabWidget(this);
  auto* general = new QWidget(lgTabs);
  auto* form = new QFormLayout(general);
  ENom = new QLineEdit(general);
  ENom->setObjectName(QStringLiteral("ENom"));
  limitToColumn(ENom, QStringLiteral("annonceurs"), QStringLiteral("nom"));
  ECreated = new QLineEdit(general);
  ECreated->setReadOnly(true);
  ENomOriginal = new QLineEdit(general);
  ENomOriginal->setReadOnly(true);
  CBObserve = new QCheckBox(QStringLiteral("Observer"), general);
  form->addRow(QStringLiteral("Nom"), ENom);
  form->addRow(QStringLiteral("Créé le"), ECreated);
  form->addRow(QStringLiteral("Nom original"), ENomOriginal);
  form->addRow(QString(), CBObserve);
  lgTabs->addTab(general, QStringLiteral("Généralités"));
  VFilmsAnnonceur = new GridView(annonceurFilmColumns(), false, lgTabs);
  VFilmsAnnonceur->setObjectName(QStringLiteral("VFilmsAnnonceur"));
  lgTabs->addTab(VFilmsAnnonceur, QStringLiteral("Films"));
  dxLayoutControl1->addWidget(lgTabs, 1);

  RecordFooter footer = makeRecordFooter(this);
  LIdAnnonceur = footer.id;
  LStatus = footer.status;
  BCancel = footer.BCancel;
  BSave = footer.BSave;
  dxLayoutControl1->addLayout(footer.layout);

  connect(ENom, &QLineEdit::textEdited, this, [this] { modified_ = true; });
  connect(CBObserve, &QCheckBox::clicked, this, [this] { modified_ = true; });
  connect(BSave, &QPushButton::clicked, this, &TFFicheAnnonceur::BSaveClick);
  connect(BCancel, &QPushButton::clicked, this, &TFFicheAnnonceur::BCancelClick);
  connect(VFilmsAnnonceur, &GridView::rowActivated, this, [this] { VFilmsAnnonceurDblClick(); });
  FormCreate();
}

void TFFicheAnnonceur::FormCreate() {
  LIdAnnonceur->setText(QString::number(IdAnnonceur));
  try {
    values_ = record_.load(IdAnnonceur);
    ENom->setText(values_.nom);
    ECreated->setText(values_.created.isNull() ? QString()
                                               : values_.created.toDateTime().toString(
                                                     QStringLiteral("dd/MM/yyyy HH:mm:ss")));
    ENomOriginal->setText(values_.nomoriginal);
    CBObserve->setChecked(values_.observe);
    record_.films(IdAnnonceur, *VFilmsAnnonceur->model());
  } catch (const std::exception& e) {
    ShowError(exceptionText(e));
  }
}

void TFFicheAnnonceur::VFilmsAnnonceurDblClick() {
  const int row = VFilmsAnnonceur->focusedRow();
  if (VFilmsAnnonceur->model()->rowCount() == 0 || row < 0) return;
  const int id = VFilmsAnnonceur->model()->value(row, QStringLiteral("idfilm")).toInt();
  auto* film = new TFFicheFilm(nullptr, id, 0, 999);
  connect(film, &TFFicheFilm::saved, this, &TFFicheAnnonceur::readFilms);
  addScreen(film, this);
}

void TFFicheAnnonceur::readFilms() {
  try {
    VFilmsAnnonceur->reloadKeeping({QStringLiteral("idfilm")}, [this] {
      record_.films(IdAnnonceur, *VFilmsAnnonceur->model());
    });
  } catch (const std::exception& e) {
    ShowError(exceptionText(e));
  }
}

void TFFicheAnnonceur::BSaveClick() {
  saveRecordAndClose(this, LStatus, modified_, [this](const RecordWait& waiting) {
    const AnnonceurValues read = values_;
    AnnonceurValues wanted = values_;
    wanted.nom = ENom->text();
    wanted.observe = CBObserve->isChecked();
    try {
      record_.save(values_, wanted, waiting);
    } catch (const RecordChangedError&) {
      // What the user left as it was shows what the base holds now; their changes stay.
      if (wanted.nom == read.nom) ENom->setText(values_.nom);
      if (wanted.observe == read.observe) CBObserve->setChecked(values_.observe);
      ENomOriginal->setText(values_.nomoriginal);
      throw;
    }
    emit saved(IdAnnonceur);
  });
}

void TFFicheAnnonceur::BCancelClick() {
  modified_ = false;
  closeScreen(this);
}
