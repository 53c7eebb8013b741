// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/library/LazyLibrary.h"

#include "platform/log/Logger.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace stayvane {

bool LazyLibrary::isAvailable()
{
    std::call_once(m_opened, [this] {
        m_handle = ::dlopen(m_fileName, RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            Logger::shared().error(
                QStringLiteral("Cannot load %1: %2")
                    .arg(QString::fromLocal8Bit(m_fileName), QString::fromLocal8Bit(::dlerror())));
    });
    return m_handle != nullptr;
}

void* LazyLibrary::function(const char* name)
{
    void* function = isAvailable() ? ::dlsym(m_handle, name) : nullptr;
    if (!function) {
        std::fprintf(stderr, "stayvane: %s has no function %s\n", m_fileName, name);
        std::abort();
    }
    return function;
}

} // namespace stayvane
