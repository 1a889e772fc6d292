#pragma once
// The program speaks French whatever the system's language: Qt's own texts (standard buttons,
// file dialogs, driver messages) come from Qt's French translations, and numbers and dates are
// shown and read the French (France) way.
class QCoreApplication;
class QFileDialog;

// Loads Qt's French translations into `app`, makes French (France) the default locale of every
// widget created afterwards and keeps Qt's own dialogs (translated, and the same on every
// platform) instead of the desktop's. Call it before the first window is created. False when
// Qt's French translations were not found: the program runs on, with Qt's texts in English.
bool installFrenchLocale(QCoreApplication& app);

// Makes a file dialog Qt's own and shows the files' sizes and dates the French way: Qt writes
// them in the system's language ("23 bytes", "16 Dec 2026") whatever the default locale says.
void frenchFileDialog(QFileDialog& dialog);
