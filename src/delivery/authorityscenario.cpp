/*
 * Turns scenario text into an ordered list of rules and picks the rule for an incoming message.
 * Scenario::parse hands each line to a fresh RuleReader, which splits it into tokens, reads the
 * conditions up to "then", then the action, then the options, and finally checks that they fit
 * together. Any problem throws a ScenarioError naming file, line and column, so a bad line stops
 * the whole parse. The built-in rules are appended after the file's rules, and match returns the
 * first rule whose conditions all hold, so the file's rules take precedence.
 */
#include "delivery/authorityscenario.h"

#include <QRegularExpression>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace orva {

namespace {

// Upper limits for the scenario file and for a body=@FILE; load and readBody check them after
// opening and before reading anything.
constexpr qint64 kMaxScenarioSize = 4 * 1024 * 1024;
constexpr qint64 kMaxBodySize = 64 * 1024 * 1024;

// One word of a rule line; column is where the word starts, and quoted is set when any part of the
// word came from quotes.
struct Token
{
    QString text;
    int column = 0; // 1-based, in characters
    bool quoted = false;
};

// Reads one line of a scenario into a rule; every complaint names the file, line and column.
class RuleReader
{
public:
    // Only references to the file name and folder are kept, so both must outlive the reader; parse
    // uses each reader as a temporary within a single statement.
    RuleReader(const QString &fileName, const QString &folder, int lineNo)
        : m_fileName(fileName)
        , m_folder(folder)
        , m_lineNo(lineNo)
    {
        // The rule records its source line; the built-in rules keep 0.
        m_rule.line = lineNo;
    }

    // The rule of `line`; nothing for a blank or comment line.
    std::optional<ScenarioRule> read(const QString &line);

private:
    // Always throws, so code after a call to fail never runs with bad input.
    [[noreturn]] void fail(int column, const QString &what) const
    {
        throw ScenarioError(m_fileName, m_lineNo, column, what);
    }
    QList<Token> tokenize(const QString &line) const;
    // A value in quotes from `i` (at the opening quote) on; `i` ends after the closing one.
    void readQuoted(const QString &line, int &i, Token &token) const;
    // The conditions after "when"; returns the index of "then".
    int readConditions(const QList<Token> &tokens, int lineLength);
    void readAction(const Token &token);
    void readOption(const Token &token);
    void readBody(const Token &token, const QString &value, int valueColumn);
    void readAttribute(const Token &token, const QString &name, const QString &value, bool hasValue);
    void checkRule(const Token &actionToken) const;

