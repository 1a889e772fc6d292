#pragma once
// Value helpers: the small transformations a filter attaches to a field, each run at one moment
// of the import. They read the line under way (for their messages), the filter model's tables
// (tablelookup) and send their log lines through the run.

#include "ImpModel.h"
#include "ImpTypes.h"
#include "ImpValue.h"

class ImpFilterModel;
class ImpRunState;

// Runs, in list order, the helpers of AHelpers whose moment is AWhen on a copy of AValue and
// returns the result, converted back to the entry kind for float, integer and Boolean values.
// AZone is the zone of the helpers' field. Raises EImporterException for an "eval" or
// "regexeval" error and for a pattern the regular-expression library rejects, EConvertError
// when "concat" mixes a number with a text that is not one.
ImpValue ApplyHelpers(const ImpFilterModel& AModel, const ImpRunState& ARun, TImpZone* AZone,
                      impHelpersWhen AWhen, const TImpHelperList* AHelpers, const ImpValue& AValue);
// The "code" helper: its script transforms the value.
ImpValue RunCodeHelper(const ImpRunState& ARun, const TImpHelper& AHelper, const ImpValue& AValue);
// The "tablelookup" helper: the value of the row of AHelper's table whose key is AValue.
ImpValue TableLookup(const ImpFilterModel& AModel, const ImpRunState& ARun, TImpZone* AZone,
                     const TImpHelper& AHelper, const ImpValue& AValue);
