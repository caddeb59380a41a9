#define _POSIX_C_SOURCE 200809L
/* A lab's program that has the library start the server. With "signals" it first blocks SIGTERM
 * and SIGINT (it would take them through signalfd) and ignores SIGHUP and SIGXFSZ, as such a
 * program may. It prints the result of the initialisation; the library's messages go to its
 * standard error. */
#include "client/ZentClient.h"

#include <signal.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv)
{
    int32_t result;
    if (argc > 1 && strcmp(argv[1], "signals") == 0) {
        sigset_t blocked;
        struct sigaction ignore;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGTERM);
        sigaddset(&blocked, SIGINT);
        if (sigprocmask(SIG_BLOCK, &blocked, NULL) != 0)
            return 3;
        memset(&ignore, 0, sizeof ignore);
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        if (sigaction(SIGHUP, &ignore, NULL) != 0 || sigaction(SIGXFSZ, &ignore, NULL) != 0)
            return 3;
    }
    result = ZT_InitClientEx3(0, 0, 0);
    printf("%d\n", (int)result);
    fflush(stdout);
    ZT_CloseClient();
    return 0;
}
