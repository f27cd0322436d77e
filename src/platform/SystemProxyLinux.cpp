#include "SystemProxy.h"

// Linux has no system-wide proxy setting of its own: the environment's variables decide.
TSystemProxy SystemProxyFor(const std::string&) {
    return {};
}

bool ProxySignsInAsUser() {
    return false;
}
