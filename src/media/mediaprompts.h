#pragma once
// What the work with removable media asks the user: the desktop client answers with message
// boxes and an input window, orva-cli and tests without anyone at the screen.

#include <QString>

#include <optional>

namespace orva {

class MediaPrompts
{
public:
    virtual ~MediaPrompts() = default;
    // A text with an OK button only (put in the disk for a part).
    virtual void inform(const QString &text) = 0;
    // A text with OK and Cancel; true for OK.
    virtual bool retry(const QString &text) = 0;
    // The part size in bytes, asked in a numeric input window; nothing when cancelled.
    virtual std::optional<qint64> askPartSize(const QString &caption, const QString &prompt, qint64 preset) = 0;
};

} // namespace orva
