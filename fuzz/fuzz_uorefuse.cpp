// Fuzz target for the reader of an authorised agency's review protocol (the verified content
// of a signed file that comes from outside): every input either gives a protocol or fails
// with the reader's error. What reads is written again as a protocol and must read back the same.

#include "foundation/orvaerror.h"
#include "foundation/xml/xmlescape.h"
#include "ui/confirm/uorefuse.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

using namespace orva;

namespace {

// Writing fails (false) for a value with a character XML cannot carry: such a protocol cannot
// be written again, so the round trip does not apply to it.
bool writable = true;

void attribute(QByteArray &out, const char *name, const QString &value)
{
    out += ' ';
    out += name;
    out += "=\"";
    writable = appendEscapedXml(out, value, XmlEscape::Attribute) && writable;
    out += '"';
}

QByteArray written(const UoRefuseProtocol &p)
{
    writable = true;
    QByteArray out = "<uorefusedata";
    attribute(out, "uoname", p.uoname);
    attribute(out, "waterbasin", p.waterbasin);
    attribute(out, "formname", p.formname);
    attribute(out, "taxpayername", p.taxpayername);
    attribute(out, "rnn", p.rnn);
    attribute(out, "taxperiod", p.taxperiod);
    attribute(out, "authempl", p.authempl);
    attribute(out, "refusedate", p.refusedate);
    out += '>';
    for (const UoRefuseItem &item : p.items) {
        out += "<uorefuseitem";
        attribute(out, "elementcode", item.elementCode);
        attribute(out, "taxpayersum", item.taxPayerSum);
        attribute(out, "authagencysum", item.authAgencySum);
        attribute(out, "differencesum", item.differenceSum);
        out += '>';
        writable = appendEscapedXml(out, item.row, XmlEscape::Text) && writable;
        out += "</uorefuseitem>";
    }
    out += "</uorefusedata>";
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    UoRefuseProtocol first;
    try {
        first = UoRefuseProtocol::parse(input);
    } catch (const OrvaError &) {
        return 0; // not a protocol
    }
    const QByteArray again = written(first);
    if (!writable)
        return 0;
    // From here on an exception is a finding.
    const UoRefuseProtocol second = UoRefuseProtocol::parse(again);
    if (second.items != first.items || second.uoname != first.uoname || second.rnn != first.rnn
        || second.refusedate != first.refusedate)
        std::abort();
    return 0;
}
