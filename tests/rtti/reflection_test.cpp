/*
 * Tests the reflection layer. A sample enum, a record and a two-class hierarchy are described with
 * the RTTI macros and builders. The tests check the script names of types, class layout and
 * inheritance, and method calls through TypedValue arguments. They also check properties, fields,
 * indexed properties, records, value storage, live objects and the class map. Methods are taken by
 * their index in methods(), which follows the order of the constructor and method builder calls,
 * so reordering a builder chain changes what the tests invoke.
 */
#include "platform/rtti/builders.h"
#include "platform/rtti/class_map.h"

#include <gtest/gtest.h>

#include <array>

namespace vorn::sample {

enum class Shade { Light, Dark, Gray };
// Names the enum TShade for scripts, with one name per value in declaration order, so shDark has
// ordinal 1.
VORN_RTTI_ENUM(Shade, "TShade", "shLight", "shDark", "shGray")

struct Point {
    int x = 0;
    int y = 0;
    int sum() const { return x + y; }
    void shift(int d) {
        x += d;
        y += d;
    }
};
VORN_RTTI_DECLARE_RECORD(Point);

// A small hierarchy: Shape (root, with a virtual table) and Box (adds an
// unrelated base first, so Box* and Shape* differ in address).
class Shape {
public:
    Shape() = default;
    // The createWithOwner test checks that this owner field gets set.
    explicit Shape(Shape* owner) : owner(owner) {}
    virtual ~Shape() = default;
    // Reports its size through two references, which methodWithOut registers as out parameters.
    void bounds(int& w, int& h) const {
        w = 1;
        h = 2;
    }
    Shape* owner = nullptr;
    QString title() const { return m_title; }
    void setTitle(const QString& t) { m_title = t; }
    // Always 0; it is found through Box by name to show that lookup includes inherited methods.
    int area() const { return 0; }
    QString m_title;
};
// Shape's builder lists Create, Area and Bounds as methods 0 to 2, and the owner constructor adds
// none to that list. Title is its one published property.
VORN_RTTI_DECLARE_CLASS(Shape);

struct Padding {
    virtual ~Padding() = default;
    double pad = 1.5;
};

// Box's builder lists Create, Add(X), Add(X, Y), SwapSides, Twice, Corner, MoveTo and Self as the
// methods 0 to 7 that the tests use.
class Box : public Padding, public Shape {
public:
    Box() = default;
    Box(int w, int h) : width(w), height(h) {}
    // Two overloads share one name; rtti::overload picks each one by its signature in the builder.
    int add(int x) { return width += x; }
    int add(int x, int y) { return width += x + y; }
    // Swaps through references, so the arguments are var parameters whose new values are written
    // back into the caller's TypedValues.
    void swapSides(int& a, int& b) { std::swap(a, b); }
    // Static, so it is registered as a class method and invoked without an object.
    static int twice(int x) { return 2 * x; }
    // Returns a record by value.
    Point corner() const { return Point{width, height}; }
    void moveTo(Point p) {
        width = p.x;
        height = p.y;
    }
    Box* self() { return this; }
    // cell computes its result from the indices, while setCell writes cells[row * 2 + col]. So (1,
    // 1) reads 11 but writes cells[3].
    double cell(int row, int col) const { return row * 10 + col; }
    void setCell(int row, int col, double v) { cells[row * 2 + col] = v; }
    Shade shade = Shade::Dark;
    bool visible = true;
    int width = 0;
    int height = 0;
    double cells[4] = {};
};
VORN_RTTI_DECLARE_CLASS(Box);

// Describes Point with fields X and Y and two methods; the parameter of Shift is named Delta.
VORN_RTTI_RECORD(Point, "TPoint",
                 rtti::RecordBuilder<Point>()
                     .field<&Point::x>("X")
                     .field<&Point::y>("Y")
                     .method<&Point::sum>("Sum")
                     .method<&Point::shift>("Shift", {"Delta"}))

VORN_RTTI_CLASS(Shape, rtti::ClassBuilder<Shape>("TShape")
                           .constructor<>("Create")
                           .ownerConstructor<Shape>()
                           .method<&Shape::area>("Area")
                           .methodWithOut<&Shape::bounds>("Bounds", {"W", "H"})
                           .section(rtti::Visibility::Published)
                           .property<&Shape::title, &Shape::setTitle>("Title"))

VORN_RTTI_CLASS(Box, rtti::ClassBuilder<Box, Shape>("TBox")
                         .constructor<int, int>("Create", {"W", "H"})
                         .method<rtti::overload<int(int)>(&Box::add)>("Add", {"X"})
                         .method<rtti::overload<int(int, int)>(&Box::add)>("Add", {"X", "Y"})
                         .method<&Box::swapSides>("SwapSides", {"A", "B"})
                         .method<&Box::twice>("Twice", {"X"})
                         .method<&Box::corner>("Corner")
                         .method<&Box::moveTo>("MoveTo", {"P"})
                         .method<&Box::self>("Self")
                         .indexedProperty<&Box::cell, &Box::setCell>("Cells", {"Row", "Col"}, true)
                         .field<&Box::width>("FWidth")
                         .section(rtti::Visibility::Published)
                         .property<&Box::shade, &Box::shade>("Shade")
                         .property<&Box::visible, &Box::visible>("Visible")
                         .property<&Box::width, &Box::width>("Width")
                         .section(rtti::Visibility::Private)
                         .property<&Box::height>("Height"))

} // namespace vorn::sample

