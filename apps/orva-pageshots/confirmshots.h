#pragma once
// Pictures of the confirmation window (plain, with the authority's extra data, the notice of
// form 210.00), its printed report and the prescription preview.

#include <QString>

class QWidget;

namespace orva {

// Saves confirm_plain, confirm_extra, confirm_210, report_confirmation and
// report_prescription, each with `suffix`, into `folder`.
void shootConfirmWindows(const QString &home, const QString &folder, const QString &suffix, QWidget *parent);

} // namespace orva
