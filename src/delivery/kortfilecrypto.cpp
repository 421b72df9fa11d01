/*
 * Turns the daemon's crypto replies into driver-side results. kortVerify copies each signature
 * entry of the parsed report into the result list and passes the content on only when the report
 * is valid. kortSignFile reads the input under the message size cap, asks the daemon to sign it
 * and saves the signed bytes from the reply.
 */
#include "delivery/kortfilecrypto.h"

#include "delivery/crypto/verifyreport.h"
#include "delivery/dispdriver.h"
#include "delivery/kortclient.h"
#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"

namespace orva {

using kortproto::Frame;
using kortproto::Op;

KortVerified kortVerify(KortClient &client, const QByteArray &signedBytes)
{
    const Frame reply = client.call(Op::Verify, Frame().set("signed", signedBytes));
    const crypto::VerifyReport report = crypto::VerifyReport::parse(reply.value("report"));
    KortVerified verified;
    verified.results = std::make_unique<TVerifyCryptoResultList>();
    for (const crypto::SignatureResult &sign : report.signs) {
        auto item = std::make_unique<TVerifyCryptoResult>();
        item->Code = sign.code;
        // Any nonzero code marks the signature as failed, so only code 0 counts as a good
        // signature.
        item->Failed = sign.code != 0;
        item->ErrorText = sign.errorText;
        item->Signer = sign.signer;
        item->Time = sign.time;
        verified.results->Add(std::move(item));
    }
    verified.valid = report.isValid();
    if (verified.valid)
        verified.content = reply.value("content");
    return verified;
}

QByteArray kortReadInput(const QString &file, qint32 code)
{
    try {
        return readFileWithCap(file, kMaxMessageFileSize);
    } catch (const OrvaError &error) {
        // The read error is thrown again with the caller's code, so a failed read while signing is
        // reported as ErrCrypto.
        throw TDeliveryError(error.message(), code);
    }
}

void kortSignFile(KortClient &client, const QString &inputFile, const QString &outputFile)
{
    const QByteArray content = kortReadInput(inputFile, kortproto::ErrCrypto);
    const Frame reply = client.call(Op::Sign, Frame().set("content", content));
    saveFileAtomically(outputFile, reply.value("signed"));
}

} // namespace orva