    const QString &m_fileName;
    const QString &m_folder;
    const int m_lineNo;
    ScenarioRule m_rule;
    bool m_hasBody = false;
};

// Example: for "when type=rn-doc then refuse version=3", readConditions returns 2, the action is
// token 3, and options start at token 4.
std::optional<ScenarioRule> RuleReader::read(const QString &line)
{
    const QList<Token> tokens = tokenize(line);
    // A blank line, or one that is only a comment, gives no tokens and so no rule.
    if (tokens.isEmpty())
        return std::nullopt;
    if (tokens.first().text != QLatin1String("when"))
        fail(tokens.first().column, QStringLiteral("a rule begins with \"when\", not \"%1\"").arg(tokens.first().text));
    // readConditions has already checked that a token follows "then", so at(then + 1) is in range.
    const int then = readConditions(tokens, int(line.size()));
    const Token &actionToken = tokens.at(then + 1);
    readAction(actionToken);
    for (int o = then + 2; o < tokens.size(); ++o)
        readOption(tokens.at(o));
    // Runs last, because what an action requires depends on options such as file=, type= and
    // body=.
    checkRule(actionToken);
    return m_rule;
}

// Words separated by blanks; a value may be quoted ("a \"b\"") after its "=".
QList<Token> RuleReader::tokenize(const QString &line) const
{
    QList<Token> tokens;
    int i = 0;
    while (i < line.size()) {
        const QChar c = line.at(i);
        // Only a '#' at the start of a word begins a comment; inside an unquoted word ("a#b") or
        // inside quotes it is kept as text.
        if (c == QLatin1Char('#'))
            break;
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token token;
        // 1-based: a line "  when ..." gives "when" column 3.
        token.column = i + 1;
        // Quoted and unquoted pieces run together into one word until the next blank, so
        // text="Wrong period" becomes the single word "text=Wrong period".
        while (i < line.size() && !line.at(i).isSpace()) {
            if (line.at(i) == QLatin1Char('"'))
                readQuoted(line, i, token);
            else
                token.text += line.at(i++);
        }
        tokens << token;
    }
    return tokens;
}

void RuleReader::readQuoted(const QString &line, int &i, Token &token) const
{
    token.quoted = true;
    const int open = i++;
    while (i < line.size()) {
        if (line.at(i) == QLatin1Char('\\') && i + 1 < line.size()) {
            token.text += line.at(i + 1);
            i += 2;
            continue;
        }
        if (line.at(i) == QLatin1Char('"')) {
            ++i;
            return;
        }
        token.text += line.at(i++);
    }
    // The error points at the opening quote.
    fail(open + 1, QStringLiteral("the quoted value is not closed"));
}

// Starts after "when". A rule may have no conditions at all ("when then silent" matches
// everything). A condition named twice keeps its last value.
int RuleReader::readConditions(const QList<Token> &tokens, int lineLength)
{
    int t = 1;
    for (; t < tokens.size() && tokens.at(t).text != QLatin1String("then"); ++t) {
        const Token &token = tokens.at(t);
        const int eq = int(token.text.indexOf(QLatin1Char('=')));
        // eq <= 0 rejects both a word without '=' and one that starts with '=' and has no name.
        if (eq <= 0)
            fail(token.column, QStringLiteral("a condition is name=value, not \"%1\"").arg(token.text));
        const QString name = token.text.left(eq);
        const QString value = token.text.mid(eq + 1);
        if (value.isEmpty())
            fail(token.column + eq + 1, QStringLiteral("the condition %1 has no value").arg(name));
        if (name == QLatin1String("type"))
            m_rule.type = value;
        else if (name == QLatin1String("docid"))
            m_rule.docId = value;
        else if (name == QLatin1String("rnn"))
            m_rule.rnn = value;
        else if (name == QLatin1String("op"))
            m_rule.operation = value;
        else
            fail(token.column, QStringLiteral("unknown condition \"%1\" (type, docid, rnn, op)").arg(name));
    }
    if (t >= tokens.size())
        fail(lineLength + 1, QStringLiteral("the rule has no \"then\""));
    if (t + 1 >= tokens.size())
        fail(tokens.at(t).column + 4, QStringLiteral("\"then\" is not followed by an action"));
    return t;
}

void RuleReader::readAction(const Token &token)
{
    static const QList<QPair<QLatin1String, ScenarioRule::Action>> actions = {
        { QLatin1String("confirm"), ScenarioRule::Action::Confirm },
        { QLatin1String("refuse"), ScenarioRule::Action::Refuse },
        { QLatin1String("answer"), ScenarioRule::Action::Answer },
        { QLatin1String("silent"), ScenarioRule::Action::Silent },
        { QLatin1String("advice"), ScenarioRule::Action::Advice },
    };
    for (const auto &[name, action] : actions) {
        // Action names are compared exactly and case-sensitively.
        if (token.text == name) {
            m_rule.action = action;
            return;
        }
    }
    fail(token.column,
        QStringLiteral("unknown action \"%1\" (confirm, refuse, answer, silent, advice)").arg(token.text));
}

void RuleReader::readOption(const Token &token)
{
    const int eq = int(token.text.indexOf(QLatin1Char('=')));
    const bool hasValue = eq >= 0;
    const QString name = hasValue ? token.text.left(eq) : token.text;
    const QString value = hasValue ? token.text.mid(eq + 1) : QString();
    // Example: "delay=500" at column 20 has eq 5, so the value starts at column 26. When there is
    // no '=', eq is -1 and this column is not used.
    const int valueColumn = token.column + eq + 1;
    const auto needValue = [&] {
        if (!hasValue || value.isEmpty())
            fail(token.column, QStringLiteral("the option %1 needs a value (%1=...)").arg(name));
    };
    const auto noValue = [&] {
        if (hasValue)
            fail(token.column, QStringLiteral("the option %1 takes no value").arg(name));
    };
    if (name == QLatin1String("delay")) {
        needValue();
        bool ok = false;
        const int ms = value.toInt(&ok);
        // The delay must be a whole number of milliseconds between 0 and 3600000; toInt fails on
        // anything else, including a sign-free overflow.
        if (!ok || ms < 0 || ms > 3600000)
            fail(valueColumn, QStringLiteral("the delay is milliseconds from 0 to 3600000, not \"%1\"").arg(value));
        m_rule.delayMs = ms;
    } else if (name == QLatin1String("version")) {
        needValue();
        m_rule.version = value;
    } else if (name == QLatin1String("type")) {
        needValue();
        m_rule.answerType = value;
    } else if (name == QLatin1String("code")) {
        needValue();
        m_rule.code = value;
    } else if (name == QLatin1String("text")) {
        // Unlike the other valued options, text accepts an empty value ("text="), so an error text
        // can be empty.
        if (!hasValue)
            fail(token.column, QStringLiteral("the option text needs a value (text=...)"));
        m_rule.text = value;
    } else if (name == QLatin1String("body")) {
        needValue();
        readBody(token, value, valueColumn);
    } else if (name.startsWith(QLatin1String("link.")) || name.startsWith(QLatin1String("error."))) {
        // The name keeps its prefix here; readAttribute removes it and checks the rest.
        readAttribute(token, name, value, hasValue);
    } else if (name == QLatin1String("duplicate")) {
        noValue();
        m_rule.duplicate = true;
    } else if (name == QLatin1String("tamper")) {
        noValue();
        m_rule.tamper = true;
    } else if (name == QLatin1String("unsigned")) {
        noValue();
        m_rule.unsignedAnswer = true;
    } else if (name == QLatin1String("deliver")) {
        noValue();
        m_rule.deliver = true;
    } else if (name == QLatin1String("file")) {
        needValue();
        // Relative paths are resolved against the scenario's folder; QDir::absoluteFilePath
        // returns an absolute path unchanged.
        m_rule.adviceFile = QDir(m_folder).absoluteFilePath(value);
    } else if (name == QLatin1String("also")) {
        needValue();
        QString error;
        const auto followUps = parseFollowUps(value, error);
        if (!followUps)
            fail(valueColumn, error);
        m_rule.followUps = *followUps;
    } else if (name == QLatin1String("sign-as")) {
        needValue();
        m_rule.signAs = value;
    } else if (name == QLatin1String("notes")) {
        needValue();
        if (value != QLatin1String("none") && value != QLatin1String("asked"))
            fail(valueColumn, QStringLiteral("notes is \"none\" or \"asked\", not \"%1\"").arg(value));
        // Stored as a bool: "asked" gives true and "none" gives false; without the option it stays
        // true.
        m_rule.notes = value == QLatin1String("asked");
    } else {
        fail(token.column, QStringLiteral("unknown option \"%1\"").arg(name));
    }
}

void RuleReader::readBody(const Token &token, const QString &value, int valueColumn)
{
    // Set for inline bodies too, so checkRule accepts an answer of any type that has body=.
    m_hasBody = true;
    // Only an unquoted value starting with '@' names a file. Because quoted covers the whole word,
    // both body="@list.xml" and body=@"list.xml" stay the literal text "@list.xml".
    if (!value.startsWith(QLatin1Char('@')) || token.quoted) {
        m_rule.body = value.toUtf8();
        return;
    }
    const QString path = QDir(m_folder).absoluteFilePath(value.mid(1));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(valueColumn, QStringLiteral("the body file %1 cannot be read: %2").arg(path, file.errorString()));
    if (file.size() > kMaxBodySize)
        fail(valueColumn, QStringLiteral("the body file %1 is larger than %2 bytes").arg(path).arg(kMaxBodySize));
    m_rule.body = file.readAll();
}

void RuleReader::readAttribute(const Token &token, const QString &name, const QString &value, bool hasValue)
{
    const bool link = name.startsWith(QLatin1String("link."));
    // Strips "link." (5 characters) or "error." (6) to leave the bare attribute name.
    const QString attribute = name.mid(link ? 5 : 6);
    static const QRegularExpression xmlName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.-]*$"));
    // The name is checked before the value. An empty value is accepted; only a missing '=' is
    // rejected.
    if (!xmlName.match(attribute).hasMatch())
        fail(token.column, QStringLiteral("\"%1\" is not an attribute name").arg(attribute));
    if (!hasValue)
        fail(token.column, QStringLiteral("the option %1 needs a value").arg(name));
    (link ? m_rule.linkAttributes : m_rule.errorAttributes).append({ attribute, value });
}

