/* A stand-in for the picture helper, for the tests of the program's side:
   started as the helper is (a socket on descriptor 3), it misbehaves as
   MARROWBY_STANDIN tells: "silent" never says it is ready; "two" says so,
   then answers every request with pixels carrying two descriptors; "file"
   answers with the requested file itself, opened for writing, as the
   pixels of a 4096 x 4096 picture. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

/* The helper's reply record (picture_process.cpp). */
struct Reply {
    uint32_t magic, kind;
    int32_t refusal, width, height, bitsPerPixel, dotsPerInchX, dotsPerInchY;
};
enum { kMagic = 0x4d425032 };

static void Send(uint32_t kind, const int* fds, int count, int side) {
    struct Reply reply = {kMagic, kind, 0, side, side, 32, 0, 0};
    struct iovec part = {&reply, sizeof reply};
    struct msghdr message;
    union {
        struct cmsghdr header;
        char bytes[CMSG_SPACE(sizeof(int) * 2)];
    } control;
    memset(&message, 0, sizeof message);
    memset(&control, 0, sizeof control);
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    if (count > 0) {
        message.msg_control = control.bytes;
        message.msg_controllen = CMSG_SPACE(sizeof(int) * count);
        struct cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * count);
        memcpy(CMSG_DATA(header), fds, sizeof(int) * count);
    }
    sendmsg(3, &message, MSG_NOSIGNAL);
}

int main(void) {
    const char* mode = getenv("MARROWBY_STANDIN");
    if (!mode || strcmp(mode, "silent") == 0)
        for (;;) pause();
    Send(1, NULL, 0, 0); /* ready */
    char request[8192];
    ssize_t got;
    while ((got = recv(3, request, sizeof request - 1, 0)) > 28) {
        if (strcmp(mode, "file") == 0) {
            request[got] = 0;
            const int file = open(request + 28, O_RDWR); /* the path follows the 28-byte request */
            Send(2, NULL, 0, 4096);
            Send(4, &file, 1, 4096);
            close(file);
            continue;
        }
        int fds[2] = {memfd_create("standin", 0), memfd_create("standin", 0)};
        if (ftruncate(fds[0], 16) != 0 || ftruncate(fds[1], 16) != 0) return 1;
        Send(2, NULL, 0, 2); /* declared */
        Send(4, fds, 2, 2);  /* pixels, twice */
        close(fds[0]);
        close(fds[1]);
    }
    return 0;
}
