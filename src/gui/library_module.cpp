/*
 * Resolves one named entry point from a library in a given directory, serving the module loaders
 * in the header.
 */
#include "library_module.h"

#include <QDir>
#include <QLibrary>

namespace nomispot {

QFunctionPointer resolveLibraryEntry(const QString& dir, const QString& name, const char* entry,
                                     QString* error) {
    QLibrary library(QDir(dir).filePath(name));
    const QFunctionPointer resolved = library.resolve(entry);
    // Error stays untouched on success, or when the caller passes none.
    if (!resolved && error)
        *error = library.errorString();
    return resolved;
}

} // namespace nomispot
