#pragma once
// Placeholder until the screen itself is built.
#include "shell/Placeholder.h"

class TFListeFilms : public TFPlaceholder {
  Q_OBJECT

 public:
  explicit TFListeFilms(QWidget* parent = nullptr)
      : TFPlaceholder(QStringLiteral("FListeFilms"), QStringLiteral("Films"), parent) {}
};
