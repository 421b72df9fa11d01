/*
 * Builds the check's result dialog in one of two forms: a read-only text for a report given as
 * text, or a list of findings whose items lead back to a place in the document. Both constructors
 * fill their own content widget and then share build() for the title, the buttons and the size.
 * The save button writes text() to a chosen file; for the list form that text is rendered again
 * from the stored lines.
 */
#include "ui/docwindow/checkdocdialog.h"

#include "foundation/atomicsave.h"
#include "foundation/orvaerror.h"
#include "foundation/texts/resourcestr.h"
#include "ui/models/interfacelanguage.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orva {

namespace {

constexpr int kCaption = 34;
constexpr int kSave = 330;
constexpr int kClose = 160211;

} // namespace

TfmCheckDoc::TfmCheckDoc(const QString &report, QWidget *parent)
    : QDialog(parent)
    , m_text(new QPlainTextEdit(this))
    , m_save(new QPushButton(this))
{
    m_text->setObjectName(QStringLiteral("reText"));
    m_text->setReadOnly(true);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setPlainText(report);
    build(m_text);
}

TfmCheckDoc::TfmCheckDoc(const QList<CheckReportLine> &lines, QWidget *parent)
    : QDialog(parent)
    , m_findings(new QListWidget(this))
    , m_lines(lines)
    , m_save(new QPushButton(this))
{
    m_findings->setObjectName(QStringLiteral("lvFindings"));
    m_findings->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Each item keeps its index into m_lines under UserRole, so activate() finds its finding even
    // when two lines read the same.
    for (int i = 0; i < lines.size(); ++i) {
        auto *item = new QListWidgetItem(renderCheckLine(lines.at(i)), m_findings);
        item->setData(Qt::UserRole, i);
        // Lines that set an error are drawn in dark red; the others keep the default colour.
        if (lines.at(i).setsError)
            item->setForeground(Qt::darkRed);
    }
    connect(m_findings, &QListWidget::itemActivated, this, &TfmCheckDoc::activate);
    build(m_findings);
}

void TfmCheckDoc::activate(QListWidgetItem *item)
{
    const CheckPlace &place = m_lines.at(item->data(Qt::UserRole).toInt()).place;
    // A finding without both a page code and a tag has nowhere to go: activating it emits nothing
    // and leaves the window open.
    if (place.pageCode.isEmpty() || place.tag.isEmpty())
        return;
    // Emitted before accept(), so the receiver runs while the dialog is still shown.
    Q_EMIT findingActivated(place);
    accept();
}

void TfmCheckDoc::build(QWidget *content)
{
    setObjectName(QStringLiteral("fmCheckDoc"));
    setWindowTitle(GetStringOr(kCaption, QStringLiteral("Результат проверки")));
    content->setAccessibleName(windowTitle());
    m_save->setObjectName(QStringLiteral("btnSave"));
    m_save->setText(GetStringOr(kSave, QStringLiteral("Сохранить")));
    // With auto-default off, Enter reaches Close, the default button, instead of Save.
    m_save->setAutoDefault(false);
    connect(m_save, &QPushButton::clicked, this, &TfmCheckDoc::saveClicked);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(content);
    auto *close = new QPushButton(GetStringOr(kClose, QStringLiteral("Закрыть")), this);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_save);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    resize(640, 480);
}

QString TfmCheckDoc::text() const
{
    // Only the text constructor sets m_text; the list form renders its stored lines through
    // renderCheckReport.
    return m_text ? m_text->toPlainText() : renderCheckReport(m_lines);
}

void TfmCheckDoc::saveTo(const QString &path) const
{
    QString content = text();
    // A final newline is added when missing, so the saved file always ends with one.
    if (!content.endsWith(QLatin1Char('\n')))
        content += QLatin1Char('\n');
    saveFileAtomically(path, content.toUtf8());
}

void TfmCheckDoc::saveClicked()
{
    QFileDialog dialog(this, m_save->text(), QString(), QStringLiteral("*.txt"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    // Cancelling, or an accepted dialog with no file selected, saves nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    try {
        saveTo(dialog.selectedFiles().constFirst());
    } catch (const OrvaError &error) {
        QMessageBox::critical(this, programTitle(), error.message());
    }
}

} // namespace orva
