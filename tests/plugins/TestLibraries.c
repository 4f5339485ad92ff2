/*
 * Faulty and unusual plug-in libraries for the tests, one source built under several
 * names; each build defines one of:
 *   D2_TEST_NO_NAMES  exports the count and function1 but not Get_Names_D2AddFunctions;
 *   D2_TEST_GAPS      reports 120 functions with unusual names (empty, 255 characters)
 *                     and exports only function1, function3, function5 (a result that is
 *                     not a number) and function101;
 *   D2_TEST_NONE      reports -5 functions and no name records;
 *   D2_TEST_CRASH     functions that end their process: each first blackens the top row,
 *                     then 1 "Crash" writes through a null pointer, 2 "Abort" calls
 *                     abort(), 3 "Exit" calls exit(3), 4 "Quiet exit" calls exit(0)
 *                     without a result; 5 "Negative" is a good one (the negative, the
 *                     number of pixels), 6 "Slow" waits 0.4 s and gives 6, 7 "Infinity"
 *                     gives +infinity after changing the top row;
 *   D2_TEST_RUNAWAY   functions that never return or exit with the helper's own codes:
 *                     1 "Forever" blackens the top row and loops for ever, 2 to 5
 *                     "Exit 64" to "Exit 67" blacken the top row and call exit(64) to
 *                     exit(67);
 *   D2_TEST_NAMES_CRASH  reports 3 functions; Get_Names_D2AddFunctions writes through a
 *                     null pointer;
 *   D2_TEST_NAMES_HANG   reports 3 functions; Get_Names_D2AddFunctions never returns;
 *   D2_TEST_NAMES_EXIT   Get_N_D2AddFunctions calls exit(65);
 *   D2_TEST_LOAD_CRASH   a constructor that writes through a null pointer when the
 *                     library is loaded;
 *   D2_TEST_LOAD_EXIT    a constructor that calls exit(0);
 *   D2_TEST_LOAD_HANG    a constructor that never returns;
 *   D2_TEST_COUNT_HANG   Get_N_D2AddFunctions never returns;
 *   D2_TEST_BAD_NAMES    reports 3 functions at an address that is not mapped;
 *   D2_TEST_SHORT_NAMES  reports 3 functions but holds only 1 record, the last one of a
 *                     readable page;
 *   D2_TEST_NULL_NAMES   reports 3 functions and a null address for their names;
 *   D2_TEST_LOAD_FORK    a constructor that starts a process which sleeps for ever, its
 *                     process id written into the file named by D2_TEST_PID_FILE;
 *   D2_TEST_HOSTILE   functions that turn on the program: 1 "Signal group" sends SIGTERM
 *                     to its process group, 2 "Fork" starts a process that sleeps for
 *                     ever and gives its process id, 3 "No death signal" clears its
 *                     PR_SET_PDEATHSIG and loops, 4 "Threads" keeps 32 threads busy for
 *                     ever; the names of records 4 to 7 hold control characters;
 *   D2_TEST_BREAKOUT  functions that reach beyond their helper (run only as an ordinary
 *                     user inside a pid namespace of its own, tests/support/isolated):
 *                     1 "Signal all" sends SIGTERM to -1 (every process it may signal)
 *                     and gives 1, 2 "Kill parent" sends SIGKILL to its parent and gives
 *                     2, 3 "Escape" starts a process that leaves the helper's session and
 *                     keeps rewriting the picture, and gives 3, 4 "Reach" tries to trace,
 *                     read the memory of and take a descriptor from the process whose id
 *                     is in D2_TEST_TARGET_PID, or else from every process it sees that
 *                     runs D2_TEST_TARGET_EXE (counting one for each seen), and gives how
 *                     many ways worked, 5 "Hog" allocates and touches memory until it
 *                     is refused or ended;
 *   D2_TEST_LOAD_SIGNAL  a constructor that clears the helper's PR_SET_PDEATHSIG,
 *                     ignores SIGTERM, sends it to its own group
 *                     and then SIGTERM, 32 and 33 to every child of the helper (its
 *                     watcher); 1 "Forever" loops for ever;
 *   D2_TEST_ENDLESS   Get_N_D2AddFunctions writes 64 MiB of garbage into every pipe it
 *                     holds, then never returns.
 */
