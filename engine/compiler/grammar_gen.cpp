// Build-time grammar generator: reads the built-in grammar files and writes a C++ source
// holding, for each, its text, its lines, the rules read from them and the compiled
// program, as constant data (see grammar::BuiltinGrammar). The library then loads a
// built-in grammar without reading or compiling it at run time.
//
//   vorn-grammar-gen <output.cpp> (<variable> <grammar file>)...

#include "engine/compiler/grammar_build.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <concepts>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace vorn::grammar;

[[noreturn]] void fail(const QString& message) {
    std::fprintf(stderr, "vorn-grammar-gen: %s\n", qPrintable(message));
    std::exit(1);
}

// Lines as the parser splits a grammar text: CR LF, LF or CR end a line, and a break at
// the very end does not start another one.
QStringList splitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text[at] != u'\r' && text[at] != u'\n') continue;
        lines.append(text.mid(start, at - start));
        if (text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n') ++at;
        start = at + 1;
    }
    if (start != text.size()) lines.append(text.mid(start));
    return lines;
}

class Writer {
public:
    explicit Writer(std::string& out) : m_out(out) {}

    // The run of the pool holding `s`, appending it when the pool does not hold it yet.
    BuiltinText run(const QString& s) {
        if (s.isNull()) return {0, -1};
        qsizetype at = s.isEmpty() ? 0 : m_pool.indexOf(s);
        if (at < 0) {
            at = m_pool.size();
            m_pool += s;
        }
        return {static_cast<std::int32_t>(at), static_cast<std::int32_t>(s.size())};
    }

    void grammar(const std::string& name, const QString& text) {
        const QStringList lines = splitLines(text);
        const ReadGrammar read = readGrammar(lines);
        if (!read.unknown.empty())
            fail(QStringLiteral("%1: unknown rule '%2' referenced on '%3'")
                     .arg(QString::fromStdString(name), read.unknown.front().referenceName,
                          read.unknown.front().ruleName));
        std::vector<std::pair<QString, QString>> rules;
        for (const ReadRule& rule : read.rules)
            rules.emplace_back(rule.syntax, rule.ids);
        const ProgramTables tables = compileTables(rules);
        if (!tables.faults.empty())
            fail(QStringLiteral("%1: %2").arg(QString::fromStdString(name), tables.faults.front()));

        m_pool = text;
        const BuiltinText textRun{0, static_cast<std::int32_t>(text.size())};
        std::vector<BuiltinText> lineRuns;
        for (const QString& line : lines)
            lineRuns.push_back(run(line));
        std::vector<BuiltinRule> ruleRuns;
        for (const ReadRule& rule : read.rules)
            ruleRuns.push_back({run(rule.ids), run(rule.syntaxText), run(rule.syntax), rule.reverseScanning});

        m_out += "namespace {\n";
        std::vector<char16_t> characters(m_pool.size());
        for (qsizetype i = 0; i < m_pool.size(); ++i)
            characters[static_cast<size_t>(i)] = m_pool[i].unicode();
        const auto asItem = [this](const auto&... fields) { item(fields...); };
        const auto asValue = [this](const auto& v) { value(v); };
        const std::string characterTable = table(name, "Characters", "char16_t", characters, asValue);
        const std::string lineTable = table(name, "Lines", "BuiltinText", lineRuns, asValue);
        const std::string ruleTable =
            table(name, "Rules", "BuiltinRule", ruleRuns,
                  [&](const BuiltinRule& r) { asItem(r.ids, r.syntaxText, r.syntax, r.reverseScanning); });
        const std::string tokens = table(name, "Tokens", "Token", tables.tokens, [&](const Token& t) {
            asItem(t.type, t.ch, t.value, t.count, t.pos);
        });
        const std::string sequences =
            table(name, "Sequences", "Sequence", tables.sequences, [&](const Sequence& s) {
                asItem(s.first, s.count, s.length, s.simple, s.allOptional, s.singleRule, s.ruleStartKnown,
                       s.singleRepetition, s.characterChoice, s.flat, s.wordRun, s.blankThen,
                       s.blankThenLiteral, s.blankThenPos, s.emptyMatch, s.classRunToken, s.oneStep);
            });
        const std::string choices = table(name, "Choices", "std::int32_t", tables.choices, asValue);
        const std::string ruleSequence =
            table(name, "RuleSequence", "std::int32_t", tables.ruleSequence, asValue);
        const std::string starts = table(name, "Starts", "StartSet", tables.starts, [&](const StartSet& s) {
            asItem(s.first, s.skippable, s.nullable, s.charClass, s.depth, s.failRule, s.blankSkippable,
                   s.afterBlanks, s.blankFailRule, s.blankDepth, s.classRun, s.classBit);
        });
        const std::string emptyMatches =
            table(name, "EmptyMatches", "EmptyMatch", tables.emptyMatches, [&](const EmptyMatch& m) {
                asItem(m.onFirst, m.blankFirst, m.afterBlanks, m.failRule, m.blankFailRule);
            });
        const std::string maskStart =
            table(name, "ChoiceMaskStart", "std::int32_t", tables.choiceMaskStart, asValue);
        const std::string masks = table(name, "ChoiceMasks", "std::uint64_t", tables.choiceMasks, asValue);
        const std::string depth = table(name, "ChoiceDepth", "std::int32_t", tables.choiceDepth, asValue);
        const std::string classChars = table(name, "ClassChars", "std::uint8_t", tables.classChars, asValue);
        const std::string emptyRuns =
            table(name, "EmptyRuns", "EmptyRun", tables.emptyRuns, [&](const EmptyRun& r) {
                asItem(r.match, r.length, r.ruleMask, r.syntaxPos, r.endsWithRule);
            });
        m_out += "} // namespace\n\n";

        m_out += "constinit const BuiltinGrammar " + name + " = {\n    " + characterTable + ",\n    ";
        value(textRun);
        m_out += ",\n    " + lineTable + ",\n    " + ruleTable + ",\n    {" + tokens + ", " + sequences +
                 ", " + choices + ", {}, " + ruleSequence + ", " + starts + ", " + emptyMatches + ", " +
                 maskStart + ", " + masks + ", " + depth + ", " + emptyRuns + ", ";
        value(tables.emptySequence);
        m_out += ", ";
        value(tables.skipDepth);
        m_out += ", " + classChars + "}};\n\n";
    }

private:
    // Writes `constexpr type <name><suffix>[] = {...};` and returns the expression of the
    // Table viewing it ({} for an empty one, which an array cannot be).
    template <typename T, typename Write>
    std::string table(const std::string& name, const char* suffix, const char* type,
                      const std::vector<T>& items, Write write) {
        if (items.empty()) return "{}";
        const std::string array = name + suffix;
        m_out += std::string("constexpr ") + type + " " + array + "[] = {";
        for (size_t i = 0; i < items.size(); ++i) {
            m_out += i % 16 == 0 ? "\n    " : " ";
            write(items[i]);
            m_out += ',';
        }
        m_out += "\n};\n";
        return array;
    }

