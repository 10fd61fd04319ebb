#pragma once

// A fixture that compiles and runs small scripts of one dialect, each in a
// script of its own, and reads back their results, compile errors and code.

#include "engine/compiler/syntax_parser.h"
#include "engine/model/engine_errors.h"
#include "engine/model/script_values.h"
#include "tests/engine_scripting/test_scripter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace vorn::test {

struct ResultCase {
    const char* source;
    const char* expected; // VarToStr of the main block's result
};

// Compiles the script silently; a failure is reported with the 30 characters
// of `source` before `position` (where the script was cut or a character left out).
inline bool compilesSilently(TraDizedi& script, const char* what, const QString& source, int position) {
    try {
        script.SilentCompile();
        return true;
    } catch (const Exception& e) {
        ADD_FAILURE() << what << " after \""
                      << source.mid(std::max(0, position - 30), std::min(position, 30)).toStdString()
                      << "\": " << e.className().toStdString() << ": " << e.message().toStdString();
        return false;
    }
}

// Code insight compiles silently up to the cursor: every cut of `source`
// must leave a partial tree that compiles without an exception.
inline void expectEveryCutCompilesSilently(TraDizedi& script, const QString& source) {
    script.SetSourceText(source);
    for (int cut = 1; cut <= int(source.size()); ++cut) {
        script.Parser()->SetTargetPos(cut);
        if (!compilesSilently(script, "cut", source, cut)) break;
    }
    script.Parser()->SetTargetPos(0);
}

// The same with one character missing: a syntax error anywhere leaves the
// tree of what matched.
inline void expectEveryGapCompilesSilently(TraDizedi& script, const QString& source) {
    for (int gap = 0; gap < int(source.size()); ++gap) {
        script.SetSourceText(QString(source).remove(gap, 1));
        if (!compilesSilently(script, "gap", source, gap)) break;
    }
}

template <class Script> class DialectTest : public ::testing::Test {
protected:
    DialectTest() : scripts(&scripter) {
        scripts.SetItemClass([](TraDizedis& s) { return std::make_unique<Script>(&s); });
    }

    TraDizedi* compile(const QString& source) {
        TraDizedi* script = scripts.Add();
        script->SetSourceText(source);
        script->Compile();
        return script;
    }
    Variant run(const QString& source) { return compile(source)->VirtualMachine()->Execute(); }
    // Runs each case in a script of its own and compares the main block's
    // result; `text` makes each case's source text (by default as it stands).
    template <std::size_t N> void expectResults(const ResultCase (&cases)[N]) {
        expectResults(cases, [](const char* source) { return QString::fromUtf8(source); });
    }
    template <std::size_t N, class Text> void expectResults(const ResultCase (&cases)[N], Text text) {
        for (const ResultCase& c : cases) {
            SCOPED_TRACE(c.source);
            try {
                EXPECT_EQ(VarToStr(run(text(c.source))).toStdString(), c.expected);
            } catch (const Exception& e) {
                ADD_FAILURE() << e.className().toStdString() << ": " << e.message().toStdString();
            }
        }
    }
    std::string compileError(const QString& source) {
        TraDizedi* script = scripts.Add();
        script->SetSourceText(source);
        try {
            script->Compile();
        } catch (const EatCompileError& e) {
            return e.message().toStdString();
        }
        return "compiled";
    }
    // The operation codes of the whole script.
    static std::vector<TInstruction> opCodes(const TraDizedi& script) {
        std::vector<TInstruction> codes;
        for (const TSimplifiedCode* c = script.FirstInstruction(); c; c = c->Next) {
            codes.push_back(c->OpCode);
            if (c == script.LastInstruction()) break;
        }
        return codes;
    }
    // The operation codes of routine `name`, from its inPrepare to its inRet.
    static std::vector<TInstruction> routineCodes(const TraDizedi& script, const QString& name) {
        std::vector<TInstruction> codes;
        const TatRoutineInfo* routine = script.ScriptInfo()->RoutineByName(name);
        for (const TSimplifiedCode* c = routine ? routine->DeclarationInstruction : nullptr; c; c = c->Next) {
            codes.push_back(c->OpCode);
            if (c->OpCode == inRet) break;
        }
        return codes;
    }

    TestScripter scripter;
    TraDizedis scripts;
};

} // namespace vorn::test
