#include "ImpTypes.h"

const char* const impFieldTypeNames[6] = {"String", "Integer", "Float", "Boolean", "Date", "Null"};

namespace {
ImpMessageBoxHook& messageHook() {
  static ImpMessageBoxHook hook;
  return hook;
}
}  // namespace

void setImpMessageBoxHook(ImpMessageBoxHook hook) {
  messageHook() = std::move(hook);
}

void impShowMessage(const QString& text) {
  if (messageHook()) messageHook()(text);
}
