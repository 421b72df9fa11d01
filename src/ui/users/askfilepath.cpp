/*
 * A modal dialog asks for the path of an existing file, either a profile file or a key file
 * depending on the kind. The text field starts with the preset path. The "..." button opens a file
 * chooser through the injected prompts and copies a non-empty choice into the field. OK goes to
 * the overridden accept, which keeps the dialog open with a red message unless the trimmed path
 * names an existing regular file. AskFilePath builds the dialog with the standard prompts, runs it
 * and returns the path, or an empty string on cancel.
 */
#include "ui/users/askfilepath.h"

#include "foundation/texts/resourcestr.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orva {

namespace {

// Resource ids for the texts; every lookup passes its own literal fallback next to the id.
constexpr StringId kKeyCaption = 269;
constexpr StringId kProfileCaption = 270;
constexpr StringId kProfileLabel = 271;
constexpr StringId kKeyMissing = 272;
constexpr StringId kProfileMissing = 273;

} // namespace

TfmAskFilePath::TfmAskFilePath(
    Kind kind, const QString &preset, const QString &startFolder, WindowPrompts prompts, QWidget *parent)
    : QDialog(parent)
    , m_kind(kind)
    , m_startFolder(startFolder)
    , m_prompts(std::move(prompts))
    , m_path(new QLineEdit(preset, this))
    , m_message(new QLabel(this))
{
    const bool profile = kind == Kind::Profile;
    setWindowTitle(profile
            ? GetStringOr(kProfileCaption, QStringLiteral("Файл профайла"))
            : GetStringOr(kKeyCaption, QStringLiteral("Укажите путь к файлу ключа")));
    // For the key kind, the label reuses the caption id, so the title and the label read alike.
    auto *label = new QLabel(profile
            ? GetStringOr(kProfileLabel,
                QStringLiteral("Укажите путь к файлу профайла "
                               "пользователя"))
            : GetStringOr(kKeyCaption, QStringLiteral("Укажите путь к файлу ключа")),
        this);
    setObjectName(QStringLiteral("fmAskFilePath"));
    m_path->setObjectName(QStringLiteral("edPath"));
    // Screen readers get the label's text, since the field has no form label of its own.
    m_path->setAccessibleName(label->text());
    auto *browseButton = new QPushButton(QStringLiteral("..."), this);
    browseButton->setObjectName(QStringLiteral("btnBrowse"));
    // Without autoDefault, focusing the browse button does not make it the default button, so
    // Enter still presses OK.
    browseButton->setAutoDefault(false);
    // The button is as wide as four dots plus 16 pixels of padding, whatever the font.
    browseButton->setFixedWidth(
        browseButton->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    connect(browseButton, &QPushButton::clicked, this, &TfmAskFilePath::browse);
    m_message->setStyleSheet(QStringLiteral("color: #b00020"));
    m_message->hide();

    auto *row = new QHBoxLayout;
    row->addWidget(m_path, 1);
    row->addWidget(browseButton);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)
        ->setText(GetStringOr(160212, QStringLiteral("Отмена")));
    // Wired to the override rather than QDialog::accept, so the existence check runs before the
    // dialog can close.
    connect(buttons, &QDialogButtonBox::accepted, this, &TfmAskFilePath::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(row);
    layout->addWidget(m_message);
    layout->addWidget(buttons);
    setTabOrder(m_path, browseButton);
    setTabOrder(browseButton, buttons);
    m_path->setFocus();
    setMinimumWidth(460);
}

QString TfmAskFilePath::path() const
{
    // Both the check and the caller see the trimmed text, e.g. "  C:/p.xml " becomes "C:/p.xml".
    return m_path->text().trimmed();
}

void TfmAskFilePath::browse()
{
    const bool profile = m_kind == Kind::Profile;
    // The chooser opens in the start folder, with the window title as its caption and a filter
    // chosen by kind.
    const QString chosen = m_prompts.openFile(this, windowTitle(), m_startFolder,
        profile ? QStringLiteral("XML files (*.xml)") : QStringLiteral("BIN files (*.bin)"));
    // An empty result means the chooser was cancelled, so the field keeps what it held.
    if (!chosen.isEmpty())
        m_path->setText(chosen);
}

void TfmAskFilePath::accept()
{
    // isFile is false for a missing path, a directory or an empty field, so each of these keeps
    // the dialog open.
    if (!QFileInfo(path()).isFile()) {
        m_message->setText(m_kind == Kind::Profile
                ? GetStringOr(kProfileMissing, QStringLiteral("Файл профайла не найден."))
                : GetStringOr(kKeyMissing, QStringLiteral("Файл ключа не найден.")));
        m_message->show();
        m_path->setFocus();
        return;
    }
    QDialog::accept();
}

QString AskFilePath(
    TfmAskFilePath::Kind kind, const QString &preset, const QString &startFolder, QWidget *parent)
{
    TfmAskFilePath dialog(kind, preset, startFolder, WindowPrompts::standard(), parent);
    // The dialog lives on the stack, so the path is read after exec returns and before it is
    // destroyed.
    return dialog.exec() == QDialog::Accepted ? dialog.path() : QString();
}

} // namespace orva