namespace vorn::rtti {
namespace {

using sample::Box;
using sample::Point;
using sample::Shade;
using sample::Shape;

// Each built-in or described type maps to its script name and kind. bool counts as an enumeration,
// and const forms give the same TypeInfo.
TEST(Reflection, ScriptNamesOfBuiltInTypes) {
    const struct {
        const TypeInfo* type;
        const char* name;
        TypeKind kind;
    } cases[] = {
        {typeOf<int>(), "Integer", TypeKind::Integer},
        {typeOf<qint64>(), "Int64", TypeKind::Int64},
        {typeOf<std::int64_t>(), "Int64", TypeKind::Int64},
        {typeOf<double>(), "Double", TypeKind::Float},
        {typeOf<bool>(), "Boolean", TypeKind::Enumeration},
        {typeOf<QString>(), "string", TypeKind::UString},
        {typeOf<const QString&>(), "string", TypeKind::UString},
        {typeOf<QChar>(), "WideChar", TypeKind::WChar},
        {typeOf<Box*>(), "TBox", TypeKind::Class},
        {typeOf<const Box*>(), "TBox", TypeKind::Class},
        {typeOf<Shade>(), "TShade", TypeKind::Enumeration},
        {typeOf<Point>(), "TPoint", TypeKind::Record},
        {typeOf<SetOf<Shade, std::uint16_t>>(), "set of TShade", TypeKind::Set},
        {typeOf<QList<int>>(), "array of Integer", TypeKind::DynArray},
        {typeOf<ClassRef>(), "TClass", TypeKind::ClassRef},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.type, nullptr);
        EXPECT_EQ(c.type->name(), QString::fromLatin1(c.name));
        EXPECT_EQ(c.type->kind, c.kind);
    }
    // void has no TypeInfo.
    EXPECT_EQ(typeOf<void>(), nullptr);
    EXPECT_EQ(typeOf<const Box*>(), typeOf<Box*>());
    EXPECT_TRUE(typeOf<bool>()->enumInfo->isBoolean);
    EXPECT_EQ(typeOf<Shade>()->enumInfo->maxValue, 2);
    EXPECT_EQ(typeOf<Shade>()->enumInfo->nameOf(1), QStringLiteral("shDark"));
    std::int64_t ord = -1;
    // Value names are matched ignoring case.
    EXPECT_TRUE(typeOf<Shade>()->enumInfo->valueOf(u"SHGRAY", ord));
    EXPECT_EQ(ord, 2);
}

TEST(Reflection, ClassShapeAndInheritance) {
    const ClassInfo* box = classOf<Box>();
    const ClassInfo* shape = classOf<Shape>();
    EXPECT_EQ(box->name(), QStringLiteral("TBox"));
    EXPECT_EQ(box->parent(), shape);
    EXPECT_TRUE(box->inheritsFrom(shape));
    EXPECT_FALSE(shape->inheritsFrom(box));

    // Index 2 is the second Add, because the constructor takes index 0.
    const MethodInfo& add2 = box->methods().at(2);
    EXPECT_EQ(add2.name, QStringLiteral("Add"));
    ASSERT_EQ(add2.params.size(), 2);
    EXPECT_EQ(add2.params[1].name, QStringLiteral("Y"));
    EXPECT_EQ(add2.params[1].type, typeOf<int>());
    EXPECT_EQ(add2.resultType, typeOf<int>());

    const MethodInfo& swap = box->methods().at(3);
    EXPECT_TRUE(swap.params[0].isByRef());
    EXPECT_TRUE(swap.params[1].isByRef());
    EXPECT_TRUE(box->methods().at(4).isClassMethod);
    EXPECT_TRUE(box->methods().at(0).isConstructor);

    // Overloads of the class first, then the ancestors'.
    EXPECT_EQ(box->methodsNamed(u"add").size(), 2u);
    // Names match ignoring case, and each result pairs a method with the class that declares it,
    // here Shape.
    auto area = box->methodsNamed(u"AREA");
    ASSERT_EQ(area.size(), 1u);
    EXPECT_EQ(area[0].second, shape);

    const ClassInfo* owner = nullptr;
    // findProperty searches the ancestors and reports, through the optional pointer, the class
    // where it found the property.
    const PropertyInfo* title = box->findProperty(u"title", &owner);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(owner, shape);
    EXPECT_EQ(title->visibility, Visibility::Published);
    // Height was given a getter only, and it sits in the private section.
    EXPECT_FALSE(box->findProperty(u"Height")->writable());
}

TEST(Reflection, PublishedPropertiesAreSortedFilteredAndInherited) {
    // A mask with every kind bit set.
    const std::uint32_t all = 0xFFFFFFFFu;
    QStringList names;
    for (const PropertyInfo* p : classOf<Box>()->publishedProperties(all))
        names << p->name;
    // The names come sorted and include the inherited Title; the private Height is left out.
    EXPECT_EQ(names, (QStringList{"Shade", "Title", "Visible", "Width"}));

    // Each TypeKind selects the bit at its value. With only Integer set, Shade and Visible
    // (enumerations) and Title (a string) drop out.
    const std::uint32_t onlyIntegers = 1u << unsigned(TypeKind::Integer);
    names.clear();
    for (const PropertyInfo* p : classOf<Box>()->publishedProperties(onlyIntegers))
        names << p->name;
    EXPECT_EQ(names, QStringList{"Width"});
}

TEST(Reflection, UpcastFollowsTheRealBaseAddress) {
    Box box;
    void* asBox = &box;
    // upcast moves the address to the Shape part of the Box, which comes after Padding.
    void* asShape = classOf<Box>()->upcast(asBox, classOf<Shape>());
    EXPECT_EQ(asShape, static_cast<void*>(static_cast<Shape*>(&box)));
    EXPECT_NE(asShape, asBox);
    // Asking to go from Shape down to Box gives null.
    EXPECT_EQ(classOf<Shape>()->upcast(asShape, classOf<Box>()), nullptr);

    box.setTitle(QStringLiteral("lid"));
    const PropertyInfo* title = classOf<Box>()->findProperty(u"Title");
    // Title is a Shape property, so its getter is handed the Shape address, not the Box address.
    EXPECT_EQ(title->get(asShape).as<QString>(), QStringLiteral("lid"));
}

TEST(Reflection, InvokeMethodsWithConversionAndVarParameters) {
    Box box(1, 2);
    const ClassInfo* cls = classOf<Box>();

    // The second argument is an Int64 that is converted to int for the call: Add(3, 4) on width 1
    // gives 1 + 3 + 4 = 8.
    std::array<TypedValue, 2> two{TypedValue::of<int>(3), TypedValue::fromOrdinal(4, typeOf<std::int64_t>())};
    EXPECT_EQ(cls->methods().at(2).invoke(&box, two).as<int>(), 8);

    std::array<TypedValue, 2> sides{TypedValue::of<int>(5), TypedValue::of<int>(6)};
    // SwapSides returns nothing, so the result is empty, and the swapped values are written back
    // into the array.
    EXPECT_TRUE(cls->methods().at(3).invoke(&box, sides).isEmpty());
    EXPECT_EQ(sides[0].as<int>(), 6);
    EXPECT_EQ(sides[1].as<int>(), 5);

    std::array<TypedValue, 1> one{TypedValue()}; // an empty argument is the default value
    // Twice is static, so no object is needed: 2 * 0 = 0.
    EXPECT_EQ(cls->methods().at(4).invoke(nullptr, one).as<int>(), 0);

    std::array<TypedValue, 1> text{TypedValue::of<QString>(QStringLiteral("7"))};
    // A string is not converted to int, a missing argument is an invocation error, and an instance
    // method needs an object.
    EXPECT_THROW(cls->methods().at(1).invoke(&box, text), EInvalidCast);
    EXPECT_THROW(cls->methods().at(1).invoke(&box, std::span<TypedValue>()), EInvocationError);
    std::array<TypedValue, 1> seven{TypedValue::of<int>(7)};
    EXPECT_THROW(cls->methods().at(1).invoke(nullptr, seven), EInvocationError);
}

TEST(Reflection, ConstructorsAndObjectResults) {
    const ClassInfo* cls = classOf<Box>();
    std::array<TypedValue, 2> size{TypedValue::of<int>(4), TypedValue::of<int>(5)};
    // A constructor is invoked without an object and returns the new object typed as Box*. The
    // test owns it and destroys it through the class.
    TypedValue made = cls->methods().at(0).invoke(nullptr, size);
    ASSERT_EQ(made.type(), typeOf<Box*>());
    Box* box = made.as<Box*>();
    EXPECT_EQ(box->width, 4);
    // An object's ordinal is its address.
    EXPECT_EQ(made.ordinal(), std::int64_t(reinterpret_cast<std::uintptr_t>(box)));
    // Self takes no arguments and returns the same object.
    EXPECT_EQ(cls->methods().at(7).invoke(box, {}).asObject(), box);
    // Objects convert to their ancestors' types, adjusting the address.
    TypedValue asShape = made.convertTo(typeOf<Shape*>());
    EXPECT_EQ(asShape.as<Shape*>(), static_cast<Shape*>(box));
    // Converting back down to Box* is refused.
    EXPECT_THROW(asShape.convertTo(typeOf<Box*>()), EInvalidCast);
    // destroy deletes an object made by the class's constructor.
    cls->destroy(box);
}

TEST(Reflection, OutParametersAndComponentConstructors) {
    const ClassInfo* shape = classOf<Shape>();
    const MethodInfo& bounds = shape->methods().at(2);
    // The out flag alone marks W, and an out parameter still counts as by-reference.
    EXPECT_EQ(bounds.params[0].flags, pfOut);
    EXPECT_TRUE(bounds.params[1].isByRef());
    Shape s;
    // Empty values are passed for the out parameters and receive the results, so H becomes 2.
    std::array<TypedValue, 2> out{TypedValue(), TypedValue()};
    bounds.invoke(&s, out);
    EXPECT_EQ(out[1].as<int>(), 2);

    // Create on Shape takes no arguments.
    Shape* made = shape->methods().at(0).invoke(nullptr, {}).as<Shape*>();
    void* child = shape->createWithOwner(made);
    EXPECT_EQ(static_cast<Shape*>(child)->owner, made);
    shape->destroy(child);
    shape->destroy(made);
}

TEST(Reflection, RecordsAreCopiedValues) {
    Box box(3, 4);
    const ClassInfo* cls = classOf<Box>();
    // Corner copies width 3 and height 4 into a new Point held by the TypedValue.
    TypedValue corner = cls->methods().at(5).invoke(&box, {});
    ASSERT_EQ(corner.type(), typeOf<Point>());
    const RecordInfo* rec = corner.type()->recordInfo();
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->name(), QStringLiteral("TPoint"));
    EXPECT_EQ(rec->findField(u"y")->get(corner.data()).as<int>(), 4);

