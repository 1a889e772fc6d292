#pragma once
// Opens a screen once: the first open window of the class (or of a class derived from it) is
// brought to the front; otherwise a new one is created as a child of the main window's MDI area.
// Screens free themselves when closed, so the next call creates a fresh one.
#include <QMetaObject>
#include <QWidget>

#include <functional>

class QMdiArea;

// The MDI area screens open in: the main window's, or one a test sets.
QMdiArea* screenArea();
void setScreenArea(QMdiArea* area);

// Places a new screen in the area, freed on close; returns the screen. When `opener` (the screen
// the user opened it from) is given, it comes back to the front once the new one has closed.
QWidget* addScreen(QWidget* screen, QWidget* opener = nullptr);

QWidget* ShowUniqueForm(const QMetaObject& cls, const std::function<QWidget*()>& create);

template <class T>
T* ShowUniqueForm() {
  return static_cast<T*>(ShowUniqueForm(T::staticMetaObject, [] { return new T(); }));
}
