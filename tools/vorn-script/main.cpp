// vorn-script: the console host of the script engine (its test and benchmark
// driver). See script_host_options.cpp for the command line.

#include "engine/scripting/scripter_startup.h"
#include "tools/vorn-script/script_host.h"

#include <QFile>

#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__GLIBC__) && defined(__linux__)
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#endif

// A release build ends a run without the process's exit-time clean-up (see
// endRun); a sanitizer build keeps it, as its leak check runs there.
#if defined(__SANITIZE_ADDRESS__)
#define VORN_SCRIPT_EXIT_CLEANUP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_SCRIPT_EXIT_CLEANUP 1
#endif
#endif
#if defined(NDEBUG) && !defined(VORN_SCRIPT_EXIT_CLEANUP) && defined(__GLIBC__) && defined(__linux__)
#define VORN_SCRIPT_QUICK_END 1
#endif

namespace {

#if defined(__GLIBC__)
// The heap grows by at least this much at a time and keeps this much free
// when it shrinks (see main).
constexpr std::size_t kHeapTopPad = 1 << 20;
#endif

#if defined(__GLIBC__) && defined(__linux__)
// The size of the huge pages the kernel backs memory with where a program
// asks for them (transparent huge pages in "madvise" or "always" mode), or 0
// where it does not (no support, or turned off).
std::size_t hugePageSizeOnRequest() {
    char text[64];
    const auto readSetting = [&text](const char* path) {
        const int file = open(path, O_RDONLY | O_CLOEXEC);
        if (file < 0) return false;
        const ssize_t length = read(file, text, sizeof text - 1);
        close(file);
        text[std::max<ssize_t>(length, 0)] = '\0';
        return length > 0;
    };
    if (!readSetting("/sys/kernel/mm/transparent_hugepage/enabled") ||
        (!std::strstr(text, "[madvise]") && !std::strstr(text, "[always]")))
        return 0;
    if (!readSetting("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size")) return 0;
    return std::strtoull(text, nullptr, 10);
}

// The program's own code and read-only data take a page fault for each
// 64 KB of them a run first reaches (the kernel maps that much of a file at a
// time), slow in a virtual machine (about 11 microseconds each). Even an
// empty script reaches most of the code (set-up, compile, run and tear-down
// are spread over the program), and a fault each 64 KB came to about a dozen
// faults after the start of main. One call maps all of those pages, which are
// in the page cache once the program has run, in about the time of four of
// those faults (mapping and unmapping at the exit included). A kernel without
// the call (before Linux 5.14) refuses it, and the pages fault in as before.
//
// The unwind tables (from the exception frame index to the end of the
// read-only data: about 290 KB) are left out: only a thrown exception reads
// them, which a run without errors never does, and mapping them only added
// to the memory of every run.
//
// The writable data past the part the loader made read-only after
// relocating it (the static variables: 16 KB) takes a page fault for each
// page the run first writes, two of them after the start of main; the same
// kind of call faults them in at once.
void mapProgramPages() {
#ifndef MADV_POPULATE_READ
    constexpr int MADV_POPULATE_READ = 22;
#endif
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23;
#endif
    // The first object dl_iterate_phdr visits is the program.
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
            std::uintptr_t unwindTables = 0;
            std::uintptr_t relocatedEnd = 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type == PT_GNU_EH_FRAME) unwindTables = info->dlpi_addr + segment.p_vaddr;
                if (segment.p_type == PT_GNU_RELRO)
                    relocatedEnd = info->dlpi_addr + segment.p_vaddr + segment.p_memsz;
            }
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD) continue;
                const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
                std::uintptr_t first = start & ~(page - 1);
                std::uintptr_t last = start + segment.p_memsz;
                if ((segment.p_flags & PF_W) != 0) {
                    first = (std::max(start, relocatedEnd) + page - 1) & ~(page - 1);
                    if (last > first)
                        madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
                    continue;
                }
                if (unwindTables > start && unwindTables < last) last = unwindTables;
                madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_READ);
            }
            return 1;
        },
        nullptr);
}

