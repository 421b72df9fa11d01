#include "document/elementfactory.h"

#include "document/checkelements.h"
#include "document/currencyelement.h"
#include "document/dateelement.h"
#include "document/docerror.h"
#include "document/numericelement.h"
#include "document/page.h"
#include "document/textelements.h"

namespace orva {

std::unique_ptr<BaseElement> createElement(
    Page &page, const TMSXMLDOMNode &node, ElementPlacement placement)
{
    const QString type = node.getAttribute(QStringLiteral("type"));
    if (type == QLatin1String("numeric"))
        return std::make_unique<NumericElement>(page, node, placement);
    if (type == QLatin1String("currency"))
        return std::make_unique<CurrencyElement>(page, node, placement);
    if (type == QLatin1String("date"))
        return std::make_unique<DateElement>(page, node, placement);
    if (type == QLatin1String("check"))
        return std::make_unique<CheckElement>(page, node, placement);
    if (type == QLatin1String("app-check"))
        return std::make_unique<ApplicationCheckElement>(page, node, placement);
    if (type == QLatin1String("radio"))
        return std::make_unique<RadioElement>(page, node, placement);
    if (type == QLatin1String("string"))
        return std::make_unique<StringElement>(page, node, placement);
    if (type == QLatin1String("combobox"))
        return std::make_unique<ComboBoxElement>(page, node, placement);
    if (type == QLatin1String("comboedit"))
        return std::make_unique<ComboEditElement>(page, node, placement);
    if (type == QLatin1String("lookupcombobox"))
        return std::make_unique<LookupComboBoxElement>(page, node, placement);
    if (type == QLatin1String("label"))
        return std::make_unique<LabelElement>(page, node, placement);
    if (type == QLatin1String("memo"))
        return std::make_unique<StaticMemoElement>(page, node, placement);
    throw TDocError(DocErrorCode::UnknownElementType,
        QStringLiteral("Нарушена структура документа! Неизвестный тип элемента!\n")
            + QStringLiteral("Тип \"%1\" элемента %2 (%3, строка %4)")
                  .arg(type, node.getAttribute(QStringLiteral("tag")), page.structurePath(),
                      QString::number(node.lineNumber())));
}

} // namespace orva