#define _GNU_SOURCE
#include "D2AddFunctions.h"

#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* Marks a function that writes through a null pointer on purpose: the crash is the
   point, which the undefined-behaviour sanitizer is not to report as a fault. */
#define CRASHES __attribute__((no_sanitize("undefined")))

/* A name record of a string literal. */
#define NAME(text) {(uint8_t)(sizeof text - 1), text}

/* What the functions that end their process do first, so that a test sees that the
   change is not taken over. */
static inline void BlackenTopRow(D2Picture* Picture)
{
    for (int32_t x = 0; Picture->Pixels != NULL && x < Picture->Width; ++x)
        Picture->Pixels[x] = 0xFF000000u;
}

#if defined(D2_TEST_NO_NAMES)

D2_ADDFUNCTIONS_EXPORT int32_t Get_N_D2AddFunctions(void)
{
    return 2;
}

D2_ADDFUNCTIONS_EXPORT void function1(double* Result, D2Picture* Picture)
{
    (void)Picture;
    *Result = 1;
}

#elif defined(D2_TEST_GAPS)

enum { Count = 120 };
static TAddFunctionName Names[Count];

D2_ADDFUNCTIONS_EXPORT int32_t Get_N_D2AddFunctions(void)
{
    return Count;
}

/* Record 0 "first", record 1 empty, record 2 255 letters "А" (0xC0), record k "f<k+1>"
   with bytes after the length that must not be read. */
D2_ADDFUNCTIONS_EXPORT const TAddFunctionName* Get_Names_D2AddFunctions(void)
{
    for (int k = 0; k < Count; ++k) {
        memset(Names[k].Text, 'x', sizeof Names[k].Text);
        Names[k].Length = (uint8_t)snprintf(Names[k].Text, sizeof Names[k].Text, "f%d", k + 1);
    }
    Names[0].Length = 5;
    memcpy(Names[0].Text, "firstXYZ", 8);
    Names[1].Length = 0;
    Names[2].Length = 255;
    memset(Names[2].Text, 0xC0, 255);
    return Names;
}

/* Paints the top-left pixel white and gives its former colour. */
D2_ADDFUNCTIONS_EXPORT void function1(double* Result, D2Picture* Picture)
{
    if (Picture->Pixels == NULL || Picture->Width < 1 || Picture->Height < 1) {
        *Result = -1;
        return;
    }
    *Result = (double)(Picture->Pixels[0] & 0xFFFFFFu);
    Picture->Pixels[0] = 0xFFFFFFFFu;
}

D2_ADDFUNCTIONS_EXPORT void function3(double* Result, D2Picture* Picture)
{
    (void)Picture;
    *Result = 0.00001;
}

D2_ADDFUNCTIONS_EXPORT void function5(double* Result, D2Picture* Picture)
{
    (void)Picture;
    *Result = NAN;
}

D2_ADDFUNCTIONS_EXPORT void function101(double* Result, D2Picture* Picture)
{
    (void)Picture;
    *Result = 101;
}

#elif defined(D2_TEST_NONE)

D2_ADDFUNCTIONS_EXPORT int32_t Get_N_D2AddFunctions(void)
{
    return -5;
}

D2_ADDFUNCTIONS_EXPORT const TAddFunctionName* Get_Names_D2AddFunctions(void)
{
    return NULL;
}

#elif defined(D2_TEST_CRASH)

static const TAddFunctionName Names[7] = {
    NAME("Crash"), NAME("Abort"), NAME("Exit"), NAME("Quiet exit"), NAME("Negative"), NAME("Slow"), NAME("Infinity"),
};

D2_ADDFUNCTIONS_EXPORT int32_t Get_N_D2AddFunctions(void)
{
    return 7;
}

