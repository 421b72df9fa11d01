#include "verifycommand.h"

#include "delivery/crypto/cmsverifier.h"
#include "delivery/crypto/cryptoerror.h"
#include "delivery/crypto/cryptohome.h"
#include "delivery/crypto/truststore.h"

#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"

#include <optional>

namespace orva::cli {

namespace {

constexpr int kValid = 0;
constexpr int kNotValid = 1;
constexpr int kFailure = 2;

} // namespace

int runVerifyCommand(const QStringList &arguments, const std::function<QString()> &homeFolder,
    QTextStream &out, QTextStream &err)
{
    QString file;
    QString output;
    QString storeFolder;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("-o") || argument == QLatin1String("--store")) {
            if (i + 1 >= arguments.size()) {
                err << QStringLiteral("После %1 нужно указать файл или папку").arg(argument)
                    << Qt::endl;
                return kFailure;
            }
            (argument == QLatin1String("-o") ? output : storeFolder) = arguments.at(++i);
        } else if (file.isEmpty()) {
            file = argument;
        } else {
            err << QStringLiteral("Лишний аргумент \"%1\"").arg(argument) << Qt::endl;
            return kFailure;
        }
    }
    if (file.isEmpty()) {
        err << QStringLiteral("Использование: verify ФАЙЛ [-o СОДЕРЖИМОЕ] [--store ПАПКА]")
            << Qt::endl;
        return kFailure;
    }

    QByteArray signedBytes;
    try {
        signedBytes = readFileWithCap(file, crypto::kMaxSignedFile);
    } catch (const FileError &error) {
        err << error.message() << Qt::endl;
        return kFailure;
    }
    std::optional<crypto::TrustStore> store;
    try {
        store = crypto::TrustStore::open(
            storeFolder.isEmpty() ? crypto::homeCryptoFolder(homeFolder()) : storeFolder);
    } catch (const crypto::CryptoError &error) {
        err << error.message() << Qt::endl;
        return kFailure;
    }

    const crypto::VerifyOutcome outcome = crypto::verifySigned(*store, signedBytes);
    out << QString::fromUtf8(outcome.report.toXml());
    out.flush();
    if (!outcome.report.isValid()) {
        const crypto::SignatureResult *first = nullptr;
        for (const crypto::SignatureResult &sign : outcome.report.signs) {
            if (sign.failed() && !first)
                first = &sign;
        }
        err << QStringLiteral("Подпись файла \"%1\" не прошла проверку: %2 (%3)")
                   .arg(file, first->errorText)
                   .arg(first->code)
            << Qt::endl;
        return kNotValid;
    }
    if (!output.isEmpty()) {
        try {
            saveFileAtomically(output, outcome.content);
        } catch (const FileError &error) {
            err << error.message() << Qt::endl;
            return kFailure;
        }
    }
    return kValid;
}

} // namespace orva::cli
