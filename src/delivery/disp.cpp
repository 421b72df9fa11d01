/*
 * Drives the delivery driver chosen by the options' driver id: TDispManager loads it, its
 * callbacks are wired to signals, and connect, send, receive, sign, verify and crypto-request
 * operations log each step and turn driver exceptions into return values or status signals.
 * Receiving goes through the intake journal: each fetched message is written to a record before
 * CommitOnGet, then routed to a plugin, marked processed, and removed or set aside, and records
 * left by an interrupted run are replayed at the start of every receive. Sending checks the
 * addresses, may mark the inner document, puts and commits the message and starts the poll timer,
 * which reconnects on each tick until a receive drains the inbox. TDispOptions::fromSettings and
 * makeDeliveryDriver build the options and the driver from settings and the home's registry.
 */
#include "delivery/disp.h"

#include "delivery/dispplugin.h"
#include "delivery/intakejournal.h"
#include "delivery/kort2driver.h"
#include "delivery/kort3driver.h"
#include "delivery/kortdconfig.h"
#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"
#include "foundation/guid.h"
#include "foundation/logging/logging.h"
#include "foundation/safepath.h"
#include "foundation/settings/ini.h"
#include "foundation/textnum.h"
#include "foundation/texts/resourcestr.h"
#include "foundation/xml/xmlescape.h"
#include "platform/registryini.h"
#include "platform/servername.h"
#include "repository/referencebook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QXmlStreamReader>

namespace orva {

namespace {

// Resource string ids for GetStringOr; each use passes its own fallback text.
constexpr StringId kSendFailedText = 451;
constexpr StringId kSignFailedText = 452;
constexpr StringId kVerifyFailedText = 1537;
constexpr StringId kAuthorityNameText = 879;

const QString kNotLoaded = QStringLiteral("Не загружен драйвер системы доставки");
const QString kConnectFailed = QStringLiteral("Ошибка при подключении к узлу ВКРТ");
const QString kUndefinedRecipient = QStringLiteral("НЕ ОПРЕДЕЛЕН");

// OrvaError carries a QString message; any other exception only offers what(), read as UTF-8.
QString errorText(const std::exception &error)
{
    if (const auto *orva = dynamic_cast<const OrvaError *>(&error))
        return orva->message();
    return QString::fromUtf8(error.what());
}

// An empty element with its attributes in the given order, the values escaped.
QByteArray emptyElement(const char *name, std::initializer_list<std::pair<const char *, QString>> attributes)
{
    // Attributes come out in the order given, each value escaped for an attribute: {"client", c},
    // {"application", a} gives `<name client="c" application="a"/>`. SetCryptoSign relies on the
    // text ending in "/>".
    QByteArray out = QByteArray("<") + name;
    for (const auto &[attribute, value] : attributes) {
        out += QByteArray(" ") + attribute + "=\"";
        appendEscapedXml(out, value, XmlEscape::Attribute);
        out += '"';
    }
    out += "/>";
    return out;
}

// An empty path is skipped, so cleanup guards may run on paths never filled in; a failed removal
// is ignored.
void removeFile(const QString &path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}

} // namespace

// Text for logs; a value outside the enum gives an empty string.
QString TReceiveOutcome::kindName(Kind kind)
{
    switch (kind) {
    case Processed:
        return QStringLiteral("processed");
    case SetAside:
        return QStringLiteral("set aside");
    case Deferred:
        return QStringLiteral("deferred");
    case Duplicate:
        return QStringLiteral("already processed");
    }
    return {};
}

// The default factory captures `this` and reads m_options only when the manager calls it; a
// factory in the options replaces it, for example with a driver built elsewhere.
TDisp::TDisp(TDispOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_manager(m_options.driverId,
                m_options.driverFactory ? m_options.driverFactory
                                        : TDispManager::DriverFactory([this](int id, const QString &logFile) {
                                              return makeDeliveryDriver(m_options, id, logFile);
                                          }))
{
    qRegisterMetaType<TReceiveOutcome>();
    // A repeating timer: each tick reconnects in mode 2 and stops itself when that fails;
    // receiveOnce stops it once an inbox has been fully taken.
    m_timer.setInterval(m_options.pollIntervalMs);
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (!Connect(2))
            StopPolling();
    });
    // Temp is resolved case-insensitively under the home and created; the intake journal lives in
    // home/Intake.
    m_tempFolder = resolveCaseInsensitive(m_options.homeFolder, QStringLiteral("Temp"));
    QDir().mkpath(m_tempFolder);
    m_intake = std::make_unique<TIntakeJournal>(m_options.homeFolder + QStringLiteral("/Intake"));

    log(QStringLiteral("[Disp.Create] Инициализация менеджера системы доставки."));
    // The driver may be null; callbacks are wired only when one was loaded.
    m_driver = m_manager.LoadDispDriver(QLatin1String(kLogFile));
    if (isLoaded()) {
        log(QStringLiteral("[Disp.Create] Драйвер системы доставки успешно загружен."));
        m_driver->SetOnNewMessage([this] { NewMessageHandler(); });
        m_driver->SetOnConnection([this](int code, const QString &text) { OnConnection(code, text); });
        m_driver->SetOnChangeStatus([this](int status, const QString &text) {
            // The delivery client reports messages it has set aside for good.
            if (status == ResOk || text.isEmpty())
                return;
            // The last reported text is kept in m_deadLetterText besides being logged and
            // signalled.
            m_deadLetterText = text;
            log(QStringLiteral("[Disp.OnChangeStatus] ") + text, LogError);
            emit deadLettersReported(text);
            emit statusText(text);
        });
    } else {
        log(QStringLiteral("[Disp.Create] Драйвер системы доставки не найден."));
    }
}

