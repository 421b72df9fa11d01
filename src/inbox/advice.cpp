/*
 * Reads advice files and imports them into the notice list. A file is read with a size cap: plain
 * XML goes straight to parse, and anything else is verified through TDisp into a temporary copy
 * whose content is parsed instead. parse finds the document element and makes one TAdvice per
 * advice with readAdvice, which reads the fixed fields and then walks the subtree with collect for
 * violations and their details. importAdviceFromMedia applies the accepted advices to the list and
 * records each change, so that a failed copy or save can be undone in reverse order before the
 * error is rethrown.
 */
#include "inbox/advice.h"

#include "delivery/disp.h"
#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"
#include "foundation/guid.h"
#include "foundation/logging/logging.h"
#include "foundation/textnum.h"
#include "foundation/xml/xmldocument.h"
#include "inbox/remotenoticelist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

namespace orva {

namespace {

const XMLNode *child(const XMLNode *node, const char *name)
{
    // A null parent gives null, so child(node, "cc") followed by field(cc, ...) yields empty
    // strings when the element is absent.
    return node ? node->ChildByName(QString::fromLatin1(name)) : nullptr;
}

// The value named `name` of an element: its attribute, else the text of its child element.
QString field(const XMLNode *node, const char *name)
{
    if (!node)
        return {};
    const QString key = QString::fromLatin1(name);
    if (node->HasAttribute(key))
        return node->GetAttribute(key);
    const XMLNode *element = node->ChildByName(key);
    return element ? element->GetValue() : QString();
}

// The walk sorts elements into three cases: a detail element becomes a violation, an add_detail
// element becomes a detail, and any other element is searched further down. Neither detail nor
// add_detail is searched below itself.
void collect(const XMLNode *node, TAdvice &advice, int depth)
{
    // Deeper than any advice goes: a bound for hostile input.
    if (depth > 64)
        return;
    for (const XMLNode *item : node->Children()) {
        const QString &name = item->GetName();
        if (name == QLatin1String("detail")) {
            advice.violations.append({ field(item, "trouble_id"), field(item, "trouble_descript") });
        } else if (name == QLatin1String("add_detail")) {
            AdviceDetail detail;
            detail.troubleId = field(item, "trouble_id");
            // The fields keep file order: first every attribute except trouble_id, then the child
            // elements.
            for (const XMLAttribute &attribute : item->Attributes()) {
                if (attribute.name != QLatin1String("trouble_id"))
                    detail.fields.append({ attribute.name, attribute.value });
            }
            for (const XMLNode *part : item->Children()) {
                // A child that has children of its own gives no field and is not searched.
                if (part->GetName() != QLatin1String("trouble_id") && !part->HasChildren())
                    detail.fields.append({ part->GetName(), part->GetValue() });
            }
            advice.details.append(detail);
        } else {
            collect(item, advice, depth + 1);
        }
    }
}

TAdvice readAdvice(const XMLNode *node)
{
    TAdvice advice;
    // The number and rnn are trimmed because they are tested and compared later. A number made
    // only of blanks becomes empty, so acceptedAdvice skips that advice.
    advice.uvedprnum = field(node, "uvedprnum").trimmed();
    advice.rnn = field(node, "rnn").trimmed();
    advice.taxPayerName = field(node, "tax_payer_name");
    const XMLNode *cc = child(node, "cc");
    advice.ccTaxPeriod = field(cc, "taxperiod");
    advice.ccId = field(cc, "id");
    advice.ccName = field(cc, "name");
    advice.createDate = field(node, "create_date");
    const XMLNode *period = child(node, "taxperiod");
    advice.periodType = field(period, "type");
    advice.periodRdate = field(period, "rdate");
    advice.periodQuarter = field(period, "kvartal");
    advice.periodMonth = field(period, "month");
    advice.periodYear = field(period, "year");
    advice.udate = field(node, "udate");
    const XMLNode *range = child(node, "date");
    advice.dateFrom = field(range, "from");
    advice.dateTo = field(range, "to");
    advice.declarationType = field(node, "dekl_type");
    advice.docType = field(node, "doctype");
    // The walk starts at the advice element itself at depth 0, so detail elements are found
    // anywhere below it within the bound, including inside cc or taxperiod.
    collect(node, advice, 0);
    return advice;
}

bool looksLikeXml(const QByteArray &bytes)
{
    // A UTF-8 byte order mark and leading white space are skipped, and only a following '<' counts
    // as plain XML. An empty or blank file answers false, so it takes the signed path.
    qsizetype i = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < bytes.size() && (bytes.at(i) == ' ' || bytes.at(i) == '\t' || bytes.at(i) == '\r' || bytes.at(i) == '\n'))
        ++i;
    return i < bytes.size() && bytes.at(i) == '<';
}

} // namespace

