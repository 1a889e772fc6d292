#include "imports/ImportDiffusionsSACEM.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTime>
#include <QPointer>
#include <QTimer>

#include "db/Datamodule.h"
#include "db/Periodes.h"
#include "ImpException.h"
#include "imports/EngineBridge.h"
#include "imports/ImportCloseGuard.h"
#include "imports/SacemImportRun.h"
#include "ImpTypes.h"
#include "common/Messages.h"
#include "common/PropsStore.h"
#include "common/zukGlyphs.h"
#include "common/FrenchLocale.h"
#include "widgets/ScreenSupport.h"

namespace {
QIcon glyph(int index, QStyle::StandardPixmap fallback, QWidget* w) {
  const QIcon icon = glyphs().ilGeneral.icon(index);
  return icon.isNull() ? w->style()->standardIcon(fallback) : icon;
}
}  // namespace

TFImportDiffusionsSacem::TFImportDiffusionsSacem(QWidget* parent)
    : QWidget(parent), EngineFactory(makeEngineBridge) {
  setObjectName(QStringLiteral("FImportDiffusionsSacem"));
  setWindowTitle(QStringLiteral("Import de diffusions SACEM"));
  setAttribute(Qt::WA_DeleteOnClose);

  EFileName = new QLineEdit(this);
  EFileName->setObjectName(QStringLiteral("EFileName"));
  QAction* browse =
      EFileName->addAction(glyph(59, QStyle::SP_DirOpenIcon, this), QLineEdit::TrailingPosition);
  connect(browse, &QAction::triggered, this, [this] { cxButtonEdit1PropertiesButtonClick(); });

  EPeriode = new QSpinBox(this);
  EPeriode->setObjectName(QStringLiteral("EPeriode"));
  EPeriode->setRange(500, 1000);
  EPeriode->setAlignment(Qt::AlignRight);
  LPeriode = new QLabel(this);
  LPeriode->setObjectName(QStringLiteral("LPeriode"));
  BImport = new QPushButton(QStringLiteral("Importer"), this);
  BImport->setObjectName(QStringLiteral("BImport"));
  LTime = new QLabel(QStringLiteral("00:00:00"), this);
  LTime->setObjectName(QStringLiteral("LTime"));
  pb = new QProgressBar(this);
  pb->setObjectName(QStringLiteral("pb"));
  pb->setRange(0, 100);
  pb->setValue(0);
  LLine = new QLabel(QStringLiteral("0"), this);
  LLine->setObjectName(QStringLiteral("LLine"));
  log = new QPlainTextEdit(this);
  log->setObjectName(QStringLiteral("log"));
  log->setReadOnly(true);
  LStatus = newStatusLine(this, QStringLiteral("-"));
  LStatus->setObjectName(QStringLiteral("LStatus"));
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(300);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Fichier à importer"), EFileName);
  auto* periodeRow = new QHBoxLayout;
  periodeRow->addWidget(EPeriode);
  periodeRow->addWidget(LPeriode, 1);
  form->addRow(QStringLiteral("Période"), periodeRow);
  auto* progressRow = new QHBoxLayout;
  progressRow->addWidget(BImport);
  progressRow->addWidget(LTime);
  progressRow->addWidget(pb, 1);
  progressRow->addWidget(LLine);
  form->addRow(progressRow);
  form->addRow(QStringLiteral("En cours"), LStatus);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(log, 1);

  connect(EPeriode, &QSpinBox::valueChanged, this, [this] { EPeriodePropertiesChange(); });
  connect(BImport, &QPushButton::clicked, this, [this] { BImportClick(); });
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

  // FormCreate
  EPeriode->setValue(CurrentPeriode());
  EPeriodePropertiesChange();
  Props1 = new PropsStore(this);
  Props1->setStorageName(PropsStore::settingsPrefix() + objectName());
  Props1->addText(QStringLiteral("EFileName"), EFileName);
  Props1->RestoreFrom();
  run_ = std::make_unique<SacemImportRun>(DM ? DM->PgConnection1() : QSqlDatabase(), *this);
  closeGuard_ = std::make_unique<ImportCloseGuard>(*run_);
  resize(sizeHint());
}

TFImportDiffusionsSacem::~TFImportDiffusionsSacem() = default;

QSize TFImportDiffusionsSacem::sizeHint() const {
  return defaultWindowSize(this, QWidget::sizeHint(), {720, 480}, EFileName);
}

void TFImportDiffusionsSacem::EPeriodePropertiesChange() {
  LPeriode->setText(PeriodeToStr(EPeriode->value()));
}

