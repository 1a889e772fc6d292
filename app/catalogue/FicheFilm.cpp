#include "catalogue/FicheFilm.h"

#include "ImpException.h"
#include "common/Messages.h"
#include "common/PropsStore.h"
#include "widgets/GridView.h"
#include "widgets/NumberEntry.h"
#include "widgets/RecordFooter.h"
#include "widgets/ScreenSupport.h"
#include "widgets/ColumnSize.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

TFFicheFilm::TFFicheFilm(QWidget* parent, int AIdFilm, int Aperiodemin, int Aperiodemax)
    : TFTemplate(parent),
      IdFilm(AIdFilm),
      PeriodeMin(Aperiodemin),
      PeriodeMax(Aperiodemax),
      record_(screenDb()) {
  setObjectName(QStringLiteral("FFicheFilm"));
  setWindowTitle(QStringLiteral("Fiche film"));
  resize(720, 420);
  Props1->setStorageName(PropsStore::settingsPrefix() + objectName());
  Props1->RestoreFrom();

  lgTabs = new QTabWidget(this);
  auto* general = new QWidget(lgTabs);
  general->setObjectName(QStringLiteral("lgGeneralites"));
  auto* form = new QFormLayout(general);
  ETitreSacem = new QLineEdit(general);
  limitToColumn(ETitreSacem, QStringLiteral("films"), QStringLiteral("titresacem"));
  EDuree = new QLineEdit(general);
  EDuree->setReadOnly(true);
  EDuree->setAlignment(numberAlignment());
  CBDocumente = new QCheckBox(QStringLiteral("Documenté"), general);
  CBDocumenteSacem = new QCheckBox(QStringLiteral("Documenté SACEM"), general);
  GCodes = new QListWidget(general);
  GCodes->setObjectName(QStringLiteral("GCodes"));
  form->addRow(QStringLiteral("Titre SACEM"), ETitreSacem);
  form->addRow(QStringLiteral("Durée"), EDuree);
  form->addRow(QString(), CBDocumente);
  form->addRow(QString(), CBDocumenteSacem);
  form->addRow(QStringLiteral("Codes films SACEM"), GCodes);
  lgTabs->addTab(general, QStringLiteral("Généralités"));

  GDiffusions = new GridView(filmBroadcastColumns(), false, lgTabs);
  GDiffusions->setObjectName(QStringLiteral("GDiffusions"));
  GDiffusions->view()->setColumnHidden(0, true);
  GDiffusions->view()->setColumnHidden(1, true);
  GDiffusions->setFooterSums({{"nbdiffusions", 0, {}},
                              {"dep", 2, QStringLiteral("€")},
                              {"drm", 2, QStringLiteral("€")},
                              {"depdrm", 2, QStringLiteral("€")}});
  lgTabs->addTab(GDiffusions, QStringLiteral("Diffusions"));
  dxLayoutControl1->addWidget(lgTabs, 1);

  RecordFooter footer = makeRecordFooter(this);
  LIdFilm = footer.id;
  LStatus = footer.status;
  BCancel = footer.BCancel;
  BSave = footer.BSave;
  LPeriodes = new QLabel(this);
  LPeriodes->setObjectName(QStringLiteral("LPeriodes"));
  footer.layout->insertWidget(1, LPeriodes);
  dxLayoutControl1->addLayout(footer.layout);

  connect(ETitreSacem, &QLineEdit::textEdited, this, [this] { modified_ = true; });
  connect(CBDocumente, &QCheckBox::clicked, this, [this] { modified_ = true; });
  connect(CBDocumenteSacem, &QCheckBox::clicked, this, [this] { modified_ = true; });
  connect(BSave, &QPushButton::clicked, this, &TFFicheFilm::BSaveClick);
  connect(BCancel, &QPushButton::clicked, this, &TFFicheFilm::BCancelClick);
  FormCreate();
}

void TFFicheFilm::FormCreate() {
  LPeriodes->setText(QStringLiteral("Périodes %1 à %2").arg(PeriodeMin).arg(PeriodeMax));
  LIdFilm->setText(QString::number(IdFilm));
  try {
    values_ = record_.load(IdFilm);
    ETitreSacem->setText(values_.titresacem);
    EDuree->setText(values_.duree.isNull() ? QString() : values_.duree.toString());
    CBDocumente->setChecked(values_.documented);
    CBDocumenteSacem->setChecked(values_.documentesacem);
    record_.broadcasts(IdFilm, PeriodeMin, PeriodeMax, *GDiffusions->model());
    GCodes->addItems(record_.sacemCodes(IdFilm));
  } catch (const std::exception& e) {
    ShowError(exceptionText(e));
  }
  lgTabs->setCurrentIndex(0);
}

FilmValues TFFicheFilm::shownValues() const {
  FilmValues v = values_;
  v.titresacem = ETitreSacem->text();
  v.documented = CBDocumente->isChecked();
  v.documentesacem = CBDocumenteSacem->isChecked();
  return v;
}

void TFFicheFilm::BSaveClick() {
  saveRecordAndClose(this, LStatus, modified_, [this](const RecordWait& waiting) {
    const FilmValues read = values_;
    const FilmValues wanted = shownValues();
    try {
      record_.save(values_, wanted, waiting);
    } catch (const RecordChangedError&) {
      // What the user left as it was shows what the base holds now; their changes stay.
      if (wanted.titresacem == read.titresacem) ETitreSacem->setText(values_.titresacem);
      if (wanted.documented == read.documented) CBDocumente->setChecked(values_.documented);
      if (wanted.documentesacem == read.documentesacem)
        CBDocumenteSacem->setChecked(values_.documentesacem);
      throw;
    }
    emit saved(IdFilm);
  });
}

void TFFicheFilm::BCancelClick() {
  modified_ = false;
  closeScreen(this);
}
