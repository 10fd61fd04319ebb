#include "graph_test_support.h"
#include "platform/json/json_reader.h"
#include "sync/entity_graph_reader.h"

#include <gtest/gtest.h>

namespace vorn::sync {
namespace {

using synctest::guid;
using synctest::guidText;

// A type the service knows and this program does not must not cost the user
// the whole file: the object gives nothing and the rest is read.
TEST(EntityGraphUnknownTypes, ObjectsOfUnknownTypesGiveNothingAndTheRestIsRead) {
    RegisterBuildingFoundationEntities();
    synctest::EntityPool pool;
    synctest::FreshInstances fresh{pool, {}};
    TTarvickJsonDeserializer reader;
    reader.OnFindObject = fresh.handler();
    auto* file = reader.FromJsonAs<TIBF_File>(json::parse(QByteArray(R"({
        "$typename":"IBF_File","$id":1,"ID":"{00000000-0000-0000-0000-000000000003}","FileID":"F-1",
        "ClientInfo":{"$typename":"IBF_ClientInfoV2","$id":2,"ID":"{00000000-0000-0000-0000-000000000008}"},
        "Areas":[{"$typename":"IBF_Gadget","$id":3,"ID":"{00000000-0000-0000-0000-000000000009}","Name":"x"},
                 {"$typename":"IBF_Area","$id":4,"ID":"{00000000-0000-0000-0000-000000000004}","Name":"Lobby"},
                 {"$typename":"","ID":"{00000000-0000-0000-0000-000000000010}"},
                 {"$typename":"Namespace.iBF_Area","ID":"{00000000-0000-0000-0000-000000000011}"}],
        "FileNotes":"read after them"})")));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->FileID(), "F-1");
    EXPECT_EQ(file->ClientInfo(), nullptr);
    ASSERT_EQ(file->Areas().size(), 1);
    EXPECT_EQ(file->Areas().at(0)->ID, guid(4));
    EXPECT_EQ(file->FileNotes().Value(), "read after them");
    // Only the known classes were asked for an instance.
    EXPECT_EQ(fresh.calls, QStringList({"TIBF_File " + guidText(3), "TIBF_Area " + guidText(4)}));

    for (const char* text : {R"({"$typename":"IBF_Gadget","ID":"{00000000-0000-0000-0000-000000000009}"})",
                             R"({"$typename":"","ID":"{00000000-0000-0000-0000-000000000009}"})"})
        EXPECT_EQ(reader.FromJson(json::parse(QByteArray(text))), nullptr) << text;
    EXPECT_EQ(fresh.calls.size(), 2);
}

} // namespace
} // namespace vorn::sync
