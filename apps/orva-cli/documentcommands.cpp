#include "documentcommands.h"

#include "taxpayer.h"

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/documentwalk.h"
#include "document/documentwriter.h"
#include "document/form.h"
#include "document/mergedocreader.h"
#include "document/multirowform.h"
#include "document/multisheetform.h"
#include "document/saxdocumentreader.h"
#include "document/textelements.h"
#include "formula/enginedocument.h"
#include "formula/recalctriggers.h"
#include "foundation/fileupdate.h"
#include "foundation/orvaerror.h"
#include "foundation/texts/resourcestr.h"
#include "repository/store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <memory>

namespace orva::cli {

namespace {

constexpr int kMaxSheet = 100000;

// A failure of a document command; the message names what is wrong.
class CommandError : public OrvaError
{
public:
    using OrvaError::OrvaError;
};

int failed(QTextStream &err, const QString &message)
{
    err << message << Qt::endl;
    return int(DocumentCommandExit::Failed);
}

// The texts of the home, so that messages read as in the program; without them the built-in
// Russian texts are used.
void loadTexts(const QString &homeFolder)
{
    try {
        TResourceStr::instance().setFolder(homeFolder);
        TResourceStr::instance().SetLanguage(1251);
    } catch (const OrvaError &) {
    }
}

// Where a REF points: PAGE.TAG, PAGE.TAG@S or PAGE.TAG@S:R.
struct Place
{
    BaseElement *element = nullptr;
    int sheet = 1;
    int row = -1; // the row id for a cell
};

Place resolve(TDocumentData &document, const QString &ref)
{
    static const QRegularExpression pattern(
        QStringLiteral("^([^.@:]+)\\.([^.@:]+)(?:@([0-9]+)(?::([0-9]+))?)?$"));
    const QRegularExpressionMatch match = pattern.match(ref);
    if (!match.hasMatch()) {
        throw CommandError(QStringLiteral("Ссылка \"%1\" не в виде СТРАНИЦА.ТЕГ, СТРАНИЦА.ТЕГ@ЛИСТ "
                                          "или СТРАНИЦА.ТЕГ@ЛИСТ:СТРОКА")
                               .arg(ref));
    }
    Place place;
    place.element = document.FindElement(match.captured(1), match.captured(2));
    if (!place.element || place.element->isWork())
        throw CommandError(QStringLiteral("В документе нет элемента \"%1\"").arg(ref));
    const Form &form = place.element->form();
    const bool hasSheet = match.capturedLength(3) > 0;
    const bool hasRow = match.capturedLength(4) > 0;
    place.sheet = hasSheet ? match.captured(3).toInt() : 1;
    if (place.sheet < 1 || place.sheet > kMaxSheet)
        throw CommandError(QStringLiteral("Лист в \"%1\" вне 1..%2").arg(ref).arg(kMaxSheet));
    if (!form.isList() && (place.sheet != 1 || hasRow))
        throw CommandError(
            QStringLiteral("Форма %1 не списочная: \"%2\" без листа и строки").arg(form.id(), ref));
    if (place.element->isInRowset()) {
        const int R = static_cast<const MultiRowForm &>(form).rowsPerSheet();
        const int row = hasRow ? match.captured(4).toInt() : 0;
        if (!hasSheet || row < 1 || row > R) {
            throw CommandError(
                QStringLiteral("Элемент \"%1\" в строках: нужна ссылка СТРАНИЦА.ТЕГ@ЛИСТ:СТРОКА, "
                               "строка 1..%2")
                    .arg(ref)
                    .arg(R));
        }
        place.row = (place.sheet - 1) * R + row;
    } else if (hasRow) {
        throw CommandError(
            QStringLiteral("Элемент \"%1\" не в строках: строку указывать не нужно").arg(ref));
    }
    return place;
}

void ensureSheet(Form &form, int sheet)
{
    if (auto *rows = dynamic_cast<MultiRowForm *>(&form)) {
        while (rows->sheetCount() < sheet)
            rows->AddSheet(true);
    } else if (auto *sheets = dynamic_cast<MultiSheetForm *>(&form)) {
        while (sheets->sheetCount() < sheet)
            sheets->AddSheet();
    }
}

// One value as a user types it: validated, put in its stored form, then the on-exit formula,
// the check, storage, the names from a reference book and the recalculation of what depends
// on it.
void applyValue(TDocumentData &document, const QString &assignment)
{
    const qsizetype eq = assignment.indexOf(QLatin1Char('='));
    if (eq <= 0)
        throw CommandError(QStringLiteral("Ожидалось ССЫЛКА=ЗНАЧЕНИЕ: \"%1\"").arg(assignment));
    const QString ref = assignment.left(eq);
    const QString text = assignment.mid(eq + 1);
    const Place place = resolve(document, ref);
    BaseElement &element = *place.element;
    const auto refused = [&](const QString &why) {
        return CommandError(
            QStringLiteral("%1: значение \"%2\" не принято: %3").arg(ref, text, why));
    };
    if (!element.isEditable())
        throw refused(QStringLiteral("элемент только для чтения"));
    if (const QString message = element.Validate(text); !message.isEmpty())
        throw refused(message);
    if (element.elementType() == ElementType::ComboBox) {
        const QStringList &items = static_cast<const ComboBoxElement &>(element).items();
        if (!text.isEmpty() && !items.isEmpty() && !items.contains(text))
            throw refused(QStringLiteral("нет в списке: ") + items.join(QStringLiteral(", ")));
    }
    ensureSheet(element.form(), place.sheet);
    // Stored as a reading of the file would store it, so a saved value reads back the same.
    QString stored = text;
    try {
        stored = element.LoadNormalize(text, element.GetValue(place.sheet, place.row));
    } catch (const OrvaError &error) {
        throw refused(error.message());
    }
    if (text.trimmed().isEmpty())
        stored.clear();
    // As the window leaves a field. A value the check finds wrong is stored there with a
    // warning; here nobody sees the warning, so the command fails and saves nothing.
    const FieldExit exit = leaveField(element, place.sheet, place.row, stored);
    if (!exit.stopMessage.isEmpty())
        throw refused(exit.stopMessage);
    if (!exit.checkMessage.isEmpty())
        throw refused(exit.checkMessage);
}

struct Options
{
    QStringList positional;
    QStringList assignments;
    QString output;
    QString user; // --user: the taxpayer logged in
    bool json = false;
};

Options parseOptions(const QStringList &arguments, bool allowJson, bool allowUser = false)
{
    Options options;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("-o")) {
            if (i + 1 >= arguments.size() || !options.output.isEmpty())
                throw CommandError(QStringLiteral("После -o нужно указать один файл"));
            options.output = arguments.at(++i);
        } else if (allowJson && argument == QLatin1String("--json")) {
            options.json = true;
        } else if (allowUser && argument == QLatin1String("--user")) {
            if (i + 1 >= arguments.size() || !options.user.isEmpty()
                || arguments.at(i + 1).isEmpty())
                throw CommandError(QStringLiteral("После --user нужно указать один логин"));
            options.user = arguments.at(++i);
        } else if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            throw CommandError(QStringLiteral("Неизвестный параметр \"%1\"").arg(argument));
        } else if (argument.contains(QLatin1Char('='))) {
            options.assignments.append(argument);
        } else {
            options.positional.append(argument);
        }
    }
    return options;
}

