#include "widgets/GridSummary.h"

#include "widgets/ScreenSupport.h"

#include <QDateTime>

#include <array>
#include <optional>

namespace {

struct KindName {
  SummaryKind kind;
  const char* stored;
  const char* caption;
};

constexpr std::array<KindName, 6> kNames = {{
    {SummaryKind::Sum, "sum", "Somme"},
    {SummaryKind::Min, "min", "Minimum"},
    {SummaryKind::Max, "max", "Maximum"},
    {SummaryKind::Count, "count", "Nombre"},
    {SummaryKind::Average, "average", "Moyenne"},
    {SummaryKind::None, "none", "Aucun"},
}};

bool isNumeric(GridColumn::Kind k) {
  return k == GridColumn::Number || k == GridColumn::Amount || k == GridColumn::Euros;
}

bool isIntegral(const QVariant& v) {
  switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return true;
    default:
      return false;
  }
}

// What the summaries need of a column's values (a null is no value), read in one pass: a long
// list is not copied for its footer.
struct ColumnValues {
  int count = 0;
  double total = 0;
  bool integral = true;
  std::optional<QVariant> min, max;
};

ColumnValues valuesOf(const RowsModel& model, int column, SummaryKind kind) {
  ColumnValues out;
  const bool totals = kind == SummaryKind::Sum || kind == SummaryKind::Average;
  const bool extremes = kind == SummaryKind::Min || kind == SummaryKind::Max;
  const GridColumn::Kind k = model.columns()[size_t(column)].kind;
  const QString field = model.columns()[size_t(column)].field;
  const auto before = [k](const QVariant& a, const QVariant& b) {
    return k == GridColumn::DateTime ? a.toDateTime() < b.toDateTime()
                                     : a.toDouble() < b.toDouble();
  };
  for (int r = 0; r < model.rowCount(); ++r) {
    QVariant v = model.value(r, field);
    if (!v.isValid() || v.isNull()) continue;
    ++out.count;
    out.integral = out.integral && isIntegral(v);
    if (totals) out.total += v.toDouble();
    if (!extremes) continue;
    if (!out.min || before(v, *out.min)) out.min = v;
    if (!out.max || before(*out.max, v)) out.max = std::move(v);
  }
  return out;
}

// The format of a number: the one given, else two decimals for money and for what is not a whole
// number, none for whole numbers.
SummaryFormat numberFormat(const RowsModel& model, int column, SummaryKind kind,
                           const ColumnValues& values, SummaryFormat given) {
  if (given.decimals >= 0) {
    if (kind == SummaryKind::Count) return {0, {}};
    return given;
  }
  const GridColumn::Kind k = model.columns()[size_t(column)].kind;
  if (kind == SummaryKind::Count) return {0, {}};
  if (k == GridColumn::Euros) return {2, QStringLiteral("€")};
  if (k == GridColumn::Amount || kind == SummaryKind::Average) return {2, {}};
  return {values.integral ? 0 : 2, {}};
}

}  // namespace

QString summaryCaption(SummaryKind kind) {
  for (const KindName& n : kNames)
    if (n.kind == kind) return QString::fromUtf8(n.caption);
  return {};
}

const std::vector<SummaryKind>& summaryKinds() {
  static const std::vector<SummaryKind> kinds = [] {
    std::vector<SummaryKind> k;
    for (const KindName& n : kNames) k.push_back(n.kind);
    return k;
  }();
  return kinds;
}

bool summaryApplies(SummaryKind kind, GridColumn::Kind column) {
  switch (kind) {
    case SummaryKind::None:
    case SummaryKind::Count:
      return true;
    case SummaryKind::Sum:
    case SummaryKind::Average:
      return isNumeric(column);
    case SummaryKind::Min:
    case SummaryKind::Max:
      return isNumeric(column) || column == GridColumn::DateTime;
  }
  return false;
}

QString columnSummaryText(const RowsModel& model, int column, SummaryKind kind,
                          const SummaryFormat& format) {
  if (column < 0 || column >= model.columnCount()) return {};
  const GridColumn::Kind k = model.columns()[size_t(column)].kind;
  if (kind == SummaryKind::None || !summaryApplies(kind, k)) return {};
  const ColumnValues values = valuesOf(model, column, kind);
  const SummaryFormat f = numberFormat(model, column, kind, values, format);
  switch (kind) {
    case SummaryKind::Count:
      return formatAmount(double(values.count), 0);
    case SummaryKind::Sum:
      return formatAmount(values.total, f.decimals, f.suffix);
    case SummaryKind::Average:
      if (values.count == 0) return {};
      return formatAmount(values.total / double(values.count), f.decimals, f.suffix);
    case SummaryKind::Min:
    case SummaryKind::Max: {
      const std::optional<QVariant>& v = kind == SummaryKind::Max ? values.max : values.min;
      if (!v) return {};
      if (k == GridColumn::DateTime)
        return v->toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
      return formatAmount(*v, f.decimals, f.suffix);
    }
    case SummaryKind::None:
      break;
  }
  return {};
}

QString footerSumText(const RowsModel& model, const FooterSum& sum) {
  return columnSummaryText(model, model.fieldColumn(sum.field), SummaryKind::Sum,
                           {sum.decimals, sum.suffix});
}

QStringList summaryState(const RowsModel& model, const std::vector<SummaryKind>& kinds) {
  QStringList out;
  for (size_t c = 0; c < kinds.size() && c < model.columns().size(); ++c)
    for (const KindName& n : kNames)
      if (n.kind == kinds[c])
        out << model.columns()[c].field + QLatin1Char('=') + QLatin1String(n.stored);
  return out;
}

std::vector<SummaryKind> summariesFromState(const RowsModel& model, const QStringList& state) {
  std::vector<SummaryKind> kinds(model.columns().size(), SummaryKind::None);
  for (const QString& item : state) {
    const qsizetype eq = item.indexOf(QLatin1Char('='));
    if (eq <= 0) continue;
    const int column = model.fieldColumn(item.left(eq));
    if (column < 0) continue;
    const QString stored = item.mid(eq + 1);
    for (const KindName& n : kNames)
      if (stored == QLatin1String(n.stored) &&
          summaryApplies(n.kind, model.columns()[size_t(column)].kind))
        kinds[size_t(column)] = n.kind;
  }
  return kinds;
}
