#pragma once

// The signable documents of an audit file, kept as JSON text in the file entity.

#include "domain/json/json_mapping.h"
#include "domain/json/pdf_annotation.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace vorn::shapes {

// A new document has "isStoredAsPhotos" and "isPDF" false and every other member empty.
struct TSignableDocument {
    QString name;
    QStringList pages;
    bool isSigned = false;
    bool isStoredAsPhotos = false;
    bool isPDF = false;
    QString documentType;
    QDateTime lastChanged;
    std::vector<TJSONPDFAnnotation> pdfAnnotationItems;
    bool isPDFAnnotationsProcessed = false;
    qint32 pdfDocumentAnnotationCount = 0;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("name", self.name);
        v.field("pages", self.pages);
        v.field("isSigned", self.isSigned);
        v.field("isStoredAsPhotos", self.isStoredAsPhotos);
        v.field("isPDF", self.isPDF);
        v.field("documentType", self.documentType);
        v.field("lastChanged", self.lastChanged);
        v.field("pdfAnnotationItems", self.pdfAnnotationItems);
        v.field("isPDFAnnotationsProcessed", self.isPDFAnnotationsProcessed);
        v.field("pdfDocumentAnnotationCount", self.pdfDocumentAnnotationCount);
    }
};

struct TSignableDocuments {
    std::vector<TSignableDocument> documents;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("documents", self.documents);
    }
};
} // namespace vorn::shapes
