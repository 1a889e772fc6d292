/*
 * Paints a strip of framed cells under a QTableView, one under each visible column, placed from
 * the horizontal header's section positions and shifted by the viewport's offset inside the
 * footer. It repaints when sections are resized or moved, when the header's geometry changes, and
 * on horizontal scrolling. The text and the tip of each cell come from two callbacks given a
 * logical column, and a column with empty text gets no frame and no tip. A right click emits
 * menuRequested with the column under the cursor.
 */
#include "widgets/GridFooter.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTableView>
#include <QToolTip>

namespace {
// Between a cell's border and its frame, and between the frame and the text.
constexpr int kInset = 1;
constexpr int kTextMargin = 3;
}  // namespace

GridFooter::GridFooter(QTableView* view, TextFn text, TextFn tip, QWidget* parent)
    : QWidget(parent), view_(view), text_(std::move(text)), tip_(std::move(tip)) {
  setObjectName(QStringLiteral("footer"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  QHeaderView* header = view_->horizontalHeader();
  const auto repaint = [this] { update(); };
  connect(header, &QHeaderView::sectionResized, this, repaint);
  connect(header, &QHeaderView::sectionMoved, this, repaint);
  connect(header, &QHeaderView::geometriesChanged, this, repaint);
  connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
}

QSize GridFooter::sizeHint() const {
  return {view_->sizeHint().width(), fontMetrics().height() + 8};
}

// With the viewport at global x 102 and the footer at 100, the cells start 2 px in.
int GridFooter::viewportLeft() const {
  // The footer lies under the whole view; its cells line up with the view's viewport.
  return view_->viewport()->mapToGlobal(QPoint(0, 0)).x() - mapToGlobal(QPoint(0, 0)).x();
}

// The cell is clipped to the visible viewport, so a column partly scrolled away gets only its
// visible part.
QRect GridFooter::cellRect(int logical) const {
  const QHeaderView* header = view_->horizontalHeader();
  if (logical < 0 || logical >= header->count() || header->isSectionHidden(logical)) return {};
  const int left = viewportLeft() + header->sectionViewportPosition(logical);
  QRect cell(left, 0, header->sectionSize(logical), height());
  const QRect visible(viewportLeft(), 0, view_->viewport()->width(), height());
  return cell.intersected(visible);
}

// For text 40 px wide this gives 40 + 2 × (1 + 1 + 3 + 1) = 52.
int GridFooter::neededWidth(int logical) const {
  if (isHidden()) return 0;
  const QString text = text_(logical);
  if (text.isEmpty()) return 0;
  // A pixel more each side: advances are rounded, and an exact fit would still be elided.
  return fontMetrics().horizontalAdvance(text) + 2 * (kInset + 1 + kTextMargin + 1);
}

int GridFooter::columnAt(const QPoint& pos) const {
  const QHeaderView* header = view_->horizontalHeader();
  const int x = pos.x() - viewportLeft();
  if (x < 0 || x >= view_->viewport()->width()) return -1;
  return header->logicalIndexAt(x);
}

// Columns are drawn in visual order; each frame is inset 2 px from the top and bottom and kInset
// from the sides, and the text is right-aligned and elided to fit.
void GridFooter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QStyleOptionFrame frame;
  frame.initFrom(this);
  frame.rect = rect();
  frame.lineWidth = 1;
  frame.frameShape = QFrame::StyledPanel;
  style()->drawPrimitive(QStyle::PE_Frame, &frame, &p, this);
  const QHeaderView* header = view_->horizontalHeader();
  for (int visual = 0; visual < header->count(); ++visual) {
    const int logical = header->logicalIndex(visual);
    const QRect cell = cellRect(logical);
    if (cell.isEmpty()) continue;
    const QString text = text_(logical);
    if (text.isEmpty()) continue;
    const QRect inner = cell.adjusted(kInset, 2, -kInset, -2);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(inner.adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::WindowText));
    const QRect textRect = inner.adjusted(1 + kTextMargin, 0, -1 - kTextMargin, 0);
    p.drawText(textRect, Qt::AlignRight | Qt::AlignVCenter,
               fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
  }
}

// A click outside every column is left to the default handling.
void GridFooter::contextMenuEvent(QContextMenuEvent* event) {
  const int logical = columnAt(event->pos());
  if (logical < 0) return;
  emit menuRequested(logical, event->globalPos());
  event->accept();
}

// A tip is shown only for a column with text, and it stays while the cursor is inside that cell;
// true is returned so Qt shows no tip of its own.
bool GridFooter::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int logical = columnAt(help->pos());
    const QString text = logical >= 0 && !text_(logical).isEmpty() ? tip_(logical) : QString();
    if (text.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), text, this, cellRect(logical));
    return true;
  }
  return QWidget::event(event);
}
