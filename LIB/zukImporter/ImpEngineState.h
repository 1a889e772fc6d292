#pragma once
// Engine-wide cells: one import runs at a time in a process, so the variables behind the global
// fields "filename" and "tabname" are shared by every importer.

#include "ImpValue.h"

// Name (with extension, without folder) of the file being read.
ImpValue& impFileNameCell();
// Name of the sheet being read; empty for text files.
ImpValue& impTabNameCell();
