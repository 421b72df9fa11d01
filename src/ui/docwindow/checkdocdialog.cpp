#include "ui/docwindow/checkdocdialog.h"

#include "foundation/atomicsave.h"
#include "foundation/orvaerror.h"
#include "foundation/texts/resourcestr.h"
#include "ui/interfacelanguage.h"

#include <QFileDialog>
#include <QHBoxLayout>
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
    setObjectName(QStringLiteral("fmCheckDoc"));
    setWindowTitle(GetStringOr(kCaption, QStringLiteral("Результат проверки")));
    m_text->setObjectName(QStringLiteral("reText"));
    m_text->setReadOnly(true);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setPlainText(report);
    m_text->setAccessibleName(windowTitle());
    m_save->setObjectName(QStringLiteral("btnSave"));
    m_save->setText(GetStringOr(kSave, QStringLiteral("Сохранить")));
    m_save->setAutoDefault(false);
    connect(m_save, &QPushButton::clicked, this, &TfmCheckDoc::saveClicked);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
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
    return m_text->toPlainText();
}

void TfmCheckDoc::saveTo(const QString &path) const
{
    QString content = text();
    if (!content.endsWith(QLatin1Char('\n')))
        content += QLatin1Char('\n');
    saveFileAtomically(path, content.toUtf8());
}

void TfmCheckDoc::saveClicked()
{
    QFileDialog dialog(this, m_save->text(), QString(), QStringLiteral("*.txt"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    try {
        saveTo(dialog.selectedFiles().constFirst());
    } catch (const OrvaError &error) {
        QMessageBox::critical(this, programTitle(), error.message());
    }
}

} // namespace orva
