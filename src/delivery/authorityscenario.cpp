#include "delivery/authorityscenario.h"

#include <QRegularExpression>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orva {

namespace {

constexpr qint64 kMaxScenarioSize = 4 * 1024 * 1024;
constexpr qint64 kMaxBodySize = 64 * 1024 * 1024;

struct Token
{
    QString text;
    int column = 0; // 1-based, in characters
    bool quoted = false;
};

} // namespace

ScenarioError::ScenarioError(const QString &file, int line, int column, const QString &what)
    : OrvaError(QStringLiteral("%1:%2:%3: %4").arg(file).arg(line).arg(column).arg(what), 0,
        { file, line, column })
{
}

bool ScenarioRule::matches(const IncomingFacts &facts) const
{
    const auto holds = [](const QString &wanted, const QString &actual) {
        return wanted.isEmpty() || wanted == actual;
    };
    return holds(type, facts.type) && holds(docId, facts.docId) && holds(rnn, facts.rnn)
        && holds(operation, facts.operation);
}

Scenario Scenario::defaults()
{
    Scenario scenario;
    for (const char *type : { "rn-doc", "uo-sign", "CRYPTO" }) {
        ScenarioRule rule;
        rule.type = QLatin1String(type);
        scenario.m_rules << rule;
    }
    ScenarioRule confirmRequest;
    confirmRequest.operation = QStringLiteral("confirm-request");
    scenario.m_rules << confirmRequest;
    // A document-status request is answered with the status of what it asks for.
    ScenarioRule status;
    status.type = QStringLiteral("request-doc-status");
    status.action = ScenarioRule::Action::Answer;
    status.answerType = QStringLiteral("rn-doc-list");
    scenario.m_rules << status;
    ScenarioRule rest;
    rest.action = ScenarioRule::Action::Silent;
    scenario.m_rules << rest;
    return scenario;
}

const ScenarioRule *Scenario::match(const IncomingFacts &facts) const
{
    for (const ScenarioRule &rule : m_rules)
        if (rule.matches(facts))
            return &rule;
    return nullptr;
}

Scenario Scenario::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ScenarioError(path, 0, 0, QStringLiteral("cannot be read: ") + file.errorString());
    if (file.size() > kMaxScenarioSize)
        throw ScenarioError(path, 0, 0, QStringLiteral("is larger than %1 bytes").arg(kMaxScenarioSize));
    return parse(file.readAll(), path, QFileInfo(path).absolutePath());
}