QString TAdvice::periodText() const
{
    QStringList parts;
    for (const QString &part : { periodType, periodRdate })
        if (!part.isEmpty())
            parts << part;
    // For example, type "T", quarter "2" and everything else empty give "T 2 квартал".
    if (!periodQuarter.isEmpty())
        parts << periodQuarter + QStringLiteral(" квартал");
    for (const QString &part : { periodMonth, periodYear })
        if (!part.isEmpty())
            parts << part;
    return parts.join(QLatin1Char(' '));
}

QString TAdvice::rangeText() const
{
    if (dateFrom.isEmpty() && dateTo.isEmpty())
        return {};
    // When only one bound is set, the other side stays empty in the text.
    return QStringLiteral("c ") + dateFrom + QStringLiteral(" по ") + dateTo;
}

QList<AdviceDetail> TAdvice::detailsOf(const QString &troubleId) const
{
    QList<AdviceDetail> found;
    for (const AdviceDetail &detail : details)
        if (detail.troubleId == troubleId)
            found.append(detail);
    return found;
}

namespace advicefile {

QList<TAdvice> parse(const QByteArray &bytes, const QString &sourceName)
{
    XMLDocument document;
    document.LoadFromBuffer(bytes);
    const XMLNode *root = document.Root();
    // A message wrapper is replaced by its document child. If that child is missing, root becomes
    // null and the FileError below is thrown.
    if (root && root->GetName() == QLatin1String("message"))
        root = root->ChildByName(QStringLiteral("document"));
    if (!root || root->GetName() != QLatin1String("document"))
        throw FileError(QStringLiteral("%1: не уведомление (нет элемента document)").arg(sourceName));
    QList<TAdvice> advices;
    // A uvedprnum, as a child or as an attribute, marks the document as a single advice. Otherwise
    // every child element is read as an advice, even one with no number; acceptedAdvice skips
    // those later.
    if (root->ChildByName(QStringLiteral("uvedprnum"))
        || root->HasAttribute(QStringLiteral("uvedprnum"))) {
        advices.append(readAdvice(root));
        return advices;
    }
    for (const XMLNode *item : root->Children())
        advices.append(readAdvice(item));
    return advices;
}

QByteArray verifiedContent(const QString &path, TDisp &disp, const QString &tempFolder)
{
    QDir().mkpath(tempFolder);
    // Each output file gets a fresh GUID name, so two verifications never write the same file. The
    // guard removes the file on every exit, throws included, after its content has been read.
    const QString output = QDir(tempFolder).filePath(newGuidText() + QStringLiteral(".xml"));
    const auto removeOutput = qScopeGuard([&output] { QFile::remove(output); });
    const std::unique_ptr<TVerifyCryptoResultList> results = disp.VerifyCryptoSign(path, output);
    if (!results)
        throw OrvaError(QStringLiteral("Клиент доставки не подключён: подпись файла %1 не проверить")
                            .arg(QDir::toNativeSeparators(path)));
    // A failed result throws with its own text before the overall validity check, so "Файл не
    // подписан" is raised only when no single result failed.
    for (int i = 0; i < results->Count(); ++i) {
        if (results->Items(i)->Failed)
            throw OrvaError(results->Items(i)->ErrorText);
    }
    if (!TDisp::isValidSignature(results.get()))
        throw OrvaError(QStringLiteral("Файл не подписан"));
    return readFileWithCap(output, kMaxBytes);
}

QList<TAdvice> read(const QString &path, TDisp *disp, const QString &tempFolder)
{
    const QByteArray bytes = readFileWithCap(path, kMaxBytes);
    if (looksLikeXml(bytes))
        return parse(bytes, path);
    if (!disp)
        throw OrvaError(QStringLiteral("Файл %1 подписан, а клиент доставки не подключён")
                            .arg(QDir::toNativeSeparators(path)));
    return parse(verifiedContent(path, *disp, tempFolder), path);
}

} // namespace advicefile