// The block below the small-script part of the heap, or below the first
// huge page where there is none (see setUpHeap), kept for the life of the
// process. It is never read, which would let the
// compiler drop its allocation but for the volatile.
void* volatile heapGap = nullptr;

// Setting up the engine (its libraries, the grammar, the default script and
// its machine) and compiling even an empty script (the first parse-tree and
// code blocks) write about 384 KB of new heap, and each
// page of it costs a page fault, which is slow in a virtual machine (tens of
// microseconds). One call that faults in the first pages of the free top of
// the heap costs a fraction of that. Only pages that the set-up and the
// smallest compile write anyway are faulted in (more adds to the peak memory
// of an empty script without saving a fault), so the peak memory stays the
// same. A kernel without the call (before Linux 5.14) refuses it, and the
// pages fault in one by one.
//
// Compiling a large script writes megabytes more (its parse tree, instruction
// records and code stream), and its page faults take most of its time. Where
// the kernel gives huge pages on request, which fault in 2 MB at a time, the
// heap grows once by a large reserve instead of its usual top pad (address
// space only: pages never touched cost no memory), and all of the reserve
// past the first 1.5 MB of the free top is marked for huge pages. The set-up
// and small scripts stay within those 1.5 MB (they write up to about 1 MB)
// in 4 KB pages, as a huge page counts whole in the memory of a process; a
// block never written moves the free top up so that they end on a huge-page
// boundary. A block comes from the free top before a large one gets a
// mapping of its own, so the large blocks of a compile come from the reserve
// too. The heap keeps its free top up to twice the reserve (the limit glibc
// sets itself once a program frees a large block, which a fixed top pad
// turns off), so the reserve stays. Without huge pages the heap is set up as
// before.
//
// A compile writes about 50 bytes of heap per byte of its source, and from
// about 32 KB of source on it fills the whole small-script part. A script
// file of twice that size (room for scripts rich in comments or long
// literals, which write less) gets no small-script part: the free top moves
// up to the first huge-page boundary, and the set-up and the compile write
// huge pages from the start. Even faulted in by the one call, each 4 KB page
// of the part cost about 6 microseconds at its first write in a virtual
// machine (about 2.5 ms for the part), a huge page about a tenth of that
// for all of its 2 MB; the peak memory grows by less than a huge page.
// Without huge pages the one call faults in the whole part instead of only
// the start-up pages. Smaller scripts keep their peak memory.
void setUpHeap(std::size_t scriptFileSize) {
    constexpr std::size_t kStartupHeap = 384 * 1024;
    constexpr std::size_t kSmallScriptHeap = 1536 * 1024;
    constexpr std::size_t kLargeScriptFile = 64 * 1024;
    constexpr std::size_t kHugePageReserve = 32 << 20;
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23;
#endif
    const std::size_t hugePage = hugePageSizeOnRequest();
    const bool hugePages =
        hugePage != 0 && (hugePage & (hugePage - 1)) == 0 && hugePage <= kHugePageReserve / 4;
    if (hugePages) {
        mallopt(M_TRIM_THRESHOLD, int(2 * kHugePageReserve));
        mallopt(M_TOP_PAD, int(kHugePageReserve));
    }
    // Grow the heap by its top pad now (a block below the mmap threshold
    // that does not fit the current top), and hand the block back.
    void* block = std::malloc(96 * 1024);
    if (hugePages) mallopt(M_TOP_PAD, int(kHeapTopPad));
    if (!block) return;
    std::free(block);
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    std::size_t top = mallinfo2().keepcost;
    const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    if (top == 0 || top > end) return;
    const bool reserved = hugePages && top >= kHugePageReserve;
    const bool largeScript = scriptFileSize >= kLargeScriptFile;
    const std::size_t smallPart = reserved && largeScript ? 0 : kSmallScriptHeap;
    if (reserved) {
        const std::uintptr_t hugeFirst = (end - top + smallPart + hugePage - 1) & ~(hugePage - 1);
        const std::uintptr_t hugeLast = end & ~(hugePage - 1);
        // Marked before the gap block is taken: taking it writes the header
        // of the free top, which without a small-script part is the first
        // write to the first huge page.
        if (hugeLast > hugeFirst)
            madvise(reinterpret_cast<void*>(hugeFirst), hugeLast - hugeFirst, MADV_HUGEPAGE);
        const std::size_t gap = hugeFirst - smallPart - (end - top);
        if (gap >= page) heapGap = std::malloc(gap - sizeof(std::size_t)); // less its header
        top = mallinfo2().keepcost;
    }
    const std::uintptr_t first = (end - top + page - 1) & ~(page - 1);
    const std::size_t written = largeScript ? smallPart : kStartupHeap;
    const std::uintptr_t last = std::min(end & ~(page - 1), first + written);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
}
#endif

