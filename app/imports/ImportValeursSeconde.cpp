#include "imports/ImportValeursSeconde.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "db/Datamodule.h"
#include "ImpException.h"
#include "imports/EngineBridge.h"
#include "imports/ImportCloseGuard.h"
#include "imports/ValeursSecondeImportRun.h"
#include "ImpTypes.h"
#include "common/Messages.h"
#include "common/PropsStore.h"
#include "common/FrenchLocale.h"
#include "widgets/ScreenSupport.h"

TFImportValeursSeconde::TFImportValeursSeconde(QWidget* parent)
    : QDialog(parent), EngineFactory(makeEngineBridge) {
  setObjectName(QStringLiteral("FImportValeursSeconde"));
  setWindowTitle(QStringLiteral("Import des valeurs à la seconde"));

  EFilename = new QLineEdit(this);
  EFilename->setObjectName(QStringLiteral("EFilename"));
  QIcon icon = DM ? DM->ilVornel.icon(5) : QIcon();
  if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_DirOpenIcon);
  QAction* browse = EFilename->addAction(icon, QLineEdit::TrailingPosition);
  connect(browse, &QAction::triggered, this, [this] { cxButtonEdit1PropertiesButtonClick(); });
  logs = new QPlainTextEdit(this);
  logs->setObjectName(QStringLiteral("logs"));
  logs->setReadOnly(true);
  LStatus = newStatusLine(this, QStringLiteral("-"));
  LStatus->setObjectName(QStringLiteral("LStatus"));
  BImport = new QPushButton(QStringLiteral("Importer"), this);
  BImport->setObjectName(QStringLiteral("BImport"));
  BImport->setAutoDefault(false);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Fichier des valeurs à la seconde"), EFilename);
  form->addRow(BImport, LStatus);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(logs, 1);
  connect(BImport, &QPushButton::clicked, this, [this] { BImportClick(); });

  Props1 = new PropsStore(this);
  Props1->setStorageName(PropsStore::settingsPrefix() + objectName());
  Props1->addText(QStringLiteral("EFilename"), EFilename);
  Props1->RestoreFrom();
  run_ =
      std::make_unique<ValeursSecondeImportRun>(DM ? DM->PgConnection1() : QSqlDatabase(), *this);
  closeGuard_ = std::make_unique<ImportCloseGuard>(*run_);
  resize(sizeHint());
}

TFImportValeursSeconde::~TFImportValeursSeconde() = default;

QSize TFImportValeursSeconde::sizeHint() const {
  return defaultWindowSize(this, QDialog::sizeHint(), {640, 400}, EFilename);
}

void TFImportValeursSeconde::cxButtonEdit1PropertiesButtonClick() {
  const QString chosen =
      chooseExistingFile(this, QString(), FileKind::PerSecondValues, EFilename->text());
  if (!chosen.isEmpty()) EFilename->setText(chosen);
}

void TFImportValeursSeconde::BImportClick() {
  // The engine's own boxes (a filter that cannot be read, a value that cannot be converted).
  setImpMessageBoxHook([](const QString& text) { ShowMessage(text); });
  try {
    run_->run(EFilename->text(), EngineFactory);
  } catch (const std::exception& e) {
    ShowError(exceptionText(e));
  }
  if (closeGuard_->closeNow()) reject();
}

void TFImportValeursSeconde::reject() {
  // Escape ends the modal loop too: not under the engine's feet.
  if (!closeGuard_->mayClose()) return;
  QDialog::reject();
}

void TFImportValeursSeconde::closeEvent(QCloseEvent* event) {
  if (!closeGuard_->mayClose()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TFImportValeursSeconde::clearLog() {
  logs->clear();
}
void TFImportValeursSeconde::appendLog(const QString& line) {
  logs->appendPlainText(line);
}
void TFImportValeursSeconde::setStatus(const QString& text) {
  showStatusText(LStatus, text);
}
void TFImportValeursSeconde::processEvents() {
  QCoreApplication::processEvents();
}
void TFImportValeursSeconde::showMessage(const QString& text) {
  ShowMessage(text);
}

void TFImportValeursSeconde::setRunning(bool running) {
  BImport->setEnabled(!running);
  if (running)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}
