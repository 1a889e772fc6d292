#pragma once
// Image lists of the program: pictures from the system's freely usable icon theme (Adwaita),
// falling back to Qt's standard icons when the theme lacks one.
#include <QHash>
#include <QIcon>
#include <QList>
#include <QSize>
#include <QString>
#include <QStyle>

// A list of images by index; an index the list has no picture for gives a null icon. Each
// picture is looked up once and the same icon given to every window that asks, so that its
// pixmaps are made once at each size rather than once per window.
class ImageList {
 public:
  struct Entry {
    int index;
    const char* themeName;
    QStyle::StandardPixmap fallback;
  };
  ImageList(QSize size, int count, QList<Entry> entries);
  QIcon icon(int index) const;
  int count() const { return count_; }
  QSize size() const { return size_; }

 private:
  QSize size_;
  int count_;
  QList<Entry> entries_;
  mutable QHash<int, QIcon> icons_;
};

// The glyph module: images only. OK and Cancel are 0 and 1 of ilGeneral, the password glyph is 11
// of ilLarge, the "clear" button of editors 112 of ilGeneral.
class TDMGlyphs {
 public:
  TDMGlyphs();
  ImageList ilGeneral;
  ImageList ilLarge;
};

// The program's own icon, on every window (the application's icon, which windows without one of
// their own show).
QIcon programIcon();

// Created by the program block before the data module; tests create their own.
extern TDMGlyphs* DMGlyphs;
// The glyph module, created on first use when the program block has not made one.
TDMGlyphs& glyphs();
// Selects the bundled icon theme once, so every image list draws from it.
void useIconTheme();
