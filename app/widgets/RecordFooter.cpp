#include "widgets/RecordFooter.h"

#include "ImpException.h"
#include "common/Messages.h"
#include "widgets/EditTable.h"
#include "widgets/ScreenSupport.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <exception>

RecordFooter makeRecordFooter(QWidget* owner) {
  RecordFooter f;
  f.layout = new QHBoxLayout;
  f.id = new QLabel(owner);
  f.id->setObjectName(QStringLiteral("LId"));
  f.id->setTextInteractionFlags(Qt::TextSelectableByMouse);
  f.status = newStatusLine(owner);
  f.status->setObjectName(QStringLiteral("LStatus"));
  f.BCancel = new QPushButton(vornelImage(7), QStringLiteral("Annuler"), owner);
  f.BCancel->setObjectName(QStringLiteral("BCancel"));
  f.BSave = new QPushButton(vornelImage(6), QStringLiteral("Enregistrer"), owner);
  f.BSave->setObjectName(QStringLiteral("BSave"));
  f.layout->addWidget(f.id);
  f.layout->addWidget(f.status, 1);
  f.layout->addWidget(f.BCancel);
  f.layout->addWidget(f.BSave);
  return f;
}

RecordWait statusWait(QLabel* status) {
  return [label = QPointer<QLabel>(status)](const QString& text) {
    if (!label) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A status that shows only while it has something to say goes again with its words.
    const bool hidden = label->isHidden();
    label->show();
    // The write holds the program until it ends: the words are painted now, not after, on as
    // many lines as they take.
    showStatusText(label, text);
    if (QWidget* window = label->window()) window->repaint();
    QTimer::singleShot(0, qApp, [label, hidden] {
      QApplication::restoreOverrideCursor();
      if (!label) return;
      label->clear();
      if (hidden) label->hide();
    });
  };
}

QLabel* makeGridStatus(QWidget* owner, EditTable* grid) {
  QLabel* status = newStatusLine(owner);
  status->setObjectName(QStringLiteral("LStatus"));
  status->hide();
  grid->setWaiting(statusWait(status));
  return status;
}

bool saveRecordAndClose(QWidget* screen, QLabel* status, bool& modified,
                        const std::function<void(const RecordWait& waiting)>& write) {
  if (modified) {
    try {
      WaitCursor wait;
      write(statusWait(status));
    } catch (const std::exception& e) {
      ShowError(exceptionText(e));
      return false;
    }
    modified = false;
  }
  closeScreen(screen);
  return true;
}
