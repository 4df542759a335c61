#pragma once

#include <QString>
#include <QtGlobal>

namespace nomispot {

// The entry point entry of the library name in dir (a library the window program loads when
// first needed); nullptr, and why in error, when the library is missing or lacks it. A library
// stays loaded once resolved, so a later call finds it at once.
QFunctionPointer resolveLibraryEntry(const QString& dir, const QString& name, const char* entry,
                                     QString* error = nullptr);

// What the entry point entry of that library returns: its one table of functions.
template <typename Module>
const Module* loadLibraryModule(const QString& dir, const QString& name, const char* entry,
                                QString* error = nullptr) {
    using Entry = const Module* (*)();
    const auto resolved = reinterpret_cast<Entry>(resolveLibraryEntry(dir, name, entry, error));
    return resolved ? resolved() : nullptr;
}

} // namespace nomispot
