/*
 * Builds the receipt confirmation for one sent document. After parsing, the command opens the home
 * folder and creates the store singleton, which a scope guard destroys on every return. It then
 * reads the outgoing register read-only, opens the certificate trust store, loads the confirmation
 * from the register, and writes the PDF plus an optional signed export. The signing callback
 * connects to the delivery client only when a signature is first requested.
 */
#include "confirmcommand.h"

#include "deliverycommands.h"

#include "delivery/crypto/cryptoerror.h"
#include "delivery/crypto/cryptohome.h"
#include "delivery/crypto/truststore.h"
#include "delivery/disp.h"
#include "foundation/atomicsave.h"
#include "foundation/logging/logging.h"
#include "foundation/settings/ini.h"
#include "foundation/texts/resourcestr.h"
#include "inbox/confirmdocument.h"
#include "inbox/outdocmanager.h"
#include "repository/store.h"
#include "ui/confirm/confirmreport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <memory>
#include <optional>

namespace orva::cli {

namespace {

// Exit codes: 0 written, 1 the confirmation could not be built, 2 any other failure.
constexpr int kWritten = 0;
constexpr int kNotBuilt = 1;
constexpr int kFailed = 2;

const char kUsage[] = "Использование: confirm ID_ДОКУМЕНТА -o ФАЙЛ.pdf [--export ФАЙЛ.xml]";

struct ConfirmArguments
{
    QString docId;
    QString pdfPath;
    QString exportPath;
};

std::optional<ConfirmArguments> parseArguments(const QStringList &arguments, QTextStream &err)
{
    ConfirmArguments parsed;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // -o and --export take the next argument as their value, and a repeat overwrites the
        // earlier one. Given as the last argument, they fall to the unknown-argument branch.
        if ((argument == QLatin1String("-o") || argument == QLatin1String("--export")) && i + 1 < arguments.size()) {
            (argument == QLatin1String("-o") ? parsed.pdfPath : parsed.exportPath) = arguments.at(++i);
        } else if (!argument.startsWith(QLatin1Char('-')) && parsed.docId.isEmpty()) {
            parsed.docId = argument;
        } else {
            err << QStringLiteral("Неизвестный аргумент \"%1\"").arg(argument) << Qt::endl << kUsage << Qt::endl;
            return std::nullopt;
        }
    }
    // Both the document id and the PDF path are required; the export is optional.
    if (parsed.docId.isEmpty() || parsed.pdfPath.isEmpty()) {
        err << kUsage << Qt::endl;
        return std::nullopt;
    }
    return parsed;
}

// Writes the PDF and, when asked, the signed export; on a failure neither stays.
int writeConfirmation(TConfirmDocument &confirmation, const QString &home, const ConfirmArguments &arguments,
    QTextStream &out, QTextStream &err)
{
    try {
        // The PDF is rendered in memory before anything is written, so a rendering failure leaves
        // no file behind.
        const QByteArray pdf = confirmationReport(confirmation, home).pdf();
        if (!arguments.exportPath.isEmpty())
            confirmation.SaveSigned(arguments.exportPath);
        // If saving the PDF fails after the export was written, the export is removed and the
        // error is rethrown to the outer handler.
        try {
            saveFileAtomically(arguments.pdfPath, pdf);
        } catch (const OrvaError &) {
            if (!arguments.exportPath.isEmpty())
                QFile::remove(arguments.exportPath);
            throw;
        }
    } catch (const OrvaError &error) {
        err << error.message() << Qt::endl;
        return kFailed;
    }
    out << QStringLiteral("Подтверждение %1: %2").arg(confirmation.DocID, QDir::toNativeSeparators(arguments.pdfPath));
    if (!arguments.exportPath.isEmpty())
        out << QStringLiteral(", выгрузка %1").arg(QDir::toNativeSeparators(arguments.exportPath));
    out << Qt::endl;
    return kWritten;
}

} // namespace

int runConfirmCommand(const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    const std::optional<ConfirmArguments> parsed = parseArguments(arguments, err);
    if (!parsed)
        return kFailed;

    const std::optional<QString> openedHome = openCommandHome(homeFolder, err);
    if (!openedHome)
        return kFailed;
    const QString &home = *openedHome;
    TStore &store = TStore::createInstance(home);
    // Runs on every return from here on, including the error returns, so the singleton never
    // outlives the command.
    const auto releaseStore = qScopeGuard([] { TStore::destroyInstance(); });
    TOutDocManager registry(store.OutDocsPath(), home);
    try {
        registry.RefreshReadOnly();
    } catch (const OutDocsReadError &error) {
        err << error.userText() << Qt::endl;
        return kFailed;
    }
    std::optional<crypto::TrustStore> trust;
    try {
        trust = crypto::TrustStore::open(crypto::homeCryptoFolder(home));
    } catch (const OrvaError &error) {
        err << QStringLiteral("Хранилище сертификатов не открыто: ") << error.message() << Qt::endl;
        return kFailed;
    }

    // The export is signed by the taxpayer's key, which only the delivery client holds.
    TINI settings(store.RootPath(), home);
    std::unique_ptr<TDisp> delivery;
    // delivery stays null after a failed connection, so each later signing request tries to
    // connect again. Until one succeeds, the callback returns the error text instead of a signing
    // result.
    StoreConfirmCrypto crypto(*trust, [&](const QString &file) {
        if (!delivery)
            delivery = connectDelivery(home, settings, err);
        if (!delivery)
            return GetStringOr(452, QStringLiteral("Ошибка при подписании файла.")) + QStringLiteral(" Нет клиента доставки.");
        return DispConfirmCrypto(*delivery).sign(file);
    });
    TConfirmDocument confirmation(&registry, crypto, store.TempPath(), &store);
    // A confirmation that cannot be loaded from the register gives exit code 1 and the reason from
    // failure(), not the general failure code.
    if (!confirmation.LoadFromRegistry(parsed->docId)) {
        err << confirmation.failure() << Qt::endl;
        return kNotBuilt;
    }
    return writeConfirmation(confirmation, home, *parsed, out, err);
}

} // namespace orva::cli
