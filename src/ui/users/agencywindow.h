#pragma once
// The choice of the authorised agency a document is sent to: the agencies' reference book in a
// list, OK or Cancel.

#include "repository/referencebook.h"

#include <QDialog>

#include <optional>

class QTableView;

namespace orva {

class ReferenceTableModel;

class TfmAuthAgency : public QDialog
{
    Q_OBJECT

public:
    explicit TfmAuthAgency(const ReferenceTable &agencies, QWidget *parent = nullptr);

    // The chosen row of the book, nothing without a selection.
    std::optional<int> chosenRow() const;
    QTableView *view() const { return m_view; }

    void accept() override;

    // The chooser SelectAuthAgency asks: shows this window modally.
    static std::optional<int> choose(const ReferenceTable &agencies, QWidget *parent);

private:
    ReferenceTableModel *m_model;
    QTableView *m_view;
};

} // namespace orva