TDisp::~TDisp()
{
    // The timer stops first and the callbacks are cleared before unloading, so neither a tick nor
    // a driver callback capturing `this` can reach a TDisp being destroyed.
    m_timer.stop();
    if (m_driver) {
        m_driver->SetOnNewMessage({});
        m_driver->SetOnConnection({});
        m_driver->SetOnChangeStatus({});
    }
    m_manager.UnloadDispDriver(m_driver);
}

void TDisp::log(const QString &text, int level)
{
    AddLogMessage(text, QLatin1String(kLogFile), level);
}

void TDisp::logError(const QString &text, bool toStatus)
{
    log(text, LogError);
    if (toStatus)
        emit statusText(text);
}

// The suffix is appended to the fixed not-loaded text: GetDSName passes "...", giving
// "[Disp.GetDSName] " + that text + "...".
bool TDisp::checkLoaded(const char *operation, const char *suffix)
{
    if (isLoaded())
        return true;
    log(QStringLiteral("[Disp.%1] ").arg(QLatin1String(operation)) + kNotLoaded + QLatin1String(suffix), LogError);
    return false;
}

// Every name is a fresh GUID text, so concurrent temporary files never share a path; the folder is
// created again in case it was removed.
QString TDisp::tempFile() const
{
    // The main window empties Temp (the folder included) at start and exit.
    QDir().mkpath(m_tempFolder);
    return m_tempFolder + QLatin1Char('/') + newGuidText();
}

// Only TDeliveryError is turned into false; every call in this file passes mode 2.
bool TDisp::Connect(int mode)
{
    if (!checkLoaded("Connect", ""))
        return false;
    log(QStringLiteral("[Disp.Connect] Вызов InitConnection..."));
    try {
        m_driver->InitConnection(mode);
    } catch (const TDeliveryError &error) {
        logError(QStringLiteral("[Disp.Connect] Ошибка при вызове InitConnection: ") + error.message(), true);
        return false;
    }
    log(QStringLiteral("[Disp.Connect] Успешный вызов InitConnection"));
    return true;
}

void TDisp::StopPolling()
{
    m_timer.stop();
}

void TDisp::StartPolling()
{
    m_timer.start();
}

bool TDisp::AppRegistrationInDS(const QString &application, const QString &instance)
{
    log(QStringLiteral("[Disp.AppRegistrationInDS] Application: ") + application + QStringLiteral("; InstanceID: ")
        + instance);
    // Names are stored before the load check, so SetCryptoSign's envelope uses the application
    // name even when registration itself fails.
    m_applicationName = application;
    m_instanceId = instance;
    if (!checkLoaded("AppRegistrationInDS"))
        return false;
    try {
        m_driver->AppRegistrationInDS(application, instance);
    } catch (const TDeliveryError &error) {
        logError(QStringLiteral("[Disp.AppRegistrationInDS] ") + error.message(), true);
        return false;
    }
    log(QStringLiteral("[Disp.AppRegistrationInDS] Успешная регистрация."));
    return true;
}

void TDisp::OnConnection(int eventCode, const QString &text)
{
    emit connectionChanged(eventCode, text);
}

// --- Receiving -----------------------------------------------------------------------------

void TDisp::NewMessageHandler()
{
    Receive();
}

// Trace: a notification during receiveOnce only sets m_pending; when that pass ends the loop
// clears the flag and runs one more pass, so several notifications during one pass cost a single
// extra pass.
void TDisp::Receive()
{
    // A notification while a receive runs (a plugin's window may spin the event loop) does not
    // start a second receive inside the first: it makes the running one look again.
    if (m_receiving) {
        m_pending = true;
        return;
    }
    m_receiving = true;
    {
        // The guard clears m_receiving on every exit from the loop, an exception included, so a
        // later notification can start a receive again.
        const auto done = qScopeGuard([this] { m_receiving = false; });
        do {
            m_pending = false;
            receiveOnce();
        } while (m_pending);
    }
    // Over before anyone hears of it: a window opened now may spin the event loop, and a
    // notification then must start a receive of its own, not wait for a loop that has ended.
    emit receiveFinished();
}

void TDisp::report(const TReceiveOutcome &outcome)
{
    emit messageHandled(outcome);
    if (outcome.kind == TReceiveOutcome::Processed)
        emit messageProcessed(outcome.msgType);
}

// Records left from earlier runs go through the same handling, with replayed set on their
// outcomes.
void TDisp::replayIntake()
{
    for (const QString &record : m_intake->pending())
        processRecord(record, true);
}

void TDisp::processRecord(const QString &recordPath, bool replayed)
{
    QString error;
    std::optional<IntakeRecord> record = TIntakeJournal::read(recordPath, &error);
    // An unreadable record is set aside with the read error as its reason; if even that fails, it
    // is only logged.
    if (!record) {
        log(QStringLiteral("[Disp.Receive] Запись принятого сообщения повреждена и отложена: %1: %2")
                .arg(recordPath, error),
            LogError);
        try {
            m_intake->setAside(recordPath, error);
        } catch (const OrvaError &failure) {
            log(QStringLiteral("[Disp.Receive] ") + failure.message(), LogError);
        }
        return;
    }
    TDSMessage &message = record->message;
    // Reached when a run stopped after markProcessed in handleFiled but before the record was
    // moved or removed; the reason file written before markProcessed decides which of the two
    // finishes the job.
    if (m_intake->isProcessed(message.MsgID)) {
        // Handled before the interruption: finish what was left.
        log(QStringLiteral("[Disp.Receive] Сообщение уже обработано; MsgID=") + message.MsgID);
        if (m_intake->hasSetAsideReason(recordPath))
            m_intake->moveToSetAside(recordPath);
        else
            m_intake->remove(recordPath);
        return;
    }
    log(QStringLiteral("[Disp.Receive] Повторная обработка принятого сообщения; MsgID=") + message.MsgID);
    // Plugins read the body from BodyFileName, so the saved content is written to a fresh temp
    // file, removed by the guard once routing is over.
    message.BodyFileName = tempFile();
    const auto cleanup = qScopeGuard([&] { removeFile(message.BodyFileName); });
    saveFileAtomically(message.BodyFileName, record->content);
    handleFiled(recordPath, message, replayed);
}

