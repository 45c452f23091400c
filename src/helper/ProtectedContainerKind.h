/*
 * Which kind of protected container an item lies in, if any.
 */
#pragma once

enum class ProtectedContainerKind { appContainer, groupContainer, none };
