#include "widgets/ScreenSupport.h"

#include "db/Datamodule.h"
#include "common/ShowUniqueForm.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <cmath>

QSqlDatabase screenDb() {
  return QSqlDatabase::database(TDM::connectionName(), false);
}

QIcon vornelImage(int index) {
  return DM ? DM->ilVornel.icon(index) : QIcon();
}

QString formatAmount(const QVariant& value, int decimals, const QString& suffix) {
  if (!value.isValid() || value.isNull()) return {};
  bool ok = false;
  const double v = value.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return {};
  QString digits = QString::number(std::abs(v), 'f', decimals);
  QString fraction;
  if (decimals > 0) {
    fraction = QLatin1Char(',') + digits.mid(digits.size() - decimals);
    digits.chop(decimals + 1);
  }
  for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(' '));
  // A value that rounds to zero shows no sign.
  const bool negative =
      v < 0 && (digits + fraction).contains(QRegularExpression(QStringLiteral("[1-9]")));
  QString text = (negative ? QStringLiteral("-") : QString()) + digits + fraction;
  if (!suffix.isEmpty()) text += QLatin1Char(' ') + suffix;
  return text;
}

WaitCursor::WaitCursor() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
}
WaitCursor::~WaitCursor() {
  QApplication::restoreOverrideCursor();
}

QSize defaultWindowSize(const QWidget* window, QSize layoutHint, QSize designed,
                        const QLineEdit* whole) {
  QSize size = layoutHint.expandedTo(designed);
  if (whole) {
    // The text, the edit's frame and margins, and room for its button.
    const int needed = whole->fontMetrics().horizontalAdvance(whole->text()) + 24 +
                       2 * whole->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) +
                       whole->style()->pixelMetric(QStyle::PM_SmallIconSize) + 8;
    size.rwidth() = std::max(size.width(), layoutHint.width() + needed - whole->sizeHint().width());
  }
  QSize room;
  if (QMdiArea* area = screenArea())
    room = area->viewport()->size();
  else if (const QScreen* screen = window->screen())
    room = screen->availableGeometry().size() * 9 / 10;
  return room.isValid() && !room.isEmpty() ? size.boundedTo(room) : size;
}

namespace {
// A layout gives a label no less than its least height, which Qt takes as one line whatever the
// text: as its least height it takes the lines its text needs at the width it has.
class StatusLine : public QLabel {
 public:
  using QLabel::QLabel;
  QSize minimumSizeHint() const override {
    QSize least = QLabel::minimumSizeHint();
    if (width() > 0 && !text().isEmpty())
      least.setHeight(std::max(least.height(), heightForWidth(width())));
    return least;
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    // Narrower, the text takes more lines: the layout asks again.
    if (event->size().width() != event->oldSize().width()) updateGeometry();
  }
};
}  // namespace

void showStatusText(QLabel* status, const QString& text) {
  status->setText(text);
  // The layouts' pending requests give the label its lines and the window its least size now:
  // a text shown while the program waits on the server is painted before any event is served.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QWidget* frame = status->window();
  for (QWidget* w = status->parentWidget(); w; w = w->parentWidget())
    if (qobject_cast<QMdiSubWindow*>(w)) {
      frame = w;
      break;
    }
  // Only an MDI frame keeps a size below its least: a window is held to it by its layout.
  const QSize least = frame->minimumSizeHint().expandedTo(frame->minimumSize());
  if (frame->height() < least.height()) {
    frame->resize(frame->width(), least.height());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }
}

QLabel* newStatusLine(QWidget* parent, const QString& text) {
  auto* label = new StatusLine(text, parent);
  label->setWordWrap(true);
  // The layout no longer takes the text's width as the least the window may have.
  QSizePolicy policy = label->sizePolicy();
  policy.setHorizontalPolicy(QSizePolicy::Ignored);
  label->setSizePolicy(policy);
  return label;
}

void closeScreen(QWidget* screen) {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(screen->parentWidget())) {
    sub->close();
    return;
  }
  screen->close();
}
