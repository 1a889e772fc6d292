#pragma once
// Ends a program once its window has drawn its first frame: the moment a start-up benchmark
// times, the same for the program and for the bare window it is measured against.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace bench {

class QuitAtFirstFrame : public QObject {
 public:
  // `isMainWindow` tells the window whose first frame ends the program (a splash before it does
  // not).
  explicit QuitAtFirstFrame(std::function<bool(const QWidget*)> isMainWindow)
      : isMainWindow_(std::move(isMainWindow)) {
    qApp->installEventFilter(this);
  }
  ~QuitAtFirstFrame() override { qApp->removeEventFilter(this); }
  QuitAtFirstFrame(const QuitAtFirstFrame&) = delete;
  QuitAtFirstFrame& operator=(const QuitAtFirstFrame&) = delete;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (done_ || e->type() != QEvent::Paint || !o->isWidgetType()) return false;
    if (!isMainWindow_(static_cast<QWidget*>(o)->window())) return false;
    done_ = true;
    // After the paint that is under way, and the frame's flush to the display that ends it.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    return false;
  }

 private:
  std::function<bool(const QWidget*)> isMainWindow_;
  bool done_ = false;
};

}  // namespace bench
