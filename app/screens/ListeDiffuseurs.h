#pragma once
// Placeholder until the screen itself is built.
#include "shell/Placeholder.h"

class TFListeDiffuseurs : public TFPlaceholder {
  Q_OBJECT

 public:
  explicit TFListeDiffuseurs(QWidget* parent = nullptr)
      : TFPlaceholder(QStringLiteral("FListeDiffuseurs"), QStringLiteral("Diffuseurs"), parent) {}
};
