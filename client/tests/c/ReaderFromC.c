#define _POSIX_C_SOURCE 200809L
/* A C program that uses the library: connects, waits for records and prints each as
 * "type channel unit ts" until it has the number asked for, then closes. */
#include "client/ZentClient.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

int main(int argc, char** argv)
{
    int wanted = argc > 1 ? atoi(argv[1]) : 1;
    int got = 0;
    int tries;
    ZT_TimeStampStructure records[64];
    if (!ZT_InitClientEx3(0, 0, 4242)) {
        fprintf(stderr, "no connection\n");
        return 1;
    }
    printf("connected\n");
    fflush(stdout);
    for (tries = 0; tries < 500 && got < wanted; ++tries) {
        int32_t n = 64;
        int32_t i;
        struct timespec pause = {0, 10 * 1000 * 1000};
        ZT_GetTimeStampStructures(&n, records);
        for (i = 0; i < n; ++i)
            printf("%d %d %d %u\n", records[i].type, records[i].channel, (int)(uint16_t)records[i].unit,
                   (unsigned)records[i].ts);
        got += n;
        nanosleep(&pause, NULL);
    }
    ZT_CloseClient();
    return got >= wanted ? 0 : 2;
}
