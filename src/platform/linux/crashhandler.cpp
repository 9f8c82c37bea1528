#include "platform/linux/crashhandler.h"

#include "platform/privatefiles.h"

#include <QDir>
#include <QFile>

#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace {

// Prepared at install, read-only at the crash.
constexpr size_t pathCapacity = 4096;
char g_folder[pathCapacity];
char g_temporary[pathCapacity];
char g_home[pathCapacity];
size_t g_homeLength = 0;
char g_header[2048];
size_t g_headerLength = 0;
constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
constexpr size_t signalCount = sizeof fatalSignals / sizeof fatalSignals[0];
volatile sig_atomic_t g_handling = 0;
bool g_prepared = false;
bool g_capturing = false;
struct sigaction g_before[signalCount];   // what the signals did before we captured them
pthread_mutex_t g_captureLock = PTHREAD_MUTEX_INITIALIZER;

// Room for the handler when the thread's own stack is used up.
constexpr size_t alternateStackSize = 256 * 1024;

// --- async-signal-safe writing ---------------------------------------------------------

struct Writer
{
    int fd;
    void bytes(const char* data, size_t length)
    {
        while (length > 0) {
            const ssize_t n = ::write(fd, data, length);
            if (n <= 0)
                return;
            data += n;
            length -= size_t(n);
        }
    }
    void text(const char* s) { bytes(s, std::strlen(s)); }
    void decimal(unsigned long long value)
    {
        char buffer[24];
        size_t i = sizeof buffer;
        do {
            buffer[--i] = char('0' + value % 10);
            value /= 10;
        } while (value != 0);
        bytes(buffer + i, sizeof buffer - i);
    }
    void hex(unsigned long long value)
    {
        char buffer[20];
        size_t i = sizeof buffer;
        do {
            buffer[--i] = "0123456789abcdef"[value & 0xF];
            value >>= 4;
        } while (value != 0);
        text("0x");
        bytes(buffer + i, sizeof buffer - i);
    }
};

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    }
    return "signal";
}

// --- naming a frame without allocating ------------------------------------------------
// The crash may have stopped this very thread inside malloc with its lock held, so the names
// come from the object's own symbol table, read through open and mmap only (libunwind's
// naming allocates).

struct ObjectLookup
{
    uintptr_t address = 0;
    uintptr_t bias = 0;
    const char* path = nullptr;
    bool found = false;
};

int findObject(dl_phdr_info* info, size_t, void* data)
{
    auto* lookup = static_cast<ObjectLookup*>(data);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD)
            continue;
        const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        if (lookup->address >= start && lookup->address - start < segment.p_memsz) {
            lookup->bias = info->dlpi_addr;
            lookup->path = info->dlpi_name;
            lookup->found = true;
            return 1;
        }
    }
    return 0;
}

// The function symbol of `table` (a SHT_SYMTAB or SHT_DYNSYM section) that holds `target`.
bool symbolIn(const unsigned char* image, size_t size, const ElfW(Shdr)* sections, size_t sectionCount, uint32_t tableType,
              uintptr_t target, char* name, size_t capacity, uintptr_t* start)
{
    for (size_t i = 0; i < sectionCount; ++i) {
        const ElfW(Shdr)& table = sections[i];
        if (table.sh_type != tableType || table.sh_link >= sectionCount || table.sh_entsize != sizeof(ElfW(Sym)))
            continue;
        const ElfW(Shdr)& strings = sections[table.sh_link];
        if (table.sh_offset > size || table.sh_size > size - table.sh_offset || strings.sh_offset > size
            || strings.sh_size > size - strings.sh_offset)
            continue;
        const auto* symbols = reinterpret_cast<const ElfW(Sym)*>(image + table.sh_offset);
        const size_t symbolCount = table.sh_size / sizeof(ElfW(Sym));
        for (size_t k = 0; k < symbolCount; ++k) {
            const ElfW(Sym)& symbol = symbols[k];
            const unsigned type = ELF64_ST_TYPE(symbol.st_info);
            if ((type != STT_FUNC && type != STT_GNU_IFUNC) || symbol.st_shndx == SHN_UNDEF || symbol.st_name >= strings.sh_size)
                continue;
            if (target < symbol.st_value || target - symbol.st_value >= (symbol.st_size ? symbol.st_size : 1))
                continue;
            const char* text = reinterpret_cast<const char*>(image + strings.sh_offset) + symbol.st_name;
            const size_t room = strings.sh_size - symbol.st_name;
            size_t length = 0;
            while (length < room && length + 1 < capacity && text[length] != '\0')
                ++length;
            std::memcpy(name, text, length);
            name[length] = '\0';
            *start = symbol.st_value;
            return length > 0;
        }
    }
    return false;
}

