// marrowby3-picture: reads picture files for marrowby3, which starts it
// with a socket on descriptor 3 (see picture_process.h).
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "platform/picture_process.h"

int main(int argc, char** argv) {
    struct stat socket {};
    if (argc != 2 || std::strcmp(argv[1], "--serve") != 0 || ::fstat(3, &socket) != 0 || !S_ISSOCK(socket.st_mode)) {
        std::fputs("marrowby3-picture reads pictures for marrowby3, which starts it.\n", stderr);
        return 2;
    }
    return platform::ServePictureRequests(3);
}
