/*
 * Builds a tree of document differences for Qt views. setComparison resets the model, and build
 * flattens the list into m_nodes, a vector of headings and lines linked by indices. Every
 * QModelIndex carries its node's position in m_nodes as its internal id, so index, parent and
 * rowCount walk the vectors without pointers. m_lineOf maps each difference back to its line for
 * indexOf. Heading, kind and header texts are fetched from interface strings at each data or
 * headerData call, so retranslate only has to tell views to ask again.
 */
#include "ui/models/differencesmodel.h"

#include "foundation/texts/resourcestr.h"

#include <QStringList>


namespace orva {

namespace {

namespace Text {
// Interface string ids for the column headers, the totals heading, the kinds and the place words.
// Each use passes a Russian fallback for when the id has no text.
constexpr int Totals = 165503;
constexpr int Element = 165504;
constexpr int Place = 165505;
constexpr int Key = 165506;
constexpr int Before = 165507;
constexpr int After = 165508;
constexpr int Delta = 165509;
constexpr int Kind = 165510;
constexpr int Changed = 165511;
constexpr int Added = 165512;
constexpr int Removed = 165513;
constexpr int Sheet = 165524;
constexpr int Row = 165525;
} // namespace Text

QString kindText(DifferenceKind kind)
{
    // Added and Removed return at once. Changed breaks out, so the single return after the switch
    // also covers any value the switch does not list.
    switch (kind) {
    case DifferenceKind::Added:
        return GetStringOr(Text::Added, QStringLiteral("добавлено"));
    case DifferenceKind::Removed:
        return GetStringOr(Text::Removed, QStringLiteral("удалено"));
    case DifferenceKind::Changed:
        break;
    }
    return GetStringOr(Text::Changed, QStringLiteral("изменено"));
}

// Joins only the nonzero parts: sheet 2 with row 0 gives "лист 2", and sheet 0 with row 0 gives an
// empty string, so the place cell stays blank.
QString oneSide(ValuePlace place)
{
    QStringList parts;
    if (place.sheet > 0)
        parts << GetStringOr(Text::Sheet, QStringLiteral("лист")) + QLatin1Char(' ')
                + QString::number(place.sheet);
    if (place.row > 0)
        parts << GetStringOr(Text::Row, QStringLiteral("строка")) + QLatin1Char(' ')
                + QString::number(place.row);
    return parts.join(QLatin1String(", "));
}

} // namespace

DifferencesModel::DifferencesModel(QObject *parent)
    : QAbstractItemModel(parent)
{
}

void DifferencesModel::setComparison(DocumentComparison comparison)
{
    // The reset brackets the rebuild because the node index held in every existing QModelIndex
    // becomes meaningless once m_nodes is refilled.
    beginResetModel();
    m_comparison = std::move(comparison);
    build();
    endResetModel();
}

void DifferencesModel::build()
{
    m_nodes.clear();
    m_top.clear();
    m_lineOf.assign(size_t(m_comparison.differences.size()), -1);
    // Appends `node` under `parent` (-1 for top level) and records its row among its siblings. The
    // sibling list is looked up again after push_back because growing m_nodes may move the
    // parent's children vector.
    auto add = [this](int parent, Node node) {
        node.parent = parent;
        std::vector<int> &siblings = parent < 0 ? m_top : m_nodes[size_t(parent)].children;
        node.row = int(siblings.size());
        m_nodes.push_back(std::move(node));
        const int id = int(m_nodes.size()) - 1;
        (parent < 0 ? m_top : m_nodes[size_t(parent)].children).push_back(id);
        return id;
    };
    // Indices of the open totals, form and page headings. Form and page headings follow runs
    // rather than sets: form ids A, B, A give two A headings. All totals gather under one heading,
    // placed among the top rows where the first total occurs.
    int totals = -1;
    int form = -1;
    int page = -1;
    QString formId;
    QString pageCode;
    for (int i = 0; i < m_comparison.differences.size(); ++i) {
        const DocumentDifference &d = m_comparison.differences.at(i);
        int parent;
        if (d.total) {
            if (totals < 0) {
                Node heading;
                heading.totals = true;
                totals = add(-1, std::move(heading));
            }
            parent = totals;
        } else {
            if (form < 0 || d.formId != formId) {
                Node heading;
                heading.title = d.formName.isEmpty() ? d.formId : d.formName;
                form = add(-1, std::move(heading));
                formId = d.formId;
                // A new form starts its pages afresh, so a page code repeated under the next form
                // gets its own heading.
                page = -1;
            }
            if (page < 0 || d.pageCode != pageCode) {
                Node heading;
                heading.title = d.pageName.isEmpty() ? d.pageCode : d.pageName;
                page = add(form, std::move(heading));
                pageCode = d.pageCode;
            }
            parent = page;
        }
        Node line;
        line.difference = i;
        m_lineOf[size_t(i)] = add(parent, std::move(line));
    }
}

void DifferencesModel::retranslate()
{
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    // Headings and kinds read their texts when shown; nothing moves.
    Q_EMIT layoutAboutToBeChanged();
    Q_EMIT layoutChanged();
}

QString DifferencesModel::placeText(const DocumentDifference &d)
{
    switch (d.kind) {
    case DifferenceKind::Added:
        return oneSide(d.after);
    case DifferenceKind::Removed:
        return oneSide(d.before);
    case DifferenceKind::Changed:
        break;
    }
    // A changed value that kept its place shows that place once. One that moved shows both, for
    // example "лист 1, строка 3 → лист 1, строка 5".
    if (d.before == d.after)
        return oneSide(d.before);
    return oneSide(d.before) + QStringLiteral(" → ") + oneSide(d.after);
}

const DocumentDifference *DifferencesModel::difference(const QModelIndex &index) const
{
    const int node = nodeOf(index);
    if (node < 0 || m_nodes[size_t(node)].difference < 0)
        return nullptr;
    return &m_comparison.differences.at(m_nodes[size_t(node)].difference);
}

QModelIndex DifferencesModel::indexOf(int i) const
{
    // An out-of-range i gives an invalid index. Otherwise the index is the line's node in column
    // 0.
    if (i < 0 || size_t(i) >= m_lineOf.size())
        return {};
    const Node &node = m_nodes[size_t(m_lineOf[size_t(i)])];
    return createIndex(node.row, 0, quintptr(m_lineOf[size_t(i)]));
}

int DifferencesModel::nodeOf(const QModelIndex &index) const
{
    // An invalid index, or one from another model, counts as the root (-1). Otherwise the internal
    // id set by createIndex is the node's position in m_nodes.
    if (!index.isValid() || index.model() != this)
        return -1;
    return int(index.internalId());
}

QModelIndex DifferencesModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column < 0 || column >= ColumnCount || row < 0)
        return {};
    const int p = nodeOf(parent);
    const std::vector<int> &children = p < 0 ? m_top : m_nodes[size_t(p)].children;
    if (size_t(row) >= children.size())
        return {};
    return createIndex(row, column, quintptr(children[size_t(row)]));
}