// Every complaint points at the action word, because a fault may come from any option.
void RuleReader::checkRule(const Token &actionToken) const
{
    using Action = ScenarioRule::Action;
    const QString &version = m_rule.version;
    if (m_rule.action == Action::Advice && m_rule.adviceFile.isEmpty())
        fail(actionToken.column, QStringLiteral("\"advice\" needs file=..."));
    // An answer needs type=. It needs body= too unless orva-authority can generate that type
    // itself.
    if (m_rule.action == Action::Answer
        && (m_rule.answerType.isEmpty() || (!m_hasBody && !isGeneratedAnswerType(m_rule.answerType))))
        fail(actionToken.column, QStringLiteral("\"answer\" needs type=... and body=..."));
    // An empty version means the action's default and is always accepted.
    if (m_rule.action == Action::Confirm && !version.isEmpty() && version != QLatin1String("1")
        && version != QLatin1String("2"))
        fail(actionToken.column, QStringLiteral("an rn-confirm has version 1 or 2"));
    if (m_rule.action == Action::Refuse && !version.isEmpty() && version != QLatin1String("2")
        && version != QLatin1String("3"))
        fail(actionToken.column, QStringLiteral("an rn-refuse has version 2 or 3"));
}

} // namespace

ScenarioError::ScenarioError(const QString &file, int line, int column, const QString &what)
    : OrvaError(QStringLiteral("%1:%2:%3: %4").arg(file).arg(line).arg(column).arg(what), 0,
        { file, line, column })
{
}