// Order matters: the set-aside reason is written before markProcessed, and markProcessed comes
// before the record is removed or moved, so a crash between any two steps is finished by the
// already-processed branch of processRecord at the next replay.
void TDisp::handleFiled(const QString &recordPath, TDSMessage &message, bool replayed)
{
    TReceiveOutcome outcome = route(message);
    outcome.replayed = replayed;
    if (outcome.kind == TReceiveOutcome::SetAside) {
        log(QStringLiteral("[Disp.Receive] Сообщение отложено в ") + m_intake->setAsideFolder() + QStringLiteral("; MsgID=")
                + message.MsgID + QStringLiteral("; ") + outcome.text,
            LogError);
        m_intake->writeSetAsideReason(recordPath, outcome.text);
    }
    m_intake->markProcessed(message.MsgID);
    if (outcome.kind == TReceiveOutcome::Processed)
        m_intake->remove(recordPath);
    else
        m_intake->moveToSetAside(recordPath);
    report(outcome);
}

void TDisp::receiveOnce()
{
    log(QStringLiteral("[Disp.Receive] Запуск приема сообщения"));
    try {
        // Replay runs first and even when no driver is loaded, since journal records need no
        // driver.
        replayIntake();
        if (!checkLoaded("Receive", ""))
            return;
        log(QStringLiteral("[Disp.Receive] Вызов InBoxMessages"));
        int count = 0;
        try {
            count = m_driver->InBoxMessages();
        } catch (const TDeliveryError &error) {
            logError(QStringLiteral("[Disp.Receive] Ошибка при вызове InBoxMessages: ") + error.message(), true);
            return;
        }
        log(QStringLiteral("[Disp.Receive] Успешный вызов InBoxMessages; количество=") + QString::number(count));
        // Message ids deferred during this pass, so a message handed out again at once ends the
        // pass instead of looping.
        QSet<QString> deferredNow;
        // The pass stops at the first false; polling stops only after every counted message was
        // taken. An exception from replay or routing ends up in the handler below and leaves the
        // timer running.
        for (; count > 0; --count)
            if (!receiveNext(deferredNow))
                return;
        StopPolling();
    } catch (const std::exception &error) {
        log(QStringLiteral("[Disp.Receive] Ошибка: ") + errorText(error), LogError);
    }
}

// Returns false to end the pass. Trace: count 3, message A deferred (true, pass goes on), then A
// again (false, pass ends with one message untaken and polling still on).
bool TDisp::receiveNext(QSet<QString> &deferredNow)
{
    log(QStringLiteral("[Disp.Receive] Вызов GetMessage..."));
    std::unique_ptr<TDSMessage> message;
    try {
        message = m_driver->GetMessage();
    } catch (const TMessageDeferred &deferred) {
        // The message waits in the inbox for a later attempt; the others go on.
        log(QStringLiteral("[Disp.Receive] Сообщение отложено до следующей попытки; MsgID=%1; %2 (%3)")
                .arg(deferred.msgId(), deferred.message())
                .arg(deferred.componentCode()),
            LogError);
        report({ TReceiveOutcome::Deferred, deferred.msgId(), deferred.msgType(), deferred.message() });
        // Handed out again at once: the delivery client keeps no delay, and asking
        // again would only fetch it again.
        const bool seenBefore = deferredNow.contains(deferred.msgId());
        deferredNow.insert(deferred.msgId());
        return !seenBefore;
    } catch (const TDeliveryError &error) {
        logError(QStringLiteral("[Disp.Receive] Ошибка при вызове GetMessage:  ") + error.message()
                     + QStringLiteral(" (") + error.hexCode() + QLatin1Char(')'),
                 true);
        return false;
    }
    // A null message means nothing can be handed out now, so the pass ends.
    if (!message) {
        // Nothing can be handed out now: the rest waits out a retry delay.
        log(QStringLiteral("[Disp.Receive] Нет сообщений, готовых к приему"));
        return false;
    }
    log(QStringLiteral("[Disp.Receive] Успешный вызов GetMessage; MsgID=") + message->MsgID);
    // Removes the body file after handling, whether fileReceived returns or throws; the lambda
    // reads BodyFileName at exit, so a temp file set by fileReceived is removed too.
    const auto cleanup = qScopeGuard([&] { removeFile(message->BodyFileName); });
    return fileReceived(*message);
}

