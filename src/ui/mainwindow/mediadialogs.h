#pragma once
// The small windows of media work: the numeric input of the part size.

#include <QString>

#include <memory>

class QInputDialog;
class QWidget;

namespace orva {

// The part-size input window with `caption`, `prompt` and `preset` (bytes).
std::unique_ptr<QInputDialog> makePartSizeInput(QWidget *parent, const QString &caption, const QString &prompt, qint64 preset);

} // namespace orva