// Names the function at `address`; `offset` is the address's distance from its start.
bool nameAddress(uintptr_t address, char* name, size_t capacity, uintptr_t* offset)
{
    ObjectLookup lookup;
    lookup.address = address;
    ::dl_iterate_phdr(findObject, &lookup);
    if (!lookup.found)
        return false;
    // The program itself has no name in the loader's list.
    const char* path = lookup.path && lookup.path[0] != '\0' ? lookup.path : "/proc/self/exe";
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info{};
    if (::fstat(fd, &info) != 0 || info.st_size < off_t(sizeof(ElfW(Ehdr)))) {
        ::close(fd);
        return false;
    }
    const size_t size = size_t(info.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
        return false;
    const auto* image = static_cast<const unsigned char*>(mapped);
    const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(image);
    bool named = false;
    if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) == 0 && header->e_ident[EI_CLASS] == ELFCLASS64
        && header->e_shentsize == sizeof(ElfW(Shdr)) && header->e_shoff <= size
        && header->e_shnum <= (size - header->e_shoff) / sizeof(ElfW(Shdr))) {
        const auto* sections = reinterpret_cast<const ElfW(Shdr)*>(image + header->e_shoff);
        const uintptr_t target = address - lookup.bias;
        uintptr_t start = 0;
        // The full table when the object kept it, else the exported names.
        named = symbolIn(image, size, sections, header->e_shnum, SHT_SYMTAB, target, name, capacity, &start)
                || symbolIn(image, size, sections, header->e_shnum, SHT_DYNSYM, target, name, capacity, &start);
        if (named)
            *offset = target - start;
    }
    ::munmap(mapped, size);
    return named;
}

void writeFrames(Writer& out)
{
    out.text("\nFrames:\n");
    unw_context_t context;
    unw_cursor_t cursor;
    if (unw_getcontext(&context) != 0 || unw_init_local(&cursor, &context) != 0)
        return;
    char name[512];
    for (int frame = 0; frame < 128; ++frame) {
        unw_word_t ip = 0;
        unw_get_reg(&cursor, UNW_REG_IP, &ip);
        out.text("  #");
        out.decimal(unsigned(frame));
        out.text(" ");
        out.hex(ip);
        // A return address may already lie past the end of a call that never returns.
        const uintptr_t lookupAt = frame > 0 && ip > 0 ? uintptr_t(ip) - 1 : uintptr_t(ip);
        uintptr_t offset = 0;
        if (nameAddress(lookupAt, name, sizeof name, &offset)) {
            out.text(" ");
            out.text(name);
            out.text(" + ");
            out.decimal(offset + (uintptr_t(ip) - lookupAt));
        }
        out.text("\n");
        if (unw_step(&cursor) <= 0)
            break;
    }
}

// One line of /proc/self/maps: kept when executable, its path with the home folder as "~".
void writeMapping(Writer& out, const char* line, size_t length)
{
    // "start-end perms offset dev inode   path"
    size_t field = 0, i = 0;
    size_t permsAt = 0;
    while (i < length && field < 5) {
        if (line[i] == ' ') {
            ++field;
            while (i < length && line[i] == ' ')
                ++i;
            if (field == 1)
                permsAt = i;
            continue;
        }
        ++i;
    }
    if (permsAt + 2 >= length || line[permsAt + 2] != 'x')
        return;
    const size_t pathAt = i;
    out.text("  ");
    out.bytes(line, pathAt);
    if (g_homeLength > 0 && length - pathAt >= g_homeLength && std::memcmp(line + pathAt, g_home, g_homeLength) == 0
        && (length - pathAt == g_homeLength || line[pathAt + g_homeLength] == '/')) {
        out.text("~");
        out.bytes(line + pathAt + g_homeLength, length - pathAt - g_homeLength);
    } else {
        out.bytes(line + pathAt, length - pathAt);
    }
    out.text("\n");
}

