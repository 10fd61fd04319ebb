/*
 * Checks the reflection helpers against the example domain classes TDEX_Folder, TDEX_Item and
 * TDEX_Marker. The tests cover generic list type names, choosing the anchor class from a mapping
 * registry, type lookup by simple name, and case-insensitive member lookup. They also cover null
 * objects, calling methods with no parameters, attributes on classes, properties and fields, and
 * the order properties are listed in. Each test reads the classes' static descriptors, directly or
 * through an instance.
 */
#include "domain/reflection.h"
#include "tests/domain/base_object_example.h"

#include <gtest/gtest.h>

namespace vorn::domaintest {
namespace {

TEST(ReflectionTest, GenericListTypeNames) {
    // The full type name qualifies the element type with its namespace, in the form
    // TList<DomainTest.TDEX_Item>.
    const QString areas = TDEX_Folder::descriptor().findMember(QStringLiteral("Items"))->fullTypeName();
    EXPECT_EQ(areas, QStringLiteral("TList<DomainTest.TDEX_Item>"));
    // Only the exact generic TList shape passes: another generic base, the bare name with no type
    // argument, and a longer name that just begins with TList are all rejected.
    EXPECT_TRUE(TRttiTypeHelper::IsGenericTList(areas));
    EXPECT_FALSE(TRttiTypeHelper::IsGenericTList(QStringLiteral("TObjectList<DomainTest.TDEX_Item>")));
    EXPECT_FALSE(TRttiTypeHelper::IsGenericTList(QStringLiteral("TList")));
    EXPECT_FALSE(TRttiTypeHelper::IsGenericTList(QStringLiteral("TListX<A>")));
    // Matching a generic base name is case-sensitive, so lower-case tlist is not TList.
    EXPECT_FALSE(TRttiTypeHelper::IsGenericTypeOf(QStringLiteral("tlist<A>"), QStringLiteral("TList")));
}

TEST(ReflectionTest, AnchorClassNeedsEntityAndAnchor) {
    orm::TMappingExplorer registry;
    registry.registerClass(TDEX_Folder::descriptor());
    // With only the folder registered there is no anchor; the folder lacks the Anchor attribute,
    // as checked further down.
    EXPECT_EQ(GetAnchorClass(registry), nullptr);
    registry.registerClass(TDEX_Item::descriptor());
    registry.registerClass(TDEX_Marker::descriptor());
    // TDEX_Item carries both Entity and Anchor and TDEX_Marker has no Entity attribute, so the
    // item descriptor is the one picked.
    EXPECT_EQ(GetAnchorClass(registry), &TDEX_Item::descriptor());
}

TEST(ReflectionTest, FindTypeBySimpleNameIsCaseSensitive) {
    // Called only for its effect, so the type is known before it is looked up by simple name.
    TDEX_Item::descriptor();
    EXPECT_EQ(TRttiContextHelper::FindTypeBySimpleName(QStringLiteral("TDEX_Item")),
              &TDEX_Item::descriptor());
    // The same name in lower case finds nothing, unlike member lookups, which ignore case.
    EXPECT_EQ(TRttiContextHelper::FindTypeBySimpleName(QStringLiteral("tdex_item")), nullptr);
}

TEST(ReflectionTest, MemberLookupsIgnoreCase) {
    TDEX_Folder folder;
    // The property lookup with "name" and the field lookup with "fname" both succeed and both
    // return a member whose name is Name.
    EXPECT_EQ(TObjectHelper::GetProperty(&folder, QStringLiteral("name"))->name, QStringLiteral("Name"));
    EXPECT_EQ(TObjectHelper::GetField(&folder, QStringLiteral("fname"))->name, QStringLiteral("Name"));
    EXPECT_TRUE(TObjectHelper::HasField(&folder, QStringLiteral("ID")));
    EXPECT_FALSE(TObjectHelper::HasProperty(&folder, QStringLiteral("ID"))); // the identity has no property
    EXPECT_TRUE(TObjectHelper::HasMethod(&folder, QStringLiteral("touch")));
    const TRttiProperty* items = nullptr;
    // TryGetProperty reports success through its result and writes the found property into the out
    // pointer; Items can be read but not written.
    EXPECT_TRUE(TObjectHelper::TryGetProperty(&folder, QStringLiteral("Items"), items));
    EXPECT_TRUE(items->isReadable());
    EXPECT_FALSE(items->isWritable());
}

TEST(ReflectionTest, NullObjectAnswersNothing) {
    // Each helper answers a null object with null, an empty list or false.
    EXPECT_EQ(TObjectHelper::GetType(nullptr), nullptr);
    EXPECT_EQ(TObjectHelper::GetProperty(nullptr, QStringLiteral("Name")), nullptr);
    EXPECT_TRUE(TObjectHelper::GetProperties(nullptr).empty());
    EXPECT_FALSE(TObjectHelper::TryCallParameterlessMethod(nullptr, QStringLiteral("Touch")));
}

TEST(ReflectionTest, CallsOnlyParameterlessMethods) {
    TDEX_Folder folder;
    // Rename is refused because it takes arguments, and the unchanged renames counter shows it was
    // never invoked; Touch runs exactly once.
    EXPECT_FALSE(TObjectHelper::TryCallParameterlessMethod(&folder, QStringLiteral("Rename")));
    EXPECT_EQ(folder.renames, 0);
    EXPECT_TRUE(TObjectHelper::TryCallParameterlessMethod(&folder, QStringLiteral("Touch")));
    EXPECT_EQ(folder.touches, 1);
    EXPECT_FALSE(TObjectHelper::TryCallParameterlessMethod(&folder, QStringLiteral("Missing")));
}

TEST(ReflectionTest, AttributesLandOnClassPropertyOrField) {
    const orm::EntityDescriptor& item = TDEX_Item::descriptor();
    EXPECT_TRUE(TRttiInstanceHelper::IsDefined<EntityAttribute>(item));
    EXPECT_TRUE(TRttiInstanceHelper::IsDefined<AnchorAttribute>(item));
    EXPECT_EQ(TRttiInstanceHelper::GetCustomAttribute<DisplayNameAttribute>(item)->name,
              QStringLiteral("Item"));
    EXPECT_FALSE(TRttiInstanceHelper::IsDefined<AnchorAttribute>(TDEX_Folder::descriptor()));
    EXPECT_FALSE(TRttiInstanceHelper::IsDefined<EntityAttribute>(TDEX_Marker::descriptor()));

    const TRttiProperty* folder = item.findProperty(QStringLiteral("_Folder"));
    // ExcludeFromHash is seen through the property, while SyncOIDOnly is seen only on the
    // underlying member, so the property helper and the object helper read different attribute
    // sets.
    EXPECT_TRUE(TRttiPropertyHelper::IsDefined<ExcludeFromHashAttribute>(*folder));
    EXPECT_FALSE(TRttiPropertyHelper::IsDefined<SyncOIDOnlyAttribute>(*folder));
    EXPECT_TRUE(TRttiObjectHelper::IsDefined<SyncOIDOnlyAttribute>(*folder->member));
    EXPECT_TRUE(TRttiObjectHelper::IsDefined<MobileNoSyncAttribute>(
        *TDEX_Folder::descriptor().findField(QStringLiteral("FItems"))));
    // S100_7 carries a StringSize attribute whose size is 100.
    EXPECT_EQ(TRttiPropertyHelper::GetCustomAttribute<StringSizeAttribute>(
                  *item.findProperty(QStringLiteral("S100_7")))
                  ->size,
              100);
    // Queries by a base class find every derived attribute.
    EXPECT_EQ(TRttiObjectHelper::GetCustomAttributes<Attribute>(
                  *TDEX_Folder::descriptor().findProperty(QStringLiteral("Name")))
                  .size(),
              2u);
}

TEST(ReflectionTest, PropertiesComeInDeclarationOrder) {
    TDEX_Item item;
    // ClassIdentifier comes first, ahead of the class's own Width, _Folder and F1.
    const auto properties = TObjectHelper::GetProperties(&item);
    ASSERT_GE(properties.size(), 3u);
    EXPECT_EQ(properties[0]->name, QStringLiteral("ClassIdentifier"));
    EXPECT_EQ(properties[1]->name, QStringLiteral("Width"));
    EXPECT_EQ(properties[2]->name, QStringLiteral("_Folder"));
    EXPECT_EQ(properties[3]->name, QStringLiteral("F1"));
}

} // namespace
} // namespace vorn::domaintest
