#pragma once

// The account the end-to-end run and the standalone fake service serve: the
// fake service's user, definitions, programs and catalog, plus two audit
// files (companies "Acme" and "Bolt"), each with one area "Lobby" holding
// one item "Lamp" of the class "Lamp" and a photo note ("a.jpg", "b.jpg").

#include "tests/sync/fake_service.h"

namespace vorn::synctest {

inline QByteArray sampleAuditFile(const char* fileId, const char* company, const char* photo) {
    const QByteArray guidStem = QByteArray(fileId).mid(1, 8);
    const QByteArray notes = QByteArray(R"({\"photoNotes\":[{\"id\":\"n1\",\"photoPath\":\"mobile://)") +
                             photo + R"(\"}],\"textNotes\":[]})";
    return QByteArray(R"({"$typename":"IBF_File","$id":1,"$selfcontained":true,"ID":")") + fileId +
           R"(","ClientInfo":{"$typename":"IBF_ClientInfo","$id":2,"ID":"{)" + guidStem +
           R"(-0000-0000-0000-000000000001}","Company":")" + company +
           R"("},"Areas":[{"$typename":"IBF_Area","$id":3,"ID":"{)" + guidStem +
           R"(-0000-0000-0000-000000000002}","Name":"Lobby","AreaItems":[{"$typename":"IBF_AreaItem","$id":4,)"
           R"("ID":"{)" +
           guidStem +
           R"(-0000-0000-0000-000000000003}","Name":"Lamp","ClassIdentifier":"Lamp"}]}],"AreaItemNotes":")" +
           notes + "\"}";
}

inline void ServeSampleAccount(FakeService& service) {
    service.setReply("GET", "Files/AssignedFiles",
                     Reply::json(R"([{"id":"f1","fileInfo":{"fileType":"SiteAssessmentData"}},)"
                                 R"({"id":"f2","fileInfo":{"fileType":"SiteAssessmentData"}}])"));
    service.setReplyWhen(
        "GET", "Files/File", "id=f1",
        Reply::json(sampleAuditFile("{11111111-AAAA-4AAA-8AAA-000000000000}", "Acme", "a.jpg")));
    service.setReplyWhen(
        "GET", "Files/File", "id=f2",
        Reply::json(sampleAuditFile("{22222222-BBBB-4BBB-8BBB-000000000000}", "Bolt", "b.jpg")));
}

} // namespace vorn::synctest
