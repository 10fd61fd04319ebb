#pragma once

// PDF annotations of signable documents.

#include "domain/json/json_mapping.h"

#include <QString>
#include <memory>

namespace vorn::shapes {

// One annotation on a page of a signable PDF document.
struct TJSONPDFAnnotation {
    QString annotationType;
    QString name;
    qint32 linkedImageIndex = 0;
    bool isCheckmarked = false;
    QString text;
    QString textFont;
    double textFontSize = 0;
    qint32 textMaxCharactersPerLine = 0;
    qint32 textMaxLines = 0;
    qint32 annotationIndex = 0;
    qint32 pageIndex = 0;

    // An empty text or exactly "null" gives nullptr; any other text is read as the document, and
    // every error while reading gives nullptr.
    static std::unique_ptr<TJSONPDFAnnotation> FromJSONString(const QString& text);
    QString ToJSONString() const { return toJsonText(*this); }

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("annotationType", self.annotationType);
        v.field("name", self.name);
        v.field("linkedImageIndex", self.linkedImageIndex);
        v.field("isCheckmarked", self.isCheckmarked);
        v.field("text", self.text);
        v.field("textFont", self.textFont);
        v.field("textFontSize", self.textFontSize);
        v.field("textMaxCharactersPerLine", self.textMaxCharactersPerLine);
        v.field("textMaxLines", self.textMaxLines);
        v.field("annotationIndex", self.annotationIndex);
        v.field("pageIndex", self.pageIndex);
    }
};
} // namespace vorn::shapes
