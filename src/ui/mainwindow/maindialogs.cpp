/*
 * Builds four small dialogs of the main window, each laid out entirely in its constructor. Three
 * of them share the OK/Cancel box from okCancel, whose buttons call accept and reject. TfmConnect
 * writes to the TINI it is given: the archive flag as soon as it is toggled and the folder when OK
 * is pressed, with the confirmation and folder chooser supplied by the caller as functions. The
 * other dialogs only hold widgets that the caller reads afterwards.
 */
#include "ui/mainwindow/maindialogs.h"

#include "foundation/settings/ini.h"
#include "foundation/texts/resourcestr.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace orva {

namespace {

constexpr StringId kCancelText = 220;

// The Cancel text comes from language string 220, with a Russian fallback when the language files
// lack it. OK is the default button, so Enter accepts.
QDialogButtonBox *okCancel(QDialog *dialog)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->setObjectName(QStringLiteral("buttons"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("ОК"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOk"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)
        ->setText(GetStringOr(kCancelText, QStringLiteral("Отмена")));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

TfmSOper::TfmSOper(QWidget *parent)
    : QDialog(parent)
    , m_send(new QRadioButton(QStringLiteral("Отправить"), this))
    , m_open(new QRadioButton(QStringLiteral("Открыть"), this))
{
    setObjectName(QStringLiteral("fmSOper"));
    setWindowTitle(QStringLiteral("Выберите операцию"));
    m_send->setObjectName(QStringLiteral("rbSend"));
    m_open->setObjectName(QStringLiteral("rbOpen"));
    // Neither is chosen at first, so OK alone does nothing.
    auto *group = new QButtonGroup(this);
    group->addButton(m_send);
    group->addButton(m_open);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_send);
    layout->addWidget(m_open);
    layout->addWidget(okCancel(this));
    setMinimumWidth(280);
}

TfmConnect::TfmConnect(TINI &settings, std::function<bool(const QString &)> confirm,
    std::function<QString(const QString &)> chooseFolder, QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_confirm(std::move(confirm))
    , m_chooseFolder(std::move(chooseFolder))
    , m_folder(new QLineEdit(QDir::toNativeSeparators(settings.GetDocumentDir()), this))
    , m_archive(new QCheckBox(GetStringOr(373, QStringLiteral("сохранять в архив")), this))
    , m_browse(new QPushButton(QStringLiteral("…"), this))
{
    setObjectName(QStringLiteral("fmConnect"));
    setWindowTitle(GetStringOr(372, QStringLiteral("Сохранение документов")));
    m_folder->setObjectName(QStringLiteral("edFolder"));
    m_archive->setObjectName(QStringLiteral("CheckBox1"));
    m_browse->setObjectName(QStringLiteral("btnBrowse"));
    m_browse->setAccessibleName(QStringLiteral("Выбрать каталог"));
    // Not being an auto-default button, it does not take Enter away from OK while it has focus.
    m_browse->setAutoDefault(false);
    // The button is as wide as four dots of the current font plus 16 pixels, so it stays narrow
    // beside the folder field.
    m_browse->setFixedWidth(m_browse->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    m_archive->setChecked(settings.GetSaveToArchive());

    auto *header = new QLabel(
        GetStringOr(
            371, QStringLiteral("Выберите каталог в который будут сохраняться документы :")),
        this);
    header->setWordWrap(true);
    // A filled background with a white Window colour shows the header as a white strip above the
    // fields.
    header->setAutoFillBackground(true);
    QPalette white = header->palette();
    white.setColor(QPalette::Window, Qt::white);
    header->setPalette(white);
    header->setContentsMargins(8, 8, 8, 8);

    // The flag is written to the settings on every toggle, before OK or Cancel, so Cancel does not
    // undo it.
    connect(m_archive, &QCheckBox::toggled, this,
        [this](bool checked) { m_settings.SetSaveToArchive(checked); });
    connect(m_browse, &QPushButton::clicked, this, [this] {
        // The chooser gets the dialog title as its caption. An empty answer means nothing was
        // chosen, and the field keeps its text.
        const QString folder = m_chooseFolder(windowTitle());
        if (!folder.isEmpty())
            m_folder->setText(QDir::toNativeSeparators(folder));
    });

    auto *row = new QHBoxLayout;
    row->addWidget(m_folder, 1);
    row->addWidget(m_browse);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(header);
    layout->addLayout(row);
    layout->addWidget(m_archive);
    layout->addWidget(okCancel(this));
    setMinimumWidth(460);
}

void TfmConnect::accept()
{
    // The folder is kept even when the user then stays in the dialog.
    m_settings.SetDocumentDir(QDir::fromNativeSeparators(m_folder->text().trimmed()));
    // With the archive switched off, confirm must answer true. A false answer leaves the dialog
    // open, with the folder already written.
    if (!m_archive->isChecked()
        && !m_confirm(GetStringOr(
            308, QStringLiteral("Документы не будут сохраняться в архив. Продолжить?"))))
        return;
    QDialog::accept();
}

TfmClearArcive::TfmClearArcive(QWidget *parent)
    : QDialog(parent)
    , m_year(new QSpinBox(this))
    , m_whole(new QCheckBox(GetStringOr(368, QStringLiteral("Все")), this))
{
    setObjectName(QStringLiteral("fmClearArcive"));
    setWindowTitle(GetStringOr(307, QStringLiteral("Очистка архива")));
    m_year->setObjectName(QStringLiteral("seYear"));
    m_whole->setObjectName(QStringLiteral("CheckBox1"));
    // Years run from 0 to 9999 and start at 0, so a caller that reads year() without user input
    // gets 0.
    m_year->setRange(0, 9999);
    m_year->setValue(0);
    // Ticking the box disables the year field but keeps its value, which year() still answers.
    connect(m_whole, &QCheckBox::toggled, m_year, &QWidget::setDisabled);
    auto *form = new QFormLayout;
    form->addRow(GetStringOr(367, QStringLiteral("Введите год")), m_year);
    form->addRow(QString(), m_whole);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(okCancel(this));
    setMinimumWidth(300);
}

int TfmClearArcive::year() const
{
    return m_year->value();
}

bool TfmClearArcive::wholeArchive() const
{
    return m_whole->isChecked();
}

TfmAbout::TfmAbout(const QString &programVersion, const QString &catalogueVersion, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("fmAbout"));
    setWindowTitle(GetStringOr(1, QStringLiteral("О программе")));
    auto *title = new QLabel(QStringLiteral("<b>ORVA</b>"), this);
    QFont big = title->font();
    // The title is 1.6 times the dialog's font size; for example, 9 pt becomes 14.4 pt.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    title->setFont(big);
    auto *text = new QLabel(this);
    text->setObjectName(QStringLiteral("laVersion"));
    text->setText(QStringLiteral("Формирование и отправка налоговой отчётности\n\n"
                                 "Версия программы: %1\nВерсия репозитория форм: %2")
                      .arg(programVersion,
                          catalogueVersion.isEmpty() ? QStringLiteral("—") : catalogueVersion));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("ОК"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addWidget(buttons);
    // SetFixedSize holds the window at its content's size, so it cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace orva