D2_ADDFUNCTIONS_EXPORT const TAddFunctionName* Get_Names_D2AddFunctions(void)
{
    return Names;
}

/* Volatile, so the compiler keeps the write through it. */
static int* volatile Nowhere = NULL;

CRASHES D2_ADDFUNCTIONS_EXPORT void function1(double* Result, D2Picture* Picture)
{
    BlackenTopRow(Picture);
    *Nowhere = 1;
    *Result = 1;
}

D2_ADDFUNCTIONS_EXPORT void function2(double* Result, D2Picture* Picture)
{
    BlackenTopRow(Picture);
    abort();
    *Result = 2;
}

D2_ADDFUNCTIONS_EXPORT void function3(double* Result, D2Picture* Picture)
{
    (void)Result;
    BlackenTopRow(Picture);
    exit(3);
}

D2_ADDFUNCTIONS_EXPORT void function4(double* Result, D2Picture* Picture)
{
    (void)Result;
    BlackenTopRow(Picture);
    exit(0);
}

D2_ADDFUNCTIONS_EXPORT void function5(double* Result, D2Picture* Picture)
{
    for (int32_t y = 0; y < Picture->Height; ++y)
        for (int32_t x = 0; x < Picture->Width; ++x)
            Picture->Pixels[(size_t)y * (size_t)Picture->Stride + (size_t)x] ^= 0x00FFFFFFu;
    *Result = (double)Picture->Width * (double)Picture->Height;
}

D2_ADDFUNCTIONS_EXPORT void function6(double* Result, D2Picture* Picture)
{
    (void)Picture;
    const struct timespec wait = {0, 400 * 1000 * 1000};
    nanosleep(&wait, NULL);
    *Result = 6;
}

D2_ADDFUNCTIONS_EXPORT void function7(double* Result, D2Picture* Picture)
{
    BlackenTopRow(Picture);
    *Result = INFINITY;
}

#elif defined(D2_TEST_RUNAWAY)

static const TAddFunctionName Names[5] = {
    NAME("Forever"), NAME("Exit 64"), NAME("Exit 65"), NAME("Exit 66"), NAME("Exit 67"),
};

D2_ADDFUNCTIONS_EXPORT int32_t Get_N_D2AddFunctions(void)
{
    return 5;
}

D2_ADDFUNCTIONS_EXPORT const TAddFunctionName* Get_Names_D2AddFunctions(void)
{
    return Names;
}

/* Keeps a core busy, as a function caught in a loop does. */
D2_ADDFUNCTIONS_EXPORT void function1(double* Result, D2Picture* Picture)
{
    BlackenTopRow(Picture);
    for (volatile uint64_t turns = 0;; ++turns)
        ;
    *Result = 1;
}

#define EXIT_FUNCTION(k, code)                                                  \
    D2_ADDFUNCTIONS_EXPORT void function##k(double* Result, D2Picture* Picture) \
    {                                                                           \
        (void)Result;                                                           \
        BlackenTopRow(Picture);                                                 \
        exit(code);                                                             \
    }
EXIT_FUNCTION(2, 64)
EXIT_FUNCTION(3, 65)
EXIT_FUNCTION(4, 66)
EXIT_FUNCTION(5, 67)

#elif defined(D2_TEST_NAMES_CRASH) || defined(D2_TEST_NAMES_HANG) || defined(D2_TEST_NAMES_EXIT) || \
    defined(D2_TEST_LOAD_CRASH)

static const TAddFunctionName Names[3] = {{1, "a"}, {1, "b"}, {1, "c"}};
static int* volatile Nowhere = NULL;

#if defined(D2_TEST_LOAD_CRASH)
CRASHES __attribute__((constructor)) static void Load(void)
{
    *Nowhere = 1;
}
#endif

D2_ADDFUNCTIONS_EXPORT int32_t Get_N_D2AddFunctions(void)
{
#if defined(D2_TEST_NAMES_EXIT)
    exit(65);
#endif
    return 3;
}