// Returns false only when the inbox could not be committed or rolled back into, which ends the
// pass.
bool TDisp::fileReceived(TDSMessage &message)
{
    if (m_intake->isProcessed(message.MsgID)) {
        // Handled before its commit was lost: take it out of the inbox once more.
        log(QStringLiteral("[Disp.Receive] Сообщение уже обработано; MsgID=") + message.MsgID);
        if (!commitGet())
            return false;
        report({ TReceiveOutcome::Duplicate, message.MsgID, message.MsgType, {} });
        return true;
    }
    if (message.BodyLength() == 0) {
        // An empty message would come back first again and again: it is set aside.
        const QString reason = QStringLiteral("При вызове GetMessage длина сообщения равна нулю");
        log(QStringLiteral("[Disp.Receive] ") + reason, LogError);
        // Set aside without content, then marked processed before the commit: if the commit fails,
        // the message returns and the duplicate branch above commits it later.
        m_intake->setAside(message, {}, reason);
        m_intake->markProcessed(message.MsgID);
        if (!commitGet())
            return false;
        report({ TReceiveOutcome::SetAside, message.MsgID, message.MsgType, reason });
        return true;
    }

    QByteArray content;
    QString record;
    try {
        // The body comes from memory when the driver gave no file, otherwise from the file, read
        // up to kMaxMessageFileSize.
        content = message.BodyFileName.isEmpty() ? message.Body()
                                                 : readFileWithCap(message.BodyFileName, kMaxMessageFileSize);
        keepMessageCopy(message);
        record = m_intake->write(message, content);
    } catch (const OrvaError &error) {
        // Not filed, so not committed: the message stays in the inbox.
        logError(QStringLiteral("[Disp.Receive] Ошибка: ") + error.message(), true);
        // A TDeliveryError from RollBackOnGet here is not caught locally and reaches receiveOnce's
        // handler.
        m_driver->RollBackOnGet();
        return false;
    }
    // Trace of a failed commit: the message goes back to the inbox and the record stays; the next
    // receive replays the record (marking the id processed), then GetMessage hands the message out
    // again and the duplicate branch commits it.
    if (!commitGet())
        return false; // the record is replayed at the next receive
    // Plugins need a body file, so one is written when the driver gave the body in memory;
    // receiveNext's guard then removes it.
    if (message.BodyFileName.isEmpty()) {
        message.BodyFileName = tempFile();
        saveFileAtomically(message.BodyFileName, content);
    }
    handleFiled(record, message, false);
    return true;
}

void TDisp::keepMessageCopy(const TDSMessage &message)
{
    if (!m_options.saveMessages)
        return;
    // AddLogFile answering 0 counts as written; an empty copy path counts as a failure.
    const QString copy = MessageCopyPath({}, true, true);
    if (copy.isEmpty() || AddLogFile(message.Body(), copy) != 0)
        log(QStringLiteral("При вызове CopyFile ") + QStringLiteral("не удалось записать копию сообщения"), LogError);
    else
        AddLogMessage(QStringLiteral("Запуск приема сообщения(в NewMessageHandler) принятое сообщение в файле ") + copy,
                      QLatin1String(kLogFile), LogInfo);
}

// False whenever the commit fails, whether the following rollback works or not; a rollback error
// is only logged.
bool TDisp::commitGet()
{
    log(QStringLiteral("[Disp.Receive] Вызов CommitOnGet..."));
    try {
        m_driver->CommitOnGet();
    } catch (const TDeliveryError &error) {
        logError(QStringLiteral("[Disp.Receive] Ошибка при вызове CommitOnGet: ") + error.message(), true);
        log(QStringLiteral("[Disp.Receive] Вызов RollBackOnGet..."));
        try {
            m_driver->RollBackOnGet();
            log(QStringLiteral("[Disp.Receive] Успешный вызов RollBackOnGet"));
        } catch (const TDeliveryError &rollback) {
            log(QStringLiteral("[Disp.Receive] Ошибка при вызове RollBackOnGet: ") + rollback.message(), LogError);
        }
        return false;
    }
    log(QStringLiteral("[Disp.Receive] Успешный вызов CommitOnGet"));
    return true;
}

// Routes without the journal: no record, no processed mark, no outcome signal.
TReceiveOutcome TDisp::ProcessingRecieve(TDSMessage &message)
{
    return route(message);
}

TReceiveOutcome TDisp::route(TDSMessage &message)
{
    // Processed unless an exception from the plugin says otherwise.
    TReceiveOutcome outcome { TReceiveOutcome::Processed, message.MsgID, message.MsgType, {} };
    static const char *const lines[] = {
        "[Disp.ProcessingRecieve] Ссылка на документ не найдена в OutDocs.xml; ID: ",
        "[Disp.ProcessingRecieve] Ошибка при снятии подписи с документа: ",
        "[Disp.ProcessingRecieve] Неизвестный тип сообщения: ",
        "[Disp.ProcessingRecieve] Не удалось скопировать файл: ",
        "[Disp.ProcessingRecieve] Ошибка чтения XML файла: ",
        "[Disp.ProcessingRecieve] Ошибка в структуре XML файла: ",
    };
    try {
        if (!m_plugins)
            throw EDispPluginException(message.MsgType, EDispPluginException::UnknownType);
        std::unique_ptr<TDispPlugin> plugin = m_plugins->CreatePlugin(message, QLatin1String(kLogFile));
        plugin->Execute();
    } catch (const EDispPluginException &error) {
        const int code = error.Code();
        // Codes 0 to 5 pick the line of the table above; any other code gets the generic parse
        // line.
        const QString line = code >= 0 && code <= 5
            ? QString::fromUtf8(lines[code]) + error.message()
            : QStringLiteral("[Disp.ProcessingRecieve] Ошибка при разборе сообщения: ") + error.message();
        // A signature failure reaches the status twice: the full log line through logError, then
        // the plugin's bare message.
        logError(line, code == EDispPluginException::SignatureFailed);
        if (code == EDispPluginException::SignatureFailed)
            emit statusText(error.message());
        outcome.kind = TReceiveOutcome::SetAside;
        outcome.text = line;
    } catch (const std::exception &error) {
        // Any other exception sets the message aside too, but is only logged.
        const QString line = QStringLiteral("[Disp.ProcessingRecieve] Ошибка при разборе сообщения: ") + errorText(error);
        log(line, LogError);
        outcome.kind = TReceiveOutcome::SetAside;
        outcome.text = line;
    }
    return outcome;
}

