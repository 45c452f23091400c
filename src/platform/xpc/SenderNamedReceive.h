#pragma once

#include <sys/types.h>

// What one receive from a Unix-domain socket that passes credentials (SO_PASSCRED) brought.
struct SenderNamedBytes {
    // As recv() returns it: the bytes read, 0 at the end, -1 on an error.
    ssize_t length = -1;
    // The kernel named the expected sender as the process that wrote them.
    bool fromSender = false;
    // Descriptors came with them (every one is closed, but a kept first one), or the control data was cut.
    bool carriedDescriptors = false;
    // With keepFirstDescriptor: the first descriptor passed, else -1.
    int firstDescriptor = -1;
};

// Receives once from socket and tells whether sender wrote the bytes. The kernel reads the bytes of one
// sender at a time and names it; bytes it does not name count as another's.
SenderNamedBytes receiveNamingSender(int socket, char* buffer, size_t length, pid_t sender,
                                     bool keepFirstDescriptor = false);