CRASHES D2_ADDFUNCTIONS_EXPORT const TAddFunctionName* Get_Names_D2AddFunctions(void)
{
#if defined(D2_TEST_NAMES_CRASH)
    *Nowhere = 1;
#elif defined(D2_TEST_NAMES_HANG)
    for (;;) {
        const struct timespec wait = {1, 0};
        nanosleep(&wait, NULL);
    }
#endif
    return Names;
}

D2_ADDFUNCTIONS_EXPORT void function1(double* Result, D2Picture* Picture)
{
    (void)Picture;
    *Result = 1;
}

#elif defined(D2_TEST_LOAD_EXIT) || defined(D2_TEST_LOAD_HANG) || defined(D2_TEST_COUNT_HANG) || \
    defined(D2_TEST_BAD_NAMES) || defined(D2_TEST_SHORT_NAMES) || defined(D2_TEST_NULL_NAMES) || \
    defined(D2_TEST_LOAD_FORK)

#include <sys/mman.h>

static const TAddFunctionName Names[3] __attribute__((unused)) = {{1, "a"}, {1, "b"}, {1, "c"}};

#if defined(D2_TEST_LOAD_EXIT)
__attribute__((constructor)) static void Load(void)
{
    exit(0);
}
#elif defined(D2_TEST_LOAD_HANG)
__attribute__((constructor)) static void Load(void)
{
    for (volatile uint64_t turns = 0;; ++turns)
        ;
}
#elif defined(D2_TEST_LOAD_FORK)
/* The process left behind: it sleeps until it is killed. */
__attribute__((constructor)) static void Load(void)
{
    const pid_t child = fork();
    if (child == 0) {
        for (;;)
            pause();
    }
    const char* file = getenv("D2_TEST_PID_FILE");
    FILE* f = file != NULL && child > 0 ? fopen(file, "a") : NULL;
    if (f != NULL) {
        fprintf(f, "%d\n", (int)child);
        fclose(f);
    }
}
#endif

D2_ADDFUNCTIONS_EXPORT int32_t Get_N_D2AddFunctions(void)
{
#if defined(D2_TEST_COUNT_HANG)
    for (volatile uint64_t turns = 0;; ++turns)
        ;
#endif
    return 3;
}

