/*
 * Receives one message with recvmsg and reports its length, whether the kernel-supplied
 * credentials name the expected sender process, and whether any descriptors came along.
 * Descriptors are closed, unless the caller asked to keep the first one.
 */
#include "SenderNamedReceive.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

SenderNamedBytes receiveNamingSender(int socket, char* buffer, size_t length, pid_t sender,
                                     bool keepFirstDescriptor) {
    SenderNamedBytes received;
    iovec vector{buffer, length};
    // Room for one ucred and sixteen descriptors; anything beyond that sets MSG_CTRUNC below.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(16 * sizeof(int))];
    msghdr message{};
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // MSG_CMSG_CLOEXEC keeps received descriptors from leaking into any program this process
    // executes.
    do
        received.length = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    while (received.length < 0 && errno == EINTR);
    // At end of stream or on error, the control data is not looked at.
    if (received.length <= 0)
        return received;
    received.carriedDescriptors = (message.msg_flags & MSG_CTRUNC) != 0;
    for (cmsghdr* part = CMSG_FIRSTHDR(&message); part; part = CMSG_NXTHDR(&message, part)) {
        if (part->cmsg_level != SOL_SOCKET)
            continue;
        if (part->cmsg_type == SCM_CREDENTIALS && part->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
            ucred credentials{};
            std::memcpy(&credentials, CMSG_DATA(part), sizeof credentials);
            // fromSender stays false when no credentials arrive, for instance without SO_PASSCRED
            // on the socket; a sender of zero or below never matches.
            received.fromSender = sender > 0 && credentials.pid == sender;
        } else if (part->cmsg_type == SCM_RIGHTS) {
            const size_t count = (part->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int fd = -1;
                std::memcpy(&fd, CMSG_DATA(part) + i * sizeof(int), sizeof fd);
                // Only the first descriptor is kept; every other one is closed and flagged.
                if (keepFirstDescriptor && received.firstDescriptor < 0)
                    received.firstDescriptor = fd;
                else if (fd >= 0) {
                    ::close(fd);
                    received.carriedDescriptors = true;
                }
            }
            // Without keeping, any descriptor part counts as carrying descriptors.
            if (!keepFirstDescriptor)
                received.carriedDescriptors = true;
        }
    }
    return received;
}
