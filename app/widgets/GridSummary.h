#pragma once
// The summaries a grid's footer shows under its columns: the kind chosen for a column, the value
// over every row of the model and its text in French number form.
#include "widgets/RowsModel.h"

#include <QString>
#include <QStringList>

#include <vector>

enum class SummaryKind { None, Sum, Min, Max, Count, Average };

// The footer menu's caption of a kind: "Somme", "Minimum", "Maximum", "Nombre", "Moyenne",
// "Aucun".
QString summaryCaption(SummaryKind kind);
// The kinds in the footer menu's order.
const std::vector<SummaryKind>& summaryKinds();
// Whether a kind means something for a column: any column can be counted, numbers summed and
// averaged, numbers and dates compared.
bool summaryApplies(SummaryKind kind, GridColumn::Kind column);

// How a column's summary is written: a fixed number of decimals and a unit after a space ("€"),
// or the column's own format when `decimals` is negative.
struct SummaryFormat {
  int decimals = -1;
  QString suffix;
};

// The summary of one column of the model, as its footer cell writes it; empty for None, for a
// kind that does not apply, and when no row holds a value to compare or average.
QString columnSummaryText(const RowsModel& model, int column, SummaryKind kind,
                          const SummaryFormat& format);

// A summed column of a footer as a screen designs it: its field, its decimals and its unit ("€").
struct FooterSum {
  QString field;
  int decimals;
  QString suffix;
};
// The text a footer shows under a summed column of the model.
QString footerSumText(const RowsModel& model, const FooterSum& sum);

// The kinds of several columns as kept with a grid's layout ("depdrm=sum"), and back. Unknown
// fields and kinds are skipped.
QStringList summaryState(const RowsModel& model, const std::vector<SummaryKind>& kinds);
std::vector<SummaryKind> summariesFromState(const RowsModel& model, const QStringList& state);