    // A record method works on the copy it is given.
    std::array<TypedValue, 1> delta{TypedValue::of<int>(10)};
    // Shift adds 10 to both fields of the copy, giving (13, 14), so Sum is 27 while the Box keeps
    // width 3.
    rec->methodsNamed(u"Shift")[0]->invoke(corner.data(), delta);
    EXPECT_EQ(rec->methodsNamed(u"Sum")[0]->invoke(corner.data(), {}).as<int>(), 27);
    EXPECT_EQ(box.width, 3);

    // Setting X to 1 gives (1, 14), and MoveTo copies that into the box's width and height.
    rec->findField(u"X")->set(corner.data(), TypedValue::of<int>(1));
    std::array<TypedValue, 1> arg{corner};
    cls->methods().at(6).invoke(&box, arg);
    EXPECT_EQ(box.width, 1);
    EXPECT_EQ(box.height, 14);

    // A TypedValue made from a type alone holds that type's default value.
    TypedValue zero(typeOf<Point>());
    EXPECT_EQ(zero.as<Point>().x, 0);
}

TEST(Reflection, PropertiesFieldsAndIndexedProperties) {
    Box box(2, 3);
    const ClassInfo* cls = classOf<Box>();
    const PropertyInfo* shade = cls->findProperty(u"Shade");
    // Dark has ordinal 1; setting ordinal 2 makes the shade Gray.
    EXPECT_EQ(shade->get(&box).ordinal(), 1);
    shade->set(&box, TypedValue::fromOrdinal(2, shade->type));
    EXPECT_EQ(box.shade, Shade::Gray);
    const PropertyInfo* visible = cls->findProperty(u"Visible");
    visible->set(&box, TypedValue::fromBool(false));
    EXPECT_FALSE(visible->get(&box).as<bool>());
    // Height has no setter, so setting it throws.
    EXPECT_THROW(cls->findProperty(u"Height")->set(&box, TypedValue::of<int>(1)), EInvocationError);

    // Field names match ignoring case.
    const FieldInfo* width = cls->findField(u"fwidth");
    width->set(&box, TypedValue::of<int>(9));
    EXPECT_EQ(width->get(&box).as<int>(), 9);

    const IndexedPropertyInfo* cells = cls->findIndexedProperty(u"Cells");
    ASSERT_NE(cells, nullptr);
    // isDefault comes from the true passed to indexedProperty in Box's builder.
    EXPECT_TRUE(cells->isDefault);
    EXPECT_EQ(cells->type, typeOf<double>());
    // The read method takes the two indices; the write method takes them plus the value.
    EXPECT_EQ(cells->readMethod.params.size(), 2);
    EXPECT_EQ(cells->writeMethod.params.size(), 3);
    std::array<TypedValue, 2> idx{TypedValue::of<int>(1), TypedValue::of<int>(1)};
    // cell(1, 1) computes 1 * 10 + 1 = 11.
    EXPECT_EQ(cells->get(&box, idx).asFloat(), 11.0);
    cells->set(&box, idx, TypedValue::of<double>(2.5));
    // setCell(1, 1) writes index 1 * 2 + 1 = 3.
    EXPECT_EQ(box.cells[3], 2.5);
}

