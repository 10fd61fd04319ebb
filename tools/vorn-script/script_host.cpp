#include "tools/vorn-script/script_host.h"

#include "engine/model/script_info.h"
#include "engine/model/script_values.h"
#include "engine/runtime/runtime_errors.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/scripting/ide_scripter.h"
#include "platform/json/json_helpers.h"
#include "platform/rtl/scope_exit.h"
#include "project/data_accessor.h"
#include "project/project.h"
#include "project/script_objects.h"
#include "tools/vorn-script/bench_sample.h"
#include "tools/vorn-script/script_host_ui.h"

#include <QFile>

#include <new>
#include <optional>
#include <utility>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace vorn {

namespace {

// What the error handler saw: the engine's message and position.
struct ReportedError {
    bool reported = false;
    QString message;
    int row = 0;
    int col = 0;

    // The IDE's handler: note the error and abandon the compile or run
    // silently instead of raising it. An error that a script try/except block
    // catches does not end the run, so it is not the one to print.
    void operator()(TatCustomScripter& scripter, QString& msg, int r, int c, bool& showException) {
        showException = false;
        const TraDizedi* script = scripter.CurrentScript();
        const TatVirtualMachine* machine = script ? script->VirtualMachine() : nullptr;
        if (machine && machine->InTryExcept() > 0) return;
        reported = true;
        message = msg;
        row = r;
        col = c;
    }
};

// Prints the error the handler saw, or, for a failure that did not pass the
// handler (engine misuse, a limit), the exception's own message at 0, 0.
int reportFailure(const ReportedError& error, const QString& unreported, int status, ScriptHostOutput& err) {
    if (error.reported)
        err << ScriptErrorLine(error.message, error.row, error.col) << '\n';
    else
        err << ScriptErrorLine(unreported, 0, 0) << '\n';
    err.flush();
    return status;
}

QString globalText(const Variant& value) {
    try {
        return VarToStr(value);
    } catch (const Exception&) {
        return VarContent(value); // arrays and other values VarToStr refuses
    }
}

// The bytes of a file, read without a Qt file object (see
// script_host_output.h on the first Qt object of a process). False, with
// nothing said, for what QFile would not read as the same plain file (a
// resource path, a name it cannot pass on, a directory) and where opening or
// reading fails: QFile reads it then, or tells why it cannot.
bool readPlainFile(const QString& fileName, QByteArray& bytes) {
#if defined(Q_OS_UNIX)
    const QByteArray name = QFile::encodeName(fileName);
    if (name.isEmpty() || name.startsWith(':') || name.contains('\0')) return false;
    const int file = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    ScopeExit closeFile([file] { ::close(file); });
    struct stat info {};
    if (::fstat(file, &info) != 0 || S_ISDIR(info.st_mode)) return false;
    // A regular file is read in one call when it does not change meanwhile;
    // anything else in growing steps until its end.
    qsizetype size = S_ISREG(info.st_mode) ? qsizetype(info.st_size) + 1 : 16384;
    bytes.resize(size);
    qsizetype length = 0;
    for (;;) {
        if (length == size) bytes.resize(size *= 2);
        const ssize_t got = ::read(file, bytes.data() + length, std::size_t(size - length));
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        length += got;
    }
    bytes.truncate(length);
    return true;
#else
    Q_UNUSED(fileName);
    Q_UNUSED(bytes);
    return false;
#endif
}

// The script's text, without a byte-order mark. It is handed to the scripter
// whole: splitting a big script into lines would cost memory that only an
// error position or a listing needs.
bool readScript(const QString& fileName, QString& text, QString& problem) {
    QByteArray bytes;
    if (!readPlainFile(fileName, bytes)) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly)) {
            problem = file.errorString();
            return false;
        }
        bytes = file.readAll();
    }
    text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return true;
}

// Makes the item `id` of the project the current item, as the IDE's item
// selection does: its values (shared, not copied) become the current-item
// dictionary, and its "Existing." values, when it has them, the existing one.
bool selectItem(TProject& project, const QString& id) {
    const std::optional<QUuid> uuid = json::parseGuid(id);
    const TResultDictionaryRef* item = uuid ? project.areaItemsData.find(*uuid) : nullptr;
    if (!item) return false;
    project.areaItemData.clear();
    project.existingAreaItemData.clear();
    for (const auto& [key, value] : **item)
        project.areaItemData.addOrSet(key, value);
    if (const TResultDictionaryRef* existing = project.existingAreaItemsData.find(*uuid))
        for (const auto& [key, value] : **existing)
            project.existingAreaItemData.addOrSet(key, value);
    return true;
}

