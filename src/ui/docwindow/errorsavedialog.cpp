/*
 * Builds the confirmation dialog shown after a whole-document check found errors. It has a wrapped
 * message naming the document, an OK button that accepts, a Cancel button that rejects and is the
 * default, and a protocol button that opens the report in a check window over the dialog. The OK
 * caption depends on the mode.
 */
#include "ui/docwindow/errorsavedialog.h"

#include "foundation/texts/resourcestr.h"
#include "ui/docwindow/checkdocdialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orva {

namespace {

constexpr int kCaption = 310;
constexpr int kLabel = 1022;
constexpr int kOk = 311;
constexpr int kCancel = 220;
constexpr int kProtocol = 312;

} // namespace

QString TfmErrorSave::okCaption(ErrorSaveMode mode)
{
    // The two delivery modes get a fixed "OK". Every other mode takes its caption from string id
    // kOk.
    if (mode == ErrorSaveMode::SaveToMedia || mode == ErrorSaveMode::SaveForAgency)
        return QStringLiteral("OK");
    return GetStringOr(kOk, QStringLiteral("OK"));
}

TfmErrorSave::TfmErrorSave(
    ErrorSaveMode mode, const QString &documentName, const QString &report, QWidget *parent)
    : QDialog(parent)
    , m_report(report)
    , m_label(new QLabel(this))
    , m_ok(new QPushButton(okCaption(mode), this))
    , m_cancel(new QPushButton(GetStringOr(kCancel, QStringLiteral("Отмена")), this))
    , m_protocol(new QPushButton(GetStringOr(kProtocol, QStringLiteral("Протокол")), this))
{
    setObjectName(QStringLiteral("fmErrorSave"));
    setWindowTitle(GetStringOr(kCaption, QStringLiteral("Внимание")));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
    setAutoFillBackground(true);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setWordWrap(true);
    // The name goes into the literal through arg and is also passed in the argument list, so it
    // can appear in the text either way.
    m_label->setText(GetStringOr(kLabel,
        QStringLiteral("В документе «%1» обнаружены ошибки. Продолжить?").arg(documentName),
        { documentName }));
    m_ok->setObjectName(QStringLiteral("btnOk"));
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_protocol->setObjectName(QStringLiteral("btnProtocol"));
    // Cancel is the default button, so pressing Enter alone does not go ahead despite the errors.
    m_cancel->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_protocol, &QPushButton::clicked, this, &TfmErrorSave::showProtocol);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_protocol);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    setMinimumWidth(420);
}

void TfmErrorSave::showProtocol()
{
    // The report window is a child of this dialog and deletes itself when closed. It is made modal
    // but shown without exec, so showProtocol returns at once and the confirmation stays open
    // underneath.
    auto *window = new TfmCheckDoc(m_report, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setModal(true);
    window->show();
}

} // namespace orva
