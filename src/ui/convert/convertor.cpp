/*
 * Runs a file conversion from a dialog: the user picks an input and an output file, and
 * convertCommand checks both and starts convertDocumentFile on a QThread. The worker writes its
 * outcome into a Run object that it shares with the dialog. It reports progress through lambdas
 * that post onto the progress bar's thread. When the thread's finished signal arrives, finishRun
 * joins the thread, shows the success or error box, emits conversionFinished and accepts only on
 * success. While m_worker is set, Cancel, Escape and the close button are refused, and the
 * destructor waits for the thread.
 */
#include "ui/convert/convertor.h"

#include "foundation/orvaerror.h"
#include "foundation/texts/resourcestr.h"
#include "legacy/convertfile.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

namespace orva {

namespace {

// One filter string serves both browse dialogs, so the input and output pickers offer the same two
// file kinds.
const QString kFilter = QStringLiteral("XML files (*.xml);;ORVA files (*.ovz)");

// Looks a text up in the language file by id and falls back to the Russian literal when the id has
// no entry.
QString text(int id, const char *fallback)
{
    return GetStringOr(id, QString::fromUtf8(fallback));
}

} // namespace

// What the worker hands back; shared, so a worker outliving the dialog writes nowhere harmful.
struct TConvertor::Run
{
    QString input;
    QString output;
    bool converted = false;
    QString error;
};

TConvertor::TConvertor(const TStore &store, WindowPrompts prompts, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_prompts(std::move(prompts))
{
    setObjectName(QStringLiteral("TConvertor"));
    m_inputLabel = new QLabel(this);
    m_outputLabel = new QLabel(this);
    m_input = new QLineEdit(this);
    m_input->setObjectName(QStringLiteral("edInput"));
    m_output = new QLineEdit(this);
    m_output->setObjectName(QStringLiteral("edOutput"));
    m_input->setMinimumWidth(360);
    m_inputLabel->setBuddy(m_input);
    m_outputLabel->setBuddy(m_output);
    m_browseInput = new QToolButton(this);
    m_browseInput->setText(QStringLiteral("…"));
    m_browseOutput = new QToolButton(this);
    m_browseOutput->setText(QStringLiteral("…"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("pbProgress"));
    // A range of 0..1 at value 0 shows an empty, determinate bar, whereas Qt draws 0..0 as a busy
    // indicator. The worker's setMaximum replaces the range once it knows the size.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_convert = new QPushButton(this);
    m_convert->setObjectName(QStringLiteral("btnConvert"));
    m_convert->setDefault(true);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));

    auto *fields = new QGridLayout;
    fields->addWidget(m_inputLabel, 0, 0, 1, 2);
    fields->addWidget(m_input, 1, 0);
    fields->addWidget(m_browseInput, 1, 1);
    fields->addWidget(m_outputLabel, 2, 0, 1, 2);
    fields->addWidget(m_output, 3, 0);
    fields->addWidget(m_browseOutput, 3, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_convert);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);

    connect(m_browseInput, &QToolButton::clicked, this, &TConvertor::chooseInput);
    connect(m_browseOutput, &QToolButton::clicked, this, &TConvertor::chooseOutput);
    connect(m_convert, &QPushButton::clicked, this, &TConvertor::convertCommand);
    connect(m_cancel, &QPushButton::clicked, this, &TConvertor::reject);
    retranslate();
}

// Qt does not allow destroying a QThread that is still running, and the worker reads m_store by
// reference, so a live worker is joined before it is deleted.
TConvertor::~TConvertor()
{
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
    }
}

void TConvertor::retranslate()
{
    setWindowTitle(text(67, "Конвертация ФНО"));
    m_inputLabel->setText(text(210, "Исходный файл"));
    m_outputLabel->setText(text(211, "Файл результата"));
    m_convert->setText(text(364, "Конвертировать"));
    m_cancel->setText(text(220, "Отмена"));
    // The tooltips copy the labels' current texts, so they must be set after the labels on every
    // retranslation.
    m_browseInput->setToolTip(m_inputLabel->text());
    m_browseOutput->setToolTip(m_outputLabel->text());
}

void TConvertor::lockToFile(const QString &file)
{
    m_locked = true;
    m_input->setText(file);
    m_output->setText(file);
    // setRunning(false) applies m_locked: the four file widgets are disabled while Convert and
    // Cancel stay enabled.
    setRunning(false);
}

bool TConvertor::convertKeptFile(
    const TStore &store, const WindowPrompts &prompts, const QString &file, QWidget *parent)
{
    // The backup is made before any dialog exists; if it throws, the user sees the error and no
    // conversion is offered.
    try {
        makeBackupCopy(file);
    } catch (const OrvaError &error) {
        prompts.error(parent,
            text(215, "Ошибка при конвертации документа.") + QLatin1Char('\n') + error.message());
        return false;
    }
    TConvertor dialog(store, prompts, parent);
    dialog.lockToFile(file);
    // Accepted comes only from finishRun's accept() after a successful run; Cancel or closing
    // gives Rejected.
    return prompts.runDialog(dialog) == QDialog::Accepted;
}

