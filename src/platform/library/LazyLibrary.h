// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <mutex>

namespace stayvane {

// A shared library opened when it is first called instead of at the program's start, for
// one that only some sessions call: until then neither it nor the libraries it needs take
// memory. Functions are looked up in it and in the libraries it needs.
class LazyLibrary
{
public:
    explicit LazyLibrary(const char* fileName) : m_fileName(fileName) {}
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // Whether the library could be opened (it is opened on the first ask).
    bool isAvailable();
    // The function of that name; the program stops with a message where it is missing,
    // which an installed library of the version built against never does.
    void* function(const char* name);

private:
    const char* const m_fileName;
    std::once_flag m_opened;
    void* m_handle = nullptr;
};

} // namespace stayvane
