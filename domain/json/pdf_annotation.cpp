#include "domain/json/pdf_annotation.h"

namespace vorn::shapes {

std::unique_ptr<TJSONPDFAnnotation> TJSONPDFAnnotation::FromJSONString(const QString& text) {
    if (text.isEmpty() || text == u"null") return nullptr;
    try {
        return fromJsonText<TJSONPDFAnnotation>(text);
    } catch (const json::EJsonError&) {
        return nullptr; // an unreadable annotation is simply absent
    }
}

} // namespace vorn::shapes
