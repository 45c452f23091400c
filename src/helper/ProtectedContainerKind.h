#pragma once

// The kind of container, of the console user's, that holds an item the helper removes. No container is
// an absent optional, never a third case.
enum class ProtectedContainerKind { appContainer, groupContainer };
