#pragma once
// The footer row under a grid: one cell under each visible column, following the columns as
// they are resized, moved and scrolled, with the text its grid gives each column; the cell's tip
// says what the text is.
#include <QWidget>

#include <functional>

class QTableView;

class GridFooter : public QWidget {
  Q_OBJECT

 public:
  using TextFn = std::function<QString(int logical)>;
  GridFooter(QTableView* view, TextFn text, TextFn tip, QWidget* parent = nullptr);

  // The column under a point of the footer (-1 outside every column).
  int columnAt(const QPoint& pos) const;
  // Where a column's cell is, in the footer's coordinates (empty when hidden or scrolled away).
  QRect cellRect(int logical) const;
  // The width a column's cell needs to show its whole text (0 without one).
  int neededWidth(int logical) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  void menuRequested(int logical, const QPoint& globalPos);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool event(QEvent* event) override;

 private:
  int viewportLeft() const;
  QTableView* view_;
  TextFn text_;
  TextFn tip_;
};
