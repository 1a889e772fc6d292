#pragma once
// The bottom line of the record windows: the record's id in a read-only label at the left, then a
// status that says when a save waits behind another user, the buttons "Annuler" and
// "Enregistrer" at the right.
#include "widgets/RecordWrite.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <functional>

struct RecordFooter {
  QLabel* id = nullptr;
  QLabel* status = nullptr;
  QPushButton* BCancel = nullptr;
  QPushButton* BSave = nullptr;
  QHBoxLayout* layout = nullptr;
};

RecordFooter makeRecordFooter(QWidget* owner);

// What a window does while one of its writes waits behind another user's lock: `status` shows
// the wait's words and the cursor the hourglass, both until the program is back in its event
// loop, once the write has ended.
RecordWait statusWait(QLabel* status);

class EditTable;
// The status line of a window with an editable grid: hidden, shown only while a write of the
// grid's waits behind another user's lock.
QLabel* makeGridStatus(QWidget* owner, EditTable* grid);

// "Enregistrer": a modified record is written by `write`, under the hourglass and with the
// footer's status told of a wait; `write` throws when it fails. A failed write shows its error and
// leaves the window open with its changes (false); otherwise it closes (true).
bool saveRecordAndClose(QWidget* screen, QLabel* status, bool& modified,
                        const std::function<void(const RecordWait& waiting)>& write);