void TConvertor::chooseInput()
{
    const QString file
        = m_prompts.openFile(this, text(210, "Исходный файл"), m_input->text(), kFilter);
    if (!file.isEmpty())
        m_input->setText(file);
}

void TConvertor::chooseOutput()
{
    // With no output chosen yet, the save dialog opens at the input file's path.
    const QString start = m_output->text().isEmpty() ? m_input->text() : m_output->text();
    const QString file = m_prompts.saveFile(this, text(211, "Файл результата"), start, kFilter);
    if (!file.isEmpty())
        m_output->setText(file);
}

void TConvertor::setRunning(bool running)
{
    m_convert->setEnabled(!running);
    m_cancel->setEnabled(!running);
    const bool editable = !running && !m_locked;
    for (QWidget *field : { static_cast<QWidget *>(m_input), static_cast<QWidget *>(m_output),
             static_cast<QWidget *>(m_browseInput), static_cast<QWidget *>(m_browseOutput) })
        field->setEnabled(editable);
    if (!running)
        m_convert->setFocus();
}

void TConvertor::convertCommand()
{
    // Guards against a second start, for example Enter on the default button while a worker
    // already exists.
    if (isRunning())
        return;
    const QString input = m_input->text();
    // The input must exist as a regular file. The output is only required to be non-empty after
    // trimming, and the input text is used untrimmed.
    if (input.isEmpty() || !QFileInfo(input).isFile()) {
        m_prompts.error(this, text(366, "Исходный файл не найден."));
        return;
    }
    const QString output = m_output->text().trimmed();
    if (output.isEmpty()) {
        m_prompts.error(this, text(212, "Не указан файл результата."));
        return;
    }
    // Each run gets a fresh Run; m_run is the dialog's share, and the worker lambda holds the
    // other.
    auto run = std::make_shared<Run>();
    run->input = input;
    run->output = output;
    m_run = run;
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    // The QPointer makes queued updates do nothing once the bar is gone. invokeMethod with the bar
    // as context runs each lambda on the bar's thread rather than the worker's.
    const QPointer<QProgressBar> progress = m_progress;
    ConversionProgress report;
    report.setMaximum = [progress](int maximum) {
        QMetaObject::invokeMethod(progress, [progress, maximum] {
            if (progress)
                progress->setRange(0, maximum);
        });
    };
    // Steps are added but clamped to the maximum: with maximum 10 and value 9, advance(3) gives
    // 10.
    report.advance = [progress](int steps) {
        QMetaObject::invokeMethod(progress, [progress, steps] {
            if (progress)
                progress->setValue(qMin(progress->maximum(), progress->value() + steps));
        });
    };
    const TStore &store = m_store;
    // The worker catches OrvaError and std::exception itself, so on failure converted stays false
    // and error holds the message that finishRun shows.
    m_worker = QThread::create([run, report, &store] {
        try {
            convertDocumentFile(store, run->input, run->output, report);
            run->converted = true;
        } catch (const OrvaError &error) {
            run->error = error.message();
        } catch (const std::exception &error) {
            run->error = QString::fromUtf8(error.what());
        }
    });
    // finished is emitted from the worker thread, so this connection is queued and finishRun runs
    // on the dialog's thread.
    connect(m_worker, &QThread::finished, this, &TConvertor::finishRun);
    // m_worker is already set, so isRunning() is true before the thread starts.
    setRunning(true);
    m_worker->start();
}

void TConvertor::finishRun()
{
    // wait() joins the thread before deletion. Clearing m_worker makes isRunning() false before
    // any box is shown.
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
    const std::shared_ptr<Run> run = std::move(m_run);
    setRunning(false);
    // On failure the dialog stays open with its fields, so the user can change them and convert
    // again.
    if (!run->converted) {
        m_prompts.error(
            this, text(215, "Ошибка при конвертации документа.") + QLatin1Char('\n') + run->error);
        emit conversionFinished(false);
        return;
    }
    // The bar is filled to its maximum even if the reported steps fell short.
    m_progress->setValue(m_progress->maximum());
    m_prompts.inform(this,
        text(213, "Конвертация успешно завершена.") + QStringLiteral("\r\n ")
            + text(214, "Результат сохранен в файл") + QLatin1Char(' ') + run->output);
    emit conversionFinished(true);
    // The signal goes out before accept(), while the dialog is still open.
    accept();
}

void TConvertor::reject()
{
    // Ignoring reject while running also covers the Escape key, which calls reject().
    if (!isRunning())
        QDialog::reject();
}

void TConvertor::closeEvent(QCloseEvent *event)
{
    if (isRunning())
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TConvertor::changeEvent(QEvent *event)
{
    // Texts are set again when the application language changes.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

} // namespace orva