std::unique_ptr<TDSMessage> TDisp::ReadMessage(const QString &fileName)
{
    if (!checkLoaded("ReadMessage"))
        return nullptr;
    // Driver exceptions reach the caller.
    return m_driver->ReadMessage(fileName);
}

// --- Sending -------------------------------------------------------------------------------

void TDisp::markOurDocument(TDSMessage &message)
{
    // The inner document is the second element named "document" in document order; the mark
    // goes right after its name, and everything else of the body stays byte for byte.
    const QString text = QString::fromUtf8(message.Body());
    // QString::fromUtf8 replaces invalid sequences, so a round trip that changes the bytes shows
    // the body was not valid UTF-8.
    if (text.toUtf8() != message.Body())
        return; // not UTF-8: left as it is
    QXmlStreamReader reader(text);
    int seen = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // A body with any DTD is left unchanged.
        if (token == QXmlStreamReader::DTD)
            return;
        if (token != QXmlStreamReader::StartElement || reader.name() != QLatin1String("document"))
            continue;
        // The first "document" element is skipped; only the second is marked.
        if (++seen < 2)
            continue;
        if (reader.attributes().hasAttribute(QLatin1String("ourdoc")))
            return;
        // After a start element the reader's offset stands just past that tag's '>', so end - 1 is
        // the '>' itself.
        const qsizetype end = qsizetype(reader.characterOffset());
        // "<" cannot stand inside an attribute value, so the last one before the end of the
        // start tag opens it.
        const qsizetype start = text.lastIndexOf(QLatin1Char('<'), end - 1);
        if (start < 0 || QStringView(text).mid(start + 1, 8) != QLatin1String("document"))
            return;
        QString marked = text;
        marked.insert(start + 9, QStringLiteral(" ourdoc=\"1\""));
        message.SetBody(marked.toUtf8());
        return;
    }
}

void TDisp::ProcessingSend(TDSMessage &message, int mode, TSendResult &result, bool markOurDoc, bool showWait)
{
    // All six address fields are required; on failure Recipient is left untouched.
    if (message.From.Client.isEmpty() || message.From.Application.isEmpty() || message.From.Session.isEmpty()
        || message.To.Client.isEmpty() || message.To.Application.isEmpty() || message.To.Session.isEmpty()) {
        result.Failed = true;
        result.Message
            = QStringLiteral("Необходимо заполнить обязательные параметры получателя и отправителя сообщения!");
        return;
    }
    log(QStringLiteral("[Disp.ProcessingSend] Подготовка сообщения..."));
    log(QString::fromUtf8(emptyElement("from", { { "client", message.From.Client },
                                                 { "application", message.From.Application },
                                                 { "session", message.From.Session } })));
    log(QString::fromUtf8(emptyElement("to", { { "client", message.To.Client },
                                               { "application", message.To.Application },
                                               { "session", message.To.Session } })));
    log(QString::fromUtf8(emptyElement("document", { { "type", message.MsgType },
                                                     { "version", message.Version },
                                                     { "id", message.DocID } })));
    if (mode == 0 && markOurDoc)
        markOurDocument(message);
    // The journal copy is what is sent, so it is made after the mark.
    if (m_options.saveMessages) {
        const QString copy = MessageCopyPath({}, false, true);
        if (!copy.isEmpty() && AddLogFile(message.Body(), copy) == 0)
            log(QStringLiteral("[Disp.ProcessingSend] Сообщение на отправку; Тело сообщения в файле ") + copy);
    }
    if (mode == 0) {
        log(QStringLiteral("[Disp.ProcessingSend] Передача сообщения в SendMessageDS"));
        SendMessageDS(message, showWait, result);
    } else {
        log(QStringLiteral("[Disp.ProcessingSend] Передача сообщения в SendMessageFile"));
    }
    // Recipient is filled on every path past the address check, failed sends included.
    result.Recipient.Client = message.To.Client;
    result.Recipient.Application = message.To.Application;
    result.Recipient.Session = message.To.Session;
    result.Recipient.Name = DefineRecipientName(message.To.Client);
}

