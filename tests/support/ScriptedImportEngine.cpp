#include "ScriptedImportEngine.h"

#include "ImpTypes.h"

#include <QFileInfo>

namespace testsupport {

void ScriptedImportEngine::defineFields(const QString& lvl, const std::vector<ImportFieldSpec>& f,
                                        const std::vector<ImportGlobalSpec>& g) {
  level = lvl;
  fields = f;
  globals = g;
}

void ScriptedImportEngine::loadFilter(const QString& fileName) {
  filterName = fileName;
  if (!script_.loadFilterError.isEmpty()) throw EImporterException(script_.loadFilterError);
}

impProcessResultStatus ScriptedImportEngine::doImport(ImportCallbacks& callbacks) {
  auto report = [&] {
    callbacks.ImporterProgress(petStatusupdate);
    callbacks.ImporterLog(statusAction_, false);
  };
  try {
    statusAction_ = QStringLiteral("Analyse du fichier");
    callbacks.ImporterProgress(petStatusupdate);
    callbacks.ImporterProgress(petNewfile);
    for (const QString& l : script_.logLines) callbacks.ImporterLog(l, false);
    callbacks.ImporterLog(QStringLiteral("SearchHeaders"), true);
    tab_ = script_.tabName;
    currligne_ = -1;
    maxLigne_ = script_.firstDataLine + static_cast<int>(script_.records.size()) + 2;
    callbacks.ImporterProgress(petNewtab);
    currligne_ = script_.firstDataLine - 1;
    for (size_t i = 0; i < script_.records.size(); ++i) {
      if (abort_) break;
      ++currligne_;
      callbacks.ImporterProgress(petNewline);
      for (const ImportFieldSpec& f : fields) {
        auto it = script_.records[i].values.constFind(f.name);
        if (it != script_.records[i].values.constEnd() && f.cell) *f.cell = it.value();
      }
      posting_ = static_cast<int>(i);
      callbacks.ImporterPost(nullptr);
      if (script_.afterPost) script_.afterPost(static_cast<int>(i));
    }
    impProcessResultStatus result = script_.result;
    if (abort_) result = prsUserAbort;
    switch (result) {
      case prsOk:
        statusAction_ = QStringLiteral("Import terminé");
        break;
      case prsUserAbort:
        statusAction_ = QStringLiteral("Interruption utilisateur ligne %1").arg(currligne_ + 1);
        break;
      case prsHeadersNotFound:
        statusAction_ = QStringLiteral("En-têtes non trouvés");
        break;
      case prsFatalError:
        statusAction_ = QStringLiteral("Erreur fatale");
        break;
      case prsFileLoadError:
        statusAction_ = QStringLiteral("Erreur de lecture du fichier : fichier illisible");
        break;
      default:
        statusAction_ = QStringLiteral("Import terminé");
        break;
    }
    report();
    return result;
  } catch (...) {
    report();
    throw;
  }
}

RecordPlace ScriptedImportEngine::placeOf(const TImpZone*, const QString& field) {
  RecordPlace place;
  place.workbook = !script_.textFile;
  place.file = files_.empty() ? QString() : QFileInfo(files_.back()).fileName();
  place.sheet = place.workbook ? tab_ : QString();
  place.line = currligne_ + 1;
  if (field.isEmpty() || posting_ < 0) return place;
  place.heading = script_.headings.value(field);
  place.text = script_.records[size_t(posting_)].texts.value(field);
  return place;
}

ImportEngineFactory scriptedFactory(ScriptedImportEngine::Script script,
                                    ScriptedImportEngine** made) {
  return [script, made]() -> std::unique_ptr<ImportEngine> {
    auto e = std::make_unique<ScriptedImportEngine>(script);
    if (made) *made = e.get();
    return e;
  };
}

}  // namespace testsupport
