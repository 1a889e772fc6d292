#pragma once
// Reading the engine's values the way the import screens store them: a cell that no record has
// written yet (empty) reads as an empty text, 0 or false; a Null cannot be converted and raises,
// as does a text that is not a number where a number is needed.

#include <QString>
#include <stdexcept>

#include "ImpValue.h"

class EVariantError : public std::runtime_error {
 public:
  explicit EVariantError(const QString& msg)
      : std::runtime_error(msg.toStdString()), message_(msg) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

QString valueAsText(const ImpValue& v);
int valueAsInteger(const ImpValue& v);
double valueAsFloat(const ImpValue& v);
bool valueAsBoolean(const ImpValue& v);

// The message of an exception as the screens show it (UTF-8 what() for foreign ones).
QString exceptionText(const std::exception& e);
