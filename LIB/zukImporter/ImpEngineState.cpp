#include "ImpEngineState.h"

ImpValue& impFileNameCell() {
  static ImpValue cell;
  return cell;
}

ImpValue& impTabNameCell() {
  static ImpValue cell;
  return cell;
}