void writeMappings(Writer& out)
{
    out.text("\nExecutable mappings:\n");
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char buffer[8192];
    size_t filled = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer + filled, sizeof buffer - filled);
        if (n <= 0)
            break;
        filled += size_t(n);
        size_t start = 0;
        for (size_t i = 0; i < filled; ++i) {
            if (buffer[i] == '\n') {
                writeMapping(out, buffer + start, i - start);
                start = i + 1;
            }
        }
        // Keep the unfinished line; a line longer than the buffer is dropped.
        if (start == 0 && filled == sizeof buffer)
            filled = 0;
        else {
            std::memmove(buffer, buffer + start, filled - start);
            filled -= start;
        }
    }
    ::close(fd);
}

void handleCrash(int sig, siginfo_t* info, void*)
{
    if (g_handling == 0) {
        g_handling = 1;
        const int fd = ::open(g_temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            timespec now{};
            ::clock_gettime(CLOCK_REALTIME, &now);
            Writer out{fd};
            out.bytes(g_header, g_headerLength);
            out.text("Time: ");
            out.decimal((unsigned long long)now.tv_sec);
            out.text("\nSignal: ");
            out.decimal(unsigned(sig));
            out.text(" (");
            out.text(signalName(sig));
            out.text(")\nFault address: ");
            out.hex((unsigned long long)(info ? (uintptr_t)info->si_addr : 0));
            out.text("\n");
            writeFrames(out);
            writeMappings(out);
            ::fsync(fd);
            ::close(fd);

            // "<folder>/Murnavel-<seconds>-<pid>.ips"
            char final[pathCapacity + 64];
            size_t length = std::strlen(g_folder);
            std::memcpy(final, g_folder, length);
            const auto append = [&](const char* s) {
                const size_t n = std::strlen(s);
                std::memcpy(final + length, s, n);
                length += n;
            };
            const auto appendNumber = [&](unsigned long long value) {
                char digits[24];
                size_t i = sizeof digits;
                do {
                    digits[--i] = char('0' + value % 10);
                    value /= 10;
                } while (value != 0);
                std::memcpy(final + length, digits + i, sizeof digits - i);
                length += sizeof digits - i;
            };
            append("/Murnavel-");
            appendNumber((unsigned long long)now.tv_sec);
            append("-");
            appendNumber((unsigned long long)::getpid());
            append(".ips");
            final[length] = '\0';
            ::rename(g_temporary, final);
        }
    }
    // Let the signal do what it would have done without us.
    struct sigaction standard{};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(sig, &standard, nullptr);
    ::syscall(SYS_tgkill, ::getpid(), ::syscall(SYS_gettid), sig);
}

// --- an alternate signal stack on every thread -----------------------------------------
// The kernel gives each new thread none, and without one a thread that overflowed its stack
// dies before any handler can run. Threads started through pthread_create (Qt's, the thread
// pools', the libraries') pass through the wrapper below and get theirs as they start.

struct AlternateStack
{
    void* memory = nullptr;

    // Leaves a stack that is already set (the sanitizers set their own) alone.
    void setUp()
    {
        stack_t current{};
        if (::sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE))
            return;
        // A guard page below, so an overflow of the handler itself faults instead of writing on.
        const size_t guard = size_t(::sysconf(_SC_PAGESIZE));
        void* mapped = ::mmap(nullptr, guard + alternateStackSize, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
        if (mapped == MAP_FAILED)
            return;
        ::mprotect(mapped, guard, PROT_NONE);
        stack_t stack{};
        stack.ss_sp = static_cast<char*>(mapped) + guard;
        stack.ss_size = alternateStackSize;
        if (::sigaltstack(&stack, nullptr) != 0) {
            ::munmap(mapped, guard + alternateStackSize);
            return;
        }
        memory = mapped;
    }

