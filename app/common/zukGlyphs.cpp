#include "common/zukGlyphs.h"

#include <QApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <iterator>

TDMGlyphs* DMGlyphs = nullptr;

void useIconTheme() {
  static bool done = false;
  if (done) return;
  done = true;
  if (!QIcon::themeName().isEmpty() && QIcon::themeName() != QLatin1String("hicolor")) return;
  // Without a desktop session Qt knows no icon folder: look where the system keeps them.
  QStringList paths = QIcon::themeSearchPaths();
  QStringList dataDirs =
      qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
  if (dataDirs.isEmpty())
    dataDirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
  for (const QString& dir : dataDirs) {
    const QString icons = dir + QStringLiteral("/icons");
    if (!paths.contains(icons) && QDir(icons).exists()) paths << icons;
  }
  QIcon::setThemeSearchPaths(paths);
  for (const QString& dir : paths) {
    if (QDir(dir + QStringLiteral("/Adwaita")).exists()) {
      QIcon::setThemeName(QStringLiteral("Adwaita"));
      return;
    }
  }
}

ImageList::ImageList(QSize size, int count, QList<Entry> entries)
    : size_(size), count_(count), entries_(std::move(entries)) {}

QIcon ImageList::icon(int index) const {
  if (const auto known = icons_.constFind(index); known != icons_.constEnd()) return *known;
  useIconTheme();
  QIcon found;
  for (const Entry& e : entries_) {
    if (e.index != index) continue;
    found = QIcon::fromTheme(QLatin1String(e.themeName));
    if (found.isNull()) found = QApplication::style()->standardIcon(e.fallback);
    break;
  }
  icons_.insert(index, found);
  return found;
}

namespace {
QList<ImageList::Entry> generalEntries() {
  // Pictures in colour: the theme's one-colour (symbolic) ones are dark on a dark skin.
  return {{0, "emblem-default", QStyle::SP_DialogOkButton},
          {1, "process-stop", QStyle::SP_DialogCancelButton},
          {11, "dialog-password", QStyle::SP_MessageBoxQuestion},
          {59, "folder-open", QStyle::SP_DirOpenIcon},
          {112, "edit-clear", QStyle::SP_LineEditClearButton}};
}
}  // namespace

TDMGlyphs::TDMGlyphs()
    : ilGeneral(QSize(16, 16), 131, generalEntries()),
      ilLarge(QSize(24, 24), 131, generalEntries()) {}

namespace {
// A white "V" on a rounded square shaded in the splash's blue.
QPixmap programPicture(int side) {
  QPixmap pm(side, side);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QRectF box(0.5, 0.5, side - 1.0, side - 1.0);
  QLinearGradient shade(box.topLeft(), box.bottomLeft());
  shade.setColorAt(0, QColor(103, 114, 211));
  shade.setColorAt(1, QColor(44, 52, 140));
  p.setPen(QPen(QColor(30, 36, 100), std::max(1.0, side / 32.0)));
  p.setBrush(shade);
  p.drawRoundedRect(box, side * 0.18, side * 0.18);
  const double s = side;
  const QPointF v[] = {{s * 0.18, s * 0.22}, {s * 0.36, s * 0.22}, {s * 0.50, s * 0.62},
                       {s * 0.64, s * 0.22}, {s * 0.82, s * 0.22}, {s * 0.58, s * 0.82},
                       {s * 0.42, s * 0.82}};
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPolygon(v, int(std::size(v)));
  return pm;
}
}  // namespace

QIcon programIcon() {
  static const QIcon icon = [] {
    QIcon i;
    // Every window hands each size to the window system, converted anew: the sizes a title
    // bar, a task bar and a window switcher show, and none larger.
    for (int side : {16, 24, 32, 48, 64, 128}) i.addPixmap(programPicture(side));
    return i;
  }();
  return icon;
}

TDMGlyphs& glyphs() {
  if (!DMGlyphs) {
    static TDMGlyphs fallback;
    return fallback;
  }
  return *DMGlyphs;
}
