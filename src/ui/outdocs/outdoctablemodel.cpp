/*
 * Presents the documents held by TOutDocManager as a seven-column read-only table, filtered
 * through a proxy. The model keeps only a row count and two per-row caches, and reload rebuilds
 * them whenever the manager emits changed. Cells read the manager's items on demand, so rows must
 * match the manager's item order between resets. OutDocFilterProxy asks the model for each row's
 * document and hides rows not visible to the set user or rejected by the current filter.
 */
#include "ui/outdocs/outdoctablemodel.h"

#include "foundation/logging/logging.h"
#include "foundation/orvaerror.h"
#include "foundation/texts/resourcestr.h"
#include "inbox/outdocmanager.h"
#include "repository/codetables.h"

#include <QColor>

namespace orva {

namespace {

// Caption ids and fallbacks are indexed by column, so both arrays must follow the order of the
// column enumeration.
constexpr StringId kCaptions[OutDocTableModel::ColumnCount] = { 358, 359, 360, 878, 363, 361, 362 };
const char *const kCaptionFallbacks[OutDocTableModel::ColumnCount] = { "Дата", "Наименование документа", "Статус",
    "Получатель", "Идентификатор", "Ошибка", "Уведомление" };
constexpr StringId kReceivedText = 440;
constexpr StringId kNotReceivedText = 113;

} // namespace

OutDocTableModel::OutDocTableModel(TOutDocManager &registry, QObject *parent)
    : QAbstractTableModel(parent)
    , m_registry(registry)
{
    connect(&m_registry, &TOutDocManager::changed, this, &OutDocTableModel::reload);
    reload();
}

int OutDocTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int OutDocTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

const TDocument *OutDocTableModel::entry(int row) const
{
    return row >= 0 && row < m_rows ? m_registry.Items(row) : nullptr;
}

void OutDocTableModel::reload()
{
    beginResetModel();
    m_rows = m_registry.Count();
    // Both caches are reset to unknown and not-logged on each reload. This keeps their size equal
    // to m_rows, which nameOf and confirmationExists rely on when indexing them directly.
    m_confirmations.assign(size_t(m_rows), std::nullopt);
    m_nameLogged.assign(size_t(m_rows), false);
    endResetModel();
}

void OutDocTableModel::retranslate()
{
    // Captions and cell texts are looked up in the current language on every call, so announcing a
    // change to all of them is enough to relabel the views.
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    if (m_rows > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, ColumnCount - 1));
}

std::optional<QColor> OutDocTableModel::backgroundOf(int state)
{
    // These states, including the raw value 102, get matching background and foreground colours;
    // every other state keeps the view's defaults.
    if (state == outdocstate::Refused || state == outdocstate::DeliveryError || state == 102)
        return QColor(252, 138, 147);
    if (state == outdocstate::AgencyRefused)
        return QColor(243, 251, 149);
    return std::nullopt;
}

std::optional<QColor> OutDocTableModel::foregroundOf(int state)
{
    if (state == outdocstate::Refused || state == outdocstate::DeliveryError || state == 102)
        return QColor(Qt::white);
    if (state == outdocstate::AgencyRefused)
        return QColor(0, 0, 128);
    return std::nullopt;
}

// A name that parses as a positive integer is treated as a text id and replaced by that text;
// "Act" or "0" is shown as is. If the lookup throws or returns empty text, the raw number is
// shown.
QString OutDocTableModel::nameOf(int row, const TDocument &entry) const
{
    bool number = false;
    const int id = entry.name.trimmed().toInt(&number);
    if (!number || id <= 0)
        return entry.name;
    QString problem;
    try {
        const QString text = GetString(id);
        if (!text.isEmpty())
            return text;
        problem = QStringLiteral("пустой текст");
    } catch (const OrvaError &error) {
        problem = error.message();
    }
    // One row whose name does not resolve shows its number; the others are not held up.
    if (!m_nameLogged[size_t(row)]) {
        m_nameLogged[size_t(row)] = true;
        AddLogMessage(QStringLiteral("[TfmOutDoc.ReadToTable]: Ошибка подгрузки названия документа: %1 (%2, %3)")
                          .arg(problem, entry.name, entry.id),
            {}, LogError);
    }
    return entry.name;
}

bool OutDocTableModel::confirmationExists(int row, const TDocument &entry) const
{
    // The file check runs once per row, and its answer is kept until the next reload. A
    // confirmation that arrives later shows only after the manager signals a change.
    std::optional<bool> &cached = m_confirmations[size_t(row)];
    if (!cached)
        cached = hasConfirmationFile(entry);
    return *cached;
}

QVariant OutDocTableModel::data(const QModelIndex &index, int role) const
{
    const TDocument *e = index.isValid() ? entry(index.row()) : nullptr;
    if (!e)
        return {};
    switch (role) {
    case EntryIdRole:
        return e->id;
    case StateRole:
        return e->state;
    case Qt::BackgroundRole:
        if (const auto colour = backgroundOf(e->state))
            return *colour;
        return {};
    case Qt::ForegroundRole:
        if (const auto colour = foregroundOf(e->state))
            return *colour;
        return {};
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        break;
    default:
        return {};
    }
    switch (index.column()) {
    case Date:
        return e->date;
    case Name:
        return nameOf(index.row(), *e);
    case State:
        return ProcessingStateText(e->state);
    case Recipient:
        return e->recipname;
    case Id:
        return e->id;
    case Error:
        // Line breaks become spaces and carriage returns are dropped, so "a\r\nb" shows as "a b".
        return QString(e->terror).replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
    case Confirmation:
        return confirmationExists(index.row(), *e) ? GetStringOr(kReceivedText, QStringLiteral("Получено"))
                                                   : GetStringOr(kNotReceivedText, QStringLiteral("Не получено"));
    default:
        return {};
    }
}

QVariant OutDocTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return GetStringOr(kCaptions[section], QString::fromUtf8(kCaptionFallbacks[section]));
}

OutDocFilterProxy::OutDocFilterProxy(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

void OutDocFilterProxy::setUser(const QString &login, const QString &userId)
{
    m_login = login;
    m_userId = userId;
    invalidateFilter();
}

void OutDocFilterProxy::setFilter(const OutDocFilter &filter)
{
    m_filter = filter;
    invalidateFilter();
}

bool OutDocFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    const auto *table = qobject_cast<const OutDocTableModel *>(sourceModel());
    const TDocument *entry = table ? table->entry(sourceRow) : nullptr;
    return entry && visibleTo(*entry, m_login, m_userId) && m_filter.accepts(*entry);
}

int OutDocFilterProxy::rowOfId(const QString &id) const
{
    // Scans the visible rows in order, comparing ids without regard to case. Returns the first
    // matching proxy row, or -1 when the id is absent or filtered out.
    for (int row = 0; row < rowCount(); ++row)
        if (idAt(row).compare(id, Qt::CaseInsensitive) == 0)
            return row;
    return -1;
}

QString OutDocFilterProxy::idAt(int row) const
{
    return data(index(row, 0), OutDocTableModel::EntryIdRole).toString();
}

} // namespace orva