namespace {

// False for an advice without its number (skipped, with a log line); a warning when it belongs
// to another taxpayer.
bool acceptedAdvice(const TAdvice &advice, const TRemoteNoticeList &list, const QString &file, AdviceImportResult &result)
{
    if (advice.uvedprnum.isEmpty()) {
        ++result.skipped;
        AddLogMessage(QStringLiteral("[TRemoteNoticeList.Import] В файле %1 уведомление без номера "
                                     "(uvedprnum) пропущено")
                          .arg(file),
            {}, LogError);
        return false;
    }
    // An advice for another taxpayer is still accepted, with only a warning. An empty rnn is not
    // compared at all.
    if (!advice.rnn.isEmpty() && advice.rnn != list.rnn())
        result.warnings << QStringLiteral("Уведомление %1 относится к налогоплательщику с РНН %2, "
                                          "а не к текущему (%3): после перезапуска оно не будет видно.")
                               .arg(advice.uvedprnum, advice.rnn, list.rnn());
    return true;
}

std::unique_ptr<TNotice> noticeOf(const TAdvice &advice)
{
    auto fresh = std::make_unique<TNotice>();
    fresh->regnum = advice.uvedprnum;
    fresh->rnn = advice.rnn;
    fresh->name = advice.taxPayerName;
    fresh->cc_taxperiod = advice.ccTaxPeriod;
    fresh->cc_number = advice.ccId;
    fresh->cc_type = advice.ccName;
    fresh->cc_date = advice.createDate;
    return fresh;
}

} // namespace

AdviceImportResult importAdviceFromMedia(TRemoteNoticeList &list, TDisp &disp, const QString &file,
    const QString &repositoryFolder, const QString &tempFolder)
{
    const QList<TAdvice> advices
        = advicefile::parse(advicefile::verifiedContent(file, disp, tempFolder), file);

    AdviceImportResult result;
    const QFileInfo source(file);
    // Not every file system keeps the creation time.
    QDateTime created = source.birthTime();
    if (!created.isValid())
        created = source.lastModified();
    const QString savedAt = created.toLocalTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    const QString today = Clock::current().today().toString(QStringLiteral("dd.MM.yyyy"));

    const QString folder = QDir(repositoryFolder).filePath(QStringLiteral("Notice"));
    const QString copy = QDir(folder).filePath(newGuidText());

    // For a notice that already existed, before is a copy taken ahead of any edit. For a notice
    // that was added, undo deletes it instead of restoring it.
    struct Change
    {
        TNotice *notice;
        TNotice before;
        bool added;
    };
    QList<Change> changes;
    auto undo = [&] {
        // Changes are undone newest first. When one number appears twice in a file, the first
        // change's snapshot, which is the original state, is written back last.
        for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
            if (it->added)
                list.Delete(it->notice);
            else
                *it->notice = it->before;
        }
        QFile::remove(copy);
    };

    for (const TAdvice &advice : advices) {
        if (!acceptedAdvice(advice, list, file, result))
            continue;
        TNotice *notice = list.FindByRegnum(advice.uvedprnum);
        if (notice) {
            // A second advice with the same number finds the notice added or edited by the first
            // one and is recorded as a change to it.
            changes.append({ notice, *notice, false });
        } else {
            notice = list.Add(noticeOf(advice));
            changes.append({ notice, {}, true });
        }
        notice->notice_receivedate = today;
        notice->floppysaved_datetime = savedAt;
        // Every notice points at the copy path before the copy exists, because the copy is written
        // only after the loop.
        notice->noticepath = copy;
        notice->state = noticestate::AdviceFromMedia;
        ++result.taken;
    }

    // When nothing was taken, nothing is copied or saved, and result.copy stays empty.
    if (result.taken > 0) {
        try {
            QDir().mkpath(folder);
            // The copy holds the file's original bytes as found on the media, not its verified
            // content.
            saveFileAtomically(copy, readFileWithCap(file, advicefile::kMaxBytes));
        } catch (const OrvaError &) {
            undo();
            throw;
        }
        result.copy = copy;
        // The error text is taken before undo runs, so the thrown error names the failed save.
        if (!list.Save()) {
            const QString why = list.lastError();
            undo();
            throw OrvaError(why);
        }
    }
    return result;
}

} // namespace orva
