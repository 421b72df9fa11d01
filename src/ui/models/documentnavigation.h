#pragma once
// Which page commands of the document window are shown and enabled for the form on screen:
// the state behind the tool bar's and the "Файл" menu's navigation, without widgets.

#include "document/form.h"

#include <QString>

namespace orva {

// One command's appearance: the tool button's visibility, the menu item's and button's state.
struct CommandState
{
    bool visible = true;
    bool enabled = true;
    bool operator==(const CommandState &) const = default;
};

struct NavigationState
{
    bool pageInfoVisible = false;
    QString pageInfo; // "current/count" of a list form
    CommandState wizard;
    CommandState addSheet;
    CommandState deleteSheet;
    CommandState pageUp;
    CommandState pageDown;
    CommandState goToPage;
    // Commands that change the document: hidden in a document opened only for viewing.
    bool editingVisible = true;
    // The main window's whole-document check follows the user's right to enter forms.
    bool documentCheckEnabled = true;
    bool operator==(const NavigationState &) const = default;
};

struct NavigationInput
{
    QString docType;
    QString version;
    FormKind formKind = FormKind::Simple;
    int sheetCount = 1;
    int currentPage = 1;
    bool viewOnly = false;
    bool inputRight = true;
};

class DocumentNavigation
{
public:
    static NavigationState compute(const NavigationInput &input);
    // Document versions whose list forms are shown without sheet navigation.
    static bool hidesSheetNavigation(const QString &docType, const QString &version);
};

} // namespace orva
