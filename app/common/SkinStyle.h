#pragma once
// The style every skin draws with: the skin's Qt style, except for what that style draws too
// faintly in some palettes. Check boxes and radio buttons (alone or in a grid's cells) are
// outlined in a colour taken from the palette's text that stays legible on the window, on the
// cells and on a selected row; a read-only line edit is filled with the window's colour, so that
// it does not look like a field the user could type into; the title bar of a window behind the
// one in front keeps its buttons' symbols legible on a dark skin.
#include <QProxyStyle>

class SkinStyle : public QProxyStyle {
  Q_OBJECT

 public:
  // Takes `base` over (it becomes a child of this style).
  explicit SkinStyle(QStyle* base);

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget = nullptr) const override;
};
