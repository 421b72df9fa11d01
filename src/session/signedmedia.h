#pragma once
// Signed documents on removable media: saving a document signed for the authority (or signed
// by an authorised agency) to a disk, saving a document for an agency to sign, and reading
// back what comes on media: a signed document to open, an agency's answer to file like a
// received message. The windows and orva-cli call it; it asks and tells through
// SignedMediaPrompts.

#include "media/drivekind.h"
#include "media/mediaprompts.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>

namespace orva {

class TDisp;
class TDocumentData;
class TOutDocManager;
class TDocument;

class SignedMediaPrompts : public MediaPrompts
{
public:
    virtual void information(const QString &text) = 0;
    virtual void warning(const QString &text) = 0;
    virtual void error(const QString &text) = 0;
};

struct SignedMediaContext
{
    TDisp &disp;
    TOutDocManager &registry; // already read
    QString tempFolder;
    QString ownerId; // the logged-in user's id
    DriveProbe probe; // empty: the system's
    // Participant names of the authorised agencies, whose answers are taken from media.
    QStringList agencies;
    // Where the archive copies of documents handed to an agency go (Save/ in it).
    QString repositoryFolder;
};

enum class MediaSaveResult { Saved, Cancelled, Refused };

struct MediaSaveOutcome
{
    MediaSaveResult result = MediaSaveResult::Refused;
    QStringList files; // what was written on the medium
    QString text; // what the user was told last
};

class SignedMediaWriter
{
public:
    SignedMediaWriter(SignedMediaContext context, SignedMediaPrompts &prompts);

    // The signed form of the document written under `chosenFile` (a part set beside it when it
    // is large). A document signed by an agency (registry state 14) goes as that agency's file,
    // signed again and split; any other is checked, written in its submission form and signed
    // first. Nothing is written when signing fails.
    MediaSaveOutcome saveSignedDocument(TDocumentData &document, const QString &chosenFile);

    // A signed file placed under `chosenFile` by the kind of drive: a removable disk takes a
    // file up to the media part size as it is and a larger one in parts; a fixed disk takes a
    // small file in place of the chosen one (atomically) and asks the part size for a larger
    // one; other drives are refused.
    MediaSaveOutcome placeSignedFile(const QString &signedFile, const QString &chosenFile);

    // The document in its envelope for an authorised agency (`agencyClient`), split with the
    // agency signature into the folder of `chosenFile`, and its registry entry in state 17.
    // The archive copy under Save/ comes first: without it nothing is written.
    MediaSaveOutcome saveForAgency(TDocumentData &document, const QString &chosenFile, const QString &agencyClient);

    // The caption and the prompt of the part-size question (the prompt says that each part
    // carries 22 bytes more data than the size asked for, after its 22-byte header).
    static std::pair<QString, QString> partSizeQuestion();

    // The envelope written for an agency: declaration, message with its sender and recipient,
    // the document's submission form.
    static QByteArray agencyEnvelope(TDocumentData &document, const QString &dateTime, const QString &fromClient,
        const QString &agencyClient);

private:
    MediaSaveOutcome refuse(MediaSaveResult result, int box, const QString &text);
    MediaSaveOutcome splitInto(const QString &file, const QString &folder, quint16 signature, qint64 partSize,
        DriveKind kind);
    DriveKind driveOf(const QString &folder) const;

    SignedMediaContext m_context;
    SignedMediaPrompts &m_prompts;
};

// What opening a signed document from media came to.
struct SignedOpen
{
    QString documentFile; // the verified document, in Temp; empty when nothing opens
    QString failure; // shown as a warning
    bool cancelled = false; // the user stopped at a disk prompt; nothing to show
};

// How a set that does not lie whole in the chosen part's folder is gathered: on a removable
// disk (as `probe` tells; empty: the system's) the next disk is asked for through `prompts`;
// without prompts, or on any other drive, the missing part is the failure.
struct SignedOpenMedia
{
    DriveProbe probe;
    MediaPrompts *prompts = nullptr;
};

// The chosen file (a signed document, or one part of a set) reassembled when it is a part,
// and verified into a new file in Temp. Only the set that holds the chosen part is used.
SignedOpen openSignedDocument(
    TDisp &disp, const QString &tempFolder, const QString &chosenFile, const SignedOpenMedia &media = {});

// What reading agency answers from a folder came to.
struct AgencyMediaOutcome
{
    int accepted = 0;
    QStringList failures; // one per set or file refused, with the reason
};

// Every agency-signed set in `folder`: reassembled, verified, and, when it is an agency's
// "uo-sign" or "uo-refuse" about a document id in GUID form, handed to the plugins as if it had
// been received.
AgencyMediaOutcome receiveAgencyMedia(const SignedMediaContext &context, const QString &folder);

} // namespace orva