QModelIndex DifferencesModel::parent(const QModelIndex &index) const
{
    const int node = nodeOf(index);
    if (node < 0)
        return {};
    const int p = m_nodes[size_t(node)].parent;
    if (p < 0)
        return {};
    return createIndex(m_nodes[size_t(p)].row, 0, quintptr(p));
}

int DifferencesModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children, and parent() always answers column 0 to match, so a view draws
    // the tree under the first column.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const int p = nodeOf(parent);
    return int(p < 0 ? m_top.size() : m_nodes[size_t(p)].children.size());
}

int DifferencesModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

QVariant DifferencesModel::data(const QModelIndex &index, int role) const
{
    const int n = nodeOf(index);
    if (n < 0)
        return {};
    const Node &node = m_nodes[size_t(n)];
    // Headings have text only in the Element column. The totals heading is looked up at each call,
    // so it follows the current language.
    if (node.difference < 0) {
        if (role == Qt::DisplayRole && index.column() == Element)
            return node.totals ? GetStringOr(Text::Totals, QStringLiteral("Итоги")) : node.title;
        return {};
    }
    const DocumentDifference &d = m_comparison.differences.at(node.difference);
    if (role == Qt::TextAlignmentRole && index.column() == Delta)
        return (Qt::AlignRight | Qt::AlignVCenter).toInt();
    // The tooltip names the value as form/page.tag: tag "f1" on page "p2" of form "x" gives
    // "x/p2.f1".
    if (role == Qt::ToolTipRole && index.column() == Element)
        return d.formId + QLatin1Char('/') + d.pageCode + QLatin1Char('.') + d.tag;
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Element:
        return d.caption.isEmpty() ? d.tag : d.caption;
    case Place:
        return placeText(d);
    case Key:
        return d.key;
    case Before:
        return d.beforeText;
    case After:
        return d.afterText;
    case Delta:
        return d.delta;
    case Kind:
        return kindText(d.kind);
    default:
        return {};
    }
}

QVariant DifferencesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display text is given; rows have no headers.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Element:
        return GetStringOr(Text::Element, QStringLiteral("Элемент"));
    case Place:
        return GetStringOr(Text::Place, QStringLiteral("Лист, строка"));
    case Key:
        return GetStringOr(Text::Key, QStringLiteral("Ключ"));
    case Before:
        return GetStringOr(Text::Before, QStringLiteral("Было"));
    case After:
        return GetStringOr(Text::After, QStringLiteral("Стало"));
    case Delta:
        return GetStringOr(Text::Delta, QStringLiteral("Разница"));
    case Kind:
        return GetStringOr(Text::Kind, QStringLiteral("Изменение"));
    default:
        return {};
    }
}

} // namespace orva
