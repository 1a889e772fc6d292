#include "ImpScriptState.h"

TImporter* CurrentImporter = nullptr;
TImpZone* CurrentZone = nullptr;
ImpValue HelperValue;