TEST(Reflection, TypedValueStorage) {
    // Conversions between ordinal kinds keep the low bytes; empty converts to the default.
    EXPECT_EQ(TypedValue::fromOrdinal(0x1FF, typeOf<std::uint8_t>()).ordinal(), 0xFF);
    EXPECT_EQ(TypedValue::fromOrdinal(-1, typeOf<std::int16_t>()).ordinal(), -1);
    EXPECT_EQ(TypedValue::of<char>(char(0xE9)).ordinal(), 0xE9) << "an 8-bit character's code is 0 to 255";
    EXPECT_EQ(TypedValue::of<int>(7).convertTo(typeOf<double>()).asFloat(), 7.0);
    EXPECT_EQ(TypedValue().convertTo(typeOf<QString>()).as<QString>(), QString());
    // A string is not converted to int.
    EXPECT_THROW(TypedValue::of<QString>(QStringLiteral("x")).convertTo(typeOf<int>()), EInvalidCast);

    SetOf<Shade, std::uint16_t> set;
    set.include(Shade::Light).include(Shade::Gray);
    // Light is bit 0 and Gray is bit 2, so the set's ordinal is 1 + 4 = 5.
    EXPECT_EQ(TypedValue::of(set).ordinal(), 5);

    // Copies are independent, whether inline or on the heap.
    struct Big {
        QString a, b, c;
    };
    TypedValue list = TypedValue::of<QList<int>>({1, 2, 3});
    TypedValue copy = list;
    // Writing through the copy must not change the original list.
    copy.as<QList<int>>()[0] = 9;
    EXPECT_EQ(list.as<QList<int>>()[0], 1);
    // arrayOps reads the element count from the stored list.
    EXPECT_EQ(list.type()->arrayOps.length(list.data()), 3u);
    TypedValue moved = std::move(copy);
    EXPECT_EQ(moved.as<QList<int>>()[0], 9);

    // A class reference keeps the ClassInfo it was made from.
    EXPECT_EQ(TypedValue::fromClass(classOf<Box>()).asClass(), classOf<Box>());
}

