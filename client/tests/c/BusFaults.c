#define _GNU_SOURCE
/* A lab's program that handles SIGBUS its own way and uses the library, loaded with dlopen.
 *   BusFaults LIBRARY DISPOSITION PLACE SCRATCH DATAMAP [unload]
 * DISPOSITION: none, handler (says "handler", exits 42), oneshot (SA_RESETHAND, says "handler"
 * and returns), reraise (SA_RESETHAND, says "handler" and raises SIGBUS again), ignore, late
 * (the handler, installed only after the first read).
 * PLACE: where the bus error comes from after the reads: own (a map of the program's own file,
 * SCRATCH, cut and touched), buffer (that cut map handed to a reader as its buffer), server (the
 * server's data map DATAMAP cut by another thread while the whole ring is read), sent (kill).
 * unload: the client closed and the library unloaded before the bus error.
 * Says "connected" and "ready" on stdout and waits for a line on stdin after each; then what it
 * does, "after" when it lives on past the bus error, and each message of the library. */
#include "client/ZentClient.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

typedef int32_t (*InitFn)(int32_t, uint32_t, uint32_t);
typedef void (*CloseFn)(void);
typedef void (*ReadFn)(int32_t*, void*);
typedef void (*SinkFn)(ZentClient_MessageSink);

static const char* g_dataMap;
static volatile int g_go;

static void Say(const char* text)
{
    ssize_t ignored = write(1, text, strlen(text));
    (void)ignored;
}

static void OnMessage(const char* title, const char* text)
{
    (void)title;
    Say("message: ");
    Say(text);
    Say("\n");
}

static void WaitForLine(void)
{
    char c = 0;
    while (read(0, &c, 1) == 1 && c != '\n') { }
}

static void ExitingHandler(int sig)
{
    (void)sig;
    Say("handler\n");
    _exit(42);
}

static void ReturningHandler(int sig)
{
    (void)sig;
    Say("handler\n");
}

static void RaisingHandler(int sig)
{
    Say("handler\n");
    raise(sig);
}

static void Install(void (*handler)(int), int flags)
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, NULL);
}

static void InstallDisposition(const char* how)
{
    if (strcmp(how, "handler") == 0 || strcmp(how, "late") == 0)
        Install(ExitingHandler, 0);
    else if (strcmp(how, "oneshot") == 0)
        Install(ReturningHandler, SA_RESETHAND);
    else if (strcmp(how, "reraise") == 0)
        Install(RaisingHandler, SA_RESETHAND);
    else if (strcmp(how, "ignore") == 0)
        Install(SIG_IGN, 0);
}

static void* Cutter(void* unused)
{
    int fd;
    (void)unused;
    while (!g_go) { }
    fd = shm_open(g_dataMap, O_RDWR, 0);
    if (fd < 0 || ftruncate(fd, 0) != 0)
        Say("cannot cut\n");
    if (fd >= 0)
        close(fd);
    return NULL;
}

/* A page of the program's own file, mapped and then cut: touching it faults. */
static unsigned char* CutMapOfOwnFile(const char* path)
{
    unsigned char* p;
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ftruncate(fd, 4096) != 0)
        return NULL;
    p = mmap(NULL, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED || ftruncate(fd, 0) != 0)
        return NULL;
    close(fd);
    return p;
}

int main(int argc, char** argv)
{
    const char* disposition;
    const char* place;
    int unload;
    void* library;
    InitFn init;
    CloseFn closeClient;
    ReadFn readStamps;
    ReadFn readWaves;
    SinkFn setSink;
    static ZT_TimeStampStructure stamps[16];
    int32_t n = 16;
    char line[64];
    struct rlimit noCore = {0, 0};

    if (argc < 6)
        return 2;
    disposition = argv[2];
    place = argv[3];
    g_dataMap = argv[5];
    unload = argc > 6 && strcmp(argv[6], "unload") == 0;
    setrlimit(RLIMIT_CORE, &noCore);

    if (strcmp(disposition, "late") != 0)
        InstallDisposition(disposition);
    library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return 3;
    init = (InitFn)dlsym(library, "ZT_InitClientEx3");
    closeClient = (CloseFn)dlsym(library, "ZT_CloseClient");
    readStamps = (ReadFn)dlsym(library, "ZT_GetTimeStampStructures");
    readWaves = (ReadFn)dlsym(library, "ZT_GetWaveFormStructures");
    setSink = (SinkFn)dlsym(library, "ZentClient_SetMessageSink");
    if (!init || !closeClient || !readStamps || !readWaves || !setSink)
        return 4;
    setSink(OnMessage);
    if (!init(0, 0, 4242))
        return 5;
    Say("connected\n");
    WaitForLine();
    readStamps(&n, stamps);
    snprintf(line, sizeof line, "first %d\n", (int)n);
    Say(line);
    if (strcmp(disposition, "late") == 0)
        InstallDisposition(disposition);
    Say("ready\n");
    WaitForLine();
    if (unload) {
        closeClient();
        setSink(NULL);
        if (dlclose(library) != 0)
            return 6;
        Say("unloaded\n");
    }

    if (strcmp(place, "own") == 0) {
        volatile unsigned char* own = CutMapOfOwnFile(argv[4]);
        if (!own)
            return 7;
        Say("touching\n");
        (void)own[0];
    } else if (strcmp(place, "buffer") == 0) {
        unsigned char* buffer = CutMapOfOwnFile(argv[4]);
        if (!buffer)
            return 7;
        n = 16;
        Say("reading\n");
        readStamps(&n, buffer);
        snprintf(line, sizeof line, "records %d\n", (int)n);
        Say(line);
    } else if (strcmp(place, "server") == 0) {
        pthread_t cutter;
        ZT_WaveFormStructure* ring = malloc(65536 * sizeof *ring);
        int32_t second = 8;
        if (!ring || pthread_create(&cutter, NULL, Cutter, NULL) != 0)
            return 8;
        n = 65536;
        g_go = 1;
        readWaves(&n, ring);
        pthread_join(cutter, NULL);
        readWaves(&second, ring);
        snprintf(line, sizeof line, "records %d %d\n", (int)n, (int)second);
        Say(line);
        free(ring);
    } else if (strcmp(place, "sent") == 0) {
        kill(getpid(), SIGBUS);
    } else {
        return 9;
    }
    Say("after\n");
    if (!unload)
        closeClient();
    return 0;
}
