/*
 * Shows the agencies reference table read-only and lets the user pick one row. choose runs the
 * window modally and returns the picked row's index in the model, or nothing if the window was
 * cancelled. Columns are hidden unless the model's header data marks them visible. OK and
 * double-click both close the window only when a row is selected.
 */
#include "ui/users/agencywindow.h"

#include "foundation/texts/resourcestr.h"
#include "repository/referencetablemodel.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace orva {

namespace {

constexpr StringId kChooseAgencyCaption = 787;

} // namespace

TfmAuthAgency::TfmAuthAgency(const ReferenceTable &agencies, QWidget *parent)
    : QDialog(parent)
    , m_model(new ReferenceTableModel(agencies, this))
    , m_view(new QTableView(this))
{
    setWindowTitle(
        GetStringOr(kChooseAgencyCaption, QStringLiteral("Выбор уполномоченного органа")));
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setStretchLastSection(true);
    // A column whose VisibleRole data is false or missing is hidden, since toBool on an empty
    // QVariant gives false.
    for (int column = 0; column < m_model->columnCount(); ++column) {
        const bool visible
            = m_model->headerData(column, Qt::Horizontal, ReferenceTableModel::VisibleRole)
                  .toBool();
        m_view->setColumnHidden(column, !visible);
    }
    // The first row is selected beforehand so OK works at once; an empty table leaves nothing
    // selected.
    if (m_model->rowCount() > 0)
        m_view->selectRow(0);
    connect(m_view, &QTableView::doubleClicked, this, &TfmAuthAgency::accept);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)
        ->setText(GetStringOr(160212, QStringLiteral("Отмена")));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfmAuthAgency::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_view);
    layout->addWidget(buttons);
    setTabOrder(m_view, buttons);
    m_view->setFocus();
    resize(520, 320);
}

std::optional<int> TfmAuthAgency::chosenRow() const
{
    // With single selection at most one row is selected; its 0-based model row is returned.
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first().row();
}

void TfmAuthAgency::accept()
{
    // With no row selected, OK and double-click leave the window open.
    if (chosenRow())
        QDialog::accept();
}

std::optional<int> TfmAuthAgency::choose(const ReferenceTable &agencies, QWidget *parent)
{
    TfmAuthAgency window(agencies, parent);
    if (window.exec() != QDialog::Accepted)
        return std::nullopt;
    // Read after exec returns, while the window still exists on the stack.
    return window.chosenRow();
}

} // namespace orva