QString languageName(TScriptLanguage language) {
    return language == slBasic ? QStringLiteral("Basic") : QStringLiteral("Pascal");
}

// What a run sets up: with a project, the host object VORN serves the chosen
// item, and its log lines go to the output in order with the script's own;
// State, DynamicUIConfiguration, Utilities and the named constants are there
// as in the IDE. All outlive the scripter that refers to them. The script
// objects are built only for a run with a project.
struct HostRun {
    TProject project;
    TDataAccessor accessor;
    std::optional<ScriptObjects> objects;
    TBenchSample benchSample;
    TraDizedier scripter;
};

int runScript(HostRun& run, QString& text, const ScriptHostOptions& options, ScriptHostOutput& out,
              ScriptHostOutput& err, QTextStream* in) {
    TProject& project = run.project;
    TraDizedier& scripter = run.scripter;
    ApplyIdeScripterSettings(scripter, options.language);
    for (const QString& failed : scripter.LibraryInitErrors())
        err << "vorn-script: library left out: " << failed << '\n';
    auto printLogLine = [&out](TProject&, const QString& line) { out << line << '\n'; };
    if (!options.project.isEmpty()) {
        try {
            project.LoadFromDiskFile(options.project);
        } catch (const Exception& e) {
            err << "vorn-script: cannot read project " << options.project << ": " << e.message() << '\n';
            return kScriptUnreadable;
        }
        if (!selectItem(project, options.item)) {
            err << "vorn-script: the project has no item " << options.item << '\n';
            return kScriptBadArguments;
        }
        project.SetAccessorOwner(run.accessor);
        project.OnLog = TProjectLogEvent::call(&printLogLine);
        RegisterScriptObjects(scripter, run.accessor, run.objects.emplace());
    }
    if (options.benchSample) RegisterBenchSample(scripter, run.benchSample);

    ScriptHostUi dialogs(out, in);

    ReportedError error;
    scripter.OnCompileError = TScriptErrorEvent::call(&error);
    scripter.OnRuntimeError = TScriptErrorEvent::call(&error);

    try {
        scripter.SetSourceText(std::exchange(text, QString()));
        scripter.Compile();
    } catch (const Exception& e) {
        return reportFailure(error, e.message(), kScriptCompileError, err);
    }

    std::optional<QString> failure;
    try {
        scripter.ExecuteSubroutine(options.entry);
    } catch (const Exception& e) {
        failure = e.message();
    } catch (const std::bad_alloc&) {
        // Memory ran out where the engine could not report it itself.
        failure = QStringLiteral("Out of memory");
    }
    if (failure) {
        // What the failed run holds (its values, a huge text among them) goes
        // before the report, which may need as much memory again.
        try {
            scripter.Clear();
        } catch (const Exception&) {
            // nothing more to release
        }
        return reportFailure(error, *failure, kScriptRuntimeError, err);
    }
    out.flush();

    if (options.globals) {
        const TatVariablesInfo& globals = scripter.ScriptInfo()->Globals();
        for (int i = 0; i < globals.Count(); ++i) {
            const TatVariableInfo* variable = globals.Items(i);
            if (variable->Internal() || variable->Modifier == moConst) continue;
            out << variable->VarName() << " = " << globalText(variable->Value()) << '\n';
        }
        out.flush();
    }
    return kScriptDone;
}

} // namespace

int RunScriptHost(const ScriptHostOptions& options, ScriptHostOutput& out, ScriptHostOutput& err,
                  QTextStream* in, const std::function<void(int)>& runOver) {
    QString text;
    QString problem;
    if (!readScript(options.file, text, problem)) {
        err << "vorn-script: cannot read " << options.file << ": " << problem << '\n';
        return kScriptUnreadable;
    }
    if (!ScriptDialect(options.language)) {
        err << "vorn-script: this build has no compiler for the " << languageName(options.language)
            << " language yet\n";
        return kScriptEngineUnavailable;
    }
    HostRun run;
    const int status = runScript(run, text, options, out, err, in);
    if (runOver) runOver(status);
    return status;
}

int RunScriptHost(const ScriptHostOptions& options, QTextStream& out, QTextStream& err, QTextStream* in) {
    ScriptHostOutput runOut(out);
    ScriptHostOutput runErr(err);
    return RunScriptHost(options, runOut, runErr, in);
}

} // namespace vorn