TEST(Reflection, LiveObjectsKnowTheirDescribedClass) {
    Box* box = new Box(1, 1);
    // addLiveObject registers the object with its described class, which find returns in the
    // entry.
    addLiveObject(box, LiveObjectOwner::Script);
    LiveObjectEntry entry;
    ASSERT_TRUE(LiveObjects::find(reinterpret_cast<std::uintptr_t>(box), entry));
    EXPECT_EQ(entry.classInfo, classOf<Box>());
    // The Script owner lets freeScriptObject delete the Box, after which the registry no longer
    // holds it.
    EXPECT_EQ(LiveObjects::freeScriptObject(reinterpret_cast<std::uintptr_t>(box)), FreeResult::Freed);
    EXPECT_FALSE(LiveObjects::contains(reinterpret_cast<std::uintptr_t>(box)));
}

TEST(Reflection, ClassMapFindsRegisteredClassesIgnoringCase) {
    // The class map starts without TBox; only registration makes it findable, and lookup ignores
    // case.
    EXPECT_EQ(findClass(u"tbox"), nullptr);
    registerClass(classOf<Box>());
    EXPECT_EQ(findClass(u"tbox"), classOf<Box>());
    // Unregistering leaves the map as it was for other tests.
    unregisterClass(classOf<Box>());
    EXPECT_EQ(findClass(u"TBox"), nullptr);
}

} // namespace
} // namespace vorn::rtti
