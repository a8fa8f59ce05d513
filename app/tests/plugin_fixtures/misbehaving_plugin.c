/* Plug-ins that are whole (a filter module and a picture plug-in in one
 * file, so each serves as ".vpf" and as ".spi") but whose start code ends,
 * stops or outlives the process that loads them; one source built per way:
 *   START_EXIT     exit(0)
 *   START_UNDERSCORE_EXIT  _exit(0)
 *   START_ABORT    abort()
 *   START_WAIT     waits for ever
 *   START_STOP     stops itself (SIGSTOP)
 *   START_SETSID   forks a child that leaves the group (setsid) and lives
 *                  on; the child writes its pid to the file named by
 *                  MARROWBY_TEST_SETSID_PID_FILE
 *   START_GROW     allocates small pieces without end
 *   START_THREAD   starts a thread that lives on past the unload (the module
 *                  is linked to stay mapped)
 *   START_SLOW     takes 0.4 s (a sound device being opened), then loads
 *   START_QUICK    nothing: loads at once
 */
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "engine/filters/plugin_abi.h"

#define EXPORT __attribute__((visibility("default")))

#if defined(START_THREAD)
static void* Linger(void* unused) {
    (void)unused;
    for (;;) pause();
    return NULL;
}
#endif

__attribute__((constructor)) static void Start(void) {
#if defined(START_EXIT)
    exit(0);
#elif defined(START_UNDERSCORE_EXIT)
    _exit(0);
#elif defined(START_ABORT)
    abort();
#elif defined(START_WAIT)
    for (;;) pause();
#elif defined(START_STOP)
    raise(SIGSTOP);
#elif defined(START_SETSID)
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        const char* file = getenv("MARROWBY_TEST_SETSID_PID_FILE");
        if (file) {
            FILE* out = fopen(file, "a");
            if (out) {
                fprintf(out, "%d\n", (int)getpid());
                fclose(out);
            }
        }
        for (;;) pause();
    }
#elif defined(START_GROW)
    for (;;) {
        char* piece = malloc(4000);
        if (piece) memset(piece, 1, 4000);
    }
#elif defined(START_THREAD)
    pthread_t thread;
    if (pthread_create(&thread, NULL, Linger, NULL) == 0) pthread_detach(thread);
#elif defined(START_SLOW)
    struct timespec wait = {0, 400000000};
    while (nanosleep(&wait, &wait) != 0) {
    }
#endif
}

EXPORT int32_t VQPluginAbiVersion(void) { return VQ_PLUGIN_ABI_VERSION; }

EXPORT int32_t EntryPoint1(int32_t selector, FilterRecord* record, intptr_t data, int32_t* status) {
    (void)data;
    if (selector == VQ_SEL_DESCRIBE) {
        record->desc->name = "misbehaving";
        *status = 0;
    }
    return 0;
}

/* The picture plug-in's side: an import plug-in that claims nothing. */
EXPORT int GetPluginInfo(int number, char* buffer, int length) {
    const char* texts[] = {"00IN", "misbehaving", "*.zzq", "zzq"};
    if (number < 0 || number > 3 || length < 1) return 0;
    strncpy(buffer, texts[number], (size_t)length - 1);
    buffer[length - 1] = 0;
    return (int)strlen(buffer);
}
EXPORT int IsSupported(const char* path, const void* head) {
    (void)path;
    (void)head;
    return 0;
}
EXPORT int GetPictureInfo(const char* path, long offset, unsigned flags, void* info) {
    (void)path, (void)offset, (void)flags, (void)info;
    return 1;
}
EXPORT int GetPicture(const char* path, long offset, unsigned flags, void** info, void** bits, void* progress,
                      long data) {
    (void)path, (void)offset, (void)flags, (void)info, (void)bits, (void)progress, (void)data;
    return 1;
}
EXPORT int GetPreview(const char* path, long offset, unsigned flags, void** info, void** bits, void* progress,
                      long data) {
    (void)path, (void)offset, (void)flags, (void)info, (void)bits, (void)progress, (void)data;
    return 1;
}
EXPORT void SpiFree(void* block) { free(block); }
