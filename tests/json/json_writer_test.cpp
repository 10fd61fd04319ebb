/*
 * Checks the streaming Writer and toJson. Writer takes begin and end, key and value calls in
 * document order, writes compact JSON, and throws EJsonWriteError when a call does not fit the
 * open container or a depth limit. The escaping test writes one awkward string as both member name
 * and value, under the default WriteOptions and under both flags set. It then parses the result to
 * show the round trip holds. The last test builds a tree nested deeper than toJson accepts.
 */
#include "platform/json/json_error.h"
#include "platform/json/json_reader.h"
#include "platform/json/json_writer.h"
#include "tests/json/qt_print.h"

#include <gtest/gtest.h>

namespace vorn::json {
namespace {

TEST(JsonWriter, StreamsCompactJson) {
    Writer w;
    w.beginObject();
    w.key(u"a");
    w.number(qint64(-7));
    w.key(u"b");
    w.beginArray();
    w.boolean(true);
    w.null();
    w.number(2.5, NumberStyle::Digits17);
    // rawNumber writes its text as given, so 1E3 is not reformatted.
    w.rawNumber(u"1E3");
    w.beginObject();
    w.endObject();
    w.endArray();
    w.key(u"a");
    w.string(u"x");
    // The writer is incomplete while the top-level object is still open.
    EXPECT_FALSE(w.isComplete());
    w.endObject();
    EXPECT_TRUE(w.isComplete());
    EXPECT_EQ(w.utf8(), QByteArray(R"({"a":-7,"b":[true,null,2.5,1E3,{}],"a":"x"})"));
}

TEST(JsonWriter, RefusesMisuse) {
    {
        Writer w;
        w.beginObject();
        // Inside an object a value needs a key first, and an array end cannot close an object.
        EXPECT_THROW(w.string(u"no key"), EJsonWriteError);
        EXPECT_THROW(w.endArray(), EJsonWriteError);
    }
    {
        Writer w;
        w.beginArray();
        EXPECT_THROW(w.key(u"k"), EJsonWriteError);
        // 1. is not valid number text.
        EXPECT_THROW(w.rawNumber(u"1."), EJsonWriteError);
        w.endArray();
        EXPECT_THROW(w.null(), EJsonWriteError); // a second top-level value
    }
    // The third WriteOptions field sets the depth limit here: two arrays fit and a third throws.
    Writer shallow(WriteOptions{false, false, 2});
    shallow.beginArray();
    shallow.beginArray();
    EXPECT_THROW(shallow.beginArray(), EJsonWriteError);
}

// Half of a surrogate pair has no UTF-8 form: it is escaped in every mode, where
// the UTF-8 conversion would put "?" in its place.
TEST(JsonWriter, Escaping) {
    const QChar high(char16_t(0xD83D));
    const QString text = QString::fromUtf8("q\" b\\ s/ \b\f\n\r\t \x01\x1F \xC3\xBC \xF0\x9F\x98\x80 ") +
                         QChar(char16_t(0xD800)) + u'a' + QChar(char16_t(0xDE00)) + high +
                         QString::fromUtf8("\xF0\x9F\x98\x80") + high;
    struct Case {
        WriteOptions options;
        const char* expected;
    };
    const Case cases[] = {
        {{},
         "\"q\\\" b\\\\ s/ \\b\\f\\n\\r\\t \\u0001\\u001F \xC3\xBC \xF0\x9F\x98\x80 "
         "\\uD800a\\uDE00\\uD83D\xF0\x9F\x98\x80\\uD83D\""},
        {{true, true},
         "\"q\\\" b\\\\ s\\/ \\b\\f\\n\\r\\t \\u0001\\u001F \\u00FC \\uD83D\\uDE00 "
         "\\uD800a\\uDE00\\uD83D\\uD83D\\uDE00\\uD83D\""},
    };
    for (const Case& c : cases) {
        // Member names are escaped the same way; whatever the options, both read back unchanged.
        Value object = Value::object();
        object.add(text, Value::string(text));
        const QByteArray written = toJson(object, c.options);
        EXPECT_EQ(written, '{' + QByteArray(c.expected) + ':' + QByteArray(c.expected) + '}');
        const Value back = parse(written);
        ASSERT_EQ(back.memberCount(), 1);
        EXPECT_EQ(back.member(0).name, text);
        EXPECT_EQ(back.member(0).value.stringValue(), text);
    }
    Value object = Value::object();
    object.add(QString::fromUtf8("\xC3\xBC/"), Value::null());
    EXPECT_EQ(toJson(object, {true, true}), QByteArray(R"({"\u00FC\/":null})"));
}

TEST(JsonWriter, DeepTreeIsRefusedNotOverflowed) {
    Value root = Value::array();
    Value* tip = &root;
    // 600 nested arrays. tip points at the only element of each array, and that element stays in
    // place because its array gets no further elements.
    for (int i = 0; i < 600; ++i) {
        tip->append(Value::array());
        tip = &tip->at(0);
    }
    // Writing must stop with an exception rather than recurse that deep.
    EXPECT_THROW(toJson(root), EJsonWriteError);
}

} // namespace
} // namespace vorn::json
