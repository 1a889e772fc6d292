#pragma once
// The filter loader: reads one filter file into the filter model, binding its fields to the
// levels and field definitions the host declared (a table zone declares its own) and compiling
// its scripts. Each step reads one kind of element below the document element, in the fixed order
// of Load; each raises EImporterException at the first fault and leaves what it read.

#include <QString>
#include <memory>

#include "ImpModel.h"

class ImpDeclarations;
class ImpFilterModel;
class ImpRunState;
class ImpZoneElementIndex;
class QDomElement;
class TPSScript;

class ImpFilterLoader {
 public:
  // ARun gives the log of the loader's warnings and the host that registers script functions.
  ImpFilterLoader(ImpFilterModel& AModel, ImpDeclarations& ADeclarations, const ImpRunState& ARun)
      : model_(AModel), declarations_(ADeclarations), run_(ARun) {}

  // A file that cannot be read, or is not well-formed XML, is shown to the user and raised as the
  // reader's own error.
  void LoadFilter(const QString& AFileName);

 private:
  void LoadLookups(const QDomElement& ARoot);
  void LoadSubZones(const QDomElement& ARoot);
  void LoadOptions(const QDomElement& ARoot);
  void LoadTransformers(const QDomElement& ARoot);
  void LoadReaderSettings(const QDomElement& ARoot);
  void LoadZones(const QDomElement& ARoot);
  void LoadZone(const ImpZoneElementIndex& AIndex, const QDomElement& AZoneElement);
  void LoadZoneHeader(TImpZone* AZone, const QDomElement& AZoneElement);
  void LoadZoneField(TImpZone* AZone, const QDomElement& AFieldElement);
  TImpZoneField* NewZoneField(TImpZone* AZone, const QDomElement& AFieldElement,
                              const QString& AFieldName);
  void LoadFieldAttributes(TImpZoneField* AField, const QDomElement& AFieldElement);
  void LoadNewrec(TImpZone* AZone, const QDomElement& ANewrecElement);
  void LoadHelper(TImpZoneField* AField, const QDomElement& AHelperElement);
  void LoadZoneScripts(const ImpZoneElementIndex& AIndex, const QDomElement& AZoneElement,
                       TImpZone* AZone);
  void LoadFileScripts(const QDomElement& ARoot);
  void PostProcessZones();
  std::unique_ptr<TPSScript> Compile(const QString& AName, const QString& AText);
  // A zone or helper script: kept by the model, shared by clones.
  TPSScript* CompileShared(const QString& AName, const QString& AText);

  ImpFilterModel& model_;
  ImpDeclarations& declarations_;
  const ImpRunState& run_;
};
