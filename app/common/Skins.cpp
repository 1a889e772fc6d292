#include "common/Skins.h"

#include "common/Contrast.h"
#include "common/SkinStyle.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QStyleFactory>

const QString kDefaultSkin = QStringLiteral("Standard");
const QString kDefaultColorScheme = QStringLiteral("Blue");

QSettings vornelSettings() {
  return QSettings(QStringLiteral("Zuk"), QStringLiteral("Vornel"));
}

namespace {
// A disabled text is dimmer than the enabled one, yet legible: at least this contrast with the
// window and with the cells it may stand on.
constexpr double kDisabledContrast = 3.5;
// White on the selection while it reads this well there; black otherwise.
constexpr double kWhiteOnSelection = 3.5;

QPalette skinPalette(const QColor& window, const QColor& base, const QColor& text,
                     const QColor& highlight) {
  // Light, midlight, dark and shadow follow the window's colour, so that the styles' relief
  // suits a dark skin as well as a light one.
  QPalette p(window, window);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, mixColors(base, window, 0.5));
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::Highlight, highlight);
  p.setColor(QPalette::HighlightedText, contrastRatio(Qt::white, highlight) >= kWhiteOnSelection
                                            ? QColor(Qt::white)
                                            : blackOrWhiteOn(highlight));
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, legibleBetween(base, text, {base}, kDisabledContrast));
  const QColor disabled = legibleBetween(window, text, {window, base}, kDisabledContrast);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, disabled);
  p.setColor(QPalette::Disabled, QPalette::Base, window);
  return p;
}
}  // namespace

const QList<Skin>& availableSkins() {
  static const QList<Skin> skins = [] {
    QList<Skin> list;
    const QString fusion = QStringLiteral("Fusion");
    list.append({kDefaultSkin, fusion,
                 skinPalette(QColor(239, 239, 239), Qt::white, Qt::black, QColor(48, 140, 198))});
    list.append(
        {QStringLiteral("Blue"), fusion,
         skinPalette(QColor(214, 227, 242), Qt::white, QColor(21, 66, 139), QColor(43, 120, 228))});
    list.append(
        {QStringLiteral("Green"), fusion,
         skinPalette(QColor(218, 236, 218), Qt::white, QColor(20, 70, 20), QColor(60, 150, 60))});
    list.append(
        {QStringLiteral("Silver"), fusion,
         skinPalette(QColor(225, 225, 228), Qt::white, QColor(40, 40, 48), QColor(110, 110, 130))});
    list.append({QStringLiteral("Black"), fusion,
                 skinPalette(QColor(53, 53, 53), QColor(35, 35, 35), QColor(230, 230, 230),
                             QColor(42, 130, 218))});
    list.append({QStringLiteral("Windows"), QStringLiteral("Windows"),
                 skinPalette(QColor(212, 208, 200), Qt::white, Qt::black, QColor(10, 36, 106))});
    return list;
  }();
  return skins;
}

const Skin* findSkin(const QString& name) {
  for (const Skin& skin : availableSkins())
    if (skin.name == name) return &skin;
  return nullptr;
}

namespace {
QString& applied() {
  static QString name;
  return name;
}

void applySkin(const Skin* skin) {
  if (!skin || !qApp) return;
  if (QStyle* style = QStyleFactory::create(skin->style))
    QApplication::setStyle(new SkinStyle(style));
  QApplication::setPalette(skin->palette);
  // A window inside the main window takes its title bar's colours from the palette when it is
  // activated or deactivated, not when the palette changes (it would keep the last skin's, dark
  // on dark): told its state again, it takes this skin's.
  for (QWidget* w : QApplication::allWidgets())
    if (auto* area = qobject_cast<QMdiArea*>(w))
      for (QMdiSubWindow* sub : area->subWindowList()) {
        QEvent state(sub == area->activeSubWindow() ? QEvent::WindowActivate
                                                    : QEvent::WindowDeactivate);
        QCoreApplication::sendEvent(sub, &state);
      }
  applied() = skin->name;
}
}  // namespace

void SkinController::setSkinName(const QString& name) {
  name_ = name;
  applySkin(findSkin(name));
}

void SkinController::applyDefaultIfNone() {
  if (applied().isEmpty()) applySkin(findSkin(kDefaultSkin));
}

QString SkinController::appliedSkinName() {
  return applied();
}