Scenario Scenario::parse(const QByteArray &bytes, const QString &fileName, const QString &folder)
{
    Scenario scenario;
    const QString text = QString::fromUtf8(bytes);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int lineIndex = 0; lineIndex < lines.size(); ++lineIndex) {
        const int lineNo = lineIndex + 1;
        QString line = lines.at(lineIndex);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const auto fail = [&](int column, const QString &what) {
            throw ScenarioError(fileName, lineNo, column, what);
        };

        // Words separated by blanks; a value may be quoted ("a \"b\"") after its "=".
        QList<Token> tokens;
        int i = 0;
        while (i < line.size()) {
            const QChar c = line.at(i);
            if (c == QLatin1Char('#'))
                break;
            if (c.isSpace()) {
                ++i;
                continue;
            }
            Token token;
            token.column = i + 1;
            while (i < line.size() && !line.at(i).isSpace()) {
                if (line.at(i) == QLatin1Char('"')) {
                    token.quoted = true;
                    const int open = i;
                    ++i;
                    bool closed = false;
                    while (i < line.size()) {
                        if (line.at(i) == QLatin1Char('\\') && i + 1 < line.size()) {
                            token.text += line.at(i + 1);
                            i += 2;
                            continue;
                        }
                        if (line.at(i) == QLatin1Char('"')) {
                            closed = true;
                            ++i;
                            break;
                        }
                        token.text += line.at(i++);
                    }
                    if (!closed)
                        fail(open + 1, QStringLiteral("the quoted value is not closed"));
                    continue;
                }
                token.text += line.at(i++);
            }
            tokens << token;
        }
        if (tokens.isEmpty())
            continue;

        if (tokens.first().text != QLatin1String("when"))
            fail(tokens.first().column, QStringLiteral("a rule begins with \"when\", not \"%1\"").arg(tokens.first().text));
        ScenarioRule rule;
        rule.line = lineNo;
        int t = 1;
        for (; t < tokens.size() && tokens.at(t).text != QLatin1String("then"); ++t) {
            const Token &token = tokens.at(t);
            const int eq = token.text.indexOf(QLatin1Char('='));
            if (eq <= 0)
                fail(token.column, QStringLiteral("a condition is name=value, not \"%1\"").arg(token.text));
            const QString name = token.text.left(eq);
            const QString value = token.text.mid(eq + 1);
            if (value.isEmpty())
                fail(token.column + eq + 1, QStringLiteral("the condition %1 has no value").arg(name));
            if (name == QLatin1String("type"))
                rule.type = value;
            else if (name == QLatin1String("docid"))
                rule.docId = value;
            else if (name == QLatin1String("rnn"))
                rule.rnn = value;
            else if (name == QLatin1String("op"))
                rule.operation = value;
            else
                fail(token.column, QStringLiteral("unknown condition \"%1\" (type, docid, rnn, op)").arg(name));
        }
        if (t >= tokens.size())
            fail(line.size() + 1, QStringLiteral("the rule has no \"then\""));
        if (t + 1 >= tokens.size())
            fail(tokens.at(t).column + 4, QStringLiteral("\"then\" is not followed by an action"));
        const Token &actionToken = tokens.at(t + 1);
        const QString action = actionToken.text;
        if (action == QLatin1String("confirm"))
            rule.action = ScenarioRule::Action::Confirm;
        else if (action == QLatin1String("refuse"))
            rule.action = ScenarioRule::Action::Refuse;
        else if (action == QLatin1String("answer"))
            rule.action = ScenarioRule::Action::Answer;
        else if (action == QLatin1String("silent"))
            rule.action = ScenarioRule::Action::Silent;
        else if (action == QLatin1String("advice"))
            rule.action = ScenarioRule::Action::Advice;
        else
            fail(actionToken.column,
                 QStringLiteral("unknown action \"%1\" (confirm, refuse, answer, silent, advice)").arg(action));

        bool hasBody = false;
        for (int o = t + 2; o < tokens.size(); ++o) {
            const Token &token = tokens.at(o);
            const int eq = token.text.indexOf(QLatin1Char('='));
            const QString name = eq < 0 ? token.text : token.text.left(eq);
            const QString value = eq < 0 ? QString() : token.text.mid(eq + 1);
            const int valueColumn = token.column + int(eq) + 1;
            const auto needValue = [&] {
                if (eq < 0 || value.isEmpty())
                    fail(token.column, QStringLiteral("the option %1 needs a value (%1=...)").arg(name));
            };
            const auto noValue = [&] {
                if (eq >= 0)
                    fail(token.column, QStringLiteral("the option %1 takes no value").arg(name));
            };
            if (name == QLatin1String("delay")) {
                needValue();
                bool ok = false;
                const int ms = value.toInt(&ok);
                if (!ok || ms < 0 || ms > 3600000)
                    fail(valueColumn, QStringLiteral("the delay is milliseconds from 0 to 3600000, not \"%1\"").arg(value));
                rule.delayMs = ms;
            } else if (name == QLatin1String("version")) {
                needValue();
                rule.version = value;
            } else if (name == QLatin1String("type")) {
                needValue();
                rule.answerType = value;
            } else if (name == QLatin1String("code")) {
                needValue();
                rule.code = value;
            } else if (name == QLatin1String("text")) {
                if (eq < 0)
                    fail(token.column, QStringLiteral("the option text needs a value (text=...)"));
                rule.text = value;
            } else if (name == QLatin1String("body")) {
                needValue();
                hasBody = true;
                if (value.startsWith(QLatin1Char('@')) && !token.quoted) {
                    const QString path = QDir(folder).absoluteFilePath(value.mid(1));
                    QFile file(path);
                    if (!file.open(QIODevice::ReadOnly))
                        fail(valueColumn, QStringLiteral("the body file %1 cannot be read: %2").arg(path, file.errorString()));
                    if (file.size() > kMaxBodySize)
                        fail(valueColumn, QStringLiteral("the body file %1 is larger than %2 bytes").arg(path).arg(kMaxBodySize));
                    rule.body = file.readAll();
                } else {
                    rule.body = value.toUtf8();
                }
            } else if (name.startsWith(QLatin1String("link.")) || name.startsWith(QLatin1String("error."))) {
                const bool link = name.startsWith(QLatin1String("link."));
                const QString attribute = name.mid(link ? 5 : 6);
                static const QRegularExpression xmlName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.-]*$"));
                if (!xmlName.match(attribute).hasMatch())
                    fail(token.column, QStringLiteral("\"%1\" is not an attribute name").arg(attribute));
                if (eq < 0)
                    fail(token.column, QStringLiteral("the option %1 needs a value").arg(name));
                (link ? rule.linkAttributes : rule.errorAttributes).append({ attribute, value });
            } else if (name == QLatin1String("duplicate")) {
                noValue();
                rule.duplicate = true;
            } else if (name == QLatin1String("tamper")) {
                noValue();
                rule.tamper = true;
            } else if (name == QLatin1String("unsigned")) {
                noValue();
                rule.unsignedAnswer = true;
            } else if (name == QLatin1String("file")) {
                needValue();
                rule.adviceFile = QDir(folder).absoluteFilePath(value);
            } else if (name == QLatin1String("also")) {
                needValue();
                QString error;
                const auto followUps = parseFollowUps(value, error);
                if (!followUps)
                    fail(valueColumn, error);
                rule.followUps = *followUps;
            } else if (name == QLatin1String("sign-as")) {
                needValue();
                rule.signAs = value;
            } else if (name == QLatin1String("notes")) {
                needValue();
                if (value != QLatin1String("none") && value != QLatin1String("asked"))
                    fail(valueColumn, QStringLiteral("notes is \"none\" or \"asked\", not \"%1\"").arg(value));
                rule.notes = value == QLatin1String("asked");
            } else {
                fail(token.column, QStringLiteral("unknown option \"%1\"").arg(name));
            }
        }
        if (rule.action == ScenarioRule::Action::Advice && rule.adviceFile.isEmpty())
            fail(actionToken.column, QStringLiteral("\"advice\" needs file=..."));
        if (rule.action == ScenarioRule::Action::Answer
            && (rule.answerType.isEmpty() || (!hasBody && !isGeneratedAnswerType(rule.answerType))))
            fail(actionToken.column, QStringLiteral("\"answer\" needs type=... and body=..."));
        if (rule.action == ScenarioRule::Action::Confirm && !rule.version.isEmpty()
            && rule.version != QLatin1String("1") && rule.version != QLatin1String("2"))
            fail(actionToken.column, QStringLiteral("an rn-confirm has version 1 or 2"));
        if (rule.action == ScenarioRule::Action::Refuse && !rule.version.isEmpty()
            && rule.version != QLatin1String("2") && rule.version != QLatin1String("3"))
            fail(actionToken.column, QStringLiteral("an rn-refuse has version 2 or 3"));
        scenario.m_rules << rule;
    }
    scenario.m_rules << defaults().m_rules;
    return scenario;
}

} // namespace orva
