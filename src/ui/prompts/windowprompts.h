#pragma once
// The message boxes, file dialogs, report previews and modal windows every window of the
// desktop client shows, behind one replaceable seam: the windows run and are tested without
// anyone at the screen, a test answering only the questions it expects.

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <type_traits>

class QDialog;
class QWidget;

namespace orva {

class Report;

// A notice with an OK button; an empty caption is the program's name. Callers may leave the
// caption out, and handlers that do not care for it may take only the parent and the text.
class MessagePrompt
{
public:
    using Handler = std::function<void(QWidget *parent, const QString &text, const QString &caption)>;

    MessagePrompt() = default;
    template<typename F, typename = std::enable_if_t<std::is_invocable_v<F &, QWidget *, const QString &>
                                  || std::is_invocable_v<F &, QWidget *, const QString &, const QString &>>>
    MessagePrompt(F handler)
    {
        if constexpr (std::is_invocable_v<F &, QWidget *, const QString &, const QString &>)
            m_handler = std::move(handler);
        else
            m_handler = [handler = std::move(handler)](QWidget *parent, const QString &text,
                            const QString &) mutable { handler(parent, text); };
    }

    void operator()(QWidget *parent, const QString &text, const QString &caption = {}) const
    {
        if (m_handler)
            m_handler(parent, text, caption);
    }
    explicit operator bool() const { return bool(m_handler); }

private:
    Handler m_handler;
};

struct WindowPrompts
{
    // A file dialog started in `start` (a folder or a proposed name); empty when cancelled.
    using FileChoice = std::function<QString(
        QWidget *parent, const QString &title, const QString &start, const QString &filter)>;

    MessagePrompt error;
    MessagePrompt warning;
    MessagePrompt inform;
    // A question; answers the button pressed.
    std::function<QMessageBox::StandardButton(QWidget *parent, const QString &text,
        const QString &caption, QMessageBox::StandardButtons buttons)>
        ask;
    FileChoice openFile;
    // Saving adds the first suffix of the filter when the name has none.
    FileChoice saveFile;
    // Several files at once; empty when cancelled.
    std::function<QStringList(
        QWidget *parent, const QString &title, const QString &start, const QString &filter)>
        openFiles;
    // A folder; empty when none was chosen.
    std::function<QString(QWidget *parent, const QString &caption)> chooseFolder;
    // A report's preview (print, PDF, CSV), modal.
    std::function<void(QWidget *parent, const Report &report, const QString &caption)> preview;
    // Runs a modal window a window made and answers its result code; tests accept or reject
    // it without an event loop of its own.
    std::function<int(QDialog &dialog)> runDialog;

    // An OK/Cancel question through `ask`; true for OK.
    bool confirmed(QWidget *parent, const QString &text, const QString &caption = {}) const;

    // Message boxes, the program's own file dialogs and the report preview.
    static WindowPrompts standard();
};

} // namespace orva
