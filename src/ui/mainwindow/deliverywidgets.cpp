/*
 * Builds the delivery widgets of the main window. Two free functions turn a connection state of 0,
 * 1 or 2 into a text and a drawn 16×16 lamp, and TConnectionIndicator combines them into its
 * picture, tooltip and accessible description. TfmDispWait is a modeless notice that deletes
 * itself when closed. TfmKortVersion offers client versions 0, 2 and 3, reloads the installed
 * state when OK is pressed, and writes the choice through TKortVersionChoice only when no problem
 * is found.
 */
#include "ui/mainwindow/deliverywidgets.h"

#include "delivery/kortversion.h"
#include "foundation/orvaerror.h"
#include "foundation/settings/ini.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace orva {

QString connectionStateText(int state)
{
    switch (state) {
    case 0:
        return QStringLiteral("Установлено соединение с сервером ВКРТ");
    case 1:
        return QStringLiteral("Соединение с сервером ВКРТ закрыто");
    case 2:
        return QStringLiteral("Ошибка при соединении с сервером ВКРТ");
    default:
        return {};
    }
}

QPixmap connectionStatePicture(int state)
{
    if (state < 0 || state > 2)
        return {};
    // A lamp: green and lit, grey and off, red with a cross.
    static const QColor colours[] = { QColor(0x2e, 0x9d, 0x3a), QColor(0x9a, 0x9a, 0x9a), QColor(0xc8, 0x25, 0x25) };
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // darker(140) divides the fill's brightness by 1.4 to give the outline.
    painter.setPen(QPen(colours[state].darker(140), 1));
    painter.setBrush(colours[state]);
    painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    painter.setPen(QPen(Qt::white, 2));
    // Over the fill, connected gets a white tick, error gets a cross and closed gets a dash.
    if (state == 0) {
        painter.drawLine(QPointF(4.5, 8), QPointF(7, 10.5));
        painter.drawLine(QPointF(7, 10.5), QPointF(11.5, 5.5));
    } else if (state == 2) {
        painter.drawLine(QPointF(5, 5), QPointF(11, 11));
        painter.drawLine(QPointF(11, 5), QPointF(5, 11));
    } else {
        painter.drawLine(QPointF(5, 8), QPointF(11, 8));
    }
    return picture;
}

TConnectionIndicator::TConnectionIndicator(QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("connectionIndicator"));
    setFixedWidth(20);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setAccessibleName(QStringLiteral("Соединение с сервером ВКРТ"));
}

QString TConnectionIndicator::setState(int state)
{
    // The state is stored even when it has no picture or text, so state() answers whatever was
    // last set.
    m_state = state;
    setPixmap(connectionStatePicture(state));
    const QString text = connectionStateText(state);
    setAccessibleDescription(text);
    setToolTip(text);
    return text;
}

TfmDispWait::TfmDispWait(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("WaitForm"));
    setWindowTitle(QStringLiteral("Сообщение"));
    setModal(false);
    // Closing the dialog, by its Close button or the title bar, deletes it, so a holder of its
    // pointer must not use it after close.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("Ждите. Выполняется запрос"), this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
}

TfmKortVersion::TfmKortVersion(const QString &homeFolder, TINI &settings, QWidget *parent)
    : QDialog(parent)
    , m_home(homeFolder)
    , m_settings(settings)
    , m_group(new QButtonGroup(this))
    , m_description(new QPlainTextEdit(this))
    , m_addressPanel(new QWidget(this))
    , m_address(new QLineEdit(m_addressPanel))
{
    setObjectName(QStringLiteral("fmKortVersion"));
    setWindowTitle(TKortVersionChoice::caption());
    const TKortVersionChoice state = TKortVersionChoice::load(homeFolder, settings);
    auto *layout = new QVBoxLayout(this);
    auto *prompt = new QLabel(TKortVersionChoice::prompt(), this);
    prompt->setWordWrap(true);
    layout->addWidget(prompt);
    // Each button's id in the group is its version number, which chosenVersion and button() read
    // back.
    for (int version : { 0, 2, 3 }) {
        auto *radio = new QRadioButton(TKortVersionChoice::buttonText(version), this);
        radio->setObjectName(QStringLiteral("rbVersion%1").arg(version));
        radio->setEnabled(state.installed(version));
        m_group->addButton(radio, version);
        layout->addWidget(radio);
    }
    m_description->setReadOnly(true);
    m_description->setObjectName(QStringLiteral("mmDescription"));
    m_description->setAccessibleName(QStringLiteral("Описание"));
    layout->addWidget(m_description);
    auto *addressLayout = new QVBoxLayout(m_addressPanel);
    addressLayout->setContentsMargins(0, 0, 0, 0);
    auto *addressLabel = new QLabel(TKortVersionChoice::addressPrompt(), m_addressPanel);
    addressLabel->setBuddy(m_address);
    addressLayout->addWidget(addressLabel);
    m_address->setObjectName(QStringLiteral("edIP"));
    m_address->setAccessibleName(addressLabel->text());
    // The saved address is shown only when version 3 is the saved choice; otherwise the field
    // starts with 127.0.0.1.
    m_address->setText(state.version == 3 ? state.address : QStringLiteral("127.0.0.1"));
    addressLayout->addWidget(m_address);
    layout->addWidget(m_addressPanel);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QDialogButtonBox::Ok);
    buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    // OK closes the dialog only when apply succeeds. On a refusal the dialog stays open with the
    // choice unchanged.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (apply())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    connect(m_group, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            showDescription();
    });
    // The saved version's button is checked at start, which through idToggled fills the
    // description.
    m_group->button(state.version)->setChecked(true);
    showDescription();
}

int TfmKortVersion::chosenVersion() const
{
    // checkedId is -1 when no button is checked, and qMax turns that into version 0.
    return qMax(0, m_group->checkedId());
}

QRadioButton *TfmKortVersion::button(int version) const
{
    return qobject_cast<QRadioButton *>(m_group->button(version));
}

void TfmKortVersion::showDescription()
{
    const int version = chosenVersion();
    m_description->setPlainText(TKortVersionChoice::buttonText(version) + QStringLiteral("\n\n")
                                + TKortVersionChoice::explanation(version));
    // Only version 3 needs an address, so the field is hidden for the others.
    m_addressPanel->setVisible(version == 3);
}

bool TfmKortVersion::apply()
{
    // The installed state is read again at OK rather than reused from the constructor, so the
    // check sees the home folder and settings as they are now.
    const TKortVersionChoice state = TKortVersionChoice::load(m_home, m_settings);
    QString problem = state.problem(chosenVersion(), m_address->text());
    if (problem.isEmpty()) {
        try {
            // A write that throws OrvaError is reported like a refused choice, with the error's
            // message as the reason.
            TKortVersionChoice::save(m_settings, chosenVersion(), m_address->text());
        } catch (const OrvaError &error) {
            problem = error.message();
        }
    }
    if (problem.isEmpty())
        return true;
    if (showProblem)
        showProblem(problem);
    else
        QMessageBox::information(this, windowTitle(), problem);
    return false;
}

} // namespace orva
