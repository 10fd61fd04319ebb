/*
 * Tests the adapters that present a parsed JSON document through the orm JSON interfaces, and the
 * factory that builds new nodes. Views made by TJsonValueWrapper::View read a const document
 * without owning it and refuse changes. Factory nodes are handed over to the container they are
 * added to. Typed accessors throw EIncompatibleJsonValueType rather than convert, and out-of-range
 * indexes throw EArgumentOutOfRangeException.
 */
#include "sync/json_value_adapters.h"

#include "platform/json/json_error.h"
#include "platform/json/json_reader.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vorn::sync {
namespace {

using orm::EIncompatibleJsonValueType;
using orm::TJsonValueType;

// Whole numbers inside the qint64 range are Integer. Numbers one past either end become Float. A
// decimal point or an exponent also makes a Float, even when the value is whole.
TEST(JsonValueAdapters, NumberKindFollowsTheTextAsWritten) {
    struct Case {
        const char* text;
        TJsonValueType kind;
    } cases[] = {
        {"0", TJsonValueType::Integer},
        {"-3", TJsonValueType::Integer},
        {"9223372036854775807", TJsonValueType::Integer},
        {"1.0", TJsonValueType::Float},
        {"1E3", TJsonValueType::Float},
        {"9223372036854775808", TJsonValueType::Float},
        {"-9223372036854775809", TJsonValueType::Float},
    };
    for (const Case& c : cases) {
        const json::Value doc = json::parse(QByteArray(c.text));
        const orm::IJsonValuePtr v = TJsonValueWrapper::View(doc);
        EXPECT_EQ(v->ValueType(), c.kind) << c.text;
        // StringValue gives back the number's text exactly as written, whatever its kind.
        EXPECT_EQ(v->StringValue(), QString::fromLatin1(c.text));
    }
    // qint64's maximum must come back exact from IntValue, which a round trip through double could
    // not give.
    const json::Value big = json::parse(QByteArray("9223372036854775807"));
    EXPECT_EQ(TJsonValueWrapper::View(big)->IntValue(), std::numeric_limits<qint64>::max());
}

TEST(JsonValueAdapters, KindsOfTheOtherNodes) {
    const json::Value doc = json::parse(QByteArray(R"(["s", true, false, null, {}, []])"));
    const orm::IJsonArrayPtr a = TJsonValueWrapper::View(doc)->ArrayValue();
    const TJsonValueType expected[] = {TJsonValueType::String,  TJsonValueType::Boolean,
                                       TJsonValueType::Boolean, TJsonValueType::Null,
                                       TJsonValueType::Object,  TJsonValueType::Array};
    ASSERT_EQ(a->Count(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(a->Get(i)->ValueType(), expected[i]) << i;
    // Both literals share the Boolean kind, so only BoolValue tells them apart.
    EXPECT_TRUE(a->Get(1)->BoolValue());
    EXPECT_FALSE(a->Get(2)->BoolValue());
}

// No accessor converts between kinds: the string "true" is no Boolean, 1.0 is no Integer, and 2 is
// no Float.
TEST(JsonValueAdapters, AccessorsCheckTheKind) {
    const json::Value doc = json::parse(QByteArray(R"({"s": "true", "f": 1.0, "i": 2})"));
    const orm::IJsonObjectPtr o = TJsonValueWrapper::View(doc)->ObjectValue();
    EXPECT_THROW(o->FindProp("s")->BoolValue(), EIncompatibleJsonValueType);
    EXPECT_THROW(o->FindProp("f")->IntValue(), EIncompatibleJsonValueType);
    EXPECT_THROW(o->FindProp("i")->FloatValue(), EIncompatibleJsonValueType);
    EXPECT_THROW(o->FindProp("i")->ObjectValue(), EIncompatibleJsonValueType);
    EXPECT_THROW(o->FindProp("s")->ArrayValue(), EIncompatibleJsonValueType);
    EXPECT_EQ(o->FindProp("i")->IntValue(), 2);
    EXPECT_EQ(o->FindProp("f")->FloatValue(), 1.0);
}

// Both pairs named "a" are kept in document order. FindProp returns the first, and the later one
// is reached only by its index, 2.
TEST(JsonValueAdapters, NameGivenTwice) {
    const json::Value doc = json::parse(QByteArray(R"({"a": 1, "b": 2, "a": 3})"));
    const orm::IJsonObjectPtr o = TJsonValueWrapper::View(doc)->ObjectValue();
    EXPECT_EQ(o->FindProp("a")->IntValue(), 1);
    EXPECT_EQ(o->FindProp("A"), nullptr); // names compare exactly
    ASSERT_EQ(o->PropCount(), 3);
    EXPECT_EQ(o->PropName(2), "a");
    EXPECT_EQ(o->PropValue(2)->IntValue(), 3);
}

TEST(JsonValueAdapters, IndexesAtOrBeyondTheEndAreOutOfRange) {
    const json::Value doc = json::parse(QByteArray(R"({"a": [1, 2]})"));
    const orm::IJsonObjectPtr o = TJsonValueWrapper::View(doc)->ObjectValue();
    const orm::IJsonArrayPtr a = o->FindProp("a")->ArrayValue();
    // Valid indexes run from 0 to Count() - 1, so Count() itself and -1 both throw.
    EXPECT_THROW(a->Get(a->Count()), EArgumentOutOfRangeException);
    EXPECT_THROW(a->Get(-1), EArgumentOutOfRangeException);
    // The object has one member, so index 1 is already out of range.
    EXPECT_THROW(o->PropName(1), EArgumentOutOfRangeException);
    EXPECT_THROW(o->PropValue(1), EArgumentOutOfRangeException);
}

TEST(JsonValueAdapters, ViewsOfAConstDocumentRefuseChanges) {
    const json::Value doc = json::parse(QByteArray(R"({"a": []})"));
    const orm::IJsonObjectPtr o = TJsonValueWrapper::View(doc)->ObjectValue();
    TTarvickJsonFactory factory;
    EXPECT_THROW(o->AddProp("b", factory.CreateNull()), EIncompatibleJsonValueType);
    EXPECT_THROW(o->FindProp("a")->ArrayValue()->Add(factory.CreateTrue()), EIncompatibleJsonValueType);
    // Release on a view lets go of the node without removing anything from the document, which
    // still has its one member.
    o->Release(); // detaches only
    EXPECT_EQ(doc.memberCount(), 1);
}

// Each number is written with up to 17 significant digits. A whole value gets ".0", and an
// exponent uses a capital E with no plus sign or leading zeros. 0.0001 stays in plain form.
TEST(JsonValueAdapters, FactoryNumbersUseTheSeventeenDigitForm) {
    TTarvickJsonFactory factory;
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {1, "1.0"},   {0, "0.0"},     {7, "7.0"},         {-3, "-3.0"},       {0.1, "0.10000000000000001"},
        {2.5, "2.5"}, {1e20, "1E20"}, {1.5e-5, "1.5E-5"}, {0.0001, "0.0001"}, {123456.75, "123456.75"}};
    for (const Case& c : cases)
        EXPECT_EQ(factory.CreateNumber(c.value)->StringValue(), QString::fromLatin1(c.text)) << c.text;
    // CreateNumber takes a double, so even 1 is a Float.
    EXPECT_EQ(factory.CreateNumber(1)->ValueType(), TJsonValueType::Float);
    // NaN and infinity have no JSON form, so they throw when the node is created, not when it is
    // written.
    EXPECT_THROW(factory.CreateNumber(std::nan("")), json::EJsonWriteError);
    EXPECT_THROW(factory.CreateNumber(INFINITY), json::EJsonWriteError);
}

TEST(JsonValueAdapters, FactoryBuildsADocumentThatTakesItsNodesOver) {
    TTarvickJsonFactory factory;
    orm::IJsonObjectPtr root = factory.CreateObject();
    orm::IJsonArrayPtr list = factory.CreateArray();
    orm::IJsonValuePtr empty = factory.CreateString(QString());
    list->Add(factory.CreateNull());
    list->Add(nullptr); // an absent value becomes null
    root->AddProp("list", list);
    root->AddProp("empty", empty);
    root->AddProp("flag", factory.CreateFalse());
    // After AddProp the document owns the node, and the caller's wrapper no longer points at it.
    EXPECT_EQ(list->Wrapped(), nullptr); // handed over to the object
    // A handed-over wrapper reports Null, while the document still writes the empty string it
    // held.
    EXPECT_EQ(empty->ValueType(), TJsonValueType::Null);
    // Adding an already handed-over wrapper, or adding an object into itself, both throw.
    EXPECT_THROW(root->AddProp("again", list), EIncompatibleJsonValueType);
    EXPECT_THROW(root->AddProp("self", root), EIncompatibleJsonValueType);
    // Members keep their insertion order, and the output has no whitespace.
    EXPECT_EQ(root->JsonString(), R"({"list":[null,null],"empty":"","flag":false})");
    root->Release();
    EXPECT_EQ(root->Wrapped(), nullptr);
    EXPECT_EQ(root->ValueType(), TJsonValueType::Null);
}

TEST(JsonValueAdapters, TextEscapesSolidusAndEveryControlCharacter) {
    TTarvickJsonFactory factory;
    const orm::IJsonValuePtr s = factory.CreateString(QStringLiteral("a/b\"\\\b\t\n\f\r\x01\x1F\u00e9"));
    EXPECT_EQ(s->JsonString(), QStringLiteral(R"("a\/b\"\\\b\t\n\f\r\u0001\u001F)") + QChar(0xE9) + u'"');
}

} // namespace
} // namespace vorn::sync
