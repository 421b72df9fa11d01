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

namespace orva::cli {

namespace {

constexpr int kWritten = 0;
constexpr int kNotBuilt = 1;
constexpr int kFailed = 2;

const char kUsage[] = "Использование: confirm ID_ДОКУМЕНТА -o ФАЙЛ.pdf [--export ФАЙЛ.xml]";

} // namespace

int runConfirmCommand(const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    QString docId;
    QString pdfPath;
    QString exportPath;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if ((argument == QLatin1String("-o") || argument == QLatin1String("--export")) && i + 1 < arguments.size()) {
            (argument == QLatin1String("-o") ? pdfPath : exportPath) = arguments.at(++i);
        } else if (!argument.startsWith(QLatin1Char('-')) && docId.isEmpty()) {
            docId = argument;
        } else {
            err << QStringLiteral("Неизвестный аргумент \"%1\"").arg(argument) << Qt::endl << kUsage << Qt::endl;
            return kFailed;
        }
    }
    if (docId.isEmpty() || pdfPath.isEmpty()) {
        err << kUsage << Qt::endl;
        return kFailed;
    }

    const QString home = QDir::cleanPath(QDir(homeFolder).absolutePath());
    const QString logError = StartLogging(home);
    if (!logError.isEmpty()) {
        err << logError << Qt::endl;
        return kFailed;
    }
    try {
        TResourceStr::instance().setFolder(home);
        TResourceStr::instance().LoadDefaultLanguage();
    } catch (const OrvaError &) {
        // Without the home's texts the built-in ones are used.
    }
    TStore &store = TStore::createInstance(home);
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
    StoreConfirmCrypto crypto(*trust, [&](const QString &file) {
        if (!delivery)
            delivery = connectDelivery(home, settings, err);
        if (!delivery)
            return GetStringOr(452, QStringLiteral("Ошибка при подписании файла.")) + QStringLiteral(" Нет клиента доставки.");
        return DispConfirmCrypto(*delivery).sign(file);
    });
    TConfirmDocument confirmation(&registry, crypto, store.TempPath(), &store);
    if (!confirmation.LoadFromRegistry(docId)) {
        err << confirmation.failure() << Qt::endl;
        return kNotBuilt;
    }

    QByteArray pdf;
    try {
        pdf = confirmationReport(confirmation, home).pdf();
    } catch (const OrvaError &error) {
        err << error.message() << Qt::endl;
        return kFailed;
    }
    if (!exportPath.isEmpty()) {
        try {
            confirmation.SaveSigned(exportPath);
        } catch (const OrvaError &error) {
            err << error.message() << Qt::endl;
            return kFailed;
        }
    }
    try {
        saveFileAtomically(pdfPath, pdf);
    } catch (const OrvaError &error) {
        err << error.message() << Qt::endl;
        if (!exportPath.isEmpty())
            QFile::remove(exportPath);
        return kFailed;
    }
    out << QStringLiteral("Подтверждение %1: %2").arg(confirmation.DocID, QDir::toNativeSeparators(pdfPath));
    if (!exportPath.isEmpty())
        out << QStringLiteral(", выгрузка %1").arg(QDir::toNativeSeparators(exportPath));
    out << Qt::endl;
    return kWritten;
}

} // namespace orva::cli