void TDisp::SendMessageDS(TDSMessage &message, bool showWait, TSendResult &result)
{
    // The result is reset first, so values from an earlier send never survive into this one.
    result.Message.clear();
    result.Failed = false;
    result.Blocked = false;
    if (!checkLoaded("SendMessageDS")) {
        result.Failed = true;
        result.Message = kNotLoaded + QLatin1Char('.');
        return;
    }
    if (!Connect(2)) {
        result.Failed = true;
        result.Message = kConnectFailed;
        return;
    }
    log(QStringLiteral("[Disp.SendMessageDS] Вызов PutMessage..."));
    QString msgId;
    try {
        msgId = m_driver->PutMessage(message);
    } catch (const TPutBlocked &blocked) {
        // Nothing was sent: the same request still waits for its answer.
        logError(QStringLiteral("[Disp.SendMessageDS] Ошибка при вызове PutMessage: ") + blocked.message(), true);
        result.Failed = true;
        result.Blocked = true;
        result.Message = blocked.message();
        return;
    } catch (const TDeliveryError &error) {
        logError(QStringLiteral("[Disp.SendMessageDS] Ошибка при вызове PutMessage: ") + error.message(), true);
        result.Failed = true;
        result.Message = GetStringOr(kSendFailedText, QStringLiteral("Ошибка при отправке сообщения."))
            + QLatin1Char(' ') + error.message();
        return;
    }
    // An empty id counts as a failed send, with no driver text to add.
    if (msgId.isEmpty()) {
        logError(QStringLiteral("[Disp.SendMessageDS] Ошибка при вызове PutMessage: ")
                     + QStringLiteral("система доставки не выдала идентификатор сообщения"),
                 true);
        result.Failed = true;
        result.Message = GetStringOr(kSendFailedText, QStringLiteral("Ошибка при отправке сообщения."));
        return;
    }
    log(QStringLiteral("[Disp.SendMessageDS] Успешный вызов PutMessage; MsgID=") + msgId);
    // From here on the message is in the delivery system: the send succeeded, whatever follows.
    result.Message = msgId;
    log(QStringLiteral("[Disp.SendMessageDS] Вызов CommitOnPut..."));
    try {
        m_driver->CommitOnPut();
        log(QStringLiteral("[Disp.SendMessageDS] Успешный вызов CommitOnPut"));
    } catch (const TDeliveryError &error) {
        // A failed commit is reported but leaves Failed false and the id in Message.
        logError(QStringLiteral("[Disp.SendMessageDS] Ошибка при вызове CommitOnPut: ") + error.message(), true);
    }
    // Waiting is offered only after a successful reconnect; polling starts either way.
    if (Connect(2)) {
        if (showWait)
            emit waitRequested();
    }
    StartPolling();
}

// --- Signing and verifying -----------------------------------------------------------------

bool TDisp::SetCryptoSign(const QString &sourceFile, const QString &targetFile)
{
    if (!checkLoaded("SetCryptoSign"))
        return false;
    if (m_options.serverName.trimmed().isEmpty()) {
        log(QStringLiteral("[Disp.SetCryptoSign] Отсутствует значение ConnectIni.ClSerName"), LogError);
        return false;
    }
    // The envelope gets a fresh name in the target's folder and is removed by the guard, whatever
    // SetSign does.
    const QString envelope = QFileInfo(targetFile).absolutePath() + QLatin1Char('/') + newGuidText() + QStringLiteral(".tmp");
    const auto cleanup = qScopeGuard([&] { removeFile(envelope); });
    try {
        const QByteArray source = readFileWithCap(sourceFile, kMaxMessageFileSize);
        QByteArray bytes;
        bytes += emptyElement("message", { { "datetime", Clock::current().now().toString(QStringLiteral("yyyyMMddhhmmss")) },
                                           { "notify", QStringLiteral("both") },
                                           { "log", QStringLiteral("n") } });
        // Dropping "/>" and adding ">" turns the empty element into the opening tag of `message`,
        // whose datetime is the clock's time as 14 digits.
        bytes.chop(2);
        bytes += ">\r\n";
        bytes += emptyElement("from", { { "client", GetDSName() },
                                        { "application", m_applicationName },
                                        { "session", QStringLiteral("s-tax-payer") } });
        bytes += "\r\n";
        bytes += emptyElement("to", { { "client", m_options.serverName },
                                      { "application", QStringLiteral("is-orva-server") },
                                      { "session", QStringLiteral("s-isorvaserver") } });
        bytes += "\r\n";
        // The source goes in byte for byte, unescaped, between the address lines and the closing
        // tag.
        bytes += source;
        bytes += "</message>";
        saveFileAtomically(envelope, bytes);
        log(QStringLiteral("[Disp.SetCryptoSign] Вызов SetSign..."));
        try {
            m_driver->SetSign(envelope, targetFile);
        } catch (const TDeliveryError &error) {
            // Only a SetSign failure reaches the status; failures reading the source or saving the
            // envelope are caught below and only logged.
            logError(QStringLiteral("[Disp.SetCryptoSign] Ошибка при вызове SetSign: ") + error.message(), true);
            return false;
        }
        log(QStringLiteral("[Disp.SetCryptoSign] Успешный вызов SetSign"));
        return true;
    } catch (const std::exception &error) {
        log(QStringLiteral("[Disp.SetCryptoSign] ") + errorText(error), LogError);
        return false;
    }
}

QByteArray TDisp::SetCryptoOnlySign(const QByteArray &content)
{
    // Empty bytes mean any failure, the driver not being loaded included.
    if (!checkLoaded("SetCryptoOnlySign"))
        return {};
    const QString input = tempFile();
    const QString output = tempFile();
    // Both temporary files are removed on every exit, so neither the unsigned nor the signed copy
    // stays in Temp.
    const auto cleanup = qScopeGuard([&] {
        removeFile(input);
        removeFile(output);
    });
    try {
        saveFileAtomically(input, content);
        m_driver->SetSign(input, output);
        log(QStringLiteral("[Disp.SetCryptoOnlySign] Успешный вызов SetSign."));
        return readFileWithCap(output, kMaxMessageFileSize);
    } catch (const std::exception &error) {
        logError(QStringLiteral("[Disp.SetCryptoOnlySign] При вызове SetSign: ") + errorText(error), true);
        return {};
    }
}

