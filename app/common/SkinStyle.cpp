#include "common/SkinStyle.h"

#include "common/Contrast.h"

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

#include <algorithm>

namespace {

// Well above the 3:1 that makes a control's outline legible: the box may stand on a surface a
// little lighter or darker than the window (a tab's page, a group's frame).
constexpr double kOutlineContrast = 4.5;

QPalette::ColorGroup groupOf(const QStyleOption* option) {
  if (!(option->state & QStyle::State_Enabled)) return QPalette::Disabled;
  return (option->state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
}

struct IndicatorColours {
  QColor fill, outline, mark;
};

IndicatorColours indicatorColours(const QStyleOption* option) {
  const QPalette& pal = option->palette;
  const QPalette::ColorGroup group = groupOf(option);
  const QColor base = pal.color(group, QPalette::Base);
  const QColor text = pal.color(group, QPalette::Text);
  // Softer than the text, yet legible on the box's own fill and on the window it stands on.
  const QColor window = pal.color(group, QPalette::Window);
  const QColor outline =
      legibleBetween(base, text, {base, window, window.lighter(110)}, kOutlineContrast);
  QColor fill = base;
  if (option->state & QStyle::State_Sunken) fill = mixColors(base, text, 0.15);
  return {fill, outline, text};
}

// The square (or circle) of the indicator, centred in its rectangle, on whole pixels.
QRectF indicatorSquare(const QRect& rect) {
  const int side = std::min(rect.width(), rect.height());
  const QRect square(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2,
                     side, side);
  return QRectF(square).adjusted(0.5, 0.5, -0.5, -0.5);
}

void drawCheckIndicator(const QStyleOption* option, QPainter* p) {
  const IndicatorColours c = indicatorColours(option);
  const QRectF box = indicatorSquare(option->rect);
  p->save();
  p->setRenderHint(QPainter::Antialiasing, true);
  p->setPen(QPen(c.outline, 1));
  p->setBrush(c.fill);
  p->drawRoundedRect(box, 1.5, 1.5);
  const double side = box.width();
  const QPen markPen(c.mark, std::max(1.5, side / 7), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  if (option->state & QStyle::State_NoChange) {
    p->setPen(markPen);
    p->drawLine(QPointF(box.left() + side * 0.25, box.center().y()),
                QPointF(box.right() - side * 0.25, box.center().y()));
  } else if (option->state & QStyle::State_On) {
    QPainterPath tick;
    tick.moveTo(box.left() + side * 0.22, box.top() + side * 0.52);
    tick.lineTo(box.left() + side * 0.42, box.top() + side * 0.72);
    tick.lineTo(box.left() + side * 0.78, box.top() + side * 0.28);
    p->setPen(markPen);
    p->setBrush(Qt::NoBrush);
    p->drawPath(tick);
  }
  p->restore();
}

void drawRadioIndicator(const QStyleOption* option, QPainter* p) {
  const IndicatorColours c = indicatorColours(option);
  // A little inside the square, with a pen wide enough that the antialiased round edge keeps
  // its whole colour along its length.
  const QRectF circle = indicatorSquare(option->rect).adjusted(0.25, 0.25, -0.25, -0.25);
  p->save();
  p->setRenderHint(QPainter::Antialiasing, true);
  p->setPen(QPen(c.outline, 1.5));
  p->setBrush(c.fill);
  p->drawEllipse(circle);
  if (option->state & QStyle::State_On) {
    const double r = circle.width() * 0.25;
    p->setPen(Qt::NoPen);
    p->setBrush(c.mark);
    p->drawEllipse(circle.center(), r, r);
  }
  p->restore();
}

}  // namespace

SkinStyle::SkinStyle(QStyle* base) : QProxyStyle(base) {}

void SkinStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                   QPainter* painter, const QWidget* widget) const {
  const auto* bar = qstyleoption_cast<const QStyleOptionTitleBar*>(option);
  if (control == CC_TitleBar && bar && !(bar->titleBarState & State_Active) &&
      baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0) {
    // Fusion draws an inactive bar's button symbols in black whatever the palette, and its bar in
    // the window's colour: on a dark skin they vanish. Such a bar is drawn as the active one is,
    // white on a grey of the window's colours rather than on the selection's colour.
    const QColor window = bar->palette.color(QPalette::Inactive, QPalette::Window);
    if (contrastRatio(Qt::black, window) < kOutlineContrast) {
      QStyleOptionTitleBar behind(*bar);
      behind.titleBarState |= State_Active;
      const QColor grey =
          mixColors(window, bar->palette.color(QPalette::Inactive, QPalette::WindowText), 0.2);
      for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        behind.palette.setColor(group, QPalette::Highlight, grey);
      QProxyStyle::drawComplexControl(control, &behind, painter, widget);
      return;
    }
  }
  QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void SkinStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                              QPainter* painter, const QWidget* widget) const {
  switch (element) {
    case PE_IndicatorCheckBox:
    case PE_IndicatorItemViewItemCheck:
      drawCheckIndicator(option, painter);
      return;
    case PE_IndicatorRadioButton:
      drawRadioIndicator(option, painter);
      return;
    case PE_PanelLineEdit: {
      const auto* edit = qobject_cast<const QLineEdit*>(widget);
      const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
      if (edit && frame && edit->isReadOnly()) {
        QStyleOptionFrame readOnly(*frame);
        readOnly.palette.setBrush(QPalette::Base, frame->palette.brush(QPalette::Window));
        QProxyStyle::drawPrimitive(element, &readOnly, painter, widget);
        return;
      }
      break;
    }
    default:
      break;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}
