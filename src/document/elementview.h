#pragma once
// What an element tells the views that show it: its value changed, a row went away, its
// enabled state changed. Views implement this and register with the element.

namespace orva {

enum class ViewEnableState {
    Disabled = 0,
    Enabled = 1,
    EditableAgain = 2, // editable again after the edit mode was switched
};

class ElementView
{
public:
    virtual ~ElementView() = default;
    virtual void refresh() = 0;
    virtual void deleteRow(int row) = 0;
    virtual void setEnableState(ViewEnableState state) = 0;
};

} // namespace orva
