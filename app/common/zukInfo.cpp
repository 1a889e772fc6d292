#include "common/zukInfo.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

TFInfo* FInfo = nullptr;

namespace {
// The memo's scroll bar, repainted only when what it shows changes: each new line gives it a new
// page step, which changes nothing of its picture while there is nothing to scroll.
class MemoScrollBar : public QScrollBar {
 public:
  using QScrollBar::QScrollBar;

 protected:
  void sliderChange(SliderChange change) override {
    if (change == SliderStepsChange && minimum() == maximum()) return;
    QScrollBar::sliderChange(change);
  }
};
// The memo of the progress lines. A new last line has the memo repaint the line before it too
// (that block is laid out anew): on a display that shares the window's pixels with the program,
// a paint that meets the region of the previous one must first wait for the display to have read
// it. While nothing scrolls, only the new line is repainted, each paint meeting none before it.
class Memo : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;

  void appendLine(const QString& line) {
    QWidget* view = viewport();
    const QScrollBar* bar = verticalScrollBar();
    const int value = bar->value();
    const int maximum = bar->maximum();
    const bool drawn = view->isVisible() && view->updatesEnabled();
    // The attribute alone, not setUpdatesEnabled(), which repaints the whole view when it ends.
    if (drawn) view->setAttribute(Qt::WA_UpdatesDisabled, true);
    appendPlainText(line);
    if (!drawn) return;
    view->setAttribute(Qt::WA_UpdatesDisabled, false);
    if (bar->value() != value || bar->maximum() != maximum) {
      view->update();
      return;
    }
    // The line's own height: the last block's geometry also holds the memo's bottom margin, where
    // the next line will stand, and which stays empty meanwhile.
    const QTextBlock last = document()->lastBlock();
    QRectF shown = blockBoundingGeometry(last).translated(contentOffset());
    shown.setHeight(last.layout()->boundingRect().height());
    view->update(shown.toAlignedRect());
  }
};
}  // namespace

QString programNotice() {
  return QStringLiteral("Vornel — droits musicaux des films publicitaires");
}

TFInfo::TFInfo(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), endColor_(126, 233, 155) {
  setObjectName(QStringLiteral("FInfo"));
  setWindowTitle(QStringLiteral("Information"));
  setFixedSize(612, 428);

  LProgName = new QLabel(this);
  LProgName->setObjectName(QStringLiteral("LProgName"));
  // The family every window already uses: a family the system lacks (Arial on Linux) is looked
  // for through fontconfig's substitutes at each start.
  QFont big = font();
  big.setPixelSize(40);
  big.setBold(true);
  LProgName->setFont(big);
  LProgName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  LProgName->setGeometry(200, 12, 396, 56);

  m = new Memo(this);
  m->setObjectName(QStringLiteral("m"));
  m->setReadOnly(true);
  m->setFrameShape(QFrame::NoFrame);
  m->setVerticalScrollBar(new MemoScrollBar(Qt::Vertical, m));
  m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m->setGeometry(189, 80, 407, 320);
  // Drawn whole by the memo itself, so that a new line (which also repaints the scroll bar) does
  // not have the background under it drawn again.
  m->setAutoFillBackground(true);

  LCopyright = new QLabel(this);
  LCopyright->setObjectName(QStringLiteral("LCopyright"));
  LCopyright->setWordWrap(true);
  LCopyright->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  LCopyright->setGeometry(6, 371, 178, 49);

  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  QFont bold = font();
  bold.setPixelSize(16);
  bold.setBold(true);
  Label1->setFont(bold);
  Label1->hide();

  LVersion = new QLabel(this);
  LVersion->setObjectName(QStringLiteral("LVersion"));
  LVersion->setGeometry(6, 300, 178, 20);
  LDbName = new QLabel(this);
  LDbName->setObjectName(QStringLiteral("LDbName"));
  LDbName->setGeometry(6, 322, 178, 20);
  pb = new QProgressBar(this);
  pb->setObjectName(QStringLiteral("pb"));
  pb->hide();
  ILogo = new QLabel(this);
  ILogo->setObjectName(QStringLiteral("ILogo"));
  ILogo->setGeometry(12, 80, 165, 140);

  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
  FormCreate();
}

void TFInfo::FormCreate() {
  LastInfo.clear();
  Label1->clear();
  LDbName->clear();
  LVersion->clear();
  LCopyright->clear();
  LProgName->setText(QApplication::applicationName());
  m->clear();
}

void TFInfo::NewInfo(const QString& s) {
  UpdateInfo(s);
}

void TFInfo::UpdateInfo(const QString& s) {
  LastInfo = s;
  static_cast<Memo*>(m)->appendLine(LastInfo);
  Label1->setText(s);
  QApplication::processEvents();
}

void TFInfo::setGradientEndColor(const QColor& c) {
  endColor_ = c;
  update();
}

QStringList TFInfo::lines() const {
  QStringList all = m->toPlainText().split(QLatin1Char('\n'));
  if (m->document()->isEmpty()) all.clear();
  return all;
}

void TFInfo::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  QLinearGradient g(0, 0, 0, height());
  g.setColorAt(0, Qt::white);
  g.setColorAt(1, endColor_);
  p.fillRect(event->rect(), g);
}
