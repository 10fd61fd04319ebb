/*
 * Describes four example entity types for the ORM. Each describe function, after its registration
 * macro, gives the type's unit and display name, its id column, stored columns, associations,
 * generated slot families and callable methods. Folder and item form a two-sided association: the
 * folder's Items list is mapped by the item's Folder reference, with owned cascade on the folder
 * side and parent cascade on the item side. The settings type takes direct setters, and the marker
 * type is declared not to be an entity.
 */
#include "tests/domain/base_object_example.h"

namespace vorn::domaintest {

VORN_DEFINE_ENTITY(TDEX_Folder)
void TDEX_Folder::describe(orm::EntityBuilder<TDEX_Folder>& b) {
    b.unit(QStringLiteral("DomainTest")).attr<DisplayName>(QStringLiteral("Folder"));
    b.id(&TDEX_Folder::ID, QStringLiteral("DEX_Folder_ID"));
    b.column(QStringLiteral("Name"), &TDEX_Folder::FName)
        .attr<DisplayName>(QStringLiteral("Name"))
        .attr<VisibleInDetailView>(true);
    // mappedBy ties this list to the item's association named "Folder", so the item holds the join
    // column.
    b.manyValuedAssociation(QStringLiteral("Items"), &TDEX_Folder::FItems)
        .mappedBy(QStringLiteral("Folder"))
        .cascade(orm::CascadeOwned)
        .attr<MobileNoSync>();
    // Touch takes no arguments and only counts calls. Rename takes one; if the list is empty,
    // value(0) yields an empty string.
    b.method(QStringLiteral("Touch"), 0, [](orm::Entity& e, const QVariantList&) {
        ++static_cast<TDEX_Folder&>(e).touches;
        return QVariant();
    });
    b.method(QStringLiteral("Rename"), 1, [](orm::Entity& e, const QVariantList& args) {
        auto& folder = static_cast<TDEX_Folder&>(e);
        ++folder.renames;
        folder.SetName(args.value(0).toString());
        return QVariant();
    });
}

VORN_DEFINE_ENTITY(TDEX_Item)
void TDEX_Item::describe(orm::EntityBuilder<TDEX_Item>& b) {
    b.unit(QStringLiteral("DomainTest")).attr<DisplayName>(QStringLiteral("Item")).attr<Anchor>();
    b.id(&TDEX_Item::ID, QStringLiteral("DEX_Item_ID"));
    b.column(QStringLiteral("ClassIdentifier"), &TDEX_Item::FClassIdentifier).length(64).attr<StringSize>(64);
    // Binding the getter and SetWidth makes descriptor writes go through SetWidth and report the
    // change.
    b.column(QStringLiteral("Width"), &TDEX_Item::FWidth).property(&TDEX_Item::Width, &TDEX_Item::SetWidth);
    // The association is named Folder but exposed as the property "_Folder", matching the accessor
    // pair.
    b.association(QStringLiteral("Folder"), &TDEX_Item::FFolder)
        .joinColumn(QStringLiteral("DEX_Item_Folder_ID"))
        .cascade(orm::CascadeParent)
        .propertyName(QStringLiteral("_Folder"))
        .attr<ExcludeFromHash>()
        .attr<SyncOIDOnly>();
    // A slot family turns an array into numbered properties up to the array's size: the 70 slots
    // of FF give F70 and no F71.
    b.slotFamily(QStringLiteral("F"), &TDEX_Item::FF);
    // B slots are direct, so setting them reports nothing to UpdateAdapter.
    b.slotFamily(QStringLiteral("B"), &TDEX_Item::FB).directProperty();
    b.slotFamily(QStringLiteral("S100_"), &TDEX_Item::FS100_).length(100).attr<StringSize>(100);
    b.method(QStringLiteral("Greeting"), &TDEX_Item::Greeting);
}

VORN_DEFINE_ENTITY(TDEX_Settings)
void TDEX_Settings::describe(orm::EntityBuilder<TDEX_Settings>& b) {
    // directSetters makes every setter of this type assign only, without reports.
    b.unit(QStringLiteral("DomainTest")).attr<StandAlonePersistence>().directSetters();
    b.id(&TDEX_Settings::ID, QStringLiteral("DEXSettings_ID"));
    // The member is IBLITE_Password, while the property is Password; the tests find this field's
    // column as PASSWORD.
    b.column(QStringLiteral("Password"), &TDEX_Settings::IBLITE_Password)
        .fieldName(QStringLiteral("IBLITE_Password"))
        .attr<Password>();
    b.column(QStringLiteral("UsageCounter"), &TDEX_Settings::FUsageCounter);
}

VORN_DEFINE_ENTITY(TDEX_Marker)
void TDEX_Marker::describe(orm::EntityBuilder<TDEX_Marker>& b) {
    b.unit(QStringLiteral("DomainTest")).notEntity().attr<Anchor>();
}

} // namespace vorn::domaintest
