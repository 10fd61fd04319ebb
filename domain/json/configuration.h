#pragma once

// The IDE's configuration file.

#include "domain/json/json_mapping.h"
#include "platform/rtl/exception.h"

#include <QString>

namespace vorn::shapes {

VORN_DECLARE_EXCEPTION(EConfigurationError, Exception);

// A window's bounds in screen pixels.
struct WindowRect {
    qint32 left = 0;
    qint32 top = 0;
    qint32 right = 0;
    qint32 bottom = 0;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("left", self.left);
        v.field("top", self.top);
        v.field("right", self.right);
        v.field("bottom", self.bottom);
    }
};

// The IDE's window layout and last project, kept in "configuration.json" of the data folder.
struct TConfiguration {
    QString lastProjectPath;
    WindowRect posClassMapping;
    WindowRect posProjectView;
    WindowRect posSelectItem;
    WindowRect posValueList;
    WindowRect posViewExpressions;
    WindowRect posOptions;
    WindowRect posMain;
    bool visibleClassMapping = false;
    bool visibleProjectView = false;
    bool visibleSelectItem = false;
    bool visibleValueList = false;
    bool visibleViewExpressions = false;
    bool visibleOptions = false;

    // Reads the file (UTF-8; a byte-order mark decides the encoding). A missing file, or one
    // holding just null, gives a configuration with every member empty, zero or false. A file
    // that cannot be read or is not a configuration document raises EConfigurationError naming
    // the file and the fault.
    static TConfiguration LoadFromFile(const QString& path);
    // As LoadFromFile, but a damaged or unreadable file gives the empty configuration and its
    // fault in `error`, so start-up goes on.
    static TConfiguration LoadFromFileOrDefault(const QString& path, QString* error = nullptr);
    // Writes the document as UTF-8 without byte-order mark, replacing the file (through a
    // temporary file, so a failed write leaves the old one intact). Raises EConfigurationError
    // when the file cannot be written.
    void SaveToFile(const QString& path) const;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("lastProjectPath", self.lastProjectPath);
        v.field("posClassMapping", self.posClassMapping);
        v.field("posProjectView", self.posProjectView);
        v.field("posSelectItem", self.posSelectItem);
        v.field("posValueList", self.posValueList);
        v.field("posViewExpressions", self.posViewExpressions);
        v.field("posOptions", self.posOptions);
        v.field("posMain", self.posMain);
        v.field("visibleClassMapping", self.visibleClassMapping);
        v.field("visibleProjectView", self.visibleProjectView);
        v.field("visibleSelectItem", self.visibleSelectItem);
        v.field("visibleValueList", self.visibleValueList);
        v.field("visibleViewExpressions", self.visibleViewExpressions);
        v.field("visibleOptions", self.visibleOptions);
    }
};
} // namespace vorn::shapes
