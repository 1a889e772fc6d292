#pragma once
// The engine-wide state through which the script functions find the running import: one run
// at a time in a process.

#include "ImpValue.h"

class TImporter;
class TImpZone;

// The importer whose run is under way (set when DoImport starts, left in place afterwards).
extern TImporter* CurrentImporter;
// The zone in which plain field names are resolved, or none.
extern TImpZone* CurrentZone;
// The value of the code helper being run.
extern ImpValue HelperValue;
