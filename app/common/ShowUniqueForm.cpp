#include "common/ShowUniqueForm.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

namespace {
QPointer<QMdiArea>& areaRef() {
  static QPointer<QMdiArea> area;
  return area;
}

QMdiSubWindow* subWindowOf(QWidget* w) {
  for (; w; w = w->parentWidget())
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) return sub;
  return nullptr;
}

// Left to itself, the area brings forward the next window in the order they were opened, which
// may be any: once the screen's window has closed, the one it was opened from comes back.
class BringBackOpener : public QObject {
 public:
  // Lives as a child of `closing`, so while that window does.
  BringBackOpener(QMdiSubWindow* closing, QMdiSubWindow* opener, QMdiArea* area)
      : QObject(closing), closing_(closing), opener_(opener), area_(area) {
    closing->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == closing_ && event->type() == QEvent::Close && opener_) {
      // The close may still be refused: what happened is known once it has been handled.
      QTimer::singleShot(0, opener_.data(),
                         [closing = QPointer<QWidget>(closing_), opener = opener_, area = area_] {
                           if (!opener || !area || (closing && closing->isVisible())) return;
                           area->setActiveSubWindow(opener);
                         });
    }
    return false;
  }

 private:
  QWidget* closing_;
  QPointer<QMdiSubWindow> opener_;
  QPointer<QMdiArea> area_;
};
}  // namespace

QMdiArea* screenArea() {
  return areaRef().data();
}
void setScreenArea(QMdiArea* area) {
  areaRef() = area;
}

QWidget* addScreen(QWidget* screen, QWidget* opener) {
  QMdiArea* area = screenArea();
  if (!area) {
    screen->setAttribute(Qt::WA_DeleteOnClose);
    screen->show();
    return screen;
  }
  QMdiSubWindow* sub = area->addSubWindow(screen);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->setWindowTitle(screen->windowTitle());
  QObject::connect(screen, &QWidget::windowTitleChanged, sub, &QMdiSubWindow::setWindowTitle);
  if (QMdiSubWindow* from = subWindowOf(opener); from && from != sub)
    new BringBackOpener(sub, from, area);
  sub->show();
  return screen;
}

QWidget* ShowUniqueForm(const QMetaObject& cls, const std::function<QWidget*()>& create) {
  if (QMdiArea* area = screenArea()) {
    for (QMdiSubWindow* sub : area->subWindowList()) {
      QWidget* w = sub->widget();
      if (w && cls.cast(w) && !sub->testAttribute(Qt::WA_WState_Hidden)) {
        area->setActiveSubWindow(sub);
        sub->raise();
        return w;
      }
    }
  }
  return addScreen(create());
}