void TFImportDiffusionsSacem::cxButtonEdit1PropertiesButtonClick() {
  const QString chosen = chooseExistingFile(this, QStringLiteral("Fichier SACEM à importer"),
                                            FileKind::SacemStatement, EFileName->text());
  if (!chosen.isEmpty()) EFileName->setText(chosen);
}

void TFImportDiffusionsSacem::BImportClick() {
  // The engine's own boxes (a filter that cannot be read, a value that cannot be converted).
  setImpMessageBoxHook([window = QPointer<TFImportDiffusionsSacem>(this)](const QString& text) {
    if (window)
      window->showMessage(text);
    else
      ShowMessage(text);
  });
  try {
    run_->run(EFileName->text(), EngineFactory);
  } catch (const std::exception& e) {
    // Before the transaction (the filter): the application's standard error message.
    ShowError(exceptionText(e));
  }
  if (closeGuard_->closeNow()) closeScreen(this);
}

bool TFImportDiffusionsSacem::closesAfterRun() const {
  return closeGuard_->closesAfterRun();
}

void TFImportDiffusionsSacem::Timer1Timer() {
  const qint64 secs =
      run_->startTime().isValid()
          ? (run_->startTime().msecsTo(QDateTime::currentDateTime()) - boxesMs_) / 1000
          : 0;
  LTime->setText(
      QTime(0, 0).addSecs(static_cast<int>(secs % 86400)).toString(QStringLiteral("hh:mm:ss")));
  // The rows sent while they are written, else the line the engine reads now; between runs the
  // counter keeps where the last one ended.
  if (const std::optional<int> written = run_->rowsWritten())
    showLine(*written);
  else if (const ImportEngine* engine = run_->engine())
    showLine(qMax(0, engine->currligne()));
  refreshed_.start();
}

void TFImportDiffusionsSacem::showLine(int line) {
  pb->setValue(qBound(pb->minimum(), line, pb->maximum()));
  LLine->setText(QString::number(line));
}

void TFImportDiffusionsSacem::closeEvent(QCloseEvent* event) {
  if (!closeGuard_->mayClose()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void TFImportDiffusionsSacem::clearLog() {
  log->clear();
}
void TFImportDiffusionsSacem::appendLog(const QString& line) {
  log->appendPlainText(line);
}
void TFImportDiffusionsSacem::setStatus(const QString& text) {
  showStatusText(LStatus, text);
  // A new phase shows the line the last one reached (the transfer follows the last line read).
  if (run_ && run_->isRunning()) Timer1Timer();
}
void TFImportDiffusionsSacem::processEvents() {
  // The engine calls here on every line: the counter and the bar follow it without waiting for
  // the timer.
  if (run_ && run_->isRunning() && (!refreshed_.isValid() || refreshed_.elapsed() >= kRefreshMs))
    Timer1Timer();
  QCoreApplication::processEvents();
}
void TFImportDiffusionsSacem::showMessage(const QString& text) {
  const bool counting = Timer1->isActive();
  Timer1->stop();
  QElapsedTimer open;
  open.start();
  ShowMessage(text);
  boxesMs_ += open.elapsed();
  if (counting) Timer1->start();
}

void TFImportDiffusionsSacem::setRunning(bool running) {
  BImport->setEnabled(!running);
  if (running) {
    // A new run starts from an empty bar that no earlier end labels.
    pb->setRange(0, 100);
    pb->setValue(0);
    pb->setFormat(QStringLiteral("%p%"));
    refreshed_.invalidate();
    boxesMs_ = 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Timer1->start();
  } else {
    Timer1->stop();
    QApplication::restoreOverrideCursor();
  }
}

void TFImportDiffusionsSacem::setProgressMaximum(int maximum) {
  pb->setMaximum(qMax(0, maximum));
}
int TFImportDiffusionsSacem::progressMaximum() const {
  return pb->maximum();
}
void TFImportDiffusionsSacem::refreshProgress() {
  Timer1Timer();
}
int TFImportDiffusionsSacem::periode() const {
  return EPeriode->value();
}

void TFImportDiffusionsSacem::showOutcome(const ImportOutcome& outcome) {
  setStatus(outcome.status);
  // A bar still busy when the run ended (the file never opened) becomes an empty one.
  if (pb->maximum() == 0) pb->setRange(0, 1);
  if (outcome.succeeded) {
    // Every line was read: the bar is full and the counter on the sheet's last line.
    showLine(pb->maximum());
    pb->setFormat(QStringLiteral("%p%"));
    return;
  }
  // The bar stays where the run stopped and says how it ended, so that it never reads as done.
  pb->setFormat(outcome.summary);
}
