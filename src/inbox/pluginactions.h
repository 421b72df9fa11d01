#pragma once
// What the plugins of received messages leave for after the receive loop: the windows they
// ask for (they open none inside the loop), and per message the registry entry they changed.
// The main window runs the queued windows once the loop has ended; orva-cli prints them.

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace orva {

class TDisp;

struct PluginAction
{
    enum Kind {
        ShowConfirmation, // the confirmation of `docId`
        ShowPrescription, // the prescription (version 3 refusal) of `docId`
        PreviewRefusal, // the print preview of the version 2 refusal of `docId`
        AskRestart, // ask whether to restart after the reference books changed (`text` says what)
        ReportSyncError, // the reference-book synchronisation failed with `text`
    };
    Kind kind = ShowConfirmation;
    QString docId;
    QString text; // what the window shows, for the kinds that show a text

    static QString kindName(Kind kind);
    bool operator==(const PluginAction &) const = default;
};

// What one message's plugin made of its registry entry.
struct PluginEntryResult
{
    QString plugin; // the plugin's log prefix
    QString entryId; // the entry's document id
    int state = 0; // its state after the plugin
};

class PluginActionQueue : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(const PluginAction &)>;

    explicit PluginActionQueue(QObject *parent = nullptr);

    // Queues `action` unless the same one waits already.
    void add(const PluginAction &action);
    const QList<PluginAction> &pending() const { return m_pending; }
    // The queued actions, which leave the queue.
    QList<PluginAction> take();

    // The window that shows actions of `kind`; none: such actions are logged and dropped.
    void setHandler(PluginAction::Kind kind, Handler handler);
    // Runs the queued actions in order, each once; an action queued meanwhile runs too.
    void run();
    // Runs the queue each time a receive of `disp` has ended (also after the second look a
    // notification during the receive asked for).
    void runAfterReceive(TDisp &disp);

    void noteResult(const QString &msgId, const PluginEntryResult &result);
    // The last result noted for `msgId`, which leaves the list.
    std::optional<PluginEntryResult> takeResult(const QString &msgId);

private:
    QList<PluginAction> m_pending;
    QHash<int, Handler> m_handlers;
    QHash<QString, PluginEntryResult> m_results;
    bool m_running = false;
};

} // namespace orva