void applyAll(TDocumentData &document, const QStringList &assignments)
{
    for (const QString &assignment : assignments)
        applyValue(document, assignment);
    document.FlushChanges();
}

QString escaped(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            result += QLatin1String("\\\\");
            break;
        case '\n':
            result += QLatin1String("\\n");
            break;
        case '\r':
            result += QLatin1String("\\r");
            break;
        case '\t':
            result += QLatin1String("\\t");
            break;
        default:
            result += c;
        }
    }
    return result;
}

} // namespace

int runNewCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    Options options;
    try {
        options = parseOptions(arguments, false, true);
        if (options.positional.size() != 2 || options.output.isEmpty())
            throw CommandError(
                QStringLiteral("Использование: new ТИП ВЕРСИЯ -o ФАЙЛ [--user ЛОГИН] "
                               "[СТРАНИЦА.ТЕГ[@ЛИСТ[:СТРОКА]]=ЗНАЧЕНИЕ ...]"));
    } catch (const OrvaError &error) {
        return failed(err, error.message());
    }
    const QString &type = options.positional.at(0);
    const QString &version = options.positional.at(1);
    try {
        loadTexts(homeFolder);
        std::unique_ptr<LoggedInTaxpayer> taxpayer;
        if (!options.user.isEmpty()) {
            taxpayer = std::make_unique<LoggedInTaxpayer>(
                homeFolder, options.user, readPassword(options.user));
        }
        const std::unique_ptr<EngineDocument> created
            = EngineDocument::create(homeFolder, type, version, err);
        TDocumentData &document = created->document();
        if (taxpayer)
            fillPassportDefaults(document, taxpayer->passport());
        applyAll(document, options.assignments);
        TDocumentWriter(document, true).SaveToFile(options.output);
        out << QStringLiteral("Документ %1 версии %2 записан в %3, id %4")
                   .arg(type, version, options.output, document.GetId())
            << Qt::endl;
        return int(DocumentCommandExit::Ok);
    } catch (const OrvaError &error) {
        return failed(err,
            QStringLiteral("Документ %1 версии %2 не создан (%3): %4")
                .arg(type, version, options.output, error.message()));
    }
}

int runSetCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    Options options;
    try {
        options = parseOptions(arguments, false);
        if (options.positional.size() != 1)
            throw CommandError(QStringLiteral(
                "Использование: set ФАЙЛ СТРАНИЦА.ТЕГ[@ЛИСТ[:СТРОКА]]=ЗНАЧЕНИЕ ... [-o ФАЙЛ]"));
    } catch (const OrvaError &error) {
        return failed(err, error.message());
    }
    const QString &file = options.positional.at(0);
    const QString target = options.output.isEmpty() ? file : options.output;
    try {
        loadTexts(homeFolder);
        QString id;
        // Writers of one document take turns, so none of them loses another's values.
        updateFile(target, [&](const FileUpdate &update) {
            const std::unique_ptr<EngineDocument> opened
                = EngineDocument::open(homeFolder, file, err);
            TDocumentData &document = opened->document();
            applyAll(document, options.assignments);
            if (target == file)
                update.checkUnchanged();
            TDocumentWriter(document, true).SaveToFile(target);
            id = document.GetId();
        });
        out << QStringLiteral("Документ записан в %1, id %2").arg(target, id) << Qt::endl;
        return int(DocumentCommandExit::Ok);
    } catch (const OrvaError &error) {
        return failed(err,
            QStringLiteral("Документ %1 не изменён (%2): %3").arg(file, target, error.message()));
    }
}

int runMergeCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    Options options;
    QList<TMergeForms> chosen;
    try {
        options = parseOptions(arguments, false);
        if (options.positional.size() < 3 || !options.assignments.isEmpty())
            throw CommandError(
                QStringLiteral("Использование: merge ДОКУМЕНТ ФАЙЛ ФОРМА[:append] ... [-o ФАЙЛ]"));
        for (const QString &form : options.positional.mid(2)) {
            const QStringList parts = form.split(QLatin1Char(':'));
            if (parts.size() > 2 || parts.first().isEmpty()
                || (parts.size() == 2 && parts.at(1) != QLatin1String("append")))
                throw CommandError(QStringLiteral("Неверный выбор формы \"%1\"").arg(form));
            chosen.append({ parts.first(), parts.size() == 2 });
        }
    } catch (const OrvaError &error) {
        return failed(err, error.message());
    }
    const QString &file = options.positional.at(0);
    const QString &source = options.positional.at(1);
    const QString target = options.output.isEmpty() ? file : options.output;
    try {
        loadTexts(homeFolder);
        QString id;
        updateFile(target, [&](const FileUpdate &update) {
            const std::unique_ptr<EngineDocument> opened
                = EngineDocument::open(homeFolder, file, err);
            TDocumentData &document = opened->document();
            MergeDocumentFile(document, source, chosen);
            if (target == file)
                update.checkUnchanged();
            TDocumentWriter(document, true).SaveToFile(target);
            id = document.GetId();
        });
        out << QStringLiteral("Формы из %1 добавлены, документ записан в %2, id %3")
                   .arg(source, target, id)
            << Qt::endl;
        return int(DocumentCommandExit::Ok);
    } catch (const OrvaError &error) {
        return failed(err,
            QStringLiteral("Документ %1 не изменён (%2): %3").arg(file, target, error.message()));
    }
}

int runDumpCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    Options options;
    try {
        options = parseOptions(arguments, true);
        if (options.positional.size() != 1 || !options.assignments.isEmpty()
            || !options.output.isEmpty())
            throw CommandError(QStringLiteral("Использование: dump ФАЙЛ [--json]"));
    } catch (const OrvaError &error) {
        return failed(err, error.message());
    }
    const QString &file = options.positional.at(0);
    std::unique_ptr<TDocumentData> document;
    try {
        loadTexts(homeFolder);
        TStore store(homeFolder);
        // The file as it is: its own id and checksum, whatever the content.
        document = ReadDocumentFile(store, file, false, true);
    } catch (const OrvaError &error) {
        return failed(
            err, QStringLiteral("Документ %1 не прочитан: %2").arg(file, error.message()));
    }
    const TDocumentData &doc = *document;
    const QList<DocumentFileValue> values = documentFileValues(doc);
    if (options.json) {
        QJsonObject attributes;
        attributes.insert(QStringLiteral("type"), doc.type());
        attributes.insert(QStringLiteral("version"), doc.version());
        attributes.insert(QStringLiteral("id"), document->GetId());
        attributes.insert(QStringLiteral("crc"), qint64(doc.storedChecksum()));
        attributes.insert(QStringLiteral("part"), int(doc.part()));
        attributes.insert(QStringLiteral("kind"), int(doc.documentKind()));
        attributes.insert(QStringLiteral("period"), doc.periodCode());
        attributes.insert(QStringLiteral("rnn"), doc.rnn());
        QJsonArray list;
        for (const DocumentFileValue &v : values) {
            QJsonObject item;
            item.insert(QStringLiteral("form"), v.formId);
            item.insert(QStringLiteral("page"), v.pageCode);
            item.insert(QStringLiteral("tag"), v.tag);
            item.insert(QStringLiteral("sheet"), v.sheet > 0 ? QJsonValue(v.sheet) : QJsonValue());
            item.insert(
                QStringLiteral("row"), v.rowInSheet > 0 ? QJsonValue(v.rowInSheet) : QJsonValue());
            item.insert(QStringLiteral("value"), v.text);
            list.append(item);
        }
        QJsonObject root;
        root.insert(QStringLiteral("attributes"), attributes);
        root.insert(QStringLiteral("values"), list);
        out << QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented));
        out.flush();
        return int(DocumentCommandExit::Ok);
    }
    out << "type=" << escaped(doc.type()) << '\n'
        << "version=" << escaped(doc.version()) << '\n'
        << "id=" << escaped(document->GetId()) << '\n'
        << "crc=" << doc.storedChecksum() << '\n'
        << "part=" << int(doc.part()) << '\n'
        << "kind=" << int(doc.documentKind()) << '\n'
        << "period=" << escaped(doc.periodCode()) << '\n'
        << "rnn=" << escaped(doc.rnn()) << '\n';
    for (const DocumentFileValue &v : values) {
        out << v.formId << '/' << v.pageCode << '.' << v.tag;
        if (v.sheet > 0)
            out << '@' << v.sheet;
        if (v.rowInSheet > 0)
            out << ':' << v.rowInSheet;
        out << '=' << escaped(v.text) << '\n';
    }
    out.flush();
    return int(DocumentCommandExit::Ok);
}

} // namespace orva::cli
