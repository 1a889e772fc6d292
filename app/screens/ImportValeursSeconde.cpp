#include "screens/ImportValeursSeconde.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

TFImportValeursSeconde::TFImportValeursSeconde(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FImportValeursSeconde"));
  setWindowTitle(QStringLiteral("Import des valeurs à la seconde SACEM"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Cet écran n'est pas encore disponible."), this));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}
