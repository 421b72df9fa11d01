/*
 * Turns the document window's inputs into a NavigationState. compute starts from the defaults and
 * hides every page command for simple forms and for the versions in the table. Otherwise it fills
 * the page counter and enables paging by position. It keeps no state, so it can be called again
 * after every page change.
 */
#include "ui/models/documentnavigation.h"

#include <QLatin1String>

namespace orva {

namespace {

struct VersionCase
{
    const char *type;
    const char *version;
};

// These versions keep one sheet per list form; paging through them would only show the
// same sheet's layout without data.
constexpr VersionCase kWithoutSheetNavigation[] = {
    { "d510.00", "3" },
    { "d510.00", "4" },
    { "d510.00", "7" },
    { "d701.01", "3" },
    { "d701.01", "4" },
    { "d701.02", "3" },
    { "d701.02", "4" },
};

} // namespace

bool DocumentNavigation::hidesSheetNavigation(const QString &docType, const QString &version)
{
    // Both type and version must match exactly; any version missing from the table keeps its
    // navigation.
    for (const VersionCase &c : kWithoutSheetNavigation) {
        if (docType == QLatin1String(c.type) && version == QLatin1String(c.version))
            return true;
    }
    return false;
}

NavigationState DocumentNavigation::compute(const NavigationInput &input)
{
    NavigationState state;
    state.editingVisible = !input.viewOnly;
    state.documentCheckEnabled = input.inputRight;
    if (input.formKind == FormKind::Simple || hidesSheetNavigation(input.docType, input.version)) {
        const CommandState hidden { false, false };
        state.wizard = state.addSheet = state.deleteSheet = hidden;
        state.pageUp = state.pageDown = state.goToPage = hidden;
        return state;
    }
    // Counts below 1 are taken as 1, and the page is clamped into range. For example, 3 sheets
    // with page 5 give "3/3", with page up enabled and page down disabled. Go-to-page keeps its
    // visible, enabled default in every list form.
    const int count = qMax(1, input.sheetCount);
    const int current = qBound(1, input.currentPage, count);
    state.pageInfoVisible = true;
    state.pageInfo = QStringLiteral("%1/%2").arg(current).arg(count);
    state.pageUp.enabled = current > 1;
    state.pageDown.enabled = current < count;
    state.deleteSheet.enabled = count > 1;
    if (input.viewOnly) {
        // Paging stays; nothing that changes the sheets or rows.
        const CommandState hidden { false, false };
        state.wizard = state.addSheet = state.deleteSheet = hidden;
    }
    return state;
}

} // namespace orva
