#pragma once
// The differences of two documents as a tree for a view: the totals first, then form by form
// and page by page, one line per value with its place, key, both texts and the difference.

#include "compare/documentcompare.h"

#include <QAbstractItemModel>

#include <vector>

namespace orva {

// Without signals or slots of its own, so it needs no meta-object of its own either.
class DifferencesModel : public QAbstractItemModel
{
public:
    enum Column { Element, Place, Key, Before, After, Delta, Kind, ColumnCount };

    explicit DifferencesModel(QObject *parent = nullptr);

    void setComparison(DocumentComparison comparison);
    const DocumentComparison &comparison() const { return m_comparison; }
    // The difference on the line of `index`; null on a heading (totals, form, page).
    const DocumentDifference *difference(const QModelIndex &index) const;
    // The line of difference `i` of the comparison.
    QModelIndex indexOf(int i) const;
    // Headings and kinds in the current language.
    void retranslate();

    // The place as the line shows it: "лист 1, строка 3", "лист 1, строка 3 → 1".
    static QString placeText(const DocumentDifference &difference);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Node
    {
        int parent = -1; // -1: a top-level heading
        int row = 0; // within the parent
        int difference = -1; // -1: a heading
        QString title; // of a form or page heading; the totals heading is translated
        bool totals = false;
        std::vector<int> children;
    };
    void build();
    int nodeOf(const QModelIndex &index) const;

    DocumentComparison m_comparison;
    std::vector<Node> m_nodes;
    std::vector<int> m_top;
    std::vector<int> m_lineOf; // difference -> node
};

} // namespace orva
