#pragma once
// The engine-wide state: one import runs at a time in a process, so the importer under way, the
// zone of the scripts, the value of the code helper being run and the variables behind the
// global fields "filename" and "tabname" are shared by every importer.

#include <QString>

#include "ImpValue.h"

class ImpDeclarations;
class ImpFilterModel;
class ImpImporter;
class ImpRunState;
class TImpZone;

// The importer whose run is under way (set when DoImport starts, left in place afterwards).
extern ImpImporter* CurrentImporter;
// The zone in which plain field names are resolved, or none.
extern TImpZone* CurrentZone;
// The value of the code helper being run.
extern ImpValue HelperValue;
// The parts of CurrentImporter that the script functions act on; EImporterException when no run
// has started.
ImpDeclarations& runningDeclarations();
ImpFilterModel& runningModel();
ImpRunState& runningRun();

// Name (with extension, without folder) of the file being read.
ImpValue& impFileNameCell();
// Name of the sheet being read; empty for text files.
ImpValue& impTabNameCell();
