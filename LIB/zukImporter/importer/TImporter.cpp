// The importer's life: its parts made and the defaults of its public fields set; the host's face
// hands each operation over to it.

#include "TImporter.h"

#include "ImpImporter.h"
#include "ImpFilterLoader.h"

namespace {

// TImporter's constructor is open to ImpImporter alone, so every TImporter is one. ImpImporter
// declares each operation again, hiding the face's: were one missing, its call below would call
// itself, which -Wall reports as infinite recursion.
ImpImporter& engineSide(TImporter& AImporter) {
  return static_cast<ImpImporter&>(AImporter);
}
const ImpImporter& engineSide(const TImporter& AImporter) {
  return static_cast<const ImpImporter&>(AImporter);
}

}  // namespace

std::unique_ptr<TImporter> TImporter::Create() {
  return std::make_unique<ImpImporter>();
}

TImporter::~TImporter() = default;

TImpLevel* TImporter::AddLevel(TImpLevel* AParent, const QString& AName) {
  return engineSide(*this).AddLevel(AParent, AName);
}

TImpFieldDef* TImporter::AddFieldDef(TImpLevel* ALevel, const QString& AName, impFieldType AType,
                                     ImpValue* ALink, int AMaxLength) {
  return engineSide(*this).AddFieldDef(ALevel, AName, AType, ALink, AMaxLength);
}

TImpFieldDef* TImporter::AddFieldDef(TImpLevel* ALevel, const QString& AName, impFieldType AType,
                                     const QString& AFieldName, int AMaxLength) {
  return engineSide(*this).AddFieldDef(ALevel, AName, AType, AFieldName, AMaxLength);
}

TImpGlobalField* TImporter::AddGlobalField(const QString& AName, impFieldType AType, void* ALink,
                                           bool IsVariant) {
  return engineSide(*this).AddGlobalField(AName, AType, ALink, IsVariant);
}

void TImporter::LoadFilter(const QString& AFileName) {
  engineSide(*this).LoadFilter(AFileName);
}

void TImporter::ResetFileNames() {
  engineSide(*this).ResetFileNames();
}

void TImporter::AddFileName(const QString& AFileName) {
  engineSide(*this).AddFileName(AFileName);
}

impProcessResultStatus TImporter::DoImport(bool CheckOnly, int AMaxLigne,
                                           TImporterLogCallback AOnLog,
                                           TImporterProgressCallback AOnProgress,
                                           TImporterPostCallback AOnPost,
                                           TImporterReloadCallback AOnReload,
                                           TImporterResaveCallback AOnResave) {
  return engineSide(*this).DoImport(CheckOnly, AMaxLigne, std::move(AOnLog), std::move(AOnProgress),
                                    std::move(AOnPost), std::move(AOnReload), std::move(AOnResave));
}

void TImporter::DumpZones() {
  engineSide(*this).DumpZones();
}

const TImpZoneList& TImporter::FilterZones() const {
  return engineSide(*this).model().Zones();
}

QString TImporter::CellText(int Start, int Length, int RowDelta) {
  ImpInput& input = engineSide(*this).input();
  if (RowDelta != 0 && input.RealFileType() != ftExcel && input.Engine() == eeStreamReader)
    return {};
  const ImpValue v = input.GetStringAtPos(Start, Length, RowDelta, false);
  return v.isText() ? v.text() : QString();
}

ImpImporter::ImpImporter() : model_(*this), run_(*this), input_(model_, run_) {
  // "currentlinenumber" is declared on currligne before the defaults are set: the declaration
  // resets the variable to 0, the defaults then give it -1.
  AddGlobalField(QStringLiteral("currentlinenumber"), iftInteger, &currligne, false);
  MaxLigne = kMaxLigneUnknown;
  currligne = -1;
  status_lastresult = prsOk;
  AddLevel(nullptr, QStringLiteral("none"));
}

ImpImporter::~ImpImporter() = default;

void ImpImporter::LoadFilter(const QString& AFileName) {
  ImpFilterLoader(model_, declarations_, run_).LoadFilter(AFileName);
}