    // Also runs when the thread ends by pthread_exit or is cancelled, which unwind this frame.
    ~AlternateStack()
    {
        if (!memory)
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(memory, size_t(::sysconf(_SC_PAGESIZE)) + alternateStackSize);
    }
};

struct ThreadStart
{
    void* (*routine)(void*);
    void* argument;
};

void* startWithAlternateStack(void* opaque)
{
    const ThreadStart start = *static_cast<ThreadStart*>(opaque);
    delete static_cast<ThreadStart*>(opaque);
    AlternateStack stack;
    stack.setUp();
    return start.routine(start.argument);
}

} // namespace

// Takes the place of the C library's pthread_create for everything in this process, which
// resolves the name here first; the thread itself is made by the next definition (the C
// library's, or a sanitizer's).
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                              void* argument)
{
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create next = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    if (!next)
        return EAGAIN;
    auto* start = new (std::nothrow) ThreadStart{routine, argument};
    if (!start)
        return next(thread, attributes, routine, argument);
    const int result = next(thread, attributes, startWithAlternateStack, start);
    if (result != 0)
        delete start;
    return result;
}

namespace {

bool copyInto(char* target, size_t capacity, const QByteArray& bytes)
{
    if (size_t(bytes.size()) >= capacity)
        return false;
    std::memcpy(target, bytes.constData(), size_t(bytes.size()));
    target[bytes.size()] = '\0';
    return true;
}

} // namespace

namespace CrashHandler {

bool prepare(const Setup& setup)
{
    if (!PrivateFiles::ensureFolder(setup.folder))
        return false;
    const QByteArray folder = QFile::encodeName(QDir::cleanPath(setup.folder));
    const QByteArray temporary = folder + "/.incomplete-" + QByteArray::number(qint64(::getpid()));
    QByteArray home = QFile::encodeName(QDir::cleanPath(setup.homePath));
    if (home == "/")
        home.clear();
    const QByteArray header = "Murnavel crash report\nVersion: " + setup.version.toUtf8() + " (" + setup.build.toUtf8()
                              + ")\nOS: " + setup.operatingSystem.toUtf8() + "\n";
    if (!copyInto(g_folder, sizeof g_folder, folder) || !copyInto(g_temporary, sizeof g_temporary, temporary)
        || !copyInto(g_home, sizeof g_home, home) || !copyInto(g_header, sizeof g_header, header))
        return false;
    g_homeLength = size_t(home.size());
    g_headerLength = size_t(header.size());

    // A stack overflow leaves no room on the thread's own stack.
    static char* alternateStack = new char[alternateStackSize];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = alternateStackSize;
    if (::sigaltstack(&stack, nullptr) != 0)
        return false;

    // libunwind reads the unwind tables lazily: walk once now so nothing is first loaded at a crash.
    unw_context_t context;
    unw_cursor_t cursor;
    if (unw_getcontext(&context) == 0 && unw_init_local(&cursor, &context) == 0) {
        while (unw_step(&cursor) > 0) {
        }
    }
    g_prepared = true;
    return true;
}

void setCapturing(bool on)
{
    pthread_mutex_lock(&g_captureLock);
    if (g_prepared && on && !g_capturing) {
        struct sigaction action{};
        action.sa_sigaction = handleCrash;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < signalCount; ++i)
            ::sigaction(fatalSignals[i], &action, &g_before[i]);
        g_capturing = true;
    } else if (!on && g_capturing) {
        for (size_t i = 0; i < signalCount; ++i)
            ::sigaction(fatalSignals[i], &g_before[i], nullptr);
        g_capturing = false;
    }
    pthread_mutex_unlock(&g_captureLock);
}

bool install(const Setup& setup)
{
    if (!prepare(setup))
        return false;
    setCapturing(true);
    return true;
}

} // namespace CrashHandler
