/* A caller that is not signed: connects to the helper's socket, writes a whole request frame that it
 * reads from a file, and then runs a signed program in its own place, which keeps its pid and, as
 * descriptor 3, the connection.
 *
 *   write-then-exec SOCKET FRAME-FILE PROGRAM [ARGUMENT...]
 *
 * Exit status (only when it cannot run PROGRAM): 2 usage or a file error, 3 no connection. */

#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 4)
        return 2;
    static char frame[1048576 + 4];
    FILE* file = fopen(argv[2], "rb");
    if (!file)
        return 2;
    const size_t length = fread(frame, 1, sizeof frame, file);
    fclose(file);

    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (strlen(argv[1]) >= sizeof address.sun_path)
        return 2;
    strcpy(address.sun_path, argv[1]);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || connect(fd, (const struct sockaddr*)&address, sizeof address) != 0)
        return 3;
    size_t written = 0;
    while (written < length) {
        const ssize_t n = send(fd, frame + written, length - written, MSG_NOSIGNAL);
        if (n <= 0)
            return 3;
        written += (size_t)n;
    }
    if (fd != 3 && (dup2(fd, 3) != 3 || close(fd) != 0))
        return 2;
    execv(argv[3], argv + 3);
    return 2;
}
