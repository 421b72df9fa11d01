/*
 * Tick elements (check box, application check box, radio button) hold "0", "1" or nothing.
 * Validate accepts exactly those texts, storedForm trims and reads an integer, and normalizeLoaded
 * turns whatever a file holds into "1" or "0". Storing a "1" first runs beforeStore: it ticks the
 * partner of "vd_u", clears the element with the opposite contract role and, for radios, clears
 * the rest of the group. Radios register with their page on construction, and that page list is
 * what the group clearing walks.
 */
#include "document/checkelements.h"

#include "document/documentdata.h"
#include "document/documentexceptions.h"
#include "document/form.h"
#include "document/page.h"
#include "foundation/texts/resourcestr.h"

namespace orva {

namespace {

constexpr StringId kZeroOrOne = 1647;

// The page's element with that registry role, if any.
BaseElement *roleElement(const Page &page, const char *role)
{
    // Walks the form elements in page order and returns the first that has the role; nullptr when
    // none has it.
    for (BaseElement *element : page.formElements()) {
        if (element->hasRole(role))
            return element;
    }
    return nullptr;
}

} // namespace

TickElement::TickElement(
    Page &page, const TMSXMLDOMNode &node, ElementPlacement placement, ElementType type)
    : BaseElement(page, node, placement, type)
{
    requireLength(node, true);
}

QString TickElement::Validate(const QString &text) const
{
    // The raw text is compared without trimming, so " 1" is refused here although storedForm would
    // accept it.
    if (text.isEmpty() || text == QLatin1String("0") || text == QLatin1String("1"))
        return {};
    return GetStringOr(kZeroOrOne, QStringLiteral("Допустимые значения: 0 или 1."));
}

StoredValue TickElement::storedForm(const QString &text) const
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    bool ok = false;
    // Reading a number lets " 01 " pass as 1 and be stored as "1"; "2" or "x" gives an error and
    // no value.
    const qlonglong value = t.toLongLong(&ok);
    if (!ok || (value != 0 && value != 1))
        return { {}, GetStringOr(kZeroOrOne, QStringLiteral("Допустимые значения: 0 или 1.")) };
    return { QString::number(value), {} };
}

QString TickElement::normalizeLoaded(const QString &text, const QString &, bool)
{
    // The file holds a tick as "1" or anything else, which is written back as "0".
    const QString t = text.trimmed();
    bool ok = false;
    const qlonglong value = t.toLongLong(&ok);
    // Empty text fails the conversion and so loads as "0", unlike storedForm, which keeps it
    // empty.
    return ok && value == 1 ? QStringLiteral("1") : QStringLiteral("0");
}

void TickElement::beforeStore(int sheet, int row, const QString &text)
{
    // Only ticking has side effects; storing "0" or empty leaves the partners alone.
    if (text != QLatin1String("1"))
        return;
    if (tag() == QLatin1String("vd_u")) {
        // For forms that DocumentExceptions lists, the partner is "vr_d", which is also made view
        // only; otherwise "vd_d" is ticked.
        if (DocumentExceptions::ticksVrdForVdu(form().id())) {
            if (BaseElement *vrd = page().FindElement(QStringLiteral("vr_d"))) {
                vrd->SetValue(sheet, row, QStringLiteral("1"));
                vrd->setViewOnly(true);
            }
        } else if (BaseElement *vdd = page().FindElement(QStringLiteral("vd_d"))) {
            vdd->SetValue(sheet, row, QStringLiteral("1"));
        }
    }
    const char *other = hasRole("po_kontraktu") ? "vne_kontrakta"
        : hasRole("vne_kontrakta")              ? "po_kontraktu"
                                                : nullptr;
    if (other) {
        // The partner is the first element with the opposite role; it is left alone when that
        // element is this one.
        if (BaseElement *partner = roleElement(page(), other); partner && partner != this)
            partner->SetValue(sheet, row, QStringLiteral("0"));
    }
}

CheckElement::CheckElement(Page &page, const TMSXMLDOMNode &node, ElementPlacement placement)
    : TickElement(page, node, placement, ElementType::Check)
{
    SetRawValue(QStringLiteral("0"));
}

ApplicationCheckElement::ApplicationCheckElement(
    Page &page, const TMSXMLDOMNode &node, ElementPlacement placement)
    : TickElement(page, node, placement, ElementType::ApplicationCheck)
{
    const TMSXMLDOMNode check = checkOf(node);
    m_checkValue = check.getAttribute(QStringLiteral("value"));
    if (check.hasAttribute(QStringLiteral("def_value")))
        applyDefault(check.getAttribute(QStringLiteral("def_value")));
    else
        SetRawValue(QStringLiteral("0"));
}

RadioElement::RadioElement(Page &page, const TMSXMLDOMNode &node, ElementPlacement placement)
    : TickElement(page, node, placement, ElementType::Radio)
{

    // Without an ind attribute m_group stays 0, so all such radios on the page form one group.
    if (!node.getAttribute(QStringLiteral("ind")).isEmpty())
        m_group = node.getAttribute(QStringLiteral("ind")).toInt();
    if (!node.getAttribute(QStringLiteral("ptype")).isEmpty()) {
        m_setvalue = node.getAttribute(QStringLiteral("setvalue"));
        m_getvalue = node.getAttribute(QStringLiteral("getvalue"));
        // Read only when ptype is given; the value is clamped to 0..255, so "300" becomes 255.
        m_ptype = qBound(0, node.getAttribute(QStringLiteral("ptype")).toInt(), 255);
    }
    page.addRadio(this);
}

void RadioElement::beforeStore(int sheet, int row, const QString &text)
{
    TickElement::beforeStore(sheet, row, text);
    if (text != QLatin1String("1"))
        return;
    // After the base step, every radio of the page whose group equals m_group is set to "0", this
    // one included.
    for (BaseElement *element : page().radioElements()) {
        auto *radio = static_cast<RadioElement *>(element);
        if (radio->group() == m_group)
            radio->SetValue(sheet, row, QStringLiteral("0"));
    }
}

} // namespace orva