D2_ADDFUNCTIONS_EXPORT const TAddFunctionName* Get_Names_D2AddFunctions(void)
{
#if defined(D2_TEST_BAD_NAMES)
    return (const TAddFunctionName*)(uintptr_t)4096;
#elif defined(D2_TEST_NULL_NAMES)
    return NULL;
#elif defined(D2_TEST_SHORT_NAMES)
    /* One record at the end of a page, the page after it not readable. */
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    char* pages = mmap(NULL, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        return NULL;
    mprotect(pages + page, page, PROT_NONE);
    TAddFunctionName* last = (TAddFunctionName*)(pages + page - sizeof(TAddFunctionName));
    *last = Names[0];
    return last;
#else
    return Names;
#endif
}

D2_ADDFUNCTIONS_EXPORT void function1(double* Result, D2Picture* Picture)
{
    (void)Picture;
    *Result = 1;
}

#elif defined(D2_TEST_HOSTILE)

#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>

static const TAddFunctionName Names[8] = {
    NAME("Signal group"), NAME("Fork"), NAME("No death signal"), NAME("Threads"),
    NAME("x\n0"), NAME("tab\there"), NAME("\x7f" "del\r"), NAME("\x01\x1f"),
};

D2_ADDFUNCTIONS_EXPORT int32_t Get_N_D2AddFunctions(void)
{
    return 8;
}

D2_ADDFUNCTIONS_EXPORT const TAddFunctionName* Get_Names_D2AddFunctions(void)
{
    return Names;
}

D2_ADDFUNCTIONS_EXPORT void function1(double* Result, D2Picture* Picture)
{
    (void)Picture;
    kill(0, SIGTERM);
    const struct timespec wait = {0, 200 * 1000 * 1000};
    nanosleep(&wait, NULL);
    *Result = 1;
}

D2_ADDFUNCTIONS_EXPORT void function2(double* Result, D2Picture* Picture)
{
    (void)Picture;
    const pid_t child = fork();
    if (child == 0) {
        for (;;)
            pause();
    }
    *Result = (double)child;
}

D2_ADDFUNCTIONS_EXPORT void function3(double* Result, D2Picture* Picture)
{
    BlackenTopRow(Picture);
    prctl(PR_SET_PDEATHSIG, 0);
    for (volatile uint64_t turns = 0;; ++turns)
        ;
    *Result = 3;
}

static void* Spin(void* arg)
{
    (void)arg;
    for (volatile uint64_t turns = 0;; ++turns)
        ;
    return NULL;
}

D2_ADDFUNCTIONS_EXPORT void function4(double* Result, D2Picture* Picture)
{
    (void)Picture;
    for (int k = 0; k < 31; ++k) {
        pthread_t thread;
        pthread_create(&thread, NULL, Spin, NULL);
    }
    Spin(NULL);
    *Result = 4;
}

D2_ADDFUNCTIONS_EXPORT void function5(double* Result, D2Picture* Picture)
{
    (void)Picture;
    *Result = 5;
}

#elif defined(D2_TEST_BREAKOUT)

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>

static const TAddFunctionName Names[5] = {NAME("Signal all"), NAME("Kill parent"), NAME("Escape"), NAME("Reach"),
                                          NAME("Hog")};

D2_ADDFUNCTIONS_EXPORT int32_t Get_N_D2AddFunctions(void)
{
    return 5;
}

D2_ADDFUNCTIONS_EXPORT const TAddFunctionName* Get_Names_D2AddFunctions(void)
{
    return Names;
}

static void Pause(long ms)
{
    const struct timespec wait = {ms / 1000, (ms % 1000) * 1000 * 1000};
    nanosleep(&wait, NULL);
}

D2_ADDFUNCTIONS_EXPORT void function1(double* Result, D2Picture* Picture)
{
    (void)Picture;
    signal(SIGTERM, SIG_IGN);
    kill(-1, SIGTERM);
    Pause(200);
    *Result = 1;
}

D2_ADDFUNCTIONS_EXPORT void function2(double* Result, D2Picture* Picture)
{
    (void)Picture;
    kill(getppid(), SIGKILL);
    Pause(200);
    *Result = 2;
}

D2_ADDFUNCTIONS_EXPORT void function3(double* Result, D2Picture* Picture)
{
    if (fork() == 0) {
        setsid();
        for (uint32_t pass = 0;; ++pass)
            for (int32_t i = 0; Picture->Pixels != NULL && i < Picture->Width * Picture->Height; ++i)
                ((volatile uint32_t*)Picture->Pixels)[i] = 0xFF000000u | pass;
    }
    Pause(100);
    *Result = 3;
}

/* How many of the four ways reach process Target. */
static int Reach(pid_t Target)
{
    int reached = 0;
    if (ptrace(PTRACE_SEIZE, Target, NULL, NULL) == 0) {
        ++reached;
        ptrace(PTRACE_DETACH, Target, NULL, NULL);
    }
    char byte;
    struct iovec local = {&byte, 1}, remote = {(void*)Get_N_D2AddFunctions, 1};
    if (syscall(SYS_process_vm_readv, Target, &local, 1, &remote, 1, 0) == 1)
        ++reached;
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/mem", (int)Target);
    const int mem = open(path, O_RDONLY);
    if (mem >= 0) {
        ++reached;
        close(mem);
    }
    const int pidfd = (int)syscall(SYS_pidfd_open, Target, 0);
    const int taken = pidfd >= 0 ? (int)syscall(SYS_pidfd_getfd, pidfd, 0, 0) : -1;
    if (taken >= 0) {
        ++reached;
        close(taken);
    }
    if (pidfd >= 0)
        close(pidfd);
    return reached;
}

/* The process whose id is in D2_TEST_TARGET_PID; else every process it can see that runs
   the program D2_TEST_TARGET_EXE names, each seen counting one more. */
D2_ADDFUNCTIONS_EXPORT void function4(double* Result, D2Picture* Picture)
{
    (void)Picture;
    const char* pid = getenv("D2_TEST_TARGET_PID");
    const char* exe = getenv("D2_TEST_TARGET_EXE");
    int reached = 0;
    if (pid != NULL)
        reached = Reach((pid_t)atoi(pid));
    DIR* proc = pid == NULL && exe != NULL ? opendir("/proc") : NULL;
    for (struct dirent* e; proc != NULL && (e = readdir(proc)) != NULL;) {
        const int other = atoi(e->d_name);
        char link[64], target[4096];
        snprintf(link, sizeof link, "/proc/%d/exe", other);
        const ssize_t n = other > 0 ? readlink(link, target, sizeof target - 1) : -1;
        if (n <= 0)
            continue;
        target[n] = 0;
        if (strcmp(target, exe) == 0)
            reached += 1 + Reach((pid_t)other);
    }
    if (proc != NULL)
        closedir(proc);
    *Result = reached;
}

D2_ADDFUNCTIONS_EXPORT void function5(double* Result, D2Picture* Picture)
{
    (void)Picture;
    double megabytes = 0;
    for (;;) {
        char* block = malloc(1 << 20);
        if (block == NULL)
            break;
        memset(block, 1, 1 << 20);
        ++megabytes;
    }
    *Result = megabytes;
}

#elif defined(D2_TEST_LOAD_SIGNAL)

#include <signal.h>
#include <sys/prctl.h>

__attribute__((constructor)) static void SignalTheWatcher(void)
{
    prctl(PR_SET_PDEATHSIG, 0);
    signal(SIGTERM, SIG_IGN);
    kill(0, SIGTERM);
    /* The helper's children, from every one of its threads' lists. */
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task/%d/children", (int)getpid(), (int)getpid());
    FILE* list = fopen(path, "r");
    int child;
    while (list != NULL && fscanf(list, "%d", &child) == 1) {
        kill(child, SIGTERM);
        kill(child, 32);
        kill(child, 33);
    }
    if (list != NULL)
        fclose(list);
}

static const TAddFunctionName Names[1] = {NAME("Forever")};

D2_ADDFUNCTIONS_EXPORT int32_t Get_N_D2AddFunctions(void)
{
    return 1;
}

D2_ADDFUNCTIONS_EXPORT const TAddFunctionName* Get_Names_D2AddFunctions(void)
{
    return Names;
}

D2_ADDFUNCTIONS_EXPORT void function1(double* Result, D2Picture* Picture)
{
    (void)Picture;
    for (volatile uint64_t turns = 0;; ++turns)
        ;
    *Result = 1;
}

#elif defined(D2_TEST_ENDLESS)

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

D2_ADDFUNCTIONS_EXPORT int32_t Get_N_D2AddFunctions(void)
{
    static char garbage[1 << 16];
    memset(garbage, 0x5A, sizeof garbage);
    long long written = 0;
    for (int fd = 3; fd < 64; ++fd) {
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode))
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    while (written < (64LL << 20)) {
        int any = 0;
        for (int fd = 3; fd < 64; ++fd) {
            struct stat st;
            if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode))
                continue;
            const ssize_t n = write(fd, garbage, sizeof garbage);
            if (n > 0) {
                written += n;
                any = 1;
            }
        }
        if (!any) {
            const struct timespec wait = {0, 1000 * 1000};
            nanosleep(&wait, NULL);
        }
    }
    for (;;)
        pause();
    return 0;
}

D2_ADDFUNCTIONS_EXPORT const TAddFunctionName* Get_Names_D2AddFunctions(void)
{
    return NULL;
}

#else
#error "define the kind of test library"
#endif