QString TDisp::SetCryptoSignForUved(const QString &fileName)
{
    // Success answers the file name, failure this text plus the error, so callers tell them apart
    // by comparing with the name.
    const QString failed = GetStringOr(kSignFailedText, QStringLiteral("Ошибка при подписании файла."));
    if (!checkLoaded("SetCryptoSignForUved"))
        return failed;
    try {
        // The driver writes the signed form beside the file and then over it in one rename,
        // so the file is never lost or half-written.
        m_driver->SetSign(fileName, fileName);
        log(QStringLiteral("[Disp.SetCryptoSignForUved] Вызов SetSign..."));
        return fileName;
    } catch (const std::exception &error) {
        log(QStringLiteral("[Disp.SetCryptoSignForUved] ") + errorText(error), LogError);
        return failed + QLatin1Char(' ') + errorText(error);
    }
}

bool TDisp::isValidSignature(const TVerifyCryptoResultList *results)
{
    // Null or empty is invalid, and any nonzero Code fails the list; the Failed flag is not
    // consulted.
    if (!results || results->Count() == 0)
        return false;
    for (int i = 0; i < results->Count(); ++i)
        if (results->Items(i)->Code != 0)
            return false;
    return true;
}

std::unique_ptr<TVerifyCryptoResultList> TDisp::VerifyCryptoSign(const QString &signedFile, const QString &outputFile)
{
    log(QStringLiteral("[Disp.VerifyCryptoSign] Запуск..."));
    // Null only when no driver is loaded; every other path answers at least one item.
    if (!checkLoaded("VerifyCryptoSign"))
        return nullptr;
    const auto failedList = [](const QString &text, qint32 code) {
        auto list = std::make_unique<TVerifyCryptoResultList>();
        auto item = std::make_unique<TVerifyCryptoResult>();
        item->Failed = true;
        item->Code = code;
        item->ErrorText = text;
        list->Add(std::move(item));
        return list;
    };
    try {
        std::unique_ptr<TVerifyCryptoResultList> results = m_driver->VerifySign(signedFile, outputFile);
        log(QStringLiteral("[Disp.VerifyCryptoSign] Успешный вызов VerifySign"));
        // A report without a signature is "not signed", never an empty list.
        if (!results || results->Count() == 0)
            return failedList(QStringLiteral("Файл не подписан"), 330);
        for (int i = 0; i < results->Count(); ++i) {
            // Only the first failed item is logged; the list is returned whole.
            if (results->Items(i)->Failed) {
                log(QStringLiteral("[Disp.VerifyCryptoSign] ") + results->Items(i)->ErrorText, LogError);
                break;
            }
        }
        return results;
    } catch (const TDeliveryError &error) {
        log(QStringLiteral("[Disp.VerifyCryptoSign] %1 (%2)").arg(error.message()).arg(error.componentCode()), LogError);
        qint32 code = error.componentCode();
        // A negative component code with "330" in its text is taken as not signed.
        if (code < 0 && error.message().contains(QLatin1String("330")))
            code = 330;
        return failedList(error.message(), code);
    } catch (const std::exception &error) {
        log(QStringLiteral("[Disp.VerifyCryptoSign] ") + errorText(error), LogError);
        // Any other failure gives one item with code -1 and the resource text.
        return failedList(GetStringOr(kVerifyFailedText, QStringLiteral("Ошибка проверки электронной цифровой подписи.")),
                          -1);
    }
}

// --- Names and counts ----------------------------------------------------------------------

QString TDisp::GetDSName()
{
    // Empty when no driver is loaded, "Error" when the driver throws; SetCryptoSign puts this
    // value in its envelope's sender.
    if (!checkLoaded("GetDSName", "..."))
        return {};
    log(QStringLiteral("[Disp.GetDSName] Запуск получения имени КСД..."));
    try {
        const QString name = m_driver->GetDSName();
        log(QStringLiteral("[Disp.GetDSName] Получено имя КСД: ") + name);
        return name;
    } catch (const std::exception &error) {
        log(QStringLiteral("[Disp.GetDSName] Ошибка при получение имени КСД: ") + errorText(error), LogError);
        return QStringLiteral("Error");
    }
}

std::optional<QString> TDisp::committedMsgId(const QString &key)
{
    // Throws instead of answering nullopt, because nullopt means the message was never sent;
    // driver exceptions also reach the caller.
    if (!checkLoaded("committedMsgId"))
        throw TDeliveryError(kNotLoaded + QLatin1Char('.'));
    const std::optional<QString> msgId = m_driver->committedMsgId(key);
    log(QStringLiteral("[Disp.committedMsgId] ") + key + QStringLiteral(": ")
        + (msgId ? *msgId : QStringLiteral("сообщение не передавалось")));
    return msgId;
}

int TDisp::getOutBoxMessagesCount(bool onlyMine)
{
    // 0 when no driver is loaded, -1 when the driver fails.
    if (!checkLoaded("getOutBoxMessagesCount"))
        return 0;
    log(QStringLiteral("[Disp.getOutBoxMessagesCount] Инициализация вызова OutBoxMessages..."));
    try {
        const int count = m_driver->OutBoxMessages(onlyMine);
        log(QStringLiteral("[Disp.getOutBoxMessagesCount] Успешный вызов OutBoxMessages: ") + QString::number(count));
        return count;
    } catch (const std::exception &error) {
        log(QStringLiteral("[Disp.getOutBoxMessagesCount] Ошибка при вызове OutBoxMessages: ") + errorText(error),
            LogError);
        return -1;
    }
}