    // One element as an aggregate initialiser, `{field,...}`.
    template <typename First, typename... Rest> void item(const First& first, const Rest&... rest) {
        m_out += '{';
        value(first);
        ((m_out += ',', value(rest)), ...);
        m_out += '}';
    }

    void value(bool v) { m_out += v ? "true" : "false"; }
    void value(std::uint64_t v) {
        char text[32];
        std::snprintf(text, sizeof text, "0x%llxu", static_cast<unsigned long long>(v));
        m_out += text;
    }
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, std::uint64_t>) void value(T v) {
        m_out += std::to_string(static_cast<long long>(v));
    }
    void value(const std::bitset<128>& set) {
        const std::array<std::uint64_t, 2> words = characterSetWords(set);
        m_out += "characterSet(";
        value(words[0]);
        m_out += ',';
        value(words[1]);
        m_out += ')';
    }
    void value(BuiltinText run) { item(run.at, run.size); }

    std::string& m_out;
    QString m_pool; // the characters of the grammar being written
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc % 2 != 0)
        fail(QStringLiteral("usage: vorn-grammar-gen <output.cpp> (<variable> <file>)..."));
    std::string out = "// Generated by vorn-grammar-gen from the built-in grammar files; do not edit.\n"
                      "#include \"engine/compiler/grammar_build.h\"\n\n"
                      "namespace vorn::grammar {\n\n";
    Writer writer(out);
    for (int i = 2; i + 1 < argc; i += 2) {
        QFile file(QString::fromLocal8Bit(argv[i + 1]));
        if (!file.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot read %1").arg(file.fileName()));
        writer.grammar(argv[i], QString::fromUtf8(file.readAll()));
    }
    out += "} // namespace vorn::grammar\n";

    // Written only when it changes, so that an unchanged grammar rebuilds nothing.
    const QString output = QString::fromLocal8Bit(argv[1]);
    QFile existing(output);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == QByteArray::fromStdString(out)) return 0;
    existing.close();
    QFile file(output);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(out.data(), static_cast<qint64>(out.size())) != static_cast<qint64>(out.size()))
        fail(QStringLiteral("cannot write %1").arg(output));
    return 0;
}