#if defined(VORN_SCRIPT_QUICK_END)
// The objects (the program, its libraries) loaded into the process.
int loadedObjectCount() {
    int count = 0;
    dl_iterate_phdr(
        [](dl_phdr_info*, std::size_t, void* counter) {
            ++*static_cast<int*>(counter);
            return 0;
        },
        &count);
    return count;
}
#endif

// Ends the process once the run is over and its output is written. Taking
// the scripter apart, and then a normal return from main, only frees memory
// the system takes back anyway (the script's symbol tables and instruction
// records, the static objects of the program, Qt and the C++ run-time
// library) and runs the finalizers of every loaded library, yet reads code
// and data pages of each library for the first time (about 20 page faults,
// slow in a virtual machine) and takes about 65,000 instructions and, after a
// large compile, a million more. A release build skips that work once all
// output is flushed. A module a script loaded (an external routine) may do
// more in its finalizer, so with more objects loaded than at start-up the
// process ends normally.
int endRun(int status, vorn::ScriptHostOutput& out, vorn::ScriptHostOutput& err,
           [[maybe_unused]] int objectsAtStart) {
    out.flush();
    err.flush();
#if defined(VORN_SCRIPT_QUICK_END)
    if (loadedObjectCount() == objectsAtStart) {
        std::fflush(nullptr);
        _exit(status);
    }
#endif
    return status;
}

} // namespace

int main(int argc, char** argv) {
    using namespace vorn;
#if defined(__GLIBC__) && defined(__linux__)
    mapProgramPages();
#endif
#if defined(VORN_SCRIPT_QUICK_END)
    const int objectsAtStart = loadedObjectCount();
#else
    const int objectsAtStart = 0;
#endif
#if defined(__GLIBC__)
    // The heap grows by at least 1 MB at a time and keeps that much when it
    // shrinks. Without it a script that builds and drops large values
    // (strings, arrays) returns the pages at the top of the heap to the
    // system and faults them in again, one system call and one page fault
    // at a time; both are expensive where the tool runs sandboxed. Pages
    // reserved but never touched cost no memory.
    mallopt(M_TOP_PAD, int(kHeapTopPad));
#endif
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    // The process's streams, written without Qt's I/O devices (see
    // ScriptHostOutput).
    ScriptHostOutput out(stdout);
    ScriptHostOutput err(stderr);
    const ParsedScriptHostArguments parsed = ParseScriptHostArguments(arguments);
    if (parsed.help) {
        out << ScriptHostUsage();
        return kScriptDone;
    }
    if (!parsed.error.isEmpty()) {
        err << "vorn-script: " << parsed.error << '\n' << ScriptHostUsage();
        return kScriptBadArguments;
    }

    // Process-wide set-up: the engine (libraries, dialects). The user's
    // number and date conventions are read from the system locale when a
    // script first formats or parses a value.
#if defined(__GLIBC__) && defined(__linux__)
    struct stat scriptFile {};
    const bool sized = ::stat(QFile::encodeName(parsed.options.file).constData(), &scriptFile) == 0;
    setUpHeap(sized ? std::size_t(std::max<off_t>(scriptFile.st_size, 0)) : 0);
#endif
    StartScriptEngine();
    // The run ends (see endRun) before the scripter is taken apart; with a
    // module loaded meanwhile, after it.
    const auto runOver = [&](int status) { endRun(status, out, err, objectsAtStart); };
    return endRun(RunScriptHost(parsed.options, out, err, nullptr, runOver), out, err, objectsAtStart);
}