QString TDisp::DefineRecipientName(const QString &recipientClient)
{
    try {
        // The prefix is chosen by whether that marker occurs in the client; the common name is
        // everything after the prefix, so a client ending in the prefix followed by "VAT" yields
        // "VAT" and the authority text.
        const bool fisko3 = recipientClient.contains(QLatin1String("FISKO3"));
        const QString prefix = fisko3 ? QStringLiteral("C=KZ;O=FISKO3;CN=") : QStringLiteral("C=KZ;O=FISKO;CN=");
        const qsizetype at = recipientClient.indexOf(prefix);
        const QString commonName = at >= 0 ? recipientClient.mid(at + prefix.size()) : QString();
        QString name;
        static const QStringList authority
            = { QStringLiteral("REPORT"), QStringLiteral("VAT"), QStringLiteral("INCOME"), QStringLiteral("ISMOP") };
        if (authority.contains(commonName)) {
            name = GetStringOr(kAuthorityNameText, QStringLiteral("Налоговый орган"));
        } else {
            // Other names are looked up in the reference book; an empty admsubordinate leaves the
            // name empty, which becomes kUndefinedRecipient.
            const Authority agency = FindAuthority(recipientClient);
            if (!agency.admsubordinate.isEmpty())
                name = QStringLiteral("Уполномоченный орган: ") + agency.admsubordinate;
        }
        return name.isEmpty() ? kUndefinedRecipient : name;
    } catch (const std::exception &) {
        AddLogMessage(QStringLiteral("[Disp.DefineRecipientName] Ошибка при определении получателя; ToClient=")
                          + recipientClient,
                      {}, LogError);
        return kUndefinedRecipient;
    }
}

QMetaObject::Connection TDisp::RegisterWindow(QObject *window, const QString &msgType, std::function<void()> handler)
{
    // With the window as context the connection ends when the window is destroyed; the handler
    // runs only for processed messages of msgType, and the returned connection lets a caller
    // disconnect sooner.
    return connect(this, &TDisp::messageProcessed, window, [msgType, handler = std::move(handler)](const QString &type) {
        if (type == msgType)
            handler();
    });
}

// --- Crypto requests -----------------------------------------------------------------------

void TDisp::Crypto_SendCLRRequest(const QString &signer)
{
    if (!checkLoaded("Crypto_SendCLRRequest"))
        return;
    log(QStringLiteral("[Disp.Crypto_SendCLRRequest] Отправка запроса..."), LogError);
    // Request failures are only logged; the caller is not told.
    try {
        m_driver->Crypto_CRLRequest(signer);
    } catch (const std::exception &error) {
        log(QStringLiteral("[Disp.Crypto_SendCLRRequest] ") + errorText(error), LogError);
    }
}

void TDisp::Crypto_SendCertRequest(const QString &signer)
{
    if (!checkLoaded("Crypto_SendCertRequest"))
        return;
    log(QStringLiteral("[Disp.Crypto_SendCertRequest] Отправка запроса..."), LogError);
    try {
        m_driver->Crypto_CertRequest(signer);
    } catch (const std::exception &error) {
        log(QStringLiteral("[Disp.Crypto_SendCertRequest] ") + errorText(error), LogError);
    }
}

void TDisp::Crypto_DoneResponce(const TDSMessage &message)
{
    if (!checkLoaded("Crypto_DoneResponce"))
        return;
    // Driver exceptions reach the caller.
    m_driver->Crypto_DoneResponce(message);
}

TDispOptions TDispOptions::fromSettings(const QString &homeFolder, TINI &settings)
{
    TDispOptions options;
    options.homeFolder = homeFolder;
    options.driverId = settings.GetKortVersion();
    options.saveMessages = settings.GetSaveMessages();
    options.serviceIP = settings.GetServiceIP();
    options.serverName = settings.GetServerName();
    // An empty server name in the settings is filled in by GetServerName_v2 for this home and
    // driver id.
    if (options.serverName.isEmpty())
        GetServerName_v2(homeFolder, options.driverId, options.serverName);
    return options;
}

std::unique_ptr<TDispDriver> makeDeliveryDriver(const TDispOptions &options, int driverId, const QString &logFile)
{
    // Only ids 2 and 3 have drivers; null leaves TDisp without a loaded driver.
    if (driverId != 2 && driverId != 3)
        return nullptr;
    // The daemon is started only when the home asks for it: a daemon started here outlives
    // the program.
    const RegistryIni registry(options.homeFolder);
    const QString autoStart
        = registry.readValue(QLatin1String(kKortdKeyPath), QStringLiteral("AutoStart")).value_or(QString()).trimmed();
    // The daemon starts only when the options allow it and the home's AutoStart value is "1" or
    // "on" in any case.
    const bool start = options.startDaemon
        && (autoStart == QLatin1String("1") || autoStart.compare(QLatin1String("on"), Qt::CaseInsensitive) == 0);
    const char *classId = driverId == 2 ? TDispDriver_KORT2::kClassId : TDispDriver_KORT3::kClassId;
    // Empty when the daemon is not to start or no program is registered for the driver's class id.
    const QString daemon = start ? registeredProgram(registry, QLatin1String(classId)).value_or(QString()) : QString();
    if (driverId == 2) {
        Kort2Settings settings;
        settings.homeFolder = options.homeFolder;
        settings.logFile = logFile;
        settings.daemonProgram = daemon;
        return std::make_unique<TDispDriver_KORT2>(std::move(settings));
    }
    // Driver 3 also gets the service address and the gate from the options.
    Kort3Settings settings;
    settings.homeFolder = options.homeFolder;
    settings.serviceIP = options.serviceIP;
    settings.logFile = logFile;
    settings.gate = options.gate;
    settings.daemonProgram = daemon;
    return std::make_unique<TDispDriver_KORT3>(std::move(settings));
}

} // namespace orva
