#pragma once
// Placeholder until the screen itself is built.
#include "shell/Placeholder.h"

class TFListeAnnonceurs : public TFPlaceholder {
  Q_OBJECT

 public:
  explicit TFListeAnnonceurs(QWidget* parent = nullptr)
      : TFPlaceholder(QStringLiteral("FListeAnnonceurs"), QStringLiteral("Annonceurs"), parent) {}
};
