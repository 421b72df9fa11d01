/*
 * Builds the modeless go-to-sheet dialog: a line edit that a validator limits to digits, nine at
 * most, plus OK as the default button and Cancel. OK parses the text and hands the number to goTo.
 * The dialog accepts, and through WA_DeleteOnClose deletes itself, only when goTo is empty or
 * answers true.
 */
#include "ui/docwindow/pagedialog.h"

#include "foundation/texts/resourcestr.h"
#include "ui/docwindow/browserprompts.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace orva {

namespace {

constexpr int kCaption = 1693;
constexpr int kNotANumber = 1694;
constexpr int kCancel = 220;

} // namespace

TfmPage::TfmPage(BrowserPrompts &prompts, std::function<bool(int)> goTo, QWidget *parent)
    : QDialog(parent)
    , m_prompts(prompts)
    , m_goTo(std::move(goTo))
    , m_edit(new QLineEdit(this))
    , m_ok(new QPushButton(QStringLiteral("OK"), this))
    , m_cancel(new QPushButton(GetStringOr(kCancel, QStringLiteral("Отмена")), this))
{
    setObjectName(QStringLiteral("fmPage"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(GetStringOr(kCaption, QStringLiteral("Переход к листу")));
    m_edit->setObjectName(QStringLiteral("edPage"));
    m_edit->setAccessibleName(windowTitle());
    // Nine digits reach at most 999999999, below the int maximum of 2147483647, so toInt cannot
    // overflow here.
    m_edit->setMaxLength(9); // stays within an int
    m_edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_edit));
    m_ok->setObjectName(QStringLiteral("btnOk"));
    m_ok->setDefault(true);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(m_ok, &QPushButton::clicked, this, &TfmPage::okClicked);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_edit);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
}

void TfmPage::okClicked()
{
    bool isNumber = false;
    // The validator accepts an empty field, but toInt fails on it, so it gets the error box. For
    // example, "" fails and "007" gives 7; 0 goes to goTo as it is.
    const int sheet = m_edit->text().toInt(&isNumber);
    if (!isNumber) {
        m_prompts.error(
            this, GetStringOr(kNotANumber, QStringLiteral("Номер листа должен быть числом.")));
        m_edit->setFocus();
        return;
    }
    if (m_goTo && !m_goTo(sheet))
        return;
    accept();
}

} // namespace orva
