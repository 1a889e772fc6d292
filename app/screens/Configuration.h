#pragma once
// Placeholder until the screen itself is built.
#include "shell/Placeholder.h"

class TFConfiguration : public TFPlaceholder {
  Q_OBJECT

 public:
  explicit TFConfiguration(QWidget* parent = nullptr)
      : TFPlaceholder(QStringLiteral("FConfiguration"), QStringLiteral("Configuration"), parent) {}
};
