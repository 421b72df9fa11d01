/*
 * Turns an agency's signed review protocol into a UoRefuseProtocol, and that into a printable
 * Report. readSigned checks that the file exists and has ConfirmCrypto verify it into a temporary
 * copy. It rejects the file if any signature failed, then hands the copy's bytes to parse. parse
 * finds the uorefusedata node and copies its attributes and its uorefuseitem rows. uoRefuseReport
 * loads the home template and fills its named fields and its rows from the protocol.
 */
#include "ui/confirm/uorefuse.h"

#include "delivery/dsmessage.h"
#include "foundation/guid.h"
#include "foundation/orvaerror.h"
#include "foundation/xml/xmldocument.h"
#include "foundation/xml/xmlnode.h"
#include "inbox/confirmdocument.h"
#include "report/reporttemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

namespace orva {

namespace {

// An agency's protocol is a few rows; a file far larger is no protocol.
constexpr qint64 kMaxProtocolBytes = 16 * 1024 * 1024;

// Accepts two layouts. A root named uorefusedata is the protocol itself, and a root named document
// yields its uorefusedata child, or null when it has none. Any other root name, or no root at all,
// gives null, so parse throws.
const XMLNode *protocolNode(const XMLDocument &xml)
{
    const XMLNode *root = xml.Root();
    if (!root)
        return nullptr;
    if (root->GetName() == QLatin1String("uorefusedata"))
        return root;
    if (root->GetName() == QLatin1String("document"))
        return root->ChildByName(QStringLiteral("uorefusedata"));
    return nullptr;
}

} // namespace

UoRefuseProtocol UoRefuseProtocol::parse(const QByteArray &content)
{
    XMLDocument xml;
    xml.LoadFromBuffer(content);
    const XMLNode *data = protocolNode(xml);
    if (!data)
        throw OrvaError(QStringLiteral("Нарушена структура документа (ожидался узел \"uorefusedata\")"));
    UoRefuseProtocol protocol;
    const auto field = [data](const char *name) { return data->GetAttribute(QString::fromLatin1(name)); };
    protocol.uoname = field("uoname");
    protocol.waterbasin = field("waterbasin");
    protocol.formname = field("formname");
    protocol.taxpayername = field("taxpayername");
    protocol.rnn = field("rnn");
    protocol.taxperiod = field("taxperiod");
    protocol.authempl = field("authempl");
    protocol.refusedate = field("refusedate");
    // Only uorefuseitem children become rows, kept in document order, and other children are
    // skipped. The row number is the element's own text, trimmed, and the other four columns are
    // its attributes.
    for (const XMLNode *item : data->Children()) {
        if (item->GetName() != QLatin1String("uorefuseitem"))
            continue;
        const auto value = [item](const char *name) { return item->GetAttribute(QString::fromLatin1(name)); };
        protocol.items.append({ item->GetValue().trimmed(), value("elementcode"), value("taxpayersum"),
            value("authagencysum"), value("differencesum") });
    }
    return protocol;
}

UoRefuseProtocol UoRefuseProtocol::readSigned(ConfirmCrypto &crypto, const QString &path, const QString &tempFolder)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        throw OrvaError(QStringLiteral("Отсутствует файл(") + path + QLatin1Char(')'));
    QDir().mkpath(tempFolder);
    // A fresh GUID name on each call keeps this call's verified copy apart from any other file in
    // the same folder.
    const QString verified = QDir(tempFolder).filePath(newGuidText());
    // The guard deletes the verified copy on every way out, including the throws below, so only
    // the parsed result outlives the call.
    const auto removeVerified = qScopeGuard([&verified] { QFile::remove(verified); });
    const std::unique_ptr<TVerifyCryptoResultList> results = crypto.verify(path, verified);
    // A null or empty result list means nothing was verified, and that is treated as a failure
    // rather than as a pass.
    if (!results || results->Count() == 0)
        throw OrvaError(QStringLiteral("Подпись не проверена (") + path + QLatin1Char(')'));
    // One failed signature among several is enough to reject the file. The message is that
    // signature's own error text followed by the path.
    for (int i = 0; i < results->Count(); ++i)
        if (results->Items(i)->Failed)
            throw OrvaError(results->Items(i)->ErrorText + QStringLiteral(" (") + path + QLatin1Char(')'));
    QFile file(verified);
    // The size cap is checked before readAll, so a file over 16 MiB is refused without being
    // loaded into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxProtocolBytes)
        throw OrvaError(QStringLiteral("Не удалось прочитать проверенный протокол (") + path + QLatin1Char(')'));
    return parse(file.readAll());
}

Report uoRefuseReport(const UoRefuseProtocol &protocol, const QString &homeFolder)
{
    Report report(ReportTemplate::load(QDir(homeFolder).filePath(QStringLiteral("Reports/uorefuse.xml"))));
    const QList<std::pair<const char *, const QString *>> fields { { "UoName", &protocol.uoname },
        { "WaterBasin", &protocol.waterbasin }, { "FormName", &protocol.formname },
        { "TaxpayerName", &protocol.taxpayername }, { "RNN", &protocol.rnn }, { "TaxPeriod", &protocol.taxperiod },
        { "AuthEmpl", &protocol.authempl }, { "RefuseDate", &protocol.refusedate } };
    // Every field must exist in the template. The first name that setText refuses stops the fill
    // with a ReportError naming it, before any rows are appended.
    for (const auto &[name, value] : fields)
        if (!report.setText(QString::fromLatin1(name), *value))
            throw ReportError(QStringLiteral("Шаблон протокола не содержит поля ") + QString::fromLatin1(name));
    // The water basin's label goes with an empty basin.
    report.setVisible(QStringLiteral("WaterBasin_Label"), !protocol.waterbasin.isEmpty());
    for (const UoRefuseItem &item : protocol.items)
        report.appendRow(QStringList { item.row, item.elementCode, item.taxPayerSum, item.authAgencySum, item.differenceSum });
    return report;
}

} // namespace orva
