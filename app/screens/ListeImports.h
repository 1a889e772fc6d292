#pragma once
// Placeholder until the screen itself is built.
#include "shell/Placeholder.h"

class TFListeImports : public TFPlaceholder {
  Q_OBJECT

 public:
  explicit TFListeImports(QWidget* parent = nullptr)
      : TFPlaceholder(QStringLiteral("FListeImports"), QStringLiteral("Liste des imports"),
                      parent) {}
};