bool ScenarioRule::matches(const IncomingFacts &facts) const
{
    // An empty condition is a wildcard, so a rule with no conditions matches every message.
    const auto holds = [](const QString &wanted, const QString &actual) {
        return wanted.isEmpty() || wanted == actual;
    };
    return holds(type, facts.type) && holds(docId, facts.docId) && holds(rnn, facts.rnn)
        && holds(operation, facts.operation);
}

Scenario Scenario::defaults()
{
    Scenario scenario;
    // These rules keep the default Confirm action.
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
    // A confirmation request is answered with the confirmations of the returns it names.
    ScenarioRule confirms;
    confirms.type = QStringLiteral("request-confirms");
    confirms.action = ScenarioRule::Action::Answer;
    confirms.answerType = QStringLiteral("answer-confirms");
    scenario.m_rules << confirms;
    // A reference-book request is answered with the book's changes.
    ScenarioRule books;
    books.type = QStringLiteral("refs-sync-query");
    books.action = ScenarioRule::Action::Answer;
    books.answerType = QStringLiteral("refs-sync");
    scenario.m_rules << books;
    // With no conditions, this rule matches everything. A scenario from defaults or parse
    // therefore always finds a rule, and it must stay last, or it would hide every rule after it.
    ScenarioRule rest;
    rest.action = ScenarioRule::Action::Silent;
    scenario.m_rules << rest;
    return scenario;
}

const ScenarioRule *Scenario::match(const IncomingFacts &facts) const
{
    // Returns a pointer into m_rules, which is only valid while this scenario exists and is not
    // changed.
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
    // The scenario's own directory becomes the base for body=@FILE and file= paths.
    return parse(file.readAll(), path, QFileInfo(path).absolutePath());
}

Scenario Scenario::parse(const QByteArray &bytes, const QString &fileName, const QString &folder)
{
    Scenario scenario;
    // Splitting on '\n' and then dropping a trailing '\r' handles both LF and CRLF files; line
    // numbers are 1-based.
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (int lineIndex = 0; lineIndex < lines.size(); ++lineIndex) {
        QString line = lines.at(lineIndex);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (auto rule = RuleReader(fileName, folder, lineIndex + 1).read(line))
            scenario.m_rules << std::move(*rule);
    }
    // The file's rules come first, so a file rule without conditions hides every built-in rule.
    scenario.m_rules << defaults().m_rules;
    return scenario;
}

} // namespace orva
