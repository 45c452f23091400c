#pragma once

// The kind of container that holds an item. No container is an absent optional, never a third case.
enum class SandboxContainerKind { appContainer, groupContainer };
