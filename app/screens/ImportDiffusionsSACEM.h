#pragma once
// Placeholder until the screen itself is built.
#include "shell/Placeholder.h"

class TFImportDiffusionsSacem : public TFPlaceholder {
  Q_OBJECT

 public:
  explicit TFImportDiffusionsSacem(QWidget* parent = nullptr)
      : TFPlaceholder(QStringLiteral("FImportDiffusionsSacem"),
                      QStringLiteral("Import diffusions Sacem"), parent) {}
};
