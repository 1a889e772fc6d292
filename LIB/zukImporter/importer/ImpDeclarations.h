#pragma once
// What the host declared for one import: the record levels (the level "none" first), the field
// definitions (the host's, and those the filter's table zones add), the global fields that
// scripts share with the host, and the input files in the order they were added. A name is checked
// here once, when it is declared.

#include <QString>
#include <QStringList>

#include "ImpModel.h"
#include "ImpTypes.h"
#include "ImpValue.h"

class ImpDeclarations {
 public:
  ImpDeclarations() = default;
  ImpDeclarations(const ImpDeclarations&) = delete;
  ImpDeclarations& operator=(const ImpDeclarations&) = delete;

  // Each raises EImporterException for a name already declared, and then adds nothing.
  TImpLevel* AddLevel(TImpLevel* AParent, const QString& AName);
  TImpFieldDef* AddFieldDef(TImpLevel* ALevel, const QString& AName, impFieldType AType,
                            ImpValue* ALink, int AMaxLength);
  TImpFieldDef* AddFieldDef(TImpLevel* ALevel, const QString& AName, impFieldType AType,
                            const QString& AFieldName, int AMaxLength);
  // Resets the host's variable at once, by type.
  TImpGlobalField* AddGlobalField(const QString& AName, impFieldType AType, void* ALink,
                                  bool IsVariant);
  void ResetFileNames() { FFilenames_.clear(); }
  void AddFileName(const QString& AFileName) { FFilenames_.append(AFileName); }

  const TImpLevelList& Levels() const { return Levels_; }
  const TImpFieldDefList& FieldDefs() const { return FieldDefs_; }
  const TImpGlobalFieldList& GlobalFields() const { return GlobalFields_; }
  const QStringList& FFilenames() const { return FFilenames_; }

 private:
  TImpFieldDefList FieldDefs_;
  TImpLevelList Levels_;
  TImpGlobalFieldList GlobalFields_;
  QStringList FFilenames_;
};
