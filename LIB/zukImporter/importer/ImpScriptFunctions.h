#pragma once
// The 32 native functions of filter scripts. Each reads the parts of the running import it needs
// (ImpEngineState.h) and CurrentZone; errors are EImporterException (or the platform's conversion
// error), which stop the script that called them. They are defined by kind: the value functions
// (ImpScriptValueFunctions.cpp), those that compute from their arguments (ImpScriptTextFunctions),
// those that act on the run (ImpScriptRunFunctions) and on lookup tables
// (ImpScriptLookupFunctions); ImpScriptRegistration.cpp registers them.

#include <QString>

#include "ImpValue.h"

class TPSScript;

namespace impscript {

QString GetString(const QString& name);
int32_t GetInteger(const QString& name);
double GetFloat(const QString& name);
double GetDate(const QString& name);
bool GetBoolean(const QString& name);
void PutString(const QString& name, const QString& value);
void PutInteger(const QString& name, int32_t value);
void PutBoolean(const QString& name, bool value);
void PutFloat(const QString& name, double value);
void PutDate(const QString& name, double value);
int32_t GetLastSerial(const QString& level);
bool IsNull(const QString& name);
double power(double value, int32_t exponent);
bool TestRegex(const QString& str, const QString& expression, const QString& options);
QString ReplaceRegex(const QString& str, const QString& expression, const QString& replacewith,
                     const QString& options);
bool reload(const QString& zonename, int32_t index);
void resave();
void AbortThisLine();
void AbortWholeFile(const QString& s);
void Fatal(const QString& s);
void abortzone();
int32_t lookup_count(const QString& name);
void lookup_clear(const QString& name);
bool Lookup_HasKey(const QString& name, const QString& key);
ImpValue Lookup_Get(const QString& name, const QString& key);
QString Lookup_GetKey(const QString& name, int32_t indice);
void Lookup_Set(const QString& name, const QString& key, const ImpValue& value);
void lookup_dump(const QString& name);

// Registers the 32 functions on a script being compiled, in their documented order.
void RegisterScriptFunctions(TPSScript* script);

}  // namespace impscript
