#include "imports/EngineBridge.h"

#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <vector>

#include "TImporter.h"

namespace {

class EngineBridge final : public ImportEngine {
 public:
  void defineFields(const QString& level, const std::vector<ImportFieldSpec>& fields,
                    const std::vector<ImportGlobalSpec>& globals) override {
    TImpLevel* l = imp_->AddLevel(nullptr, level);
    for (const ImportFieldSpec& f : fields)
      imp_->AddFieldDef(l, f.name, f.type, f.cell, f.maxLength);
    for (const ImportGlobalSpec& g : globals) imp_->AddGlobalField(g.name, g.type, g.link, false);
  }
  void loadFilter(const QString& fileName) override { imp_->LoadFilter(fileName); }
  void addFileName(const QString& fileName) override {
    imp_->AddFileName(fileName);
    files_ << fileName;
  }
  impProcessResultStatus doImport(ImportCallbacks& callbacks) override {
    // The import screens show only the lines meant for the user.
    imp_->LogDebugLines = false;
    return imp_->DoImport(
        false, 0,
        [&callbacks](TImporter*, const QString& m, bool isDebug, int) {
          callbacks.ImporterLog(m, isDebug);
        },
        [this, &callbacks](TImporter*, impProgressEventType pet) {
          // The header search reports each line before searching it: what it found was on the
          // line before. Once the headings are kept, a line read goes straight to the run.
          if (pet != petNewline)
            follow(pet);
          else if (!headingsKept_)
            keepHeadings(-1);
          callbacks.ImporterProgress(pet);
        },
        [&callbacks](TImporter*, TImpZone* zone) { callbacks.ImporterPost(zone); });
  }
  QString statusAction() const override { return imp_->status_action; }
  QString statusTabname() const override { return imp_->status_tabname; }
  int currligne() const override { return imp_->currligne; }
  int maxLigne() const override { return imp_->MaxLigne; }
  void requestAbort() override { imp_->UserAbort = true; }
  RecordPlace placeOf(const TImpZone* zone, const QString& field) override;

 private:
  // The headings of the columns as the file writes them, kept while the header search finds
  // them (the stream reader cannot give a line again once it has read further), from the
  // events that start a file or sheet and end the search.
  void follow(impProgressEventType pet);
  void keepHeadings(int rowDelta);
  // The text of a cell `rowDelta` lines from the current one, when the file can give it.
  QString cellText(int start, int length, int rowDelta);

  std::unique_ptr<TImporter> imp_ = TImporter::Create();
  QStringList files_;  // the files added, by currFilenumber
  QHash<const TImpZoneField*, QString> headings_;
  bool headingsKept_ = false;
};

void EngineBridge::follow(impProgressEventType pet) {
  switch (pet) {
    case petNewfile:
    case petNewtab:
    case petEndTab:
      headings_.clear();
      headingsKept_ = false;
      break;
    case petHeadersFound:
      keepHeadings(0);
      headingsKept_ = true;
      break;
    default:
      break;
  }
}

void EngineBridge::keepHeadings(int rowDelta) {
  for (const auto& z : imp_->FilterZones())
    for (const auto& f : *z->fFields)
      if (f->ghfound && f->fStart > 0 && !headings_.contains(f.get()))
        headings_.insert(f.get(), cellText(f->fStart, f->fLength, rowDelta));
}

QString EngineBridge::cellText(int start, int length, int rowDelta) {
  return imp_->CellText(start, length, rowDelta).trimmed();
}

RecordPlace EngineBridge::placeOf(const TImpZone* zone, const QString& field) {
  RecordPlace place;
  // A workbook's sheets have names; a text file has none.
  place.workbook = !imp_->status_tabname.isEmpty();
  if (imp_->currFilenumber >= 0 && imp_->currFilenumber < files_.size())
    place.file = QFileInfo(files_.at(imp_->currFilenumber)).fileName();
  place.sheet = imp_->status_tabname;
  // A record is posted when the next one begins, or at the end of its sheet: it was read from
  // the line it opened on, which the engine keeps.
  const int line = zone && zone->RecordLine >= 0 ? zone->RecordLine : imp_->currligne;
  place.line = line + 1;
  const TImpZoneField* f = zone && !field.isEmpty() ? zone->FindField(field) : nullptr;
  if (!f || f->fStart <= 0) return place;
  place.heading = headings_.value(f);
  place.text = cellText(f->fStart, f->fLength, line - imp_->currligne);
  return place;
}

}  // namespace

std::unique_ptr<ImportEngine> makeEngineBridge() {
  return std::make_unique<EngineBridge>();
}
