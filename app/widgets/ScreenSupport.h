#pragma once
// Small pieces the catalogue screens share: the program's connection, the screens' images, the
// amounts' display format and the hourglass cursor.
#include <QIcon>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

// The connection of the data module (the one every screen works on).
QSqlDatabase screenDb();

// Image `index` of the data module's list of screen images (a null icon without one).
QIcon vornelImage(int index);

// "# ### ##0.00": digits grouped by three with spaces, a comma before the decimals; `suffix`
// follows after a space when given ("€"). A null value shows nothing.
QString formatAmount(const QVariant& value, int decimals = 2, const QString& suffix = {});

// The hourglass while it lives; the cursor comes back whatever happens.
class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

class QLineEdit;
class QWidget;

// A window's default size: `designed`, or what its layout asks (`layoutHint`) if more, widened
// so that `whole` shows its whole text, and no larger than where the window opens (the screens'
// MDI area, else the screen).
QSize defaultWindowSize(const QWidget* window, QSize layoutHint, QSize designed,
                        const QLineEdit* whole = nullptr);

class QLabel;

// A status line that shows a long text (a file's path, the engine's reason for a failed run, a
// refusal of several sentences) on as many lines as it takes within the window's width, instead of
// widening the window to its length; the window keeps room for every one of those lines, however
// narrow the user makes it.
QLabel* newStatusLine(QWidget* parent, const QString& text = {});
// Puts `text` on a status line of newStatusLine() and lays its window out at once: a window the
// user made too low for all of the text's lines grows to hold them (its MDI frame, or itself).
void showStatusText(QLabel* status, const QString& text);

// Closes a screen: its MDI frame when it has one (which frees both), the window itself otherwise.
void closeScreen(QWidget* screen);
